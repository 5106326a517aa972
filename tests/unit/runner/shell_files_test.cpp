// The runner's checks of its outputs: two output options never name one
// file, and none names a file the run reads (every file it reads or may
// read, listed once before any output opens), by whatever name.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "Base/Base_State.h"
#include "Base/OutputFile.h"
#include "Game/GameFile.h"
#include "Platform/LoadSave.h"
#include "Runner/CommandLine.h"
#include "host/HostPaths.h"
#include "host/HostServices.h"
#include "iPad/RunnerShell.h"
#include "iPad/ShellFiles.h"
#include "iPad/ShellInput.h"
#include "iPad/Shell_State.h"
#include "support/PackTest.h"
#include "support/TempFolder.h"

namespace {

// --audio-out audio and --services-log log: whether the check lets them
// apart, with what it said.
bool OutputsApart(const std::string& audio, const std::string& log, std::string* said)
{
    ShellOptions o;
    o.audioOut = audio;
    o.servicesLog = log;
    testing::internal::CaptureStderr();
    bool apart = ShellFiles_CheckOutputsApart(o);
    *said = testing::internal::GetCapturedStderr();
    return apart;
}

// What a child process found in a mount namespace of its own: why the
// namespace or the mount could not be made (the test is skipped), else the
// failures of its check, one a line ("" when none).
struct PrivateMountRun {
    std::string skipped;
    std::string failures;
};

// Binds from onto onto in a forked child that has first taken a mount
// namespace of its own with every mount private, so that nothing of it
// reaches the machine's mount table and it goes with the child, however the
// child ends; then runs check there. The result comes back through a pipe.
PrivateMountRun WithBindMount(const std::string& from, const std::string& onto,
                              const std::function<std::string()>& check)
{
    PrivateMountRun run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        run.failures = std::string("pipe: ") + std::strerror(errno);
        return run;
    }
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        run.failures = std::string("fork: ") + std::strerror(errno);
        close(pipeFds[0]);
        close(pipeFds[1]);
        return run;
    }
    if (child == 0) {
        close(pipeFds[0]);
        // 'S' and why it is skipped, or 'F' and the failures.
        std::string report;
        if (unshare(CLONE_NEWNS) != 0) report = std::string("Sno mount namespace of its own: ") + std::strerror(errno);
        else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            report = std::string("Scannot make the mounts private: ") + std::strerror(errno);
        else if (mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0)
            report = std::string("Scannot bind-mount here: ") + std::strerror(errno);
        else report = "F" + check();
        for (size_t at = 0; at < report.size();) {
            ssize_t n = write(pipeFds[1], report.data() + at, report.size() - at);
            if (n <= 0) _exit(2);
            at += (size_t)n;
        }
        _exit(0);
    }
    close(pipeFds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        report.append(buffer, (size_t)n);
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty())
        run.failures = "the child ended with status " + std::to_string(status) + " after: " + report;
    else if (report[0] == 'S') run.skipped = report.substr(1);
    else run.failures = report.substr(1);
    return run;
}

// Outputs in a folder that is not there: the run cannot write them, but one
// place named twice is still one file; places that differ are apart.
TEST(ShellOutputsApart, OutputsInAMissingFolderAreComparedByTheirPlace)
{
    ScratchFolder folder("outputs");
    ASSERT_NE(folder.path, "");
    const std::string d = folder.path;
    const struct {
        const char* audio;
        const char* log;
        bool apart;
    } cases[] = {
        {"/m/f", "/m/f", false},
        {"/m/f", "/./m//f", false},
        {"/m/x/f", "/m/y/../x/f", false},
        {"/m/f", "/m/g", true},
        {"/m/f", "/n/f", true},
        {"/m/x/f", "/m/y/f", true},
    };
    for (const auto& c : cases) {
        std::string said;
        EXPECT_EQ(OutputsApart(d + c.audio, d + c.log, &said), c.apart) << c.audio << " and " << c.log << "\n" << said;
        if (!c.apart) {
            EXPECT_EQ(said, "tarnwick: --audio-out names " + d + c.audio + " and --services-log names " + d + c.log +
                                ": one file for two outputs\n");
        }
    }
}

