// Where the packer writes, however the place is spelt and whatever the
// system around it: every spelling of an output place packs the set the
// plain one packs; of two packs started together into new folders one
// writes its whole set; the largest game packs under a low limit on open
// files; a folder whose path is longer than the system takes packs; a full
// file system is the system's failure, not the game's; another file system
// mounted beneath the output folder packs, its many folders under a low
// limit on open files too, and a pack refused for lack of open files there
// leaves nothing.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "PackOutputsTest.h"

namespace packoutputs {

namespace {

// A game with included files in folders, options and code.
const char* const kFoldersGame = R"({"scripts": {"a": "return 1;"}, "included_files": ["Data", "Top.txt"]})";
const std::map<std::string, std::string> kFoldersGameFiles = {
    {"Data/Sub/a.txt", "a"}, {"Data/b.txt", "b"}, {"Data/Sub/Deeper/c.txt", "c"}, {"Top.txt", "top"},
    {"options.ini", "[iOS]\n"}};

// The outputs under folder, but the entries some cases make first.
std::map<std::string, std::string> OutputSet(const std::string& folder, const std::string& besides = "")
{
    std::map<std::string, std::string> set = Snapshot(folder);
    if (!besides.empty()) set.erase(besides);
    return set;
}

// The folders of relative beneath the folder fd, walked one name at a time
// (made when make is set): the last one's descriptor, or -1.
int FoldersAt(int fd, const std::string& relative, bool make = true)
{
    int at = dup(fd);
    for (size_t start = 0; at >= 0 && start < relative.size();) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string name = relative.substr(start, end - start);
        if (make) mkdirat(at, name.c_str(), 0775);
        int next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(at);
        at = next;
        start = end + 1;
    }
    return at;
}

// Writes bytes as the file name in the folder fd.
void WriteAt(int fd, const std::string& name, const std::string& bytes)
{
    int file = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0) << name;
    ASSERT_EQ(write(file, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    close(file);
}

// Makes the folders of relative beneath the folder fd (one name at a
// time) and in the last the file relative names, holding bytes.
void MakeFileAt(int fd, const std::string& relative, const std::string& bytes)
{
    size_t slash = relative.find_last_of('/');
    int folder = slash == std::string::npos ? dup(fd) : FoldersAt(fd, relative.substr(0, slash));
    ASSERT_GE(folder, 0) << relative;
    WriteAt(folder, relative.substr(slash + 1), bytes);
    close(folder);
}

// The file relative (folders walked one at a time) beneath the folder fd.
std::string ReadAt(int fd, const std::string& relative)
{
    size_t slash = relative.find_last_of('/');
    int folder = slash == std::string::npos ? dup(fd) : FoldersAt(fd, relative.substr(0, slash), false);
    int file = folder < 0 ? -1 : openat(folder, relative.substr(slash + 1).c_str(), O_RDONLY | O_CLOEXEC);
    if (folder >= 0) close(folder);
    if (file < 0) return "<missing>";
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;) bytes.append(buffer, (size_t)n);
    close(file);
    return bytes;
}

// Removes the entry name in the folder fd with everything in it, one name
// at a time (its path may be longer than the system takes).
void RemoveAt(int fd, const std::string& name)
{
    int folder = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        std::vector<std::string> names;
        if (DIR* list = fdopendir(dup(folder))) {
            while (const struct dirent* e = readdir(list))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
            closedir(list);
        }
        for (const std::string& inner : names) RemoveAt(folder, inner);
        close(folder);
        unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    } else {
        unlinkat(fd, name.c_str(), 0);
    }
}


// Whether this process runs one thread only (a child forked from it may
// then call anything).
bool SingleThreaded()
{
    std::string status = ReadRaw("/proc/self/status");
    return status.find("\nThreads:\t1\n") != std::string::npos;
}

}  // namespace

