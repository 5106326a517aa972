// How the packer opens what it copies from the game folder: included files
// are opened name by name beneath the game folder and read through what was
// opened (a link is followed only while it stays inside; a FIFO or device is
// never opened), their depth and name length are bounded before anything is
// written, and an extension library that is not a regular file is refused.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "LoaderTest.h"
#include "pack/PackFiles.h"
#include "support/TempFolder.h"

using namespace loadertest;

namespace {

// A game folder scratch/game beside a folder scratch/outside holding what
// must never be read.
struct GameAndOutside {
    ScratchFolder scratch{"pack-opener"};
    std::string game = scratch.path + "/game", outside = scratch.path + "/outside";

    GameAndOutside()
    {
        EXPECT_EQ(mkdir(game.c_str(), 0775), 0);
        EXPECT_EQ(mkdir(outside.c_str(), 0775), 0);
        EXPECT_EQ(mkdir((outside + "/sub").c_str(), 0775), 0);
        WriteRaw(outside + "/secret.txt", "secret");
        WriteRaw(outside + "/f.txt", "secret");
        WriteRaw(outside + "/sub/c.txt", "secret");
    }
    void Folder(const std::string& relative) { EXPECT_EQ(mkdir((game + "/" + relative).c_str(), 0775), 0); }
    void Link(const std::string& target, const std::string& relative)
    {
        EXPECT_EQ(symlink(target.c_str(), (game + "/" + relative).c_str()), 0) << relative;
    }
    std::unique_ptr<twpack::OpenedEntry> Root()
    {
        std::string why;
        std::unique_ptr<twpack::OpenedEntry> root = twpack::Pack_DiskFiles().OpenRoot(game, &why);
        EXPECT_NE(root, nullptr) << why;
        return root;
    }
};

// What opening relative beneath root came to: the file's bytes, "<folder>",
// or the reason it was refused.
std::string Opened(twpack::OpenedEntry& root, const std::string& relative)
{
    std::string why;
    std::unique_ptr<twpack::OpenedEntry> entry = root.Open(relative, &why);
    if (entry == nullptr) return why;
    if (entry->Kind() == twpack::EntryKind::Folder) return "<folder>";
    std::vector<uint8_t> bytes;
    if (!entry->Read(1024, &bytes, &why)) return "unread: " + why;
    return std::string(bytes.begin(), bytes.end());
}

// Links that lead out of the game folder are refused wherever they stand on
// the path (first, middle or last name, relative or absolute, also out and
// back in); links that stay inside are followed as the system follows them;
// a FIFO and a device node are refused without being opened.
TEST(PackerIncluded, OpenerFollowsOnlyLinksThatStayInside)
{
    GameAndOutside g;
    g.Folder("a");
    g.Folder("a/b");
    WriteRaw(g.game + "/a/b/c.txt", "inside");
    ASSERT_EQ(mkfifo((g.game + "/pipe").c_str(), 0600), 0);
    char real[PATH_MAX];
    ASSERT_NE(realpath(g.game.c_str(), real), nullptr);
    // Out, at each place on the path.
    g.Link(g.outside, "out");                                // first name
    g.Link("../../outside", "a/out");                        // a middle name
    g.Link(g.outside + "/secret.txt", "a/b/out.txt");        // the last name
    g.Link("../../../outside/secret.txt", "a/b/rel.txt");    // the last name, relative
    g.Link("../../game/a/b/c.txt", "a/back.txt");            // out and back in
    g.Link("b/../../../outside/f.txt", "a/dotdot.txt");      // ".." past the top through a folder
    // Inside.
    g.Link("b/c.txt", "a/same.txt");
    g.Link("same.txt", "a/chain.txt");
    g.Link(std::string(real) + "/a/b/c.txt", "a/abs.txt");
    g.Link("b", "a/bdir");
    g.Link("..", "a/b/up");
    g.Link("../..", "a/b/top");
    // Neither.
    g.Link("loop2", "loop1");
    g.Link("loop1", "loop2");
    g.Link("nowhere", "a/broken");
    g.Link(real, "self");
    bool device = mknod((g.game + "/dev").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;  // root only

    const struct {
        const char* relative;
        const char* opened;
    } cases[] = {
        {"a/b/c.txt", "inside"},
        {"a/same.txt", "inside"},
        {"a/chain.txt", "inside"},
        {"a/abs.txt", "inside"},
        {"a/bdir/c.txt", "inside"},
        {"a/b/up/b/c.txt", "inside"},
        {"a/b/top/a/b/c.txt", "inside"},
        {"a/bdir", "<folder>"},
        {"out", "it lies outside the game folder"},
        {"out/sub/c.txt", "it lies outside the game folder"},
        {"a/out/sub/c.txt", "it lies outside the game folder"},
        {"a/b/out.txt", "it lies outside the game folder"},
        {"a/b/rel.txt", "it lies outside the game folder"},
        {"a/back.txt", "it lies outside the game folder"},
        {"a/dotdot.txt", "it lies outside the game folder"},
        {"..", "it lies outside the game folder"},
        {"a/../../outside/f.txt", "it lies outside the game folder"},
        {"a/b/top", "it is the game folder itself"},
        {"self", "it is the game folder itself"},
        {"loop1", "it is a loop of links"},
        {"a/broken", "no such file or folder"},
        {"a/b/c.txt/d", "no such file or folder"},
        {"nothing", "no such file or folder"},
        {"pipe", "it is not a regular file"},
        {"dev", device ? "it is not a regular file" : "no such file or folder"},
    };
    std::unique_ptr<twpack::OpenedEntry> root = g.Root();
    ASSERT_NE(root, nullptr);
    for (const auto& c : cases) EXPECT_EQ(Opened(*root, c.relative), c.opened) << c.relative;

    // A folder reached through a link is the same folder (walked once).
    std::string why;
    auto b = root->Open("a/b", &why), viaLink = root->Open("a/bdir", &why), a = root->Open("a", &why);
    ASSERT_TRUE(b != nullptr && viaLink != nullptr && a != nullptr);
    EXPECT_EQ(b->Identity(), viaLink->Identity());
    EXPECT_NE(b->Identity(), a->Identity());
    // Opening from a folder entry: ".." leads back up, and no further than
    // the game folder.
    EXPECT_EQ(Opened(*b, "../same.txt"), "inside");
    EXPECT_EQ(Opened(*b, "../../../outside/f.txt"), "it lies outside the game folder");
}

// Once opened and checked, a file is read and a folder listed and opened
// through the opening: swapping the path for a link to outside afterwards
// changes nothing; opening the path again sees the link and refuses it.
TEST(PackerIncluded, ReadingUsesWhatWasOpened)
{
    GameAndOutside g;
    g.Folder("d");
    WriteRaw(g.game + "/d/f.txt", "inside");
    WriteRaw(g.game + "/e.txt", "inside");
    std::unique_ptr<twpack::OpenedEntry> root = g.Root();
    ASSERT_NE(root, nullptr);
    std::string why;
    std::unique_ptr<twpack::OpenedEntry> folder = root->Open("d", &why), file = root->Open("e.txt", &why);
    ASSERT_TRUE(folder != nullptr && file != nullptr) << why;

    ASSERT_EQ(rename((g.game + "/d").c_str(), (g.game + "/d.old").c_str()), 0);
    g.Link(g.outside, "d");
    ASSERT_EQ(std::remove((g.game + "/e.txt").c_str()), 0);
    g.Link(g.outside + "/secret.txt", "e.txt");

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(file->Read(1024, &bytes, &why)) << why;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "inside");
    std::vector<std::string> names;
    ASSERT_TRUE(folder->List(&names, &why)) << why;
    EXPECT_EQ(names, std::vector<std::string>{"f.txt"});
    EXPECT_EQ(Opened(*folder, "f.txt"), "inside");
    EXPECT_EQ(Opened(*root, "d/f.txt"), "it lies outside the game folder");
    EXPECT_EQ(Opened(*root, "e.txt"), "it lies outside the game folder");
    // A file read twice reads from its start; one past the bound is refused.
    ASSERT_TRUE(file->Read(6, &bytes, &why)) << why;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "inside");
    EXPECT_FALSE(file->Read(5, &bytes, &why));
    EXPECT_EQ(why, "it is larger than 5 bytes");
}