// b is a bind mount of a: a/f and b/f are one file whether f is there yet
// or not, and so are a/x/f and b/x/f beneath a folder x not made yet. The
// mount lives in a child's own mount namespace (WithBindMount): the machine
// never sees it.
std::string BindMountChecks(const std::string& a, const std::string& b)
{
    std::string failures;
    auto expect = [&](bool ok, const std::string& what) {
        if (!ok) failures += what + "\n";
    };
    std::string said;
    expect(!OutputsApart(a + "/f", b + "/f", &said), "f not there yet: apart");
    expect(said == "tarnwick: --audio-out names " + a + "/f and --services-log names " + b +
                       "/f: one file for two outputs\n",
           "f not there yet: said " + said);
    expect(!OutputsApart(a + "/x/f", b + "/x/f", &said), "beneath a folder not there: apart");
    expect(OutputsApart(a + "/f", b + "/g", &said), "f and g: not apart: " + said);
    expect(!PathExists(a + "/f"), "f made: it was only to be looked at");

    if (FILE* f = std::fopen((a + "/f").c_str(), "w")) {
        std::fputs("kept", f);
        std::fclose(f);
    }
    expect(!OutputsApart(a + "/f", b + "/f", &said), "f there: apart");
    expect(PathExists(b + "/f"), "f not seen through the mount");

    // Several screenshots may share one file: the last one stays.
    ShellOptions shots;
    shots.screenshots = {{1, a + "/s.png"}, {2, b + "/s.png"}};
    expect(ShellFiles_CheckOutputsApart(shots), "two screenshots refused");
    shots.audioOut = b + "/s.png";
    testing::internal::CaptureStderr();
    expect(!ShellFiles_CheckOutputsApart(shots), "a screenshot and --audio-out on one file let apart");
    testing::internal::GetCapturedStderr();
    return failures;
}

TEST(ShellOutputsApart, APathThroughABindMountIsTheSameFile)
{
    ScratchFolder folder("outputs-bind");
    ASSERT_NE(folder.path, "");
    const std::string a = folder.path + "/a", b = folder.path + "/b";
    ASSERT_EQ(mkdir(a.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(b.c_str(), 0755), 0);
    PrivateMountRun run = WithBindMount(a, b, [&] { return BindMountChecks(a, b); });
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.failures, "");
    // The mount went with the child.
    EXPECT_FALSE(PathExists(b + "/f"));
    EXPECT_EQ(ReadRaw(a + "/f"), "kept");
}

// A packed game with its included files beside it, a save area with a
// recording, an input script and a services file that name files of their
// own: the files of a run.
class ShellReadFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Base_Reset();
        Shell_Reset();
        HostServices_Reset();
        ASSERT_NE(folder.path, "");
        d = folder.path + "/";
        for (const char* sub : {"src", "src/Data", "p", "save", "save/sub", "in"})
            ASSERT_EQ(mkdir((d + sub).c_str(), 0755), 0) << sub;
        WriteRaw(d + "src/game.json", R"({"included_files": ["Levels.txt", "Data"], "rooms": {"rm": {}}})");
        WriteRaw(d + "src/Levels.txt", "first level");
        WriteRaw(d + "src/Data/Map One.txt", "a map");
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        ASSERT_TRUE(twpack::PackFolder(d + "src", twpack::PackSettings(), &out, &errors)) << Pack_ErrorText(errors);
        std::string error;
        ASSERT_TRUE(twpack::WriteOutput(out, d + "p/game.ios", &error)) << error;
        game = d + "p/game.ios";
        ASSERT_TRUE(PathExists(d + "p/data/map_one.txt"));
        WriteRaw(d + "p/options.ini", "[iOS]\n");
        WriteRaw(d + "save/rec", "recorded");
        WriteRaw(d + "save/.settings", "{}");
        WriteRaw(d + "in/script.txt", "2 picker pick pick.png\n3 notification remote user.json\n");
        WriteRaw(d + "in/pick.png", "png");
        WriteRaw(d + "in/user.json", "{}");
        WriteRaw(d + "in/services.json", R"({"picker": {"picture": "picture.png"},
            "game_service": {"friends": [{"id": "f", "photo": "face.png"}]}})");
        WriteRaw(d + "in/picture.png", "png");
        WriteRaw(d + "in/face.png", "png");
        WriteRaw(d + "other.txt", "other");
        ASSERT_EQ(symlink("p/levels.txt", (d + "link-to-levels").c_str()), 0);
        ASSERT_EQ(link((d + "p/data/map_one.txt").c_str(), (d + "hard-map").c_str()), 0);
        ASSERT_EQ(link((d + "save/rec").c_str(), (d + "hard-rec").c_str()), 0);
        ASSERT_TRUE(HostPaths_SetBundleRoot((d + "p/").c_str()));
        ASSERT_TRUE(HostPaths_SetGameFile(game.c_str()));
        ASSERT_TRUE(HostPaths_SetSaveRoot((d + "save/").c_str()));
        ASSERT_TRUE(ShellInput_LoadFile(d + "in/script.txt", &error)) << error;
        ASSERT_TRUE(HostServices_Load((d + "in/services.json").c_str(), &error)) << error;
    }
    void TearDown() override
    {
        Shell_Reset();
        HostServices_Reset();
        Base_Reset();
    }

    // What the check of the read files says of options (the services file
    // given), "" when it lets them be written.
    std::string Refusal(ShellOptions o)
    {
        o.inputFile = d + "in/script.txt";
        if (o.servicesFile.empty()) o.servicesFile = d + "in/services.json";
        testing::internal::CaptureStderr();
        bool ok = ShellFiles_CheckOutputs(o, game);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, said.empty()) << said;
        return said;
    }

    ScratchFolder folder{"shell-reads"};
    std::string d, game;
};