// -o and the game folder spelt with "//", "./", "/./", "n/.." through an
// existing folder, absolutely, or with a trailing '/' on the folder: each
// packs what the plain spelling packs, where it packs it.
TEST(PackerOutputs, EverySpellingOfAPlacePacksThePlainOnesSet)
{
    ScratchFolder scratch("pack-places"), logs("pack-places-logs");
    const std::string dir = scratch.path + "/game";
    MakeGame(dir, kFoldersGame, kFoldersGameFiles);
    ToolRun plain = RunTool({"-o", "out/game.ios", "game"}, scratch.path, logs.path + "/plain");
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::map<std::string, std::string> expected = OutputSet(scratch.path + "/out");
    ASSERT_EQ(expected.count("data/sub/deeper/c.txt"), 1u);
    TempFolder_Remove(scratch.path + "/out");

    const struct {
        std::string output;   // -o
        std::string game;     // the game folder argument
        std::string place;    // where the set lands, beneath the scratch folder
        std::string besides;  // a folder made first (and left out of the set)
    } cases[] = {
        {"out//game.ios", "game", "out", ""},
        {"out///game.ios", "game", "out", ""},
        {".//out//game.ios", "game", "out", ""},
        {"out//sub//game.ios", "game", "out/sub", ""},
        {"out/sub///game.ios", "game", "out/sub", ""},
        {"./out/game.ios", "game", "out", ""},
        {"out/./game.ios", "game", "out", ""},
        {"out/.//./game.ios", "game", "out", ""},
        {"out/x/../game.ios", "game", "out", "x"},
        {"out/x/..//game.ios", "game", "out", "x"},
        {scratch.path + "/out/game.ios", "game", "out", ""},
        {scratch.path + "//out//game.ios", "game", "out", ""},
        {scratch.path + "/./out/./game.ios", "game", "out", ""},
        {"out/game.ios", "game/", "out", ""},
        {"out/game.ios", "game//", "out", ""},
        {"out/game.ios", "./game", "out", ""},
        {"out/game.ios", ".//game/./", "out", ""},
        {"out/game.ios", "game/../game", "out", ""},
        {"out/game.ios", scratch.path + "//game/", "out", ""},
        {"game//game.ios", "game", "game", "<game>"},
    };
    for (const auto& c : cases) {
        TempFolder_Remove(scratch.path + "/out");
        if (!c.besides.empty() && c.besides != "<game>")
            std::filesystem::create_directories(scratch.path + "/" + c.place + "/" + c.besides);
        ToolRun run = RunTool({"-o", c.output, c.game}, scratch.path, logs.path + "/run");
        EXPECT_EQ(run.status, 0) << c.output << " " << c.game << ": " << run.err;
        EXPECT_EQ(run.signal, 0) << c.output << " " << c.game;
        std::map<std::string, std::string> set = OutputSet(scratch.path + "/" + c.place, c.besides);
        std::map<std::string, std::string> want = expected;
        if (c.besides == "<game>") {
            // Packed into the game folder, whose own files are no outputs,
            // and whose options.ini is its own source (not recorded).
            std::map<std::string, std::string> outputs;
            want.erase("game.ios");
            for (const auto& [name, bytes] : want) outputs[name] = set.count(name) != 0 ? set[name] : "<missing>";
            set = outputs;
        }
        EXPECT_EQ(set, want) << c.output << " " << c.game;
    }
    TempFolder_Remove(scratch.path + "/out");
    EXPECT_EQ(Snapshot(scratch.path).count("out"), 0u);
}