// A folder and a file swapped for links to outside (atomically, back and
// forth) while they are opened, listed and read: whatever is read is the
// game folder's, never what lies outside.
TEST(PackerIncluded, SwappingInLinksNeverReadsOutside)
{
    GameAndOutside g;
    g.Folder("d");
    WriteRaw(g.game + "/d/f.txt", "inside");
    g.Link(g.outside, "d.swap");
    g.Link(g.outside + "/secret.txt", "d/f.swap");
    std::unique_ptr<twpack::OpenedEntry> root = g.Root();
    ASSERT_NE(root, nullptr);
    const int kSwaps = 300;
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        // Each pair's names traded in one step: the file, then the folder
        // there and back.
        auto trade = [&](const char* a, const char* b) {
            renameat2(AT_FDCWD, (g.game + a).c_str(), AT_FDCWD, (g.game + b).c_str(), RENAME_EXCHANGE);
        };
        for (int i = 0; i < kSwaps; ++i) {
            trade("/d/f.txt", "/d/f.swap");
            trade("/d", "/d.swap");
            trade("/d", "/d.swap");
        }
        done = true;
    });
    int reads = 0;
    std::string seen;
    while (!done || reads < kSwaps) {
        for (const char* path : {"d/f.txt", "d/f.swap"}) {
            std::string opened = Opened(*root, path);
            if (opened == "secret") seen = opened;
        }
        std::string why;
        if (std::unique_ptr<twpack::OpenedEntry> d = root->Open("d", &why)) {
            std::vector<std::string> names;
            if (d->List(&names, &why))
                for (const std::string& name : names)
                    if (Opened(*d, name) == "secret") seen = "secret";
        }
        ++reads;
    }
    swapper.join();
    EXPECT_EQ(seen, "");
}

