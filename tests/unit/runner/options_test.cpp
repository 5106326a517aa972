// The game options of the OPTN chunk: both layouts, the flags and their
// effects, the constants, and the payloads that fail the load.
#include "Code/Constants.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Graphics/Graphics_Window.h"
#include "Option/Option_Main.h"
#include "Runner/CommandLine.h"
#include "Code/VariableList.h"
#include "unit/loader/LoaderTest.h"

using namespace loadertest;

namespace {

// Fixture that resets the game and option globals both before and after each test, so flags set by
// one load cannot leak into the next test's expectations.
class OptionsTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        Game_Reset();
        Option_Reset();
    }
    void TearDown() override
    {
        Game_Reset();
        Option_Reset();
        LoaderTest::TearDown();
    }

    // Runs both walks; the console is returned in *log.
    bool Load(const std::vector<uint8_t>& bytes, std::string* log = nullptr)
    {
        bool ok = false;
        std::string text = LoadBoth(bytes, &ok);
        // The console text is handed back only when the caller passes somewhere to put it; a null
        // log just drops it.
        if (log != nullptr) *log = text;
        return ok;
    }
};

// The %s is replaced by the options JSON object, so every game built here has the name opts and
// the single room rm.
const char kOptionsGame[] = R"({"name": "opts", "rooms": {"rm": {}}, "options": %s})";

std::string Manifest(const std::string& options)
{
    // snprintf cuts anything past 1023 characters, so options text passed in must keep the whole
    // manifest under that length.
    char text[1024];
    std::snprintf(text, sizeof text, kOptionsGame, options.c_str());
    return text;
}

TEST_F(OptionsTest, NewerLayoutFlagsReachTheirSettings)
{
    twpack::PackOutput out = PackOrFail(Manifest(R"({"strict_variables": true, "errors_abort": true,
        "show_cursor": false, "change_display": true, "new_audio": true, "window_colour": "#102030",
        "version_major": 2, "version_minor": 7, "constants": {"SPEED": "4"}})"));
    ASSERT_TRUE(Load(out.data));
    EXPECT_TRUE(g_Code.strictVariables);
    EXPECT_TRUE(g_Code.errorsAbort);
    EXPECT_TRUE(g_Options.audioEngine);
    EXPECT_FALSE(g_Options.showCursor);
    EXPECT_TRUE(g_Options.changeDisplay);
    // "#102030" has red 0x10, green 0x20 and blue 0x30; the word puts red in the low byte and blue
    // above green, with 0xFF as the top byte: 0xFF302010.
    EXPECT_EQ(GR_Window_GetColourWord(), 0xFF302010u);
    EXPECT_EQ(g_Options.versionMajor, 2);
    EXPECT_EQ(g_Options.versionMinor, 7);
    // value_1 is not in the manifest, so 100 is what the pack and load give without it.
    EXPECT_EQ(g_Options.value1, 100);
    // Only SPEED comes from the manifest; a count of 3 means two more entries follow it, which
    // this test does not inspect.
    ASSERT_EQ(g_Options.constantCount, 3);
    EXPECT_STREQ(g_Options.constantNames[0], "SPEED");
    EXPECT_STREQ(g_Options.constantValues[0], "4");
    // The constants reach the constant table when the game is prepared.
    ASSERT_TRUE(Constants_DefineUserConstants());
    VMValue v{};
    ASSERT_TRUE(Constant_Resolve("SPEED", &v));
    // The value text "4" resolves to the real number 4.0.
    EXPECT_EQ(v.real, 4.0);
    Value_Free(&v);

    // The defaults again for the next game: strict variables follow the flag.
    out = PackOrFail(Manifest("{}"));
    // Loading a second game into the same globals shows that every flag is set again from the new
    // payload rather than kept from the first.
    ASSERT_TRUE(Load(out.data));
    EXPECT_FALSE(g_Code.strictVariables);
    EXPECT_FALSE(g_Code.errorsAbort);
    EXPECT_TRUE(g_Options.showCursor);
    EXPECT_EQ(g_Options.constantCount, 0);
}

TEST_F(OptionsTest, OnlyBit21SetGivesErrorsAbortAndEveryOtherFlagFalse)
{
    twpack::PackOutput out = PackOrFail(Manifest("{}"));
    uint32_t optn = ChunkPayload(out, "OPTN");
    std::vector<uint8_t> bytes = out.data;
    // Offset 8 holds the first flag word; 1u << 21 is 0x00200000, the only bit left set there, and
    // offset 12 is cleared as well.
    Write_U32(bytes.data() + optn + 8, 1u << 21);
    Write_U32(bytes.data() + optn + 12, 0);
    ASSERT_TRUE(Load(bytes));
    const GameOptions& o = g_Options;
    EXPECT_TRUE(g_Code.errorsAbort);
    EXPECT_FALSE(g_Code.strictVariables);
    // Show cursor reads false because its bit is clear, which proves the flag comes from the word
    // and not from its default.
    EXPECT_FALSE(o.showCursor);  // its default is true
    EXPECT_FALSE(o.fullScreen || o.flag1 || o.audioEngine || o.flag3 || o.flag5 || o.flag6 || o.changeDisplay);
    for (bool f : o.flags9to14) EXPECT_FALSE(f);
    EXPECT_FALSE(o.flag8 || o.flag15 || o.flag16 || o.flag17 || o.flag18 || o.flag20 || o.flag24 || o.flag25);
}

TEST_F(OptionsTest, FullScreenIsForcedOffInAWindow)
{
    twpack::PackOutput out = PackOrFail(Manifest(R"({"full_screen": true})"));
    ASSERT_TRUE(Load(out.data));
    EXPECT_TRUE(g_Options.fullScreen);
    // Set after the first load, so the same bytes that gave full screen now give a window.
    g_Runner.inAWindow = true;
    ASSERT_TRUE(Load(out.data));
    EXPECT_FALSE(g_Options.fullScreen);
}