// WriteOutput given output names of any form (not only those the packer
// makes) writes a plain relative name beneath the game file's folder and
// refuses every other, and never walks without end.
TEST(PackerOutputs, AnOutputOfAnyNameIsWrittenBeneathTheFolderOrRefused)
{
    ScratchFolder scratch("pack-places");
    const std::string out = scratch.path + "/out";
    const struct {
        std::string name;
        std::string written;  // beneath out; "" refused
    } cases[] = {
        {"a.txt", "a.txt"},
        {"d/e/a.txt", "d/e/a.txt"},
        {"d//a.txt", ""},
        {"/a.txt", ""},
        {"//a.txt", ""},
        {"d/./a.txt", ""},
        {"./a.txt", ""},
        {"../a.txt", ""},
        {"d/../../a.txt", ""},
        {"d/", ""},
        {"/", ""},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"d/..", ""},
    };
    for (const auto& c : cases) {
        TempFolder_Remove(out);
        twpack::PackOutput packed = PackOrFail("{}");
        twpack::BundledFile f;
        f.what = "the file \"" + c.name + "\"";
        f.name = c.name;
        f.bytes = {'x'};
        packed.files.push_back(f);
        std::string error;
        bool written = twpack::WriteOutput(packed, out + "/game.ios", &error);
        EXPECT_EQ(written, !c.written.empty()) << c.name << ": " << error;
        if (written) EXPECT_EQ(ReadRaw(out + "/" + c.written), "x") << c.name;
        else EXPECT_NE(error.find("the file \"" + c.name + "\""), std::string::npos) << c.name << ": " << error;
        EXPECT_FALSE(PathExists(scratch.path + "/a.txt")) << c.name;
        EXPECT_EQ(Temporaries(Snapshot(scratch.path)), std::vector<std::string>{}) << c.name;
    }
}

// Two packs started together into folders not there yet, one folder for
// both: in every pair, at least one writes its whole set, and the other
// either writes its own or is refused at the lock with nothing of its own
// left. Each pack is a child process of this one, which packed the game.
TEST(PackerOutputs, OfTwoPacksStartedTogetherOneWritesItsSet)
{
    ScratchFolder scratch("pack-places");
    const std::string dir = scratch.path + "/game";
    std::map<std::string, std::string> files;
    for (int k = 0; k < 20; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "Data/F%d/%d.txt", k % 4, k);
        files.emplace(name, std::string(1, 'x'));
    }
    MakeGame(dir, R"({"included_files": ["Data"]})", files);
    twpack::PackOutput packed;
    std::vector<twpack::Diagnostic> errors;
    ASSERT_TRUE(twpack::PackFolder(dir, twpack::PackSettings{}, &packed, &errors)) << Pack_ErrorText(errors);
    ASSERT_TRUE(SingleThreaded());
    const int kPairs = 120;
    int bothWrote = 0;
    for (int pair = 0; pair < kPairs; ++pair) {
        const std::string out = scratch.path + "/out" + std::to_string(pair) + "/n1/n2";
        const std::string games[2] = {out + "/game.ios", out + "/other.ios"};
        const std::string logs[2] = {scratch.path + "/log0", scratch.path + "/log1"};
        // Both wait at a pipe until it is closed, then write.
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        pid_t pids[2];
        for (int k = 0; k < 2; ++k) {
            std::fflush(nullptr);
            pids[k] = fork();
            if (pids[k] == 0) {
                close(gate[1]);
                char byte;
                while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
                }
                std::string error;
                bool written = twpack::WriteOutput(packed, games[k], &error);
                int log = open(logs[k].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (log >= 0 && write(log, error.data(), error.size()) < 0) _exit(3);
                _exit(written ? 0 : 1);
            }
        }
        close(gate[0]);
        close(gate[1]);
        int wrote = 0;
        for (int k = 0; k < 2; ++k) {
            int status = 0;
            while (waitpid(pids[k], &status, 0) < 0 && errno == EINTR) {
            }
            ASSERT_TRUE(WIFEXITED(status)) << pair;
            const std::string error = ReadRaw(logs[k]);
            if (WEXITSTATUS(status) == 0) {
                ++wrote;
                EXPECT_EQ(ReadRaw(games[k]).substr(0, 4), "FORM") << pair;
            } else {
                EXPECT_EQ(error, "another pack is writing into " + out +
                                     ": nothing was written (pack again when it is done)")
                    << pair;
                EXPECT_FALSE(PathExists(games[k])) << pair;
            }
        }
        ASSERT_GE(wrote, 1) << "pair " << pair << ":\n" << ReadRaw(logs[0]) << "\n" << ReadRaw(logs[1]);
        if (wrote == 2) ++bothWrote;
        std::map<std::string, std::string> set = Snapshot(out);
        EXPECT_EQ(Temporaries(set), std::vector<std::string>{}) << pair;
        for (const auto& [name, bytes] : files) EXPECT_EQ(set[twpack::Pack_BundleName(name)], bytes) << pair << " " << name;
    }
    std::printf("%d of %d pairs both wrote\n", bothWrote, kPairs);
}