std::vector<std::string> Lines(const std::vector<twpack::Diagnostic>& diagnostics)
{
    std::vector<std::string> lines;
    for (const twpack::Diagnostic& d : diagnostics) lines.push_back(d.Text());
    return lines;
}

// path made of count names "name" joined by '/'.
std::string Nested(const std::string& name, size_t count)
{
    std::string path;
    for (size_t i = 0; i < count; ++i) path += (i == 0 ? "" : "/") + name;
    return path;
}

// Included folders nested past kMaxIncludedDepth, or names past
// kMaxIncludedPath bytes, are refused at read time, saying which bound,
// from the disk and from memory alike; the bounds themselves pack.
TEST(PackerIncluded, DepthAndNameLengthAreBounded)
{
    const std::string wide(200, 'w');
    const size_t depth = twpack::kMaxIncludedDepth;
    const struct {
        std::string entry;
        std::string file;  // under the game folder
        std::string error;  // "" packs
    } cases[] = {
        {"n", Nested("n", depth + 1) + "/x.txt",
         "cannot include \"" + Nested("n", depth + 1) + "/x.txt\": it is nested deeper than 64 folders"},
        {"n", Nested("n", depth) + "/x.txt", ""},
        {Nested("n", depth) + "/x.txt", Nested("n", depth) + "/x.txt", ""},
        {Nested("n", depth + 1) + "/x.txt", Nested("n", depth + 1) + "/x.txt",
         "cannot include \"" + Nested("n", depth + 1) + "/x.txt\": it is nested deeper than 64 folders"},
        {"w", "w/" + Nested(wide, 6) + "/x.txt",
         "cannot include \"w/" + wide.substr(0, 98) + "...\": its path is longer than 1024 bytes"},
        {"w", "w/" + Nested(wide, 5) + "/x.txt", ""},
    };
    for (bool inMemory : {false, true}) {
        for (const auto& c : cases) {
            ScratchFolder scratch("pack-deep");
            twpack::MemoryFiles memory;
            std::string dir = inMemory ? std::string("/g") : scratch.path;
            std::string json = "{\"included_files\": [\"" + c.entry + "\"]}";
            if (inMemory) {
                memory.Add(dir + "/game.json", json);
                memory.Add(dir + "/" + c.file, "x");
            } else {
                WriteRaw(dir + "/game.json", json);
                std::filesystem::create_directories(dir + "/" + c.file.substr(0, c.file.rfind('/')));
                WriteRaw(dir + "/" + c.file, "x");
            }
            twpack::PackSettings settings;
            if (inMemory) settings.files = &memory;
            twpack::PackOutput out;
            std::vector<twpack::Diagnostic> errors;
            bool packed = twpack::PackFolder(dir, settings, &out, &errors);
            EXPECT_EQ(packed, c.error.empty()) << c.file << (inMemory ? " (memory)" : "");
            if (!c.error.empty()) {
                EXPECT_EQ(Lines(errors), std::vector<std::string>{dir + "/game.json:1:21: " + c.error}) << c.file;
            } else if (packed) {
                ASSERT_EQ(out.files.size(), 1u) << c.file;
                EXPECT_EQ(out.files[0].name, c.file);
            }
        }
    }
}

