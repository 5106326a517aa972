// INI documents: parsing, lookups, changes, the dirty flag and write-back.
#include <string>
#include <vector>

#include "Platform/IniFile.h"
#include "Base/MemoryManager.h"
#include "support/TempFolder.h"

namespace {

// Flush returns a buffer the caller must release; this copies it (or "<null>" when none comes
// back) and frees it with MEM_FREE.
std::string FlushText(IniFile& ini)
{
    char* text = ini.Flush();
    std::string s = text != nullptr ? text : "<null>";
    MEM_FREE(text);
    return s;
}

TEST(IniFile, ParsingRules)
{
    // Each row loads one text into a fresh document and looks up a single key; expected is the
    // value the key must hold.
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* expected;  // null: the key is absent
    };
    // The rows show that an unquoted value ends at a ';' or '#' comment, a quoted one ends at its
    // next quote, a bare '#' value with a following line leaves the key absent, an empty value
    // followed by a line is absent but "" at the very end, and keys before any section or in an
    // unclosed section are not kept.
    const Case cases[] = {
        {"[a]\nname = \"John Smith\"  ; a comment\n", "a", "name", "John Smith"},
        {"[a]\nname=John ; a comment\n", "a", "name", "John"},
        {"[a]\nname='single'  # c\n", "a", "name", "single"},
        {"[a]\nname=\"  padded  \"\n", "a", "name", "  padded"},
        {"[a]\ncolour=#FF0000\nnext=1\n", "a", "colour", nullptr},
        {"[a]\ncolour=#FF0000\nnext=1\n", "a", "next", "1"},
        {"[a]\ncolour=\"#FF0000\"\n", "a", "colour", "#FF0000"},
        {"[a]\nempty=\nnext=2", "a", "empty", nullptr},
        {"[a]\nempty=\nnext=2", "a", "next", "2"},
        {"[a]\nempty=", "a", "empty", ""},
        {"[a]\nkey = ; comment\n", "a", "key", nullptr},
        {"[a]\r\nkey=\r value\r\n", "a", "key", "value"},
        {"\xEF\xBB\xBF[bom]\nk=v\n", "bom", "k", "v"},
        {"stray=1\n[s]\nk=v", "s", "stray", nullptr},
        {"stray=1\n[s]\nk=v", "s", "k", "v"},
        {"[a]\nq=\"say \"hi\"\"\n", "a", "q", "say"},
        {"[a]\nk\t=\tv\t\n", "a", "k", "v"},
        {"; top comment\n[ spaced ]\nk=v", " spaced ", "k", "v"},
        {"[a]\nk=1\n[b]\nk=2\n", "b", "k", "2"},
        {"[a]\nnoequals\n", "a", "noequals", nullptr},
        {"[unclosed\nk=v\n", "unclosed", "k", nullptr},
    };
    for (const Case& c : cases) {
        IniFile ini;
        EXPECT_TRUE(ini.LoadFromString(c.text));
        IniKey* k = ini.FindKey(c.section, c.key);
        if (c.expected == nullptr) {
            EXPECT_EQ(k, nullptr) << c.text;
        } else {
            ASSERT_NE(k, nullptr) << c.text;
            EXPECT_STREQ(k->value, c.expected) << c.text;
        }
        // Loading never marks the document dirty.
        EXPECT_FALSE(ini.IsDirty());
    }
}

TEST(IniFile, LookupsAndChanges)
{
    IniFile ini;
    // Lookups are case-sensitive ("Name" misses); ReadInt gives 0 for text like "Hero" and clamps
    // 99999999999 to 2147483647.
    ini.LoadFromString("[game]\nlives=3\nname=Hero\nbig=99999999999\n[other]\nx=1\n");
    EXPECT_STREQ(ini.ReadString("game", "name", "none"), "Hero");
    EXPECT_STREQ(ini.ReadString("game", "Name", "none"), "none");
    EXPECT_STREQ(ini.ReadString("nope", "name", "none"), "none");
    EXPECT_EQ(ini.ReadInt("game", "lives", -1), 3);
    EXPECT_EQ(ini.ReadInt("game", "name", -1), 0);
    EXPECT_EQ(ini.ReadInt("game", "big", -1), 2147483647);
    EXPECT_EQ(ini.ReadInt("game", "missing", -1), -1);

    // Deleting something absent returns false and leaves the dirty flag clear; a real deletion
    // sets it.
    EXPECT_FALSE(ini.DeleteKey("game", "missing"));
    EXPECT_FALSE(ini.DeleteSection("missing"));
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_TRUE(ini.DeleteKey("game", "big"));
    EXPECT_TRUE(ini.IsDirty());
    EXPECT_TRUE(ini.DeleteSection("other"));
    EXPECT_EQ(ini.FindSection("other"), nullptr);

    EXPECT_TRUE(ini.WriteString("game", "lives", "2"));
    // A null value is stored as empty and flushed as empty="".
    EXPECT_TRUE(ini.WriteString("game", "empty", nullptr));
    EXPECT_TRUE(ini.WriteString("new", "k", "v"));
    EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
    EXPECT_FALSE(ini.WriteString("game", nullptr, "v"));
    // Writes to SYSTEM_COMMAND report success, yet no such section is ever kept.
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "OTHER", "x"));
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);

    // Newest first; values always quoted; a string document is never written.
    EXPECT_EQ(FlushText(ini),
              "[new]\r\nk=\"v\"\r\n"
              "[game]\r\nempty=\"\"\r\nname=\"Hero\"\r\nlives=\"2\"\r\n");
    // A document loaded from a string has nothing to write to, so Flush leaves it dirty.
    EXPECT_TRUE(ini.IsDirty());

    IniFile empty;
    EXPECT_EQ(FlushText(empty), "");
}

