// The settings store: texts by key, kept in memory or in a file that reads
// back whatever the texts hold.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "host/HostSettings.h"
#include "support/TempFolder.h"

namespace {

// Each test gets its own scratch folder, and the store is reset after it.
class SettingsTest : public ::testing::Test {
protected:
    void TearDown() override { HostSettings_Reset(); }

    static std::string Value(const char* key)
    {
        const char* v = HostSettings_String(key);
        return v != nullptr ? v : "<none>";
    }

    ScratchFolder folder{"settings"};
};

// With no file opened, the store lives in memory: a later set replaces an earlier one, an empty
// text is kept as a value, setting null removes the key, Save still succeeds, and Reset drops
// everything.
TEST_F(SettingsTest, MemoryOnlyKeepsTextsUntilReset)
{
    HostSettings_Reset();
    EXPECT_EQ(HostSettings_String("a"), nullptr);
    HostSettings_SetString("a", "1");
    HostSettings_SetString("a", "2");
    HostSettings_SetString("b", "");
    EXPECT_EQ(Value("a"), "2");
    EXPECT_EQ(Value("b"), "");
    HostSettings_SetString("b", nullptr);
    EXPECT_EQ(HostSettings_String("b"), nullptr);
    EXPECT_TRUE(HostSettings_Save());
    HostSettings_Reset();
    EXPECT_EQ(HostSettings_String("a"), nullptr);
}

TEST_F(SettingsTest, AFileReadsBackEveryTextAndOnlyWhenSaved)
{
    std::string file = folder.path + "/settings";
    // A file that does not exist yet opens as an empty store.
    ASSERT_TRUE(HostSettings_Open(file.c_str())) << "a missing file is an empty store";
    // Keys and values with '=', backslashes and line breaks must be escaped in the file to read
    // back whole.
    const std::pair<const char*, const char*> texts[] = {
        {"host_ip_address_preference", "192.168.0.7"},
        {"key=with=equals", "value=too"},
        {"back\\slash", "ends in \\"},
        {"lines", "one\ntwo\r\nthree"},
        {"empty", ""},
    };
    for (const auto& [key, value] : texts) HostSettings_SetString(key, value);
    // Nothing reaches the file before a save.
    ASSERT_TRUE(HostSettings_Open(file.c_str()));
    // Opening again before a save drops the texts set so far.
    EXPECT_EQ(HostSettings_String("lines"), nullptr);

    for (const auto& [key, value] : texts) HostSettings_SetString(key, value);
    ASSERT_TRUE(HostSettings_Save());
    HostSettings_Reset();
    ASSERT_TRUE(HostSettings_Open(file.c_str()));
    for (const auto& [key, value] : texts) EXPECT_EQ(Value(key), value) << key;
    // One line per setting.
    std::string raw = ReadRaw(file);
    // Five settings give five newlines, although "lines" holds two line breaks of its own.
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), 5);
}

TEST_F(SettingsTest, BadLinesAreSkippedAndAnUnreadableFileGivesAnEmptyStore)
{
    std::string file = folder.path + "/settings";
    // A line with no '=', with an empty key or with a bad escape is skipped; "\=" puts an '=' in a
    // key, and a last line without a newline still counts.
    WriteRaw(file, "good=1\nno separator\n=no key\nbad\\escape=x\nalso\\=good=2\nlast=3");
    ASSERT_TRUE(HostSettings_Open(file.c_str()));
    EXPECT_EQ(Value("good"), "1");
    EXPECT_EQ(Value("also=good"), "2");
    EXPECT_EQ(Value("last"), "3");
    EXPECT_EQ(HostSettings_String("no separator"), nullptr);
    EXPECT_EQ(HostSettings_String(""), nullptr);

    // A folder where the file should be.
    std::string folderPath = folder.path + "/dir";
    mkdir(folderPath.c_str(), 0775);
    // A folder cannot be opened: the store is empty and a save fails.
    EXPECT_FALSE(HostSettings_Open(folderPath.c_str()));
    EXPECT_EQ(HostSettings_String("good"), nullptr);
    HostSettings_SetString("k", "v");
    EXPECT_FALSE(HostSettings_Save());

    // A file past 1 MiB is no settings file of ours: an empty store, and a
    // save replaces it.
    WriteRaw(file, "purchased=1\n" + std::string((size_t)1 << 20, '#'));
    // A file past 1 MiB opens as an empty store, dropping even its good first line, and the next
    // save overwrites it.
    EXPECT_TRUE(HostSettings_Open(file.c_str()));
    EXPECT_EQ(HostSettings_String("purchased"), nullptr);
    HostSettings_SetString("k", "v");
    ASSERT_TRUE(HostSettings_Save());
    EXPECT_EQ(ReadRaw(file), "k=v\n");
}

}  // namespace
