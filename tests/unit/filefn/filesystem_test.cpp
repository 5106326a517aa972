// Whole files and folders, the file search, file names and the process
// built-ins.
#include <cstdlib>

#include "FileFnTest.h"

namespace filefn {
namespace {

using FileSystem = FileFnTest;
using FileNames = FileFnTest;
using Process = FileFnTest;

TEST_F(FileSystem, ExistsDeleteRename)
{
    WriteRaw(bundle + "shipped.txt", "b");
    WriteRaw(save + "mine.txt", "m");
    mkdir((save + "folder").c_str(), 0775);
    // file_exists finds the bundle's shipped.txt under a different case. It gives 0 for a folder,
    // for a missing name and for a value that is not text.
    EXPECT_EQ(Num("file_exists", {S("Shipped.txt")}), 1);
    EXPECT_EQ(Num("file_exists", {S("mine.txt")}), 1);
    EXPECT_EQ(Num("file_exists", {S("folder")}), 0);
    EXPECT_EQ(Num("file_exists", {S("none.txt")}), 0);
    EXPECT_EQ(Num("file_exists", {R(1)}), 0);

    // Nothing of the bundle changes.
    EXPECT_EQ(Num("file_delete", {S("shipped.txt")}), 0);
    EXPECT_EQ(Num("file_delete", {S(bundle + "shipped.txt")}), 0);
    EXPECT_EQ(Num("file_rename", {S("shipped.txt"), S("moved.txt")}), 0);
    EXPECT_EQ(Num("file_rename", {S("mine.txt"), S(bundle + "stolen.txt")}), 0);
    EXPECT_EQ(ReadRaw(bundle + "shipped.txt"), "b");
    EXPECT_FALSE(Exists(bundle + "stolen.txt"));
    // Deleting a folder returns 0 and leaves the folder in place.
    EXPECT_EQ(Num("file_delete", {S("folder")}), 0);
    EXPECT_TRUE(Exists(save + "folder"));

    // A rename may move a file into a subfolder and returns 1.
    EXPECT_EQ(Num("file_rename", {S("mine.txt"), S("folder/renamed.txt")}), 1);
    EXPECT_EQ(ReadRaw(save + "folder/renamed.txt"), "m");
    EXPECT_FALSE(Exists(save + "mine.txt"));
    // A backslash works as a folder separator, and deleting the same file a second time gives 0.
    EXPECT_EQ(Num("file_delete", {S("folder\\renamed.txt")}), 1);
    EXPECT_FALSE(Exists(save + "folder/renamed.txt"));
    EXPECT_EQ(Num("file_delete", {S("folder/renamed.txt")}), 0);
}

TEST_F(FileSystem, CopyMakesWholeFilesOrFails)
{
    WriteRaw(bundle + "shipped.txt", "from bundle");
    // file_copy returns 0 on success, unlike file_delete's 1. It reads from the bundle and makes
    // the folder copies/ in the save area.
    EXPECT_EQ(Num("file_copy", {S("shipped.txt"), S("copies/a.txt")}), 0);
    EXPECT_EQ(ReadRaw(save + "copies/a.txt"), "from bundle");
    // Copying a file onto itself also returns 0, and its contents stay intact.
    EXPECT_EQ(Num("file_copy", {S("copies/a.txt"), S("copies/a.txt")}), 0) << "onto itself";
    EXPECT_EQ(ReadRaw(save + "copies/a.txt"), "from bundle");

    // A missing source gives -1, and no destination file is made.
    std::string out = Console([] { EXPECT_EQ(Num("file_copy", {S("none.txt"), S("b.txt")}), -1); });
    EXPECT_TRUE(Has(out, "Unable to open source file ")) << out;
    EXPECT_FALSE(Exists(save + "b.txt"));
    // A destination inside the bundle is refused with -1.
    out = Console([&] { EXPECT_EQ(Num("file_copy", {S("shipped.txt"), S(bundle + "x.txt")}), -1); });
    EXPECT_TRUE(Has(out, "Unable to open destination file " + bundle + "x.txt")) << out;
    EXPECT_FALSE(Exists(bundle + "x.txt"));

    // A destination that cannot be written in full is a failure, and the
    // file it would replace stays as it was.
    std::string big(20000, 'Z');
    WriteRaw(save + "big.bin", big);
    WriteRaw(save + "target.bin", "old");
    double copied = 0;
    // With writes capped at 4096 bytes, the 20000-byte copy cannot finish. It returns -1, and
    // target.bin keeps "old".
    ASSERT_TRUE(WithFileSizeLimit(4096, [&] {
        out = Console([&] { copied = Num("file_copy", {S("big.bin"), S("target.bin")}); });
    }));
    EXPECT_EQ(copied, -1);
    EXPECT_TRUE(Has(out, "Unable to open destination file")) << out;
    EXPECT_EQ(ReadRaw(save + "target.bin"), "old");
}

TEST_F(FileSystem, Directories)
{
    // directory_create builds all three levels of the path at once and returns 1.
    EXPECT_EQ(Num("directory_create", {S("a/b/c")}), 1);
    EXPECT_TRUE(Exists(save + "a/b/c"));
    EXPECT_EQ(Num("directory_exists", {S("a/b")}), 1);
    mkdir((bundle + "levels").c_str(), 0775);
    // directory_exists also looks in the bundle and ignores case ("Levels" finds levels).
    EXPECT_EQ(Num("directory_exists", {S("Levels")}), 1);
    EXPECT_EQ(Num("directory_exists", {S("nothing")}), 0);
    // A folder cannot be created in the bundle; the call returns 0 and nothing is made.
    EXPECT_EQ(Num("directory_create", {S(bundle + "made")}), 0);
    EXPECT_FALSE(Exists(bundle + "made"));
    // directory_destroy returns 0 here and leaves a/b/c in place, and file_attributes gives 0.
    EXPECT_EQ(Num("directory_destroy", {S("a")}), 0);
    EXPECT_TRUE(Exists(save + "a/b/c"));
    EXPECT_EQ(Num("file_attributes", {S("a"), R(0)}), 0);
}

TEST_F(FileSystem, FindListsSaveAreaThenBundle)
{
    // Glob characters in the folder of the save area are taken as they are.
    std::string odd = root + "/save [1]*/";
    mkdir(odd.c_str(), 0775);
    // From here on, the save area is the folder odd, so elsewhere.txt in the old save folder is
    // not listed.
    ASSERT_TRUE(HostPaths_SetSaveRoot(odd.c_str()));
    WriteRaw(odd + "b.txt", "");
    WriteRaw(odd + "a.txt", "");
    WriteRaw(odd + "c.dat", "");
    mkdir((odd + "dir.txt").c_str(), 0775);
    WriteRaw(bundle + "a.txt", "");
    WriteRaw(bundle + "d.txt", "");
    WriteRaw(save + "elsewhere.txt", "");

    // The save area comes first, in name order, and includes the folder dir.txt. The bundle then
    // adds only names not already listed: its a.txt is dropped and d.txt is added. c.dat does not
    // match.
    EXPECT_EQ(Run("var s, names; s = file_find_first('*.txt', 0); names = '';\n"
                  "while (s != '') { names += s + ','; s = file_find_next(); }\n"
                  "return names;\n"),
              "string a.txt,b.txt,dir.txt,d.txt,");
    EXPECT_EQ(Run("return file_find_next()"), "string ") << "after the last one";
    EXPECT_EQ(Run("return file_find_first('*.none', 0)"), "string ");
    // file_find_close ends the search, so file_find_next returns "".
    EXPECT_EQ(Run("file_find_first('*', 0); file_find_close(); return file_find_next();"), "string ")
        << "no search";
}

TEST_F(FileNames, Parts)
{
    struct Case {
        const char* builtin;
        const char* path;
        const char* expected;
    };
    // With a backslash present, filename_name takes what follows the last backslash even when a
    // slash comes later, so "a\\b/c" gives "b/c". filename_path ends with a slash, as in "a\\b/".
    // filename_dir drops the separators at the end, so both "dir/" and "dir//" give "dir".
    std::vector<Case> cases = {
        {"filename_name", "dir/sub/file.txt", "file.txt"},
        {"filename_name", "c:\\dir\\file.txt", "file.txt"},
        {"filename_name", "a\\b/c", "b/c"},
        {"filename_name", "plain", "plain"},
        {"filename_path", "dir/file.txt", "dir/"},
        {"filename_path", "a\\b\\c.txt", "a\\b/"},
        {"filename_dir", "dir/file.txt", "dir"},
        {"filename_dir", "dir//file.txt", "dir"},
        {"filename_path", "missing.txt", ""},
        {"filename_dir", "missing.txt", ""},
        {"filename_drive", "c:/x", "c:/x"},
        {"filename_ext", "old.dir/file", ".dir/file"},
        {"filename_ext", "file.tar.gz", ".gz"},
        {"filename_ext", "file", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Str(c.builtin, {S(c.path)}), c.expected) << c.builtin << " " << c.path;

    // A bare name of an existing file gives the folder it lies in.
    WriteRaw(save + "here.txt", "");
    // A bare name of a file that exists gives that file's whole folder: the save area first, then
    // the bundle, whose lookup ignores case.
    EXPECT_EQ(Str("filename_path", {S("here.txt")}), save);
    EXPECT_EQ(Str("filename_dir", {S("here.txt")}), save.substr(0, save.size() - 1));
    WriteRaw(bundle + "there.txt", "");
    EXPECT_EQ(Str("filename_path", {S("There.txt")}), bundle);

    struct Change {
        const char* path;
        const char* ext;
        const char* expected;
    };
    // An extension without a dot is appended as it is if the name already has one ("a.txt" gives
    // "apng"). If the name has none, a dot is added ("a" gives "a.png"). The replacement starts at
    // the last dot anywhere in the path, so "d.x/a" gives "d.b".
    std::vector<Change> changes = {
        {"a.txt", ".png", "a.png"}, {"a.txt", "png", "apng"}, {"a", "png", "a.png"},
        {"a", ".png", "a.png"},     {"a", "", "a"},           {"d.x/a", ".b", "d.b"},
    };
    for (const Change& c : changes)
        EXPECT_EQ(Str("filename_change_ext", {S(c.path), S(c.ext)}), c.expected) << c.path << " " << c.ext;
    // An extension that is not text gives an empty string, and a null name does too.
    EXPECT_EQ(Kinded(Value("filename_change_ext", {S("a.txt"), R(1)})), "string ");
    EXPECT_EQ(Kinded(Value("filename_name", {S(nullptr)})), "string ");

    std::string out = Console([] { Call("filename_path", {S(nullptr)}); });
    // A null passed to filename_path is fatal. Error_Reset clears that state before the next
    // check.
    EXPECT_TRUE(Has(out, "FATAL ERROR")) << out;
    EXPECT_TRUE(Has(out, "null string passed to filename_path")) << out;
    Error_Reset();
    out = Console([] { Call("filename_dir", {R(3)}); });
    // A real passed to filename_dir is reported as a null string.
    EXPECT_TRUE(Has(out, "null string passed to filename_dir")) << out;
}

TEST_F(Process, ParametersEnvironmentAndPrograms)
{
    EXPECT_EQ(Run("return string(parameter_count()) + ':' + parameter_string(0)"), "string 0:");
    // The tokens of the runner's command line.
    for (const char* token : {"-game", "/games/my game/game.ios", "-debug"}) CommandLine_AddArg(token);
    // Indices -1 and 3 lie outside the three tokens and give "", and index 0 is the first token
    // added.
    EXPECT_EQ(Run("var s, i; s = string(parameter_count());\n"
                  "for (i = -1; i <= parameter_count(); i += 1) s += '|' + parameter_string(i);\n"
                  "return s;\n"),
              "string 3||-game|/games/my game/game.ios|-debug|");
    // 1.4 rounds to 1 and 2.5 rounds to 2.
    EXPECT_EQ(Run("return parameter_string(1.4) + parameter_string(2.5)"), "string /games/my game/game.ios-debug")
        << "rounded to nearest, ties to even";

    // The list holds at most 100 tokens.
    for (int i = 3; i < kCommandLineMaxArgs; ++i) EXPECT_TRUE(CommandLine_AddArg("x"));
    EXPECT_FALSE(CommandLine_AddArg("one too many"));
    EXPECT_EQ(Num("parameter_count", {}), kCommandLineMaxArgs);

    setenv("TW_FILEFN_TEST", "value 1", 1);
    unsetenv("TW_FILEFN_UNSET");
    EXPECT_EQ(Str("environment_get_variable", {S("TW_FILEFN_TEST")}), "value 1");
    EXPECT_EQ(Kinded(Value("environment_get_variable", {S("TW_FILEFN_UNSET")})), "string ");

    // A program that cannot be run prints "Cannot execute" with its name and returns -1.
    std::string out = Console([] { EXPECT_EQ(Num("execute_program", {S("prog"), S("-x"), R(1)}), -1); });
    EXPECT_TRUE(Has(out, "Cannot execute prog")) << out;
    out = Console([] { EXPECT_EQ(Num("execute_shell", {S("sh"), S("-c")}), -1); });
    EXPECT_TRUE(Has(out, "Cannot execute sh")) << out;
    // A null program name returns 0 and prints no report.
    EXPECT_EQ(Num("execute_shell", {S(nullptr), S("")}), 0);
}

}  // namespace
}  // namespace filefn
