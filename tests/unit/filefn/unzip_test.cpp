// zip_unzip and the archive command under it.
#include <cstdlib>
#include <cstring>

#include "FileFnTest.h"
#include "Run/Command_Unzip.h"
#include "Code/Code_State.h"

namespace filefn {
namespace {

class Unzip : public FileFnTest {
protected:
    // Runs a shell command line; fails the test when it does not succeed.
    static void Shell(const std::string& command)
    {
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Writes an archive at path with Python's zipfile: entries of name and
    // content, stored uncompressed.
    void PythonZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
    {
        std::string script = root + "/make.py";
        std::string py = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
        for (auto& [name, content] : entries)
            py += "z.writestr(zipfile.ZipInfo(" + Quote(name) + "), " + Quote(content) + ")\n";
        py += "z.close()\n";
        WriteRaw(script, py);
        Shell("python3 '" + script + "' '" + path + "'");
    }

    static std::string Quote(const std::string& text)
    {
        std::string q = "'";
        for (char c : text) {
            if (c == '\\' || c == '\'') q += '\\';
            q += c;
        }
        return q + "'";
    }
};

TEST_F(Unzip, ExpandsAnArchiveOfTheZipTool)
{
    std::string src = root + "/src";
    mkdir(src.c_str(), 0775);
    mkdir((src + "/dir").c_str(), 0775);
    mkdir((src + "/dir/hollow").c_str(), 0775);
    WriteRaw(src + "/dir/one.txt", "first file\n");
    std::string binary;
    for (int i = 0; i < 70000; ++i) binary += (char)(i * 7 % 251);
    WriteRaw(src + "/dir/two.bin", binary);
    WriteRaw(src + "/empty.txt", "");
    Shell("cd '" + src + "' && zip -q -r '" + save + "pack.zip' dir empty.txt");

    // dir/, dir/hollow/, dir/one.txt, dir/two.bin, empty.txt
    EXPECT_EQ(Run("var n, f, s; n = zip_unzip('pack.zip', 'out');\n"
                  "f = file_text_open_read('out/dir/one.txt');\n"
                  "s = file_text_read_string(f);\n"
                  "file_text_close(f);\n"
                  "return string(n) + ' ' + s + ' ' + string(directory_exists('out/dir/hollow'));\n"),
              "string 5 first file 1");
    EXPECT_EQ(ReadRaw(save + "out/dir/one.txt"), "first file\n");
    EXPECT_EQ(ReadRaw(save + "out/dir/two.bin"), binary);
    EXPECT_EQ(ReadRaw(save + "out/empty.txt"), "");
    EXPECT_TRUE(Exists(save + "out/dir/hollow"));

    // An archive shipped only in the bundle expands into the save area.
    Shell("mv '" + save + "pack.zip' '" + bundle + "pack.zip'");
    EXPECT_EQ(Num("zip_unzip", {S("Pack.zip"), S("again")}), 5);
    EXPECT_EQ(ReadRaw(save + "again/dir/two.bin"), binary);
}

TEST_F(Unzip, RefusesEntriesOutsideTheFolder)
{
    PythonZip(save + "evil.zip", {{"../x", "escaped"},
                                  {"/abs.txt", "absolute"},
                                  {"a\\..\\..\\y", "backslashes"},
                                  {"sub/../../z", "nested"},
                                  {"ok..txt", "fine"},
                                  {"sub/ok.txt", "fine too"}});
    std::string out = Console([] { EXPECT_EQ(Run("return zip_unzip('evil.zip', 'target')"), "real 2"); });
    EXPECT_EQ(ReadRaw(save + "target/ok..txt"), "fine");
    EXPECT_EQ(ReadRaw(save + "target/sub/ok.txt"), "fine too");
    for (const char* name : {"../x", "/abs.txt", "a/../../y", "sub/../../z"})
        EXPECT_TRUE(Has(out, std::string("UNZIP: Refusing entry outside the target folder: ") + name)) << out;
    EXPECT_FALSE(Exists(save + "x"));
    EXPECT_FALSE(Exists(save + "y"));
    EXPECT_FALSE(Exists(save + "z"));
    EXPECT_FALSE(Exists("/abs.txt"));
}

TEST_F(Unzip, DamagedEntriesAreNotWrittenNorCounted)
{
    std::string path = save + "damaged.zip";
    PythonZip(path, {{"good.txt", "GOOD-CONTENT"}, {"bad.txt", "BAD-CONTENT-HERE"}});
    // Flip one byte of the stored data of bad.txt: its CRC no longer holds.
    std::string bytes = ReadRaw(path);
    size_t at = bytes.find("BAD-CONTENT-HERE");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'b';
    WriteRaw(path, bytes);

    std::string out = Console([] { EXPECT_EQ(Num("zip_unzip", {S("damaged.zip"), S("d")}), 1); });
    EXPECT_EQ(ReadRaw(save + "d/good.txt"), "GOOD-CONTENT");
    EXPECT_FALSE(Exists(save + "d/bad.txt"));
    EXPECT_TRUE(Has(out, "UNZIP: Failed to write compressed file entry :o")) << out;

    // An entry claiming far more than it holds (its stated size patched to
    // nearly 2 GB in both headers) is refused when its data runs out.
    std::string script = root + "/liar.py";
    WriteRaw(script,
             "import struct, sys, zipfile\n"
             "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
             "z.writestr('liar.txt', 'SMALL' * 10)\n"
             "z.writestr('fine.txt', 'FINE')\n"
             "z.close()\n"
             "b = bytearray(open(sys.argv[1], 'rb').read())\n"
             "big = struct.pack('<I', 2000000000)\n"
             "b[22:26] = big\n"  // the first local header's size
             "c = b.find(b'PK\\x01\\x02')\n"
             "b[c + 24:c + 28] = big\n"  // its central directory entry's
             "open(sys.argv[1], 'wb').write(b)\n");
    Shell("python3 '" + script + "' '" + save + "liar.zip'");
    out = Console([] { EXPECT_EQ(Num("zip_unzip", {S("liar.zip"), S("l")}), 1); });
    EXPECT_FALSE(Exists(save + "l/liar.txt"));
    EXPECT_EQ(ReadRaw(save + "l/fine.txt"), "FINE");
    EXPECT_TRUE(Has(out, "UNZIP: Failed to write compressed file entry :o")) << out;

    // An entry whose file cannot be written is not counted either.
    WriteRaw(save + "blocked", "a file where a folder is needed");
    out = Console([] { EXPECT_EQ(Num("zip_unzip", {S("damaged.zip"), S("blocked")}), 0); });
    EXPECT_TRUE(Has(out, "UNZIP: Failed to write compressed file entry :o")) << out;
}

TEST_F(Unzip, MisuseAndMissingArchives)
{
    std::string out = Console([] { EXPECT_EQ(Num("zip_unzip", {S("a.zip")}), 0); });
    EXPECT_TRUE(Has(out, "Wrong number of arguments to function or script.")) << out;
    for (VMValue bad : {R(1), Undefined(), S(nullptr)}) {
        out = Console([&] { EXPECT_EQ(Num("zip_unzip", {S("a.zip"), bad}), 0); });
        EXPECT_TRUE(Has(out, "Wrong type of arguments to zip_unzip()")) << out;
    }
    EXPECT_FALSE(g_Code.errorAborting);
    out = Console([] { EXPECT_EQ(Num("zip_unzip", {S("none.zip"), S("t")}), 0); });
    EXPECT_TRUE(Has(out, "Unable to open " + save + "none.zip for decompression")) << out;
    WriteRaw(save + "not.zip", "this is not an archive");
    out = Console([] { EXPECT_EQ(Num("zip_unzip", {S("not.zip"), S("t")}), 0); });
    EXPECT_TRUE(Has(out, "for decompression")) << out;
}

TEST_F(Unzip, DownloadExpansionFillsNameSlots)
{
    // The development download expands into a folder named relative to the
    // save area and may ask for the entries' paths.
    PythonZip(save + "GameAssets.zip", {{"assets/game.ios", "GAME"}, {"assets/x.png", "PNG"}, {"../bad", "no"}});
    char names[3][32];
    std::memset(names, '#', sizeof names);
    std::string archive = save + "GameAssets.zip";
    testing::internal::CaptureStdout();
    int written = LoadSave_Unzip("game", archive.c_str(), 3, 32, &names[0][0]);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(written, 2);
    EXPECT_EQ(ReadRaw(save + "game/assets/game.ios"), "GAME");
    EXPECT_STREQ(names[0], "game/assets/game.ios");
    EXPECT_STREQ(names[1], "game/assets/x.png");
    EXPECT_STREQ(names[2], "");

    // Slots are cut to their size; entries beyond the slots still expand.
    char small[1][8];
    EXPECT_EQ(Command_Unzip(archive.c_str(), "again", 1, 8, &small[0][0]), 2);
    EXPECT_STREQ(small[0], "again/a");
    EXPECT_EQ(ReadRaw(save + "again/assets/x.png"), "PNG");
}

}  // namespace
}  // namespace filefn
