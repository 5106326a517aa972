// The file layer: name mapping, read order, whole files, folders, in-memory
// files and the platform's path functions.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Buffer/LoadSaveFOpen.h"
#include "Platform/iPad/iPad_Platform.h"
#include "support/TempFolder.h"

namespace {

std::string SaveName(const char* name)
{
    char out[kLoadSavePathMax];
    LoadSave_SaveFileName(out, sizeof out, name);
    return out;
}

std::string BundleName(const char* name)
{
    char out[kLoadSavePathMax];
    LoadSave_BundleFileName(out, sizeof out, name);
    return out;
}

std::string Take(char* text)
{
    std::string s = text != nullptr ? text : "<null>";
    MEM_FREE(text);
    return s;
}

std::vector<std::string> List(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (struct dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    return names;
}

using LoadSave = FileAreas;

TEST_F(LoadSave, SaveFileNames)
{
    std::string work = bundle + "games/";
    LoadSave_SetWorkingDirectory(work.c_str());
    EXPECT_EQ(SaveName("scores.txt"), save + "scores.txt");
    EXPECT_EQ(SaveName("data\\level 1\\scores.txt"), save + "data/level 1/scores.txt");
    EXPECT_EQ(SaveName((work + "sub/a.txt").c_str()), save + "sub/a.txt");
    EXPECT_EQ(SaveName("/elsewhere/a.txt"), "/elsewhere/a.txt");
    EXPECT_EQ(SaveName("\\elsewhere\\a.txt"), "/elsewhere/a.txt");
    EXPECT_EQ(SaveName(nullptr), "");

    // With the save area inside the working directory (a game run from its
    // own folder), a name already mapped maps to itself.
    LoadSave_SetWorkingDirectory((root + "/").c_str());
    EXPECT_EQ(SaveName("unz/a.txt"), save + "unz/a.txt");
    EXPECT_EQ(SaveName((save + "unz/a.txt").c_str()), save + "unz/a.txt");
    EXPECT_EQ(SaveName((root + "/other/a.txt").c_str()), save + "other/a.txt");

    // A result that does not fit is refused, not cut.
    char small[8];
    LoadSave_SaveFileName(small, sizeof small, "scores.txt");
    EXPECT_STREQ(small, "");
}

TEST_F(LoadSave, BundleFileNames)
{
    // Without a working directory names resolve against the bundle.
    EXPECT_EQ(BundleName("Data/My File.TXT"), bundle + "data/my_file.txt");
    EXPECT_EQ(BundleName("a/./b/../C.txt"), bundle + "a/c.txt");
    EXPECT_EQ(BundleName("../outside.txt"), "");
    EXPECT_EQ(BundleName("/etc/passwd"), "");
    EXPECT_EQ(BundleName(nullptr), "");

    std::string work = bundle + "Games/";
    LoadSave_SetWorkingDirectory(work.c_str());
    EXPECT_EQ(BundleName("Data/My File.TXT"), work + "data/my_file.txt");
    // Inside the bundle but outside the working directory: moved under it.
    EXPECT_EQ(BundleName((bundle + "Other/X Y.png").c_str()), work + "other/x_y.png");
    EXPECT_EQ(BundleName("Data\\Sub\\A.txt"), work + "data/sub/a.txt");
    EXPECT_EQ(BundleName("..\\..\\x"), "");  // cannot lead out of the bundle

    // A working directory outside the bundle.
    std::string elsewhere = root + "/Elsewhere/";
    LoadSave_SetWorkingDirectory(elsewhere.c_str());
    EXPECT_EQ(BundleName("A B.txt"), elsewhere + "a_b.txt");
}

TEST_F(LoadSave, ReadOrderSaveAreaBeforeBundle)
{
    WriteRaw(bundle + "both.txt", "bundle");
    WriteRaw(save + "both.txt", "save");
    WriteRaw(bundle + "only_bundle.txt", "B");
    WriteRaw(save + "Only Save.txt", "S");

    EXPECT_TRUE(LoadSave_SaveFileExists("both.txt"));
    EXPECT_TRUE(LoadSave_BundleFileExists("Only Bundle.txt"));
    EXPECT_FALSE(LoadSave_BundleFileExists("Only Save.txt"));
    EXPECT_TRUE(File_Exists("Only Save.txt"));
    EXPECT_TRUE(File_Exists("Only Bundle.txt"));
    EXPECT_FALSE(File_Exists("missing.txt"));
    mkdir((save + "folder").c_str(), 0775);
    EXPECT_FALSE(File_Exists("folder"));

    int size = -1;
    u8* data = LoadSave_ReadSaveFile("both.txt", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string((char*)data, size), "save");
    MEM_FREE(data);

    // The in-memory file reads the bundle first.
    LoadSaveFile* f = LoadSave_fopen("both.txt", "rb");
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    EXPECT_EQ(LoadSave_fread(buf, 1, 16, f), 6);
    EXPECT_STREQ(buf, "bundle");
    LoadSave_fclose(f);
}

// A bundle lookup that fails only because the file beside the game differs
// in case or has a space for '_' says so on the console, once per file;
// found files and files absent altogether say nothing.
TEST_F(LoadSave, NearMissesOfBundleNamesAreNamedOnce)
{
    WriteRaw(bundle + "Ab.json", "{}");
    WriteRaw(bundle + "My Data.txt", "x");
    WriteRaw(bundle + "level_2.dat", "x");
    WriteRaw(bundle + "Level 3.DAT", "x");
    struct Case {
        const char* name;
        bool read;  // through LoadSave_ReadBundleFile, else LoadSave_BundleFileExists
        const char* line;
    };
    const Case cases[] = {
        {"Ab.json", false,
         "File \"Ab.json\" is looked up beside the game as \"ab.json\" (names lower-cased, spaces as '_'); "
         "\"Ab.json\" there differs only in that: rename it \"ab.json\"\n"},
        {"Ab.json", false, ""},
        {"AB.JSON", true, ""},
        {"My Data.txt", true,
         "File \"My Data.txt\" is looked up beside the game as \"my_data.txt\" (names lower-cased, spaces as '_'); "
         "\"My Data.txt\" there differs only in that: rename it \"my_data.txt\"\n"},
        {"Level 2.dat", false, ""},
        {"level 3.dat", false,
         "File \"level 3.dat\" is looked up beside the game as \"level_3.dat\" (names lower-cased, spaces as '_'); "
         "\"Level 3.DAT\" there differs only in that: rename it \"level_3.dat\"\n"},
        {"missing.txt", true, ""},
        {"sub/Ab.json", false, ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        if (c.read) {
            int size = -1;
            MEM_FREE(LoadSave_ReadBundleFile(c.name, &size));
        } else {
            LoadSave_BundleFileExists(c.name);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.name;
    }
}

// Folder play: a name found neither in the save area nor beside the game,
// that lies in the game folder, is named once (whatever lookup missed it);
// a name of the save area, a found one, the manifest, a name that leads out
// of the folder or names a folder there say nothing, and neither does any
// name once the game folder is unset (a packed game).
TEST_F(LoadSave, FilesLeftOutOfAFolderGameAreNamedOnce)
{
    std::string source = root + "/mygame/";
    for (const char* folder : {"", "data", "sub", "folder"}) mkdir((source + folder).c_str(), 0775);
    for (const char* file : {"extra.txt", "data/Map One.txt", "direct.txt", "game.json", "saved.dat", "shipped.txt",
                             "up.txt", "later.txt"})
        WriteRaw(source + file, "x");
    WriteRaw(save + "saved.dat", "s");
    WriteRaw(bundle + "shipped.txt", "b");
    WriteRaw(root + "/outside.txt", "x");
    LoadSave_SetWorkingDirectory(bundle.c_str());
    LoadSave_SetSourceFolder(source.c_str(), "mygame/");
    auto line = [](const char* name) {
        return std::string(name) + " is not among the game's files; it lies in the game folder mygame/: add it to "
                                   "\"included_files\" in game.json\n";
    };
    enum How { Exists, Read, Open };
    const struct {
        std::string name;
        How how;
        std::string line;
    } cases[] = {
        {"extra.txt", Exists, line("extra.txt")},
        {"extra.txt", Read, ""},
        {"./extra.txt", Open, ""},
        {"data\\Map One.txt", Read, line("data/Map One.txt")},
        {bundle + "direct.txt", Exists, line("direct.txt")},
        {"game.json", Exists, ""},
        {"saved.dat", Open, ""},  // the bundle first, then the save area
        {"shipped.txt", Exists, ""},
        {"sub/../up.txt", Exists, ""},
        {"../outside.txt", Read, ""},
        {root + "/outside.txt", Exists, ""},
        {"folder", Exists, ""},
        {"missing.txt", Read, ""},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        if (c.how == Exists) {
            File_Exists(c.name.c_str());
        } else if (c.how == Read) {
            int size = -1;
            MEM_FREE(LoadSave_ReadBundleFile(c.name.c_str(), &size));
        } else if (LoadSaveFile* f = LoadSave_fopen(c.name.c_str(), "rb")) {
            LoadSave_fclose(f);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.name;
    }

    LoadSave_SetSourceFolder(nullptr, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(File_Exists("later.txt"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(LoadSave, WholeFileRoundTrips)
{
    std::vector<u8> bytes(100000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (u8)(i * 7 + (i >> 8));
    ASSERT_TRUE(LoadSave_WriteSaveFile("deep/er/data.bin", bytes.data(), (int)bytes.size()));
    int size = 0;
    u8* back = LoadSave_ReadSaveFile("deep/er/data.bin", &size);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(size, (int)bytes.size());
    EXPECT_EQ(std::memcmp(back, bytes.data(), bytes.size()), 0);
    MEM_FREE(back);

    // Overwriting with less leaves only the new bytes; no temporary is left.
    ASSERT_TRUE(LoadSave_WriteSaveFile("deep/er/data.bin", "abc", 3));
    EXPECT_EQ(ReadRaw(save + "deep/er/data.bin"), "abc");
    EXPECT_EQ(List(save + "deep/er"), std::vector<std::string>{"data.bin"});

    // An empty file still gives a (one-byte, zero) block.
    ASSERT_TRUE(LoadSave_WriteSaveFile("empty.bin", nullptr, 0));
    back = LoadSave_ReadSaveFile("empty.bin", &size);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(MemoryManager::GetSize(back), 1);
    EXPECT_EQ(back[0], 0);
    MEM_FREE(back);

    size = 5;
    EXPECT_EQ(LoadSave_ReadSaveFile("missing.bin", &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(LoadSave_ReadFile(save.c_str(), &size), nullptr);  // a folder
}

TEST_F(LoadSave, ShortWriteFailsAndKeepsTheOldFile)
{
    ASSERT_TRUE(LoadSave_WriteSaveFile("big.sav", "old", 3));
    // Limit file sizes so the write stops short, as on a full disk.
    std::vector<u8> bytes(20000, 0x5A);
    bool ok = true;
    ASSERT_TRUE(WithFileSizeLimit(4096, [&] { ok = LoadSave_WriteSaveFile("big.sav", bytes.data(), (int)bytes.size()); }));

    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadRaw(save + "big.sav"), "old");
    EXPECT_EQ(List(save), std::vector<std::string>{"big.sav"});
}

TEST_F(LoadSave, UnwritablePlacesFail)
{
    // The bundle is read-only.
    EXPECT_FALSE(LoadSave_WriteSaveFile((bundle + "x.txt").c_str(), "x", 1));
    EXPECT_FALSE(Exists(bundle + "x.txt"));
    // A file stands where a folder is needed.
    WriteRaw(save + "blocker", "f");
    EXPECT_FALSE(LoadSave_WriteSaveFile("blocker/x.txt", "x", 1));
    EXPECT_FALSE(LoadSave_WriteSaveFile("x.txt", nullptr, 4));
}

TEST_F(LoadSave, StaleTemporariesGoWhenTheFolderIsNextWritten)
{
    // A process that has ended.
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    std::string stale = ".game.sav." + std::to_string(dead) + ".3.tmp";
    // Ours are left alone, and a write whose temporary name is taken (by an
    // earlier process with our id) takes the next one.
    std::vector<std::string> kept = {".game.sav.1.0.tmp", "notes.tmp", ".x.tmp", ".a.b.tmp", "game.sav"};
    for (int n = 0; n < 200; ++n) kept.push_back(".game.sav." + std::to_string(getpid()) + "." + std::to_string(n) + ".tmp");
    mkdir((save + "slot").c_str(), 0777);
    WriteRaw(save + "slot/" + stale, "half");
    for (const std::string& name : kept) WriteRaw(save + "slot/" + name, "keep");
    ASSERT_TRUE(LoadSave_WriteSaveFile("slot/game.sav", "whole", 5));
    EXPECT_FALSE(Exists(save + "slot/" + stale));
    for (const std::string& name : kept) EXPECT_TRUE(Exists(save + "slot/" + name)) << name;
    EXPECT_EQ(ReadRaw(save + "slot/game.sav"), "whole");
}

TEST_F(LoadSave, OnlyFilesAreRead)
{
    // A FIFO would block a reader until a writer came; a folder reads as
    // nothing.
    ASSERT_EQ(mkfifo((save + "pipe").c_str(), 0666), 0);
    mkdir((save + "folder").c_str(), 0777);
    for (const char* name : {"pipe", "folder"}) {
        int size = 5;
        EXPECT_EQ(LoadSave_ReadSaveFile(name, &size), nullptr) << name;
        EXPECT_EQ(size, 0) << name;
        EXPECT_FALSE(LoadSave_SaveFileExists(name)) << name;
        EXPECT_FALSE(File_Exists(name)) << name;
    }
}

TEST_F(LoadSave, ReadOnlyFolderFails)
{
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    mkdir((save + "locked").c_str(), 0555);
    EXPECT_FALSE(LoadSave_WriteSaveFile("locked/x.txt", "x", 1));
}

TEST_F(LoadSave, FoldersAndPathParts)
{
    EXPECT_TRUE(ForceDirectories((save + "a/b/c/").c_str()));
    EXPECT_TRUE(DirectoryExists((save + "a/b/c").c_str()));
    EXPECT_TRUE(ForceDirectories((save + "a/b").c_str()));
    EXPECT_FALSE(ForceDirectories(""));
    EXPECT_FALSE(ForceDirectories(nullptr));
    WriteRaw(save + "file", "x");
    EXPECT_FALSE(ForceDirectories((save + "file/sub").c_str()));
    EXPECT_TRUE(ForceFileDirectories((save + "p/q/f.txt").c_str()));
    EXPECT_TRUE(DirectoryExists((save + "p/q").c_str()));
    EXPECT_FALSE(ForceFileDirectories("nofolder.txt"));

    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"/a/b/c.txt", "/a/b", "c.txt", ".txt"},
        {"a\\b/c.d\\e", "a\\b/c.d", "e", ".d\\e"},
        {"/top", "", "top", ""},
        {"plain", "", "plain", ""},
        {"dir/", "dir", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Take(ExtractFilePath(c.path)), c.folder) << c.path;
        EXPECT_EQ(Take(ExtractFileName(c.path)), c.name) << c.path;
        EXPECT_EQ(Take(ExtractFileExt(c.path)), c.ext) << c.path;
    }
    EXPECT_EQ(File_CopyWorkingDirectory(), nullptr);
}

TEST_F(LoadSave, InMemoryTextFiles)
{
    WriteRaw(bundle + "bom.txt", "\xEF\xBB\xBFhi");
    LoadSaveFile* f = LoadSave_fopen("bom.txt", "rt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LoadSave_ftell(f), 3);
    EXPECT_EQ(LoadSave_fgetc(f), 'h');
    LoadSave_fclose(f);
    f = LoadSave_fopen("bom.txt", "rb");
    EXPECT_EQ(LoadSave_fgetc(f), -17);  // 0xEF as a signed byte
    LoadSave_fclose(f);

    f = LoadSave_fopen("lines.txt", "wt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LoadSave_fputs(f, "a\nb"), 4);
    EXPECT_EQ(LoadSave_fputs(f, "a\r\nb"), 4);
    EXPECT_EQ(LoadSave_fputs(f, "\n"), 2);
    EXPECT_TRUE(LoadSave_fclose(f));
    EXPECT_EQ(ReadRaw(save + "lines.txt"), "a\r\nba\r\nb\r\n");

    EXPECT_EQ(LoadSave_fopen("missing.txt", "r"), nullptr);
    EXPECT_EQ(LoadSave_fopen("missing.txt", "rt"), nullptr);
}

TEST_F(LoadSave, InMemoryReadingAndSeeking)
{
    static const char kText[] = "x\xFF\r\n  12.5e1 -3 nan";
    WriteRaw(save + "data.txt", std::string(kText, sizeof kText - 1));
    LoadSaveFile* f = LoadSave_fopen("data.txt", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(LoadSave_feoln(f));
    EXPECT_EQ(LoadSave_fgetc(f), 'x');
    EXPECT_EQ(LoadSave_fgetc(f), -1);  // the byte 0xFF
    EXPECT_FALSE(LoadSave_feof(f));
    EXPECT_TRUE(LoadSave_feoln(f));
    double v = 0;
    EXPECT_EQ(LoadSave_freadreal(f, &v), 6);
    EXPECT_EQ(v, 125.0);
    EXPECT_EQ(LoadSave_freadreal(f, &v), 2);
    EXPECT_EQ(v, -3.0);
    EXPECT_EQ(LoadSave_freadreal(f, &v), 3);
    EXPECT_TRUE(v != v);
    EXPECT_EQ(LoadSave_freadreal(f, &v), 0);
    EXPECT_EQ(v, 0.0);

    EXPECT_TRUE(LoadSave_feof(f));
    EXPECT_TRUE(LoadSave_feoln(f));
    EXPECT_EQ(LoadSave_fgetc(f), -1);
    EXPECT_EQ(LoadSave_ftell(f), 20);  // moved one past the end
    EXPECT_TRUE(LoadSave_feof(f));

    EXPECT_EQ(LoadSave_fseek(f, 4, 2), 15);
    EXPECT_EQ(LoadSave_fseek(f, 100, 2), 0);
    EXPECT_EQ(LoadSave_fseek(f, -5, 0), 0);
    EXPECT_EQ(LoadSave_fseek(f, 3, 1), 3);
    EXPECT_EQ(LoadSave_fseek(f, 7, 9), 3);
    char buf[32];
    EXPECT_EQ(LoadSave_fread(buf, 4, 10, f), 16);  // bytes, cut at the end
    EXPECT_EQ(LoadSave_fread(buf, 1, 1, f), 0);
    LoadSave_fclose(f);

    // Nothing is written back for a read-only file.
    WriteRaw(save + "data.txt", "changed");
    f = LoadSave_fopen("data.txt", "r");
    LoadSave_fwrite("zz", 1, 2, f);
    LoadSave_fclose(f);
    EXPECT_EQ(ReadRaw(save + "data.txt"), "changed");

    // A number longer than the parse window.
    WriteRaw(save + "long.txt", "0.5" + std::string(400, '0') + " ");
    f = LoadSave_fopen("long.txt", "r");
    EXPECT_EQ(LoadSave_freadreal(f, &v), 403);
    EXPECT_EQ(v, 0.5);
    LoadSave_fclose(f);
}

TEST_F(LoadSave, InMemoryWritingAndAppending)
{
    WriteRaw(bundle + "log.txt", "from bundle;");
    LoadSaveFile* f = LoadSave_fopen("log.txt", "a");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LoadSave_ftell(f), 12);
    EXPECT_EQ(LoadSave_fwrite("more", 1, 4, f), 4);
    EXPECT_TRUE(LoadSave_fclose(f));
    EXPECT_EQ(ReadRaw(save + "log.txt"), "from bundle;more");
    EXPECT_EQ(ReadRaw(bundle + "log.txt"), "from bundle;");

    // "w" starts empty; a seek past the end leaves zeros in the gap.
    f = LoadSave_fopen("sub/bin.dat", "wb");
    LoadSave_fseek(f, 3, 0);
    LoadSave_fwrite("\x01\x02", 2, 1, f);
    LoadSave_fseek(f, 0, 0);
    LoadSave_fwrite("A", 1, 1, f);
    EXPECT_TRUE(LoadSave_fclose(f));
    EXPECT_EQ(ReadRaw(save + "sub/bin.dat"), std::string("A\0\0\x01\x02", 5));

    // An empty written file is still made.
    f = LoadSave_fopen("nothing.txt", "w");
    EXPECT_TRUE(LoadSave_fclose(f));
    EXPECT_EQ(ReadRaw(save + "nothing.txt"), "");

    // "r+" keeps the content and writes it back.
    f = LoadSave_fopen("nothing.txt", "r+");
    ASSERT_NE(f, nullptr);
    LoadSave_fputs(f, "x");
    EXPECT_TRUE(LoadSave_fclose(f));
    EXPECT_EQ(ReadRaw(save + "nothing.txt"), "x");
}

TEST_F(LoadSave, PlatformPaths)
{
    EXPECT_EQ(std::string(Path_BundleDirectory()), bundle);
    EXPECT_EQ(std::string(Path_SaveDirectory()), save);

    char out[kLoadSavePathMax];
    Path_ResolveBundle("a//b/./c/../d", out, sizeof out);
    EXPECT_EQ(std::string(out), bundle + "a/b/d");
    Path_ResolveBundle("/x/../../y/", out, sizeof out);
    EXPECT_STREQ(out, "/y/");
    char small[6];
    Path_ResolveBundle("/abcdef", small, sizeof small);
    EXPECT_STREQ(small, "");

    std::string work = root + "/w/";
    LoadSave_SetWorkingDirectory((root + "/w/x/..").c_str());
    EXPECT_EQ(std::string(LoadSave_GetWorkingDirectory()), work);
    Path_ResolveBundle("f", out, sizeof out);
    EXPECT_EQ(std::string(out), bundle + "f");

    EXPECT_TRUE(DirectoryExists(save.c_str()));
    EXPECT_FALSE(DirectoryExists((save + "none").c_str()));
    EXPECT_FALSE(DirectoryExists(nullptr));
    char* cwd = WorkingDirectory();
    ASSERT_NE(cwd, nullptr);
    EXPECT_EQ(cwd[0], '/');
    MEM_FREE(cwd);
    EXPECT_NE(std::strstr(Path_ExecutableFile(), "tw_files_tests"), nullptr);
}

TEST_F(LoadSave, HostRoots)
{
    // Relative roots are taken from the current folder and standardised.
    char cwd[kHostPathMax];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_TRUE(HostPaths_SetSaveRoot("games/../saves"));
    EXPECT_EQ(std::string(HostPaths_SaveRoot()), std::string(cwd) + "/saves/");
    EXPECT_FALSE(HostPaths_SetSaveRoot(""));
    EXPECT_FALSE(HostPaths_SetSaveRoot(std::string(3000, 'a').c_str()));
    EXPECT_EQ(std::string(HostPaths_SaveRoot()), std::string(cwd) + "/saves/");

    char out[kHostPathMax];
    setenv("XDG_DATA_HOME", "/data/home/", 1);
    ASSERT_TRUE(HostPaths_DefaultSaveRoot("My Game", out, sizeof out));
    EXPECT_STREQ(out, "/data/home/tarnwick/My Game/");
    ASSERT_TRUE(HostPaths_DefaultSaveRoot("../x/..", out, sizeof out));
    EXPECT_STREQ(out, "/data/home/tarnwick/.._x_../");
    ASSERT_TRUE(HostPaths_DefaultSaveRoot("..", out, sizeof out));
    EXPECT_STREQ(out, "/data/home/tarnwick/game/");
    // A relative XDG_DATA_HOME is ignored.
    setenv("XDG_DATA_HOME", "relative", 1);
    setenv("HOME", "/home/player", 1);
    ASSERT_TRUE(HostPaths_DefaultSaveRoot("g", out, sizeof out));
    EXPECT_STREQ(out, "/home/player/.local/share/tarnwick/g/");
    EXPECT_FALSE(HostPaths_DefaultSaveRoot("g", out, 10));
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