// Each output option against each kind of file the run reads, by several
// names: nothing is written, and the message names the option and the file.
TEST_F(ShellReadFilesTest, NoOutputNamesAFileTheRunReads)
{
    const struct {
        std::vector<std::string> engine;
        const char* option;
        std::string path;
        bool read;
    } cases[] = {
        // Beside the game: its included files, by a link, a hard link, "..".
        {{}, "--audio-out", d + "p/levels.txt", true},
        {{}, "--screenshot", d + "link-to-levels", true},
        {{}, "--services-log", d + "hard-map", true},
        {{}, "--audio-out", d + "p/data/../data/map_one.txt", true},
        {{}, "--screenshot", d + "p/game.vxdebug", true},
        {{}, "--audio-out", d + "p/data/other.txt", false},
        // The recording played back, in the save area however the engine
        // option names it, there or not yet; a recording is no read file.
        {{"-playback", "rec"}, "--audio-out", d + "save/rec", true},
        {{"-playback", "rec"}, "--screenshot", d + "save/sub/../rec", true},
        {{"-playback", "rec"}, "--services-log", d + "hard-rec", true},
        {{"-playback", d + "p/rec"}, "--audio-out", d + "save/rec", true},
        {{"-playback", d + "save/rec"}, "--audio-out", d + "hard-rec", true},
        {{"-noaudio", "-playback", "not yet"}, "--audio-out", d + "save/not yet", true},
        {{"-record", "x", "-playback", "sub/../rec"}, "--audio-out", d + "hard-rec", true},
        {{"-playback", "x", "-record", "rec"}, "--audio-out", d + "hard-rec", true},
        {{"-record", "-playback", "rec"}, "--audio-out", d + "save/rec", false},
        {{"-profiledump", "-playback", "1", "rec"}, "--audio-out", d + "save/rec", false},
        {{"-record", "rec"}, "--audio-out", d + "save/rec", false},
        {{}, "--audio-out", d + "save/rec", false},
        // The files the input script and the services file name.
        {{}, "--screenshot", d + "in/pick.png", true},
        {{}, "--audio-out", d + "in/user.json", true},
        {{}, "--services-log", d + "in/picture.png", true},
        {{}, "--audio-out", d + "save/sub/../../in/face.png", true},
        // The host's settings in the save area.
        {{}, "--audio-out", d + "save/.settings", true},
        {{}, "--audio-out", d + "other.txt", false},
    };
    const auto before = Snapshot(folder.path);
    for (const auto& c : cases) {
        ShellOptions o;
        o.engineOptions = c.engine;
        if (std::string(c.option) == "--audio-out") o.audioOut = c.path;
        else if (std::string(c.option) == "--services-log") o.servicesLog = c.path;
        else o.screenshots = {{1, c.path}};
        std::string want = c.read ? "tarnwick: " + std::string(c.option) + " names " + c.path + ", which the run reads\n" : "";
        EXPECT_EQ(Refusal(o), want) << c.option << " " << c.path << " with " << Shell_EngineOptionsText(c.engine);
    }
    EXPECT_EQ(Snapshot(folder.path), before) << "only looked at";
}

