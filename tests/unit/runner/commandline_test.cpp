// The engine's command line: tokens, the options and what they set, the
// argument list that parameter_count and parameter_string read.
#include <functional>

#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Code/ErrorReport.h"
#include "Code/VM.h"
#include "Function/Function_File.h"
#include "Runner/CommandLine.h"
#include "Game/CommandLineArgs.h"
#include "Game/GameFile.h"
#include "Runner/Runner_Options.h"
#include "Runner/Tarnwick.h"
#include "RunnerTest.h"

namespace {

// Tests the engine's command-line parser through its global results: the argument list
// (CommandLine_ArgCount and CommandLine_Arg), the game path in g_GameFile, and the switches in
// g_Code, g_Runner and the graphics debug flags. SetUp and TearDown reset those globals, because
// each parse writes to them and one test's options would otherwise carry into the next. Args
// copies the current list so it can be compared whole. The tests also call the game builtins
// parameter_count and parameter_string directly, so they read the same list a game sees.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Game_Reset clears the parsed state before the switches are put back to their defaults.
        MemoryManager::Init();
        Game_Reset();
        g_Code.trace = false;
        g_Code.showErrors = true;
        g_Code.headless = false;
        g_Code.externalLibrarySwitch = false;
        g_NetworkDebug = false;
    }
    void TearDown() override
    {
        Game_Reset();
        g_Code.showErrors = true;
        g_Code.headless = false;
        g_Code.externalLibrarySwitch = false;
        g_Code.trace = false;
    }

    // Copies the parsed list so a whole parse can be compared in one expectation.
    static std::vector<std::string> Args()
    {
        std::vector<std::string> args;
        for (int i = 0; i < CommandLine_ArgCount(); ++i) args.push_back(CommandLine_Arg(i));
        return args;
    }
};

TEST_F(CommandLineTest, TokensAreSplitAtBlanksAndJoinedByQuotes)
{
    // Each line is parsed on its own; the list is cleared first. A quote only groups text and is
    // dropped: ab"c d"e gives the one token abc de, and "" gives an empty token.
    struct Case {
        const char* line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"-game \"/my games/game.ios\"", {"-game", "/my games/game.ios"}},
        {"ab\"c d\"e", {"abc de"}},
        {"  one\ttwo\n three  ", {"one", "two", "three"}},
        {"\"\" x", {"", "x"}},
        {"\"unclosed quote runs to the end", {"unclosed quote runs to the end"}},
        // Bytes of UTF-8 text belong to the token.
        {"didizevi:caf\xc3\xa9 x", {"didizevi:caf\xc3\xa9", "x"}},
        {"-game", {"-game"}},  // a missing value reads as empty and lists nothing
    };
    for (const Case& c : cases) {
        CommandLine_ClearArgs();
        ParseCommandLine(c.line);
        EXPECT_EQ(Args(), c.tokens) << c.line;
    }
}

TEST_F(CommandLineTest, NextTokenReturnsThePositionAfterTheToken)
{
    const char* text = "  ab \"c d\"  ";
    // The returned position is the index just after the token: "ab" ends before the blank at index
    // 4.
    int at = CommandLine_NextToken(0, text);
    EXPECT_EQ(at, 4);
    EXPECT_STREQ(CommandLine_Token(), "ab");
    at = CommandLine_NextToken(at, text);
    // The quoted token runs from the quote at 5 to the one at 9, so the scan stops at 10.
    EXPECT_EQ(at, 10);
    EXPECT_STREQ(CommandLine_Token(), "c d");
    at = CommandLine_NextToken(at, text);  // only blanks left
    // Only blanks are left, so the scan reaches the end at 12 and the token is empty.
    EXPECT_EQ(at, 12);
    EXPECT_STREQ(CommandLine_Token(), "");
    // A null text returns the start unchanged.
    EXPECT_EQ(CommandLine_NextToken(3, nullptr), 3);
    // Each non-empty token read this way is also appended to the list; the empty one at the end is
    // not.
    EXPECT_EQ(Args(), (std::vector<std::string>{"ab", "c d"}));
}

