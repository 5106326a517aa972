// The INI built-ins over one open document, and the registry.
#include <dirent.h>

#include "FileFnTest.h"
#include "Code/Code_State.h"

namespace filefn {
namespace {

using Ini = FileFnTest;
using Registry = FileFnTest;

TEST_F(Ini, WritesComeOutNewestFirstQuoted)
{
    // Sections come out newest first ([t] before [s]). A key written again keeps its place, which
    // is why a stays after b. Every value is quoted, and the real 0.5 is written as "0.500000".
    std::string text = "[t]\r\nc=\"#FF0000\"\r\n[s]\r\nb=\"0.500000\"\r\na=\"z\"\r\n";
    // Opening a missing file gives an empty document. ini_close returns the text it wrote, and the
    // file is written only at that close.
    EXPECT_EQ(Run("ini_open('cfg/game.ini');\n"  // missing: an empty document
                  "ini_write_string('s', 'a', 'x y');\n"
                  "ini_write_real('s', 'b', 0.5);\n"
                  "ini_write_string('t', 'c', '#FF0000');\n"
                  "ini_write_string('s', 'a', 'z');\n"
                  "global.before = file_exists('cfg/game.ini');\n"
                  "return ini_close();\n"),
              "string " + text);
    EXPECT_EQ(ReadRaw(save + "cfg/game.ini"), text);
    EXPECT_EQ(Run("return global.before"), "real 0");
    // With no document open, ini_close returns an empty string.
    EXPECT_EQ(Run("return ini_close()"), "string ") << "none open";

    // Read back: the sections and keys turn round again.
    EXPECT_EQ(Run("ini_open('cfg/game.ini');\n"
                  "global.s = ini_read_string('t', 'c', '') + ' ' + string(ini_read_real('s', 'b', 9));\n"
                  "return ini_close();\n"),
              "string [s]\r\na=\"z\"\r\nb=\"0.500000\"\r\n[t]\r\nc=\"#FF0000\"\r\n");
    // The 0.5 read back prints as "0.50" through string().
    EXPECT_EQ(Run("return global.s"), "string #FF0000 0.50");
}

TEST_F(Ini, ReadRulesAndDefaults)
{
    Call("ini_open_from_string", {S("stray=1\n[s]\nk=abc\nname = \"John Smith\"  ; who\n"
                                    "plain=John ; who\ncolour=#FF0000\nn=12.5e1xyz\n[u]\nempty=")});
    struct Case {
        const char* section;
        const char* key;
        VMValue def;
        const char* expected;
    };
    // Several read rules are covered. The key before any section is ignored. Quotes are removed,
    // and a "; who" after an unquoted value is cut off along with the blanks before it. The
    // unquoted "#FF0000" gives the default. Section names are case-sensitive. A numeric default
    // comes back as integer text cut toward zero (3.7 gives "3", -3.7 gives "-3"), and a null
    // default gives "".
    std::vector<Case> strings = {
        {"s", "name", S("-"), "John Smith"},
        {"s", "plain", S("-"), "John"},
        {"s", "colour", S("dropped"), "dropped"},
        {"s", "stray", S("skipped"), "skipped"},
        {"u", "empty", S("-"), ""},
        {"s", "missing", R(3.7), "3"},
        {"s", "missing", R(-3.7), "-3"},
        {"S", "k", S("case"), "case"},
        {"s", "missing", S(nullptr), ""},
    };
    for (Case& c : strings)
        EXPECT_EQ(Str("ini_read_string", {S(c.section), S(c.key), c.def}), c.expected) << c.section << "." << c.key;
    // The text "abc" reads as 0, not as the default. "12.5e1xyz" reads its leading number, 125,
    // and only a missing key gives the default.
    EXPECT_EQ(Num("ini_read_real", {S("s"), S("k"), R(7)}), 0) << "not a number";
    EXPECT_EQ(Num("ini_read_real", {S("s"), S("n"), R(7)}), 125);
    EXPECT_EQ(Num("ini_read_real", {S("s"), S("missing"), R(7)}), 7);
    EXPECT_EQ(Num("ini_key_exists", {S("s"), S("k")}), 1);
    EXPECT_EQ(Num("ini_key_exists", {S("s"), S("colour")}), 0);
    EXPECT_EQ(Num("ini_section_exists", {S("u")}), 1);
    EXPECT_EQ(Num("ini_section_exists", {S("v")}), 0);

    Call("ini_key_delete", {S("s"), S("k")});
    Call("ini_section_delete", {S("u")});
    EXPECT_EQ(Num("ini_key_exists", {S("s"), S("k")}), 0);
    EXPECT_EQ(Num("ini_section_exists", {S("u")}), 0);
}

TEST_F(Ini, DocumentsFromTextAreNeverWritten)
{
    Call("ini_open_from_string", {S("[a]\nx=1\n")});
    Call("ini_write_string", {S("a"), S("y"), S("2")});
    Call("ini_write_string", {S("SYSTEM_COMMAND"), S("INI_FILE_FLUSH"), S("NOW")});
    // A document opened from text is never written, even after the flush command; closing it just
    // returns the text, with the new key y first.
    EXPECT_EQ(Str("ini_close", {}), "[a]\r\ny=\"2\"\r\nx=\"1\"\r\n");
    Call("ini_open_from_string", {S(nullptr)});
    EXPECT_EQ(Str("ini_close", {}), "");
    EXPECT_EQ(ReadRaw(save + "a"), "<missing>");
    DIR* d = opendir(save.c_str());
    int entries = 0;
    while (struct dirent* e = readdir(d)) entries += e->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(entries, 0);
}

TEST_F(Ini, OpeningAnotherWritesTheChangedOne)
{
    WriteRaw(bundle + "shipped.ini", "[a]\nx=1\n");
    Call("ini_open", {S("shipped.ini")});
    EXPECT_EQ(Str("ini_read_string", {S("a"), S("x"), S("")}), "1") << "read from the bundle";
    Call("ini_open", {S("other.ini")});
    // Opening a second document writes the first one only if it was changed.
    EXPECT_EQ(ReadRaw(save + "shipped.ini"), "<missing>") << "unchanged documents are not written";

    Call("ini_write_string", {S("b"), S("k"), S("v")});
    Call("ini_open_from_string", {S("")});
    // Opening from a string also writes the changed other.ini before replacing it.
    EXPECT_EQ(ReadRaw(save + "other.ini"), "[b]\r\nk=\"v\"\r\n");

    // The command section writes the open document at once.
    Call("ini_open", {S("now.ini")});
    Call("ini_write_string", {S("c"), S("k"), S("1")});
    // The flush command writes now.ini at once and is not kept as a section of its own.
    Call("ini_write_string", {S("SYSTEM_COMMAND"), S("INI_FILE_FLUSH"), S("NOW")});
    EXPECT_EQ(ReadRaw(save + "now.ini"), "[c]\r\nk=\"1\"\r\n");
    EXPECT_EQ(Num("ini_section_exists", {S("SYSTEM_COMMAND")}), 0);
}

TEST_F(Ini, MisuseIsReported)
{
    // Without an open document.
    std::string out = Console([] { EXPECT_EQ(Kinded(Value("ini_read_string", {S("s"), S("k"), S("d")})), "real 0"); });
    EXPECT_TRUE(Has(out, "Trying to read from undefined INI file")) << out;
    out = Console([] { EXPECT_EQ(Num("ini_read_real", {S("s"), S("k"), R(4)}), 4); });
    EXPECT_TRUE(Has(out, "Trying to read from undefined INI file")) << out;
    for (const char* writer : {"ini_write_string", "ini_write_real"}) {
        out = Console([&] { Call(writer, {S("s"), S("k"), S("v")}); });
        EXPECT_TRUE(Has(out, "Trying to read from undefined INI file")) << writer << out;
    }
    out = Console([] { Call("ini_section_delete", {S("s")}); });
    EXPECT_TRUE(Has(out, "Trying to change undefined INI file")) << out;
    EXPECT_FALSE(g_Code.errorAborting);

    // Wrong kinds with a document open.
    Call("ini_open_from_string", {S("[s]\nk=1\n")});
    // A section that is not text gives an empty string, and a default that is not a number gives
    // 0.
    out = Console([] { EXPECT_EQ(Kinded(Value("ini_read_string", {R(1), S("k"), S("d")})), "string "); });
    EXPECT_TRUE(Has(out, "ini_read_string wrong type of arguments")) << out;
    out = Console([] { EXPECT_EQ(Num("ini_read_real", {S("s"), S("k"), S("4")}), 0); });
    EXPECT_TRUE(Has(out, "ini_read_real wrong type of arguments")) << out;
    out = Console([] { Call("ini_write_string", {S("s"), S("k"), R(5)}); });
    EXPECT_TRUE(Has(out, "Wrong argument types for ini_write_string")) << out;
    out = Console([] { Call("ini_write_real", {S("s"), S("k"), S("5")}); });
    EXPECT_TRUE(Has(out, "Wrong argument types for ini_write_real")) << out;
    // The rejected writes left k unchanged at 1.
    EXPECT_EQ(Str("ini_read_string", {S("s"), S("k"), S("")}), "1");
    EXPECT_FALSE(g_Code.errorAborting);

    // ini_open needs one string: a fatal report.
    out = Console([] { Call("ini_open", {R(5)}); });
    EXPECT_TRUE(Has(out, "FATAL ERROR")) << out;
    EXPECT_TRUE(Has(out, "invalid parameter")) << out;
}

TEST_F(Registry, NamesIgnoreCaseAndLastTheRun)
{
    // Registry names ignore case, and a later write replaces the value.
    Call("registry_write_string", {S("Score"), S("x")});
    EXPECT_EQ(Str("registry_read_string", {S("SCORE")}), "x");
    Call("registry_write_string", {S("score"), S("y")});
    EXPECT_EQ(Str("registry_read_string", {S("Score")}), "y");
    Call("registry_write_real", {S("hi"), R(2.5)});
    // A real is stored as the text "2.500000", and text that is not a number reads as the real 0.
    EXPECT_EQ(Str("registry_read_string", {S("HI")}), "2.500000");
    EXPECT_EQ(Num("registry_read_real", {S("hi")}), 2.5);
    EXPECT_EQ(Num("registry_read_real", {S("score")}), 0);
    EXPECT_EQ(Num("registry_exists", {S("sCoRe")}), 1);
    EXPECT_EQ(Num("registry_exists", {S("none")}), 0);
    EXPECT_EQ(Kinded(Value("registry_read_string", {S("none")})), "string ");
    // A write with a null name stores nothing that registry_exists can find.
    Call("registry_write_string", {S(nullptr), S("v")});
    EXPECT_EQ(Num("registry_exists", {S(nullptr)}), 0);

    // The keyed registry does not exist here.
    Call("registry_write_string_ext", {S("k"), S("Score"), S("z")});
    EXPECT_EQ(Kinded(Value("registry_read_string_ext", {S("k"), S("Score")})), "string ");
    EXPECT_EQ(Num("registry_exists_ext", {S("k"), S("Score")}), 0);
    EXPECT_EQ(Str("registry_read_string", {S("Score")}), "y");
}

}  // namespace
}  // namespace filefn