using IniFiles = FileAreas;

TEST_F(IniFiles, ReadChangeAndFlushByteExact)
{
    WriteRaw(save + "cfg.ini", "[a]\nx=1\ny=2\n[b]\nz=3\n");
    IniFile ini;
    ini.CreateFromFile("cfg.ini", false);
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_STREQ(ini.ReadString("a", "y", ""), "2");

    // Clean: Flush builds the text but writes nothing.
    EXPECT_EQ(FlushText(ini), "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"2\"\r\nx=\"1\"\r\n");
    EXPECT_EQ(ReadRaw(save + "cfg.ini"), "[a]\nx=1\ny=2\n[b]\nz=3\n");

    ini.WriteString("a", "x", "10");
    EXPECT_TRUE(ini.IsDirty());
    std::string text = FlushText(ini);
    EXPECT_EQ(text, "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"2\"\r\nx=\"10\"\r\n");
    // Once the dirty text is written, the flag clears and the file holds exactly the returned
    // text.
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_EQ(ReadRaw(save + "cfg.ini"), text);

    // Read back, the order flips again.
    IniFile again;
    // Reading the reversed file reverses it once more, restoring the original order.
    again.CreateFromFile("cfg.ini", true);
    EXPECT_EQ(FlushText(again), "[a]\r\nx=\"10\"\r\ny=\"2\"\r\n[b]\r\nz=\"3\"\r\n");
}

TEST_F(IniFiles, SavedCopyWinsOverTheBundle)
{
    WriteRaw(bundle + "options.ini", "[o]\nk=bundle\n");
    IniFile fromBundle;
    // The mixed-case name still finds options.ini in the bundle.
    fromBundle.CreateFromFile("Options.ini", false);
    EXPECT_STREQ(fromBundle.ReadString("o", "k", ""), "bundle");

    WriteRaw(save + "options.ini", "[o]\nk=save\n");
    IniFile fromSave;
    // When the save area holds a copy, that copy is the one read.
    fromSave.CreateFromFile("options.ini", false);
    EXPECT_STREQ(fromSave.ReadString("o", "k", ""), "save");

    IniFile missing;
    missing.CreateFromFile("missing.ini", false);
    // A missing file yields no sections but keeps its name, for a later flush to write to.
    EXPECT_EQ(missing.Sections(), nullptr);
    EXPECT_STREQ(missing.FileName(), "missing.ini");
}

TEST_F(IniFiles, FlushCommandAndFailedWrites)
{
    IniFile ini;
    // A plain WriteString only marks the document dirty; the file is not written yet.
    ini.CreateFromFile("dir/new.ini", false);
    ini.WriteString("s", "k", "v");
    EXPECT_FALSE(Exists(save + "dir/new.ini"));
    // This command flushes at once, creating dir/new.ini, clearing the flag, and keeping no
    // SYSTEM_COMMAND section.
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_EQ(ReadRaw(save + "dir/new.ini"), "[s]\r\nk=\"v\"\r\n");
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);

    // A document whose write fails stays dirty, so a later flush retries.
    IniFile readOnly;
    // An absolute path into the bundle, where the write does not succeed and no file appears.
    readOnly.CreateFromFile((bundle + "ro.ini").c_str(), false);
    readOnly.WriteString("s", "k", "v");
    FlushText(readOnly);
    EXPECT_TRUE(readOnly.IsDirty());
    EXPECT_FALSE(Exists(bundle + "ro.ini"));
}

}  // namespace
