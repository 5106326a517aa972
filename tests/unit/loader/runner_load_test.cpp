// RunnerLoadGame: finding and reading the game, options.ini beside it, the
// debug-symbol file; the platform options.
#include <sys/stat.h>

#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Platform/IniFile.h"
#include "LoaderTest.h"
#include "Platform/LoadSave.h"
#include "Runner/Runner_Options.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/VM.h"
#include "Variable/Variable_State.h"
#include "host/HostPaths.h"
#include "iPad/RunnerShell.h"
#include "Script/Script_Main.h"
#include "support/FakeWorld.h"
#include "support/TempFolder.h"
#include "support/VMHarness.h"
#include "Variable/Variable_BuiltIn.h"

using namespace loadertest;

namespace {

// Test fixture that joins the loader fixture with file areas: each test starts with a freshly
// packed one-room game in `game`, writes it (and sometimes options.ini or game.vxdebug) under
// `bundle` or `root`, then calls Load, which runs the runner's own loading path.
class RunnerLoadGameTest : public LoaderTest, protected FileAreaPaths {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        // The file areas are made after the loader fixture's setup and removed before its
        // teardown, so the tests' files never outlive the fixture that reads them.
        MakeAreas("loader");
        Variable_Reset();
        // The manifest holds only a name and one empty room, which is enough for a file that loads
        // through both walks; `game` keeps the packed bytes so tests can compare sizes and
        // contents after loading.
        game = PackOrFail(R"({"name": "g", "rooms": {"rm": {}}})").data;
    }

    void TearDown() override
    {
        RemoveAreas();
        LoaderTest::TearDown();
    }

    // Loads as the runner does, with the shell's hooks.
    std::string Load(const char* name)
    {
        // Each call installs the shell's hooks, sets the game name and captures stdout around
        // RunnerLoadGame. The returned text is the whole log, which tests either match exactly or
        // search.
        Shell_InstallEngineHooks();
        Runner_SetGameName(name);
        testing::internal::CaptureStdout();
        RunnerLoadGame();
        return testing::internal::GetCapturedStdout();
    }

    std::vector<uint8_t> game;
};

TEST_F(RunnerLoadGameTest, ReadsTheGameWithItsOptionsFromTheBundle)
{
    WriteRaw(bundle + "game.ios", game);
    WriteRaw(bundle + "options.ini", "[iOS]\ndebugIP=1.2.3.4:6510\nFacebook=12345\n");
    std::string log = Load("game.ios");
    std::string path = bundle + "game.ios";
    // The 73-character '#' rule frames the working-directory report. The expected text fixes the
    // whole order: name, pwd, full path, INI check, Facebook id, extension count, debugger
    // address, read, loaded size with the game's byte count, IFF header, push notifications.
    std::string rule(73, '#');
    std::string expected = "RunnerLoadGame: game.ios\n" + rule + "\n####!!!!$$$$$$ pwd - " + bundle + "\n" + rule +
                           "\n"
                           "RunnerLoadGame() - " + path + "\n"
                           "Checking if INIFile " + bundle + "options.ini Exists\n"
                           "Found VXFacebookAppId: 12345\n"
                           "Expecting 0 extensions\n"
                           "debugIP=1.2.3.4 Port=6510\n"
                           "Reading File " + path + "\n"
                           "Loaded File " + path + "(" + std::to_string(game.size()) + ")\n"
                           "IFF wad found\n"
                           "- - - - SetupPushNotifcations\n";
    // Exact equality, so any added, dropped or reordered log line fails this test.
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(g_GameFile.fromBundle);
    ASSERT_EQ(g_GameFile.size, game.size());
    EXPECT_EQ(std::memcmp(g_GameFile.data, game.data(), game.size()), 0);
    EXPECT_STREQ(LoadSave_GetWorkingDirectory(), bundle.c_str());
    EXPECT_STREQ(g_Runner.debuggerAddress, "1.2.3.4");
    EXPECT_EQ(g_Runner.debuggerPort, 6510);
    EXPECT_TRUE(g_Runner.remoteDebugging);

    // The loaded file runs through both walks.
    bool ok = false;
    // Code_Load runs before LoadGameData, the same order the other tests use; the log of both
    // walks is discarded, and only the result is checked.
    testing::internal::CaptureStdout();
    Code_Load(g_GameFile.data, g_GameFile.size);
    ok = LoadGameData();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok);
}