// The tool, on an extension library that is not a regular file and on an
// included folder nested too deep: status 1, the path and what is wrong
// with it, and nothing written.
TEST(PackerIncluded, ToolRefusesBadLibrariesAndDeepFoldersWritingNothing)
{
    const std::string tool = PackTest_Tool();
    ASSERT_FALSE(tool.empty());
    bool root = geteuid() == 0;
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;  // makes extensions/NAME in the folder
        std::string err;
    } cases[] = {
        {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "extensions/fifo.so: cannot read the extension library: it is not a regular file\n"},
        {"folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0775), 0); },
         "extensions/folder.so: cannot read the extension library: it is a folder\n"},
        {"linked", [](const std::string& p) { ASSERT_EQ(symlink(".", p.c_str()), 0); },
         "extensions/linked.so: cannot read the extension library: it is a folder\n"},
        {"dangling", [](const std::string& p) { ASSERT_EQ(symlink("nowhere.so", p.c_str()), 0); },
         "extensions/dangling.so: cannot read the extension library: no such file\n"},
        {"device",
         [](const std::string& p) { ASSERT_EQ(mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); },
         root ? "extensions/device.so: cannot read the extension library: it is not a regular file\n" : ""},
        {"deep", nullptr,
         "game.json:1:21: cannot include \"" + Nested("n", twpack::kMaxIncludedDepth + 2) +
             "\": it is nested deeper than 64 folders\n"},
    };
    for (const auto& c : cases) {
        if (c.err.empty()) continue;  // device nodes need root
        ScratchFolder scratch("pack-tool-inputs");
        const std::string dir = scratch.path + "/game";
        ASSERT_EQ(mkdir(dir.c_str(), 0775), 0);
        ASSERT_EQ(mkdir((dir + "/extensions").c_str(), 0775), 0);
        WriteRaw(dir + "/extensions/good.so", "library");
        if (c.make != nullptr) {
            WriteRaw(dir + "/game.json", "{}");
            c.make(dir + "/extensions/" + c.name + ".so");
        } else {
            WriteRaw(dir + "/game.json", R"({"included_files": ["n"]})");
            std::filesystem::create_directories(dir + "/" + Nested("n", twpack::kMaxIncludedDepth + 3));
        }
        std::string cmd = "cd '" + dir + "' && '" + tool + "' . >'" + scratch.path + "/out.txt' 2>'" + scratch.path +
                          "/err.txt'";
        int status = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << c.name;
        EXPECT_EQ(ReadRaw(scratch.path + "/err.txt"), c.err + "tarnwick-pack: 1 error\n");
        EXPECT_EQ(ReadRaw(scratch.path + "/out.txt"), "");
        struct stat st;
        EXPECT_NE(lstat((dir + "/game.ios").c_str(), &st), 0) << c.name;
    }
}

}  // namespace