// The documented limits (10,000 included files, each in a folder of its
// own here, and folders 64 deep) pack under a limit of 256 open files. A
// soft limit below what the deepest folder needs is raised as far as the
// hard one allows; where the hard one is too low, the message says so.
TEST(PackerOutputs, TheLargestGamePacksUnderALowLimitOnOpenFiles)
{
    ScratchFolder scratch("pack-places"), logs("pack-places-logs");
    std::string deep = "Deep";
    for (size_t k = 0; k < twpack::kMaxIncludedDepth - 1; ++k) deep += "/d";
    deep += "/x.txt";
    int top = open(scratch.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(top, 0);
    MakeFileAt(top, "deep/" + deep, "deepest");
    MakeFileAt(top, "deep/game.json", R"({"included_files": ["Deep"]})");
    MakeFileAt(top, "wide/" + deep, "deepest");
    for (size_t k = 1; k < twpack::kMaxIncludedFiles; ++k)
        MakeFileAt(top, "wide/Wide/f" + std::to_string(k) + "/x.txt", std::to_string(k));
    MakeFileAt(top, "wide/game.json", R"({"included_files": ["Deep", "Wide"]})");
    close(top);

    const struct {
        const char* game;
        OpenFileLimits limits;
        std::string error;  // found on standard error; "" packs
    } cases[] = {
        {"wide", {256, 256}, ""},
        {"deep", {64, 0}, ""},
        {"deep", {40, 40}, "Too many open files: the limit on open files (40) is too low for this pack"},
    };
    for (const auto& c : cases) {
        const std::string out = scratch.path + "/out";
        TempFolder_Remove(out);
        ToolRun run = RunTool({"-o", "out/game.ios", c.game}, scratch.path, logs.path + "/run", c.limits);
        const std::string what = std::string(c.game) + " under " + std::to_string(c.limits.soft);
        EXPECT_EQ(run.status, c.error.empty() ? 0 : 1) << what << ": " << run.err;
        if (!c.error.empty()) {
            EXPECT_NE(run.err.find(c.error), std::string::npos) << what << ": " << run.err;
            EXPECT_FALSE(PathExists(out)) << what;
            continue;
        }
        EXPECT_EQ(ReadRaw(out + "/" + twpack::Pack_BundleName(deep)), "deepest") << what;
        if (std::string(c.game) == "wide") {
            EXPECT_EQ(ReadRaw(out + "/wide/f9999/x.txt"), "9999") << what;
        }
    }
}


// A game folder, and an output folder, whose absolute paths are longer
// than the system takes, named by short relative paths: they pack.
TEST(PackerOutputs, AFolderOfAPathLongerThanTheSystemTakesPacks)
{
    ScratchFolder scratch("pack-places"), logs("pack-places-logs");
    std::string chain;
    for (int k = 0; k < 20; ++k) chain += (k == 0 ? "" : "/") + std::string(240, (char)('a' + k));
    ASSERT_GT(scratch.path.size() + chain.size(), (size_t)PATH_MAX);
    int top = open(scratch.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(top, 0);
    int deep = FoldersAt(top, chain);
    ASSERT_GE(deep, 0);
    int game = FoldersAt(deep, "g/Data");
    ASSERT_GE(game, 0);
    WriteAt(game, "a.txt", "a");
    close(game);
    game = FoldersAt(deep, "g");
    WriteAt(game, "game.json", R"({"scripts": {"s": "return 1;"}, "included_files": ["Data"]})");
    close(game);

    const struct {
        std::vector<std::string> args;
        std::string written;  // beneath the deep folder
    } cases[] = {
        {{"g"}, "g/game.ios"},
        {{"-o", "out/game.ios", "g"}, "out/game.ios"},
        {{"-o", "out/game.ios", "./g/"}, "out/game.ios"},
    };
    for (const auto& c : cases) {
        for (int pass = 0; pass < 2; ++pass) {  // the second over the first's outputs
            ToolRun run = RunTool(c.args, scratch.path + "/" + chain, logs.path + "/run");
            EXPECT_EQ(run.status, 0) << c.written << ": " << run.err;
            EXPECT_EQ(ReadAt(deep, c.written).substr(0, 4), "FORM") << c.written;
            std::string folder = c.written.substr(0, c.written.find('/'));
            EXPECT_EQ(ReadAt(deep, folder + "/data/a.txt"), "a") << c.written;
        }
    }
    close(deep);
    RemoveAt(top, chain.substr(0, chain.find('/')));
    close(top);
}

namespace {

// Runs body in a child process with a mount namespace of its own, every
// mount in it private, where a tmpfs is mounted at each of points with
// options (or, when bindFrom is given, the folder bindFrom is bound there):
// what it mounts is never seen outside it (checked from here while it is
// mounted) and goes with it. The child's exit status is body's result. ""
// when it ran, else why it could not (no namespace or mount allowed).
std::string InPrivateMounts(const std::vector<std::string>& points, const char* options,
                            const std::function<int()>& body, int* result, const std::string& bindFrom = "")
{
    *result = -1;
    if (!SingleThreaded()) return "the test runs more than one thread";
    int mounted[2], looked[2];
    if (pipe(mounted) != 0) return std::strerror(errno);
    if (pipe(looked) != 0) return std::strerror(errno);
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return std::strerror(errno);
    if (child == 0) {
        close(mounted[0]);
        close(looked[1]);
        auto tell = [&](const std::string& line) { return write(mounted[1], line.data(), line.size()) >= 0; };
        const char* failed = nullptr;
        if (unshare(CLONE_NEWNS) != 0) failed = "unshare";
        else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) failed = "making its mounts private";
        for (size_t k = 0; failed == nullptr && k < points.size(); ++k)
            if ((bindFrom.empty() ? mount("tmpfs", points[k].c_str(), "tmpfs", 0, options)
                                  : mount(bindFrom.c_str(), points[k].c_str(), nullptr, MS_BIND, nullptr)) != 0)
                failed = "mount";
        if (failed != nullptr) _exit(tell(std::string(failed) + ": " + std::strerror(errno) + "\n") ? 0 : 1);
        char byte;
        if (!tell("mounted\n") || read(looked[0], &byte, 1) != 1) _exit(1);
        _exit(body());
    }
    close(mounted[1]);
    close(looked[0]);
    std::string said;
    char byte;
    while (read(mounted[0], &byte, 1) == 1 && byte != '\n') said += byte;
    close(mounted[0]);
    if (said == "mounted") {
        // A mount line names its mount point in its fifth field.
        const std::string mine = ReadRaw("/proc/self/mountinfo");
        const std::string childs = ReadRaw("/proc/" + std::to_string(child) + "/mountinfo");
        for (const std::string& point : points) {
            EXPECT_EQ(mine.find(" " + point + " "), std::string::npos) << point;
            EXPECT_NE(childs.find(" " + point + " "), std::string::npos) << point;
        }
        EXPECT_EQ(write(looked[1], "y", 1), 1);
    }
    close(looked[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string after = ReadRaw("/proc/self/mountinfo");
    for (const std::string& point : points) EXPECT_EQ(after.find(" " + point + " "), std::string::npos) << point;
    if (said != "mounted") return said.empty() ? "the child ended" : said;
    *result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return "";
}

std::string InPrivateMount(const std::string& point, const char* options, const std::function<int()>& body,
                           int* result)
{
    return InPrivateMounts({point}, options, body, result);
}

}  // namespace

// With no inode left to make an output's folder, the pack stops with the
// system's failure as the packer's own line (not an error of the game at
// its manifest entry), and leaves nothing made. The small file system is
// mounted in a child with mounts of its own (InPrivateMount): the machine
// never sees it.
TEST(PackerOutputs, NoRoomForAFolderIsTheSystemsFailure)
{
    ScratchFolder scratch("pack-places"), logs("pack-places-logs");
    MakeGame(scratch.path + "/g", R"({"included_files": ["Data"]})", {{"Data/Sub/a.txt", "a"}});
    const std::string fs = scratch.path + "/fs";
    ASSERT_EQ(mkdir(fs.c_str(), 0775), 0);
    int status = -1;
    // The root, out, the game file's temporary file: nothing more.
    std::string why = InPrivateMount(fs, "size=1m,nr_inodes=3", [&] {
        ToolRun run = RunTool({"-o", "fs/out/game.ios", "g"}, scratch.path, logs.path + "/run");
        std::string after;
        for (const auto& [name, bytes] : Snapshot(fs)) after += name + "\n";
        WriteRaw(logs.path + "/after", after);
        return run.status;
    }, &status);
    if (!why.empty()) GTEST_SKIP() << "no mount of its own here: " << why;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadRaw(logs.path + "/run.err"),
              "tarnwick-pack: cannot write the included file g/Data/Sub/a.txt (fs/out/data/sub/a.txt): "
              "cannot make the folder fs/out/data: No space left on device\n");
    EXPECT_EQ(ReadRaw(logs.path + "/after"), "");
    EXPECT_EQ(Snapshot(fs), (std::map<std::string, std::string>{}));
}

// Another file system mounted beneath the output folder (out/mnt): its
// outputs' temporary files cannot join the others in the game file's
// folder and stay in their own, which the pack holds. It packs; held before
// its moves, the temporary files beneath the mount are there; stopped by
// SIGTERM then, none is left anywhere; let go, it packs again.
TEST(PackerOutputs, AFileSystemMountedBeneathTheOutputFolderPacks)
{
    ScratchFolder scratch("pack-places"), logs("pack-places-logs");
    MakeGame(scratch.path + "/g", R"({"included_files": ["Mnt", "Top.txt"]})",
             {{"Mnt/a.txt", "a"}, {"Mnt/Sub/b.txt", "b"}, {"Top.txt", "top"}});
    const std::string out = scratch.path + "/out", mnt = out + "/mnt", go = scratch.path + "/go";
    std::filesystem::create_directories(mnt);
    const std::string report = logs.path + "/report";
    int status = -1;
    std::string why = InPrivateMount(mnt, "size=1m", [&] {
        std::string seen;
        auto note = [&](const std::string& what, const std::string& value) { seen += what + ": " + value + "\n"; };
        auto temporaries = [](const std::string& folder) { return std::to_string(Temporaries(Snapshot(folder)).size()); };
        ToolRun run = RunTool({"-o", "out/game.ios", "g"}, scratch.path, logs.path + "/first");
        note("packed", std::to_string(run.status) + " " + run.err);
        note("mnt/sub/b.txt", ReadRaw(mnt + "/sub/b.txt"));
        note("temporaries", temporaries(scratch.path));
        for (int sig : {SIGTERM, 0}) {
            const std::string log = logs.path + "/held" + std::to_string(sig);
            ToolRun held;
            if (!StartHeld({"-o", "out/game.ios", "g"}, scratch.path, log, go, &held)) note("held", "never");
            note("held, beneath mnt", temporaries(mnt));
            if (sig != 0) {
                kill(held.pid, sig);
                WaitTool(&held);
            } else {
                ReleaseHeld(&held, go);
            }
            note("ended", std::to_string(held.status) + " " + std::to_string(held.signal));
            note("temporaries", temporaries(scratch.path));
            note("mnt/a.txt", ReadRaw(mnt + "/a.txt"));
        }
        WriteRaw(report, seen);
        return 0;
    }, &status);
    if (!why.empty()) GTEST_SKIP() << "no mount of its own here: " << why;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadRaw(report), "packed: 0 \n"
                               "mnt/sub/b.txt: b\n"
                               "temporaries: 0\n"
                               "held, beneath mnt: 2\n"
                               "ended: -1 15\n"
                               "temporaries: 0\n"
                               "mnt/a.txt: a\n"
                               "held, beneath mnt: 2\n"
                               "ended: 0 0\n"
                               "temporaries: 0\n"
                               "mnt/a.txt: a\n");
}

// 1,500 included folders written beneath another mount at out/data (a
// tmpfs, or a folder of the output's own file system bound there: a file
// cannot be moved across either), under a hard limit of 256 open files:
// their temporary files cannot join the others in the game file's folder,
// yet the pack holds one folder of that mount for them, not one per folder.
// It packs; held before its moves, then refused at a move (a folder beneath
// the mount moved, or a link to another folder put in its place) or stopped
// by SIGTERM, it leaves no temporary file anywhere, beneath the mount or
// outside it.
TEST(PackerOutputs, ManyFoldersBeneathAMountPackUnderALowLimitOnOpenFiles)
{
    ScratchFolder scratch("pack-places"), logs("pack-places-logs");
    std::map<std::string, std::string> files = {{"Top.txt", "top"}};
    for (int k = 0; k < 1500; ++k) files["Data/F" + std::to_string(k) + "/x.txt"] = std::to_string(k);
    MakeGame(scratch.path + "/g", R"({"included_files": ["Data", "Top.txt"]})", files);
    const std::string out = scratch.path + "/out", data = out + "/data", go = scratch.path + "/go";
    const OpenFileLimits limits{256, 256};
    const std::vector<std::string> args = {"-o", "out/game.ios", "g"};
    auto refusal = [](const std::string& folder) {
        return "cannot put the included file g/Data/F" + folder.substr(1) + "/x.txt in place as out/data/" + folder +
               "/x.txt: its folder out/data/" + folder + " changed while the pack wrote into it";
    };
    const struct {
        const char* what;
        std::string folder;  // beneath out/data, moved away while held
        std::string link;    // what a link put in its place leads to, "" none
        int signal;          // sent while held instead
    } cases[] = {
        {"moved", "f7", "", 0},
        {"a link to another folder", "f1499", "f0", 0},
        {"SIGTERM", "", "", SIGTERM},
    };
    std::string expected = "packed: 0 \nf1499/x.txt: 1499\ntemporaries: 0\n";
    for (const auto& c : cases)
        expected += std::string(c.what) + ": held\n" + c.what + ": ended " +
                    (c.signal != 0 ? "-1 " + std::to_string(c.signal) : "1 0 refused") + "\n" + c.what +
                    ": temporaries 0\n";
    const struct {
        const char* what;
        std::string bindFrom;  // "" a tmpfs
    } mounts[] = {{"a tmpfs", ""}, {"a bound folder", scratch.path + "/bound"}};
    for (const auto& m : mounts) {
        TempFolder_Remove(out);
        std::filesystem::create_directories(data);
        if (!m.bindFrom.empty()) {
            TempFolder_Remove(m.bindFrom);
            std::filesystem::create_directories(m.bindFrom);
        }
        const std::string report = logs.path + "/report";
        WriteRaw(report, "");
        int status = -1;
        std::string why = InPrivateMounts({data}, "size=64m", [&] {
            std::string seen;
            auto temporaries = [&] { return std::to_string(Temporaries(Snapshot(scratch.path)).size()); };
            ToolRun run = RunTool(args, scratch.path, logs.path + "/packed", limits);
            seen += "packed: " + std::to_string(run.status) + " " + run.err + "\n";
            seen += "f1499/x.txt: " + ReadRaw(data + "/f1499/x.txt") + "\n";
            seen += "temporaries: " + temporaries() + "\n";
            for (const auto& c : cases) {
                const std::string what = c.what, log = logs.path + "/" + what;
                ToolRun held;
                if (!StartHeld(args, scratch.path, log, go, &held, limits)) {
                    seen += what + ": never held (" + std::to_string(held.status) + ") " + ReadRaw(log + ".err") + "\n";
                    seen += what + ": temporaries " + temporaries() + "\n";
                    continue;
                }
                seen += what + ": held\n";
                const std::string folder = data + "/" + c.folder;
                if (c.signal != 0) {
                    kill(held.pid, c.signal);
                    WaitTool(&held);
                } else {
                    if (rename(folder.c_str(), (folder + ".moved").c_str()) != 0) seen += what + ": not moved\n";
                    if (!c.link.empty() && symlink(c.link.c_str(), folder.c_str()) != 0) seen += what + ": no link\n";
                    ReleaseHeld(&held, go);
                    // Put back for the next case.
                    if (!c.link.empty()) unlink(folder.c_str());
                    rmdir(folder.c_str());
                    rename((folder + ".moved").c_str(), folder.c_str());
                }
                seen += what + ": ended " + std::to_string(held.status) + " " + std::to_string(held.signal);
                if (c.signal == 0)
                    seen += AfterTheHold(held.err).find(refusal(c.folder)) != std::string::npos ? " refused"
                                                                                                 : " " + held.err;
                seen += "\n" + what + ": temporaries " + temporaries() + "\n";
            }
            WriteRaw(report, seen);
            return 0;
        }, &status, m.bindFrom);
        if (!why.empty()) GTEST_SKIP() << "no mount of its own here: " << why;
        EXPECT_EQ(status, 0) << m.what;
        EXPECT_EQ(ReadRaw(report), expected) << m.what;
    }
}

// More file systems mounted beneath the output folder than a hard limit of
// 64 open files lets a pack hold a folder of (one output in a folder the
// pack makes on each): the pack is refused, saying the limit is too low,
// and leaves no temporary file and no folder it made, on any of them.
TEST(PackerOutputs, APackOutOfOpenFilesBeneathMountsLeavesNothing)
{
    ScratchFolder scratch("pack-places"), logs("pack-places-logs");
    const int kMounts = 80;
    std::map<std::string, std::string> files;
    std::vector<std::string> points;
    std::string included;
    for (int k = 0; k < kMounts; ++k) {
        const std::string number = std::to_string(k);
        files[std::string("M") + number + "/Sub/x.txt"] = number;
        points.push_back(scratch.path + "/out/m" + number);
        std::filesystem::create_directories(points.back());
        included += std::string(k == 0 ? "[" : ", ") + "\"M" + number + "\"";
    }
    MakeGame(scratch.path + "/g", R"({"included_files": )" + included + "]}", files);
    const std::string report = logs.path + "/report";
    int status = -1;
    std::string why = InPrivateMounts(points, "size=1m", [&] {
        ToolRun run = RunTool({"-o", "out/game.ios", "g"}, scratch.path, logs.path + "/run", {64, 64});
        std::string seen = "ended " + std::to_string(run.status) + "\n";
        if (run.err.find("Too many open files: the limit on open files (64) is too low for this pack") ==
            std::string::npos)
            seen += run.err;
        for (const auto& [name, bytes] : Snapshot(scratch.path + "/out"))
            if (name.find('/') != std::string::npos || bytes != "<folder>") seen += "left: " + name + "\n";
        WriteRaw(report, seen);
        return 0;
    }, &status);
    if (!why.empty()) GTEST_SKIP() << "no mount of its own here: " << why;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadRaw(report), "ended 1\n");
}

}  // namespace packoutputs