TEST_F(RunnerLoadGameTest, OptionsAreLookedForBesideTheGameFile)
{
    mkdir((bundle + "sub").c_str(), 0775);
    WriteRaw(bundle + "sub/game.ios", game);
    WriteRaw(bundle + "options.ini", "[iOS]\nFacebook=wrong\n");  // not the game's folder
    std::string log = Load("sub/game.ios");
    // The INI is looked for in the game's own folder, "sub/", so it is reported missing. The
    // bundle-level file is never read, no Facebook line appears, and no options are kept.
    EXPECT_NE(log.find("!!!!No INI File " + bundle + "sub/options.ini\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Facebook"), std::string::npos);
    EXPECT_EQ(g_GameFile.options, nullptr);
}

TEST_F(RunnerLoadGameTest, AGameOutsideTheBundleIsReadFromItsPath)
{
    // An absolute path under `root`, outside the bundle: it is read as given, and fromBundle stays
    // false.
    WriteRaw(root + "/elsewhere.ios", game);
    std::string path = root + "/elsewhere.ios";
    std::string log = Load(path.c_str());
    EXPECT_FALSE(g_GameFile.fromBundle);
    EXPECT_NE(log.find("Loaded File " + path + "("), std::string::npos) << log;
}

TEST_F(RunnerLoadGameTest, NoGameEndsTheRunWithStatus1)
{
    // RunUntilEnd runs the lambda until the run ends. The pattern's (.|\n)* lets the match cross
    // the lines between the failed read and the final message. An empty name ends the same way,
    // with the name part blank.
    EXPECT_TRUE(EndedWith(RunUntilEnd([] {
                              Runner_SetGameName("missing.ios");
                              RunnerLoadGame();
                          }),
                          EXIT_STATUS_LOAD_FAILED, "FAILED to load File .*missing.ios(.|\n)*Unable to find game!!: missing.ios"));
    EXPECT_TRUE(EndedWithText(RunUntilEnd([] {
                                  Runner_SetGameName("");
                                  RunnerLoadGame();
                              }),
                              EXIT_STATUS_LOAD_FAILED, "Unable to find game!!: "));
}

// Debug symbols: DBGI and SCPT tables (a count, then offsets) and INST.
TEST_F(RunnerLoadGameTest, ReadsTheDebugSymbolsBesideTheGame)
{
    WriteRaw(bundle + "game.ios", game);
    // Payload sizes seen in the log: DBGI is a count of 2 plus two offsets (12 bytes), JUNK one
    // word, SCPT a count of 1 plus one offset (8), and INST a count of 3 plus three words (16).
    // The unknown JUNK chunk is logged and passed over.
    std::vector<uint8_t> debug = Container({{"DBGI", Words({2, 0, 0})},
                                            {"JUNK", Words({9})},
                                            {"SCPT", Words({1, 0})},
                                            {"INST", Words({3, 7, 8, 9})}});
    WriteRaw(bundle + "game.vxdebug", debug);
    std::string log = Load("game.ios");
    EXPECT_NE(log.find("Process Chunk: DBGI   12\nProcess Chunk: JUNK   4\nProcess Chunk: SCPT   8\n"
                       "Process Chunk: INST   16\n"),
              std::string::npos)
        << log;
    const GameFileState& g = g_GameFile;
    ASSERT_NE(g.debugData, nullptr);
    EXPECT_EQ(g.dbgiCount, 2);
    // The file offset of DBGI's offset table, the word just after its count.
    EXPECT_EQ(g.dbgiTable, 20u);
    EXPECT_EQ(g.sourceCount, 1);
    EXPECT_EQ(g.instCount, 3);

    // A table longer than its chunk drops the whole file.
    GameFile_Reset();
    // A count of 5 needs 20 bytes of offsets, but the payload holds only one word after the count.
    // The whole symbol file is dropped (no data, counts 0) while the game itself still loads.
    WriteRaw(bundle + "game.vxdebug", Container({{"DBGI", Words({5, 0})}}));
    log = Load("game.ios");
    EXPECT_NE(log.find("Ignoring malformed debug symbols"), std::string::npos) << log;
    EXPECT_EQ(g_GameFile.debugData, nullptr);
    EXPECT_EQ(g_GameFile.dbgiCount, 0);
}

// A compiled game through files: its code runs from the loaded file, with
// scripts, globals, string constants and built-in calls patched by the
// loader, and the debug symbols give its source and lines.
std::vector<std::string> g_Calls;