TEST_F(CommandLineTest, TheRunnersLineGivesTwoParametersAndTheGamePath)
{
    ParseCommandLine("-game \"/bundle dir/games/game.ios\"");
    ASSERT_EQ(CommandLine_ArgCount(), 2);
    EXPECT_STREQ(CommandLine_Arg(1), "/bundle dir/games/game.ios");
    EXPECT_STREQ(g_GameFile.gameName, "/bundle dir/games/game.ios");

    // What the game's parameter_count and parameter_string see.
    int count = -1, string = -1;
    // The builtins are registered only if they are not yet found.
    if (!Builtin_Find("parameter_count", &count)) InitFileFunctions();
    ASSERT_TRUE(Builtin_Find("parameter_count", &count));
    ASSERT_TRUE(Builtin_Find("parameter_string", &string));
    VMValue result{};
    // parameter_count takes no arguments and reports both tokens, -game and the path.
    g_Builtins[count].function(&result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(result.real, 2.0);
    VMValue index{};
    index.real = 1;
    // Argument index 1 selects the game path.
    g_Builtins[string].function(&result, nullptr, nullptr, 1, &index);
    ASSERT_EQ(result.Kind(), (u32)VALUE_STRING);
    EXPECT_STREQ(result.str, "/bundle dir/games/game.ios");
    // The string result is freed here.
    Value_Free(&result);
}

TEST_F(CommandLineTest, OptionsSetTheirState)
{
    struct Case {
        const char* line;
        std::function<bool()> set;
    } cases[] = {
        {"-trace", [] { return g_Code.trace; }},
        {"-ext", [] { return g_Runner.noExternalCalls; }},
        {"-noerrors", [] { return !g_Code.showErrors; }},
        {"-oldexec", [] { return !g_Code.byteCodeGeneration; }},
        {"-noaudio", [] { return g_Runner.noAudio; }},
        {"-inawindow", [] { return g_Runner.inAWindow; }},
        {"-steam", [] { return g_Code.externalLibrarySwitch; }},
        {"-intel", [] { return g_Runner.intelClear; }},
        {"-networkdebug", [] { return g_NetworkDebug; }},
        {"-headless", [] { return g_Code.headless; }},
        {"-audiodebug", [] { return GR_Debug_GetFlags() == 16u; }},
        {"-debug -audiodebug", [] { return g_Runner.debugMode && GR_Debug_GetFlags() == 18u; }},
        {"-record \"in put.rec\"", [] { return g_Runner.inputRecording && std::string(g_Runner.inputFileName) == "in put.rec"; }},
        {"-playback p.rec", [] { return g_Runner.inputPlayback && std::string(g_Runner.inputFileName) == "p.rec"; }},
        {"-profiledump prof.txt 7", [] { return std::string(g_Runner.profileDumpFile) == "prof.txt" && g_Runner.profileDumpSeconds == 7; }},
        {"-Trace -NOAUDIO", [] { return !g_Code.trace && !g_Runner.noAudio; }},  // exact case only
    };
    for (const Case& c : cases) {
        // Resets the globals before each line, so one case's switches cannot satisfy the next.
        SetUp();
        ParseCommandLine(c.line);
        EXPECT_TRUE(c.set()) << c.line;
    }
}

TEST_F(CommandLineTest, DebugCountsOnlyBeforeTheGame)
{
    // -debug sets graphics debug flag 2. With -audiodebug (16), as in the cases above, the flags
    // are 18.
    ParseCommandLine("-debug -game g.ios");
    EXPECT_TRUE(g_Runner.debugMode);
    EXPECT_EQ(GR_Debug_GetFlags(), 2u);

    GameFile_Reset();
    // After -game, a later -debug is not taken as a switch.
    ParseCommandLine("-game g.ios -debug");
    EXPECT_FALSE(g_Runner.debugMode);
    EXPECT_EQ(GR_Debug_GetFlags(), 0u);
}

TEST_F(CommandLineTest, EveryParseResetsItsFlagsAndANullLineKeepsTheRest)
{
    // Ten tokens: -game, g.ios, six switches, and -record with its value r.rec.
    ParseCommandLine("-game g.ios -noaudio -inawindow -oldexec -ext -record r.rec -debug -steam");
    ASSERT_TRUE(g_Runner.noAudio);
    ParseCommandLine(nullptr);
    EXPECT_FALSE(g_Runner.noAudio);
    EXPECT_FALSE(g_Runner.inAWindow);
    EXPECT_TRUE(g_Code.byteCodeGeneration);
    EXPECT_FALSE(g_Runner.noExternalCalls);
    EXPECT_FALSE(g_Runner.inputRecording);
    EXPECT_EQ(GR_Debug_GetFlags(), 0u);
    // Not reset: the argument list, the game path, the option texts and the
    // other switches.
    EXPECT_EQ(CommandLine_ArgCount(), 10);
    EXPECT_STREQ(g_GameFile.gameName, "g.ios");
    EXPECT_STREQ(g_Runner.inputFileName, "r.rec");
    EXPECT_TRUE(g_Code.externalLibrarySwitch);
}

TEST_F(CommandLineTest, LaunchArgumentsLoseTheirPrefixAndFinalSlash)
{
    struct Case {
        const char* token;
        const char* text;
    } cases[] = {
        {"didizevi://open/level/", "open/level"},
        {"didizevi:abc", "abc"},
        {"didizevi:abc/", "abc"},
        {"didizevi://", "/"},
    };
    for (const Case& c : cases) {
        // Each launch token is parsed alone. The last case shows that the bare prefix with //
        // keeps a single slash rather than becoming empty.
        ParseCommandLine(c.token);
        ASSERT_NE(g_Runner.launchArguments, nullptr) << c.token;
        EXPECT_STREQ(g_Runner.launchArguments, c.text) << c.token;
    }
}

TEST_F(CommandLineTest, LongTokensAreCutAndTokensPastTheHundredthAreNotListed)
{
    std::string longToken(5000, 'a');
    ParseCommandLine(("-game " + longToken).c_str());
    // The token is cut to kCommandLineTokenMax - 1 characters.
    EXPECT_EQ(std::string(g_GameFile.gameName), std::string(kCommandLineTokenMax - 1, 'a'));

    std::string line;
    for (int i = 0; i < 150; ++i) line += "t" + std::to_string(i) + " ";
    line += "-noaudio";
    ParseCommandLine(line.c_str());
    // The list stops at kCommandLineMaxArgs. Index 99 still holds t99, and -noaudio, past the
    // limit, is still acted on.
    EXPECT_EQ(CommandLine_ArgCount(), kCommandLineMaxArgs);
    EXPECT_STREQ(CommandLine_Arg(99), "t99");
    EXPECT_TRUE(g_Runner.noAudio);  // still read, only not listed
}

}  // namespace