TEST_F(OptionsTest, Flag23IsReadFromFormatVersion5On)
{
    for (int version : {4, 5}) {
        GameFile_Reset();
        Option_Reset();
        // Cleared by hand so that a version 4 load, which skips the bit, shows false instead of a
        // value left from the last pass.
        g_Options.flag23 = false;
        twpack::PackOutput out = PackOrFail(R"({"name": "v", "format_version": )" + std::to_string(version) +
                                      R"(, "rooms": {"rm": {}}})");
        uint32_t optn = ChunkPayload(out, "OPTN");
        std::vector<uint8_t> bytes = out.data;
        // Only bit 23 is set in the first flag word; the test expects true for version 5 and false
        // for version 4.
        Write_U32(bytes.data() + optn + 8, 1u << 23);
        ASSERT_TRUE(Load(bytes));
        EXPECT_EQ(g_Options.flag23, version >= 5) << version;
    }
}

TEST_F(OptionsTest, AConstantWithoutANameKeepsItsValue)
{
    twpack::PackOutput out = PackOrFail(Manifest(R"({"constants": {"A": "1", "B": "\"text\""}})"));
    uint32_t optn = ChunkPayload(out, "OPTN");
    std::vector<uint8_t> bytes = out.data;
    // The count sits at payload offset 60 and each constant takes two words from 64, name then
    // value: A at 64 and 68, B's name at 72.
    Write_U32(bytes.data() + optn + 64 + 8, 0);  // the second name
    ASSERT_TRUE(Load(bytes));
    ASSERT_EQ(g_Options.constantCount, 2);
    // A zero name offset loads as a null name, while the value pointer is still read.
    EXPECT_EQ(g_Options.constantNames[1], nullptr);
    EXPECT_STREQ(g_Options.constantValues[1], "\"text\"");
}

// The older layout, built by hand: every flag a whole word, texts after the
// constant list inside the payload (which starts at file offset 16).
TEST_F(OptionsTest, OlderLayoutFieldsAreWholeWords)
{
    std::vector<uint32_t> words(36 + 2, 0);
    words[4] = 0;          // show cursor (16)
    words[5] = 55;         // value 1 (20)
    words[8] = 0x00C0FFEE; // window colour (32)
    words[28] = 5;         // value 7 (112), kept as 1
    words[32] = 1;         // errors abort (128)
    words[33] = 1;         // strict variables (132)
    words[35] = 1;         // constant count (140)
    // The payload starts at file offset 16 and holds 38 words, 152 bytes, so the texts begin at
    // file offset 168.
    uint32_t textAt = 16 + (uint32_t)words.size() * 4;
    words[36] = textAt;      // name
    // "VersionMajor" is 12 characters plus its terminator, so the value text starts 13 bytes
    // later.
    words[37] = textAt + 13; // value
    std::vector<uint8_t> payload;
    // Each word is written low byte first.
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) payload.push_back((uint8_t)(w >> (8 * i)));
    // sizeof includes the literal's final terminator, so both texts end in a zero byte: 15 bytes
    // in all.
    const char texts[] = "VersionMajor\0" "3";
    payload.insert(payload.end(), texts, texts + sizeof texts);
    std::string log;
    ASSERT_TRUE(Load(Container({{"OPTN", payload}}), &log)) << log;
    EXPECT_FALSE(g_Options.showCursor);
    EXPECT_EQ(g_Options.value1, 55);
    EXPECT_EQ(g_Options.windowColour, 0x00C0FFEEu);
    EXPECT_EQ(g_Options.value7, 1);
    EXPECT_TRUE(g_Code.errorsAbort);
    EXPECT_TRUE(g_Code.strictVariables);
    EXPECT_FALSE(g_Options.flag24);
    // The constant named VersionMajor sets versionMajor, its text "3" becoming 3.
    EXPECT_EQ(g_Options.versionMajor, 3);
}

TEST_F(OptionsTest, UnreadablePayloadsFailTheLoad)
{
    twpack::PackOutput out = PackOrFail(Manifest(R"({"constants": {"A": "1"}})"));
    uint32_t optn = ChunkPayload(out, "OPTN");
    struct Case {
        const char* what;
        uint32_t at;  // offset in the payload
        uint32_t value;
    } cases[] = {
        {"layout version 3", 4, 3},
        {"a constant count past the payload", 60, 1000},
        {"a name outside the file", 64, 0x7FFFFFF0},
        {"a value outside the file", 68, (uint32_t)out.data.size()},
    };
    for (const Case& c : cases) {
        // Each case starts from clean game-file state and patches one word of a fresh copy of the
        // good bytes.
        GameFile_Reset();
        std::vector<uint8_t> bytes = out.data;
        Write_U32(bytes.data() + optn + c.at, c.value);
        std::string log;
        EXPECT_FALSE(Load(bytes, &log)) << c.what;
        EXPECT_NE(log.find("Failed to load the game\n"), std::string::npos) << c.what;
    }
    // Shorter than the layout's fixed fields.
    GameFile_Reset();
    // An all-ones word followed by a 2 in the word the first case sets to 3, but the payload ends
    // after eight bytes.
    std::vector<uint8_t> shortNewer = {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0};
    EXPECT_FALSE(Load(Container({{"OPTN", shortNewer}})));
    GameFile_Reset();
    // The older layout's 36 fixed words take 144 bytes, so 100 zero bytes stop short of them.
    EXPECT_FALSE(Load(Container({{"OPTN", std::vector<uint8_t>(100, 0)}})));
}

}  // namespace