TEST_F(RunnerLoadGameTest, CompiledGameRunsFromTheLoadedFile)
{
    int id = -1;
    // The registry outlives one test, so the name is registered only once per process; the lambda
    // captures nothing and records into the global g_Calls.
    if (!Builtin_Find("loader_record", &id)) {
        Builtin_Register("loader_record", [](VMValue*, CInstance*, CInstance*, int argc, VMValue* args) {
            std::string line;
            // Arguments are joined with commas, so loader_record("total", 21) records "total,21".
            for (int i = 0; i < argc; ++i) line.append(i > 0 ? "," : "").append(VMHarness::ValueText(args[i]));
            g_Calls.push_back(line);
        }, -1);
    }
    g_Calls.clear();
    // Compiled mode packs debug symbols as well. The create event sets global.base to 20, scr_next
    // returns 20 + 1 = 21, and the second call passes 21 * 2 = 42.
    twpack::PackOutput out = PackOrFail(R"({
      "scripts": {"scr_next": "return global.base + 1;"},
      "objects": {"obj": {"events": {
        "create": "global.base = 20;\ntotal = scr_next();\nloader_record(\"total\", total);\nloader_record(\"twice\", total * 2, \"total\");"
      }}},
      "rooms": {"rm": {}}
    })", twpack::CodeMode::Compiled);
    ASSERT_FALSE(out.debugSymbols.empty());
    WriteRaw(bundle + "game.ios", out.data);
    WriteRaw(bundle + "game.vxdebug", out.debugSymbols);
    Load("game.ios");

    FakeWorld world;
    testing::internal::CaptureStdout();
    Code_Load(g_GameFile.data, g_GameFile.size);
    // Two pieces of code: the script and the object's create event.
    ASSERT_EQ(g_GameFile.codeCount, 2);
    // Script_Prepare runs only if LoadGameData succeeded, because && stops at the first false.
    bool ok = LoadGameData() && Script_Prepare();
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << log;
    EXPECT_NE(log.find("Code_Load()\nVARI_Load()\nID_STRG\n"), std::string::npos) << log;
    ASSERT_NE(Script_Data(0), nullptr);
    CCode* script = Script_Data(0)->GetCode();

    EXPECT_STREQ(script->name, "Script.scr_next");
    EXPECT_STREQ(script->text, "return global.base + 1;");
    CCode event;
    CCode_FromIndex(&event, 1, false);
    EXPECT_STREQ(event.name, "Object.obj.Create.0");
    // The line table comes from the debug symbols written beside the game.
    ASSERT_NE(event.lineTable, nullptr);
    EXPECT_EQ(std::string(event.text).substr(0, 17), "global.base = 20;");
    testing::internal::CaptureStdout();
    // Expected trace: "total,21" from the first call, then "twice,42,total" from the second.
    VMHarness::Run(&event, nullptr);
    log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"total,21", "twice,42,total"})) << log;
}

// The debug symbols place each piece of code in the game's files, packed
// either way: a code file by its own lines and columns (a carriage return
// takes none, a tab one), code written in the manifest by the manifest
// column of each byte, its escapes stepped over.
TEST_F(RunnerLoadGameTest, DebugSymbolsPlaceTheCodeInTheGamesFiles)
{
    mkdir((bundle + "code").c_str(), 0775);
    const std::string step = "a = 1;\r\nif (a) {\n\tb = 2;\n}\n";
    WriteRaw(bundle + "code/step.twc", step);
    const std::string create = "a = 1;\n\tb = \"q\"; c = 2;";
    const std::string json = "{\n"
                             "  \"objects\": {\"obj\": {\"events\": {\n"
                             "    \"create\": \"a = 1;\\n\\tb = \\\"q\\\"; c = 2;\",\n"
                             "    \"step\": {\"file\": \"code/step.twc\"}\n"
                             "  }}},\n"
                             "  \"rooms\": {\"rm\": {}}\n"
                             "}\n";
    struct Case {
        const char* name;
        const std::string* text;
        u32 offset;
        const char* file;  // null: no place
        int line, column;
    };
    const Case cases[] = {
        {"Object.obj.Create.0", &create, 0, "game.json", 3, 16},
        {"Object.obj.Create.0", &create, 8, "game.json", 3, 26},   // b, after \n and \t
        {"Object.obj.Create.0", &create, 13, "game.json", 3, 32},  // q, after \"
        {"Object.obj.Create.0", &create, 17, "game.json", 3, 37},  // c
        {"Object.obj.Step.0", &step, 0, "code/step.twc", 1, 1},
        {"Object.obj.Step.0", &step, 8, "code/step.twc", 2, 1},   // if, after \r\n
        {"Object.obj.Step.0", &step, 18, "code/step.twc", 3, 2},  // b, after a tab
        {"Object.obj.Step.0", &step, 100, nullptr, 0, 0},         // past the text
        {"Object.obj.Draw.0", &step, 0, nullptr, 0, 0},           // no such code
    };
    // Both packing modes must give identical places for every case.
    for (twpack::CodeMode mode : {twpack::CodeMode::Source, twpack::CodeMode::Compiled}) {
        SCOPED_TRACE(mode == twpack::CodeMode::Source ? "source" : "compiled");
        twpack::PackSettings settings;
        settings.mode = mode;
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        ASSERT_TRUE(twpack::PackManifest(json, settings, &out, &errors, bundle, bundle + "game.json"))
            << Pack_ErrorText(errors);
        // State from the previous mode's load is cleared before the new files are read.
        GameFile_Reset();
        WriteRaw(bundle + "game.ios", out.data);
        WriteRaw(bundle + "game.vxdebug", out.debugSymbols);
        std::string log = Load("game.ios");
        EXPECT_NE(log.find("Process Chunk: SRCF"), std::string::npos) << log;
        testing::internal::CaptureStdout();
        Code_Load(g_GameFile.data, g_GameFile.size);
        testing::internal::GetCapturedStdout();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << c.offset);
            CodeSourcePlace place;
            // Whether a place is found must match whether a file is expected: the offset past the
            // text and the missing Draw event both find none.
            bool found = Code_SourcePlace(c.name, c.text->c_str(), c.offset, &place);
            ASSERT_EQ(found, c.file != nullptr);
            if (!found) continue;
            EXPECT_STREQ(place.file, c.file);
            EXPECT_EQ(place.line, c.line);
            EXPECT_EQ(place.column, c.column);
        }
    }
}