// The services file given, the ones looked for in its stead are not read;
// without it both are (the save area's first), whether there or not yet.
TEST_F(ShellReadFilesTest, TheServicesFilesLookedForAreReadOnlyWhenNoneIsGiven)
{
    WriteRaw(d + "p/services.json", "{}");
    for (bool given : {true, false}) {
        for (const std::string& candidate : {d + "save/services.json", d + "p/services.json"}) {
            ShellOptions o;
            o.audioOut = candidate;
            o.inputFile = d + "in/script.txt";
            o.servicesFile = given ? d + "in/services.json" : "";
            testing::internal::CaptureStderr();
            bool ok = ShellFiles_CheckOutputs(o, game);
            std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(ok, given) << candidate << (given ? " with" : " without") << " --services\n" << said;
        }
    }
}

// The recording the shell lists is the one the engine plays back: its
// command line read as the engine reads it (the last name of -record and
// -playback, with -playback given anywhere; values taken whatever they
// look like; a quoted name), in the save area as the engine resolves it
// once the game's folder is its working folder.
TEST_F(ShellReadFilesTest, ThePlaybackFileIsTheOneTheEngineOpens)
{
    const std::vector<std::vector<std::string>> lines = {
        {"-playback", "rec"},
        {"-playback", "my rec"},
        {"-playback", "sub/../rec"},
        {"-playback", d + "p/deep/rec"},
        {"-playback", d + "save/rec"},
        {"-playback", d + "other/rec"},
        {"-record", "a", "-playback", "b"},
        {"-playback", "a", "-record", "b"},
        {"-record", "-playback"},
        {"-profiledump", "-playback", "5", "-playback", "x"},
        {"-game", "-playback", "rec"},
        {"-playback"},
        {"-record", "rec"},
        {"-noaudio"},
        {},
    };
    for (const auto& tokens : lines) {
        ShellOptions o;
        o.engineOptions = tokens;
        std::string shell = ShellFiles_PlaybackFile(o);
        // The engine: its command line parsed, then the file IO_Init opens.
        std::string line = Shell_EngineOptionsText(tokens);
        ParseCommandLine(line.empty() ? nullptr : line.c_str());
        std::string engine;
        if (g_Runner.inputPlayback && g_Runner.inputFileName != nullptr && g_Runner.inputFileName[0] != '\0') {
            LoadSave_SetWorkingDirectory((d + "p").c_str());
            char path[kLoadSavePathMax];
            LoadSave_SaveFileName(path, sizeof path, g_Runner.inputFileName);
            LoadSave_SetWorkingDirectory(nullptr);
            engine = path;
        }
        EXPECT_EQ(shell, engine) << line;
        Game_Reset();
    }
}

// p is a bind mount of the game's folder q: its files are the game's, named
// through the mount or not. The mount lives in a child's own mount
// namespace (WithBindMount).
TEST_F(ShellReadFilesTest, AReadFileThroughABindMountIsTheSameFile)
{
    const std::string mounted = d + "mounted";
    ASSERT_EQ(mkdir(mounted.c_str(), 0755), 0);
    PrivateMountRun run = WithBindMount(d + "p", mounted, [&] {
        std::string failures;
        ShellOptions o;
        for (const char* name : {"levels.txt", "data/map_one.txt", "game.ios"}) {
            o.audioOut = mounted + "/" + name;
            if (Refusal(o).empty()) failures += std::string(name) + " through the mount let through\n";
        }
        o.audioOut = mounted + "/new.wav";
        if (!Refusal(o).empty()) failures += "a new file through the mount refused\n";
        return failures;
    });
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.failures, "");
    EXPECT_EQ(ReadRaw(d + "p/levels.txt"), "first level");
}

}  // namespace