// ---- Platform options ----------------------------------------------------------

struct OptionsState {
    // `address` points into g_Runner's buffer rather than holding a copy, so it must be checked
    // before the next ReadOptions overwrites that buffer.
    bool remote;
    const char* address;
    int port;
};

// Reads the platform options as start-up does, with the shell's hooks.
OptionsState ReadOptions(const char* text, std::string* log)
{
    Shell_InstallEngineHooks();
    // Known values ("old", 4000, off) are set first, so each case shows which fields the INI
    // changed and which it left alone.
    g_Runner.remoteDebugging = false;
    std::snprintf(g_Runner.debuggerAddress, sizeof g_Runner.debuggerAddress, "old");
    g_Runner.debuggerPort = 4000;
    IniFile ini;
    ini.LoadFromString(text);
    testing::internal::CaptureStdout();
    Runner_ReadIOSOptions(&ini);
    *log = testing::internal::GetCapturedStdout();
    return {g_Runner.remoteDebugging, g_Runner.debuggerAddress, g_Runner.debuggerPort};
}

TEST(PlatformOptions, DebuggerAddressAndSwitches)
{
    struct Case {
        const char* ini;
        bool remote;
        const char* address;
        int port;
        const char* log;
    };
    const Case cases[] = {
        {"[iOS]\ndebugIP=1.2.3.4:6510\n", true, "1.2.3.4", 6510, "debugIP=1.2.3.4 Port=6510\n"},
        {"[iOS]\ndebugIP=10.0.0.1\n", false, "10.0.0.1", 4000, "debugIP=10.0.0.1 Port=4000\n"},
        {"[iOS]\ndebugIP=::1:7000\n", true, "::1", 7000, "debugIP=::1 Port=7000\n"},
        {"[iOS]\nNewDebugger=1\n", true, "old", 4000, ""},
        {"[other]\ndebugIP=1.2.3.4:1\n", false, "old", 4000, ""},
        {"", false, "old", 4000, ""},
    };
    for (const Case& c : cases) {
        std::string log;
        OptionsState s = ReadOptions(c.ini, &log);
        EXPECT_EQ(s.remote, c.remote) << c.ini;
        EXPECT_STREQ(s.address, c.address) << c.ini;
        EXPECT_EQ(s.port, c.port) << c.ini;
        // The extension objects are set up between the service texts and the
        // debugger's options.
        EXPECT_EQ(log, std::string("Expecting 0 extensions\n") + c.log) << c.ini;
    }
}

TEST(PlatformOptions, DebugTraceAndServiceTexts)
{
    // Game and trace state are reset before and after, so the flags this test sets do not leak
    // into other tests.
    Game_Reset();
    g_Code.trace = false;
    std::string log;
    ReadOptions("[iOS]\nDebug=1\nTrace=yes\nIAPServerURL=http://x\nIAPSandbox=1\n", &log);
    EXPECT_TRUE(g_Runner.debugMode);
    EXPECT_EQ(GR_Debug_GetFlags(), 2u);
    EXPECT_FALSE(g_Code.trace);  // text that is not a number counts as 0
    EXPECT_STREQ(g_Runner.iapServerURL, "http://x");
    // The service texts are logged under their own labels before the extension line.
    EXPECT_EQ(log, "Found Purchases Server URL: http://x\nFound Sandbox Mode: 1\nExpecting 0 extensions\n");
    // A second read with only Trace shows which fields persist between reads.
    ReadOptions("[iOS]\nTrace=2\n", &log);
    EXPECT_TRUE(g_Code.trace);
    EXPECT_TRUE(g_Runner.debugMode);  // an absent key leaves the flag as it was
    Game_Reset();
    g_Code.trace = false;
}

}  // namespace
