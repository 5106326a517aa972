// Start-up pieces: the built-in groups in their labelled order, the game's
// preparation and its failures, the headless exit, the platform's option
// lookup and push-notification set-up.
#include <string>

#include "Platform/iPad/Platform_Service.h"
#include "Platform/IniFile.h"
#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Code/ErrorReport.h"
#include "Run/Run_Room.h"
#include "Runner/Engine_Reset.h"
#include "Runner/Runner_Prepare.h"
#include "Game/GameFile.h"
#include "Runner/Tarnwick.h"
#include "RunnerTest.h"
#include "host/HostInfo.h"
#include "iPad/Shell_State.h"
#include "iPad/iPad_Platform.h"
#include "iPad/iPad_RunnerAppDelegate.h"

using namespace runnertest;

namespace {

TEST(Startup, BuiltinGroupsAreRegisteredInTheirLabelledOrder)
{
    MemoryManager::Init();
    // Registration happens once per process, so a count above zero means an earlier case already
    // ran it and the second call below would log nothing; checking the log would then fail for no
    // fault of this case.
    if (g_BuiltinCount > 0) GTEST_SKIP() << "the built-ins were registered earlier in this process";
    testing::internal::CaptureStdout();
    InitTWLFunctions();
    // The second call must add nothing: the expected log lists each group and the closing "Fini"
    // exactly once.
    InitTWLFunctions();  // once per process
    // The gamepads log where their values live: addresses left out.
    std::string log = testing::internal::GetCapturedStdout();
    // Erases from " at 0x" up to, but not including, the next newline, so "X at 0x1f\n" becomes
    // "X\n"; each pass removes one address until none is left.
    for (size_t at; (at = log.find(" at 0x")) != std::string::npos;) log.erase(at, log.find('\n', at) - at);
    EXPECT_EQ(log,
              "HighScore..\nGame..\nMath..\nGraphic..\nAction..\nFile..\nResource..\nInteraction..\n3D..\n"
              "Particle..\nMisc..\nDS..\nSound..\nPhysics..\nGamepad..\n"
              "GAMEPAD: 2 axis values (last)\nGAMEPAD: 4 axis values (last)\nGAMEPAD: 4 axis values (last)\n"
              "GAMEPAD: 4 axis values (last)\nGAMEPAD: 4 axis values (last)\n"
              "Buffers..\nNetworking..\nShaders..\nInitPushFunctions...\nVexa..\nFini\n");
    // A built-in of each group built so far.
    int id = -1;
    // One built-in name per group; Builtin_Find reports through its return value and writes the id
    // through the pointer, which is not checked here.
    for (const char* name : {"sin", "string_length", "file_exists", "ds_list_create", "buffer_create",
                             "parameter_count", "gamepad_button_check", "date_create_date"})
        EXPECT_TRUE(Builtin_Find(name, &id)) << name;
}

TEST(Startup, PrepareGameLogsEachStepAndStopsAtTheFirstFailure)
{
    MemoryManager::Init();
    Engine_ResetAll();  // no game left by an earlier case
    const char* names[] = {"GOOD"};
    const char* values[] = {"1"};
    // A single constant with a valid name lets the constant step pass, so every later step runs
    // and logs its marker.
    Constants_SetUserConstants(1, names, values);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(PrepareGame());
    std::string log = testing::internal::GetCapturedStdout();
    // Only the order of the markers is checked, so other lines may sit between them.
    EXPECT_TRUE(InOrder(log, {"Extension_Prepare() ", "Code_Constant_Prepare() ", "Script_Prepare() ",
                              "TimeLine_Prepare() ", "Object_Prepare() ", "Room_Prepare() ", "Sound_Prepare() ",
                              "InitGraphics() ", "Finished PrepareGame() "}));

    // A name starting with a digit makes the constant step fail; the failure message must follow
    // its marker, and the missing Script_Prepare marker shows no later step ran.
    const char* bad[] = {"1bad"};
    Constants_SetUserConstants(1, bad, values);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(PrepareGame());
    log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(InOrder(log, {"Code_Constant_Prepare() ", "Tarnwick: Failed to define the constants."}));
    EXPECT_EQ(log.find("Script_Prepare()"), std::string::npos);
    // Clears the user constants so later cases do not inherit the invalid name.
    Constants_SetUserConstants(0, nullptr, nullptr);
}

// The exit status is chosen only from g_Code.errorAborting: false gives the game-ended status,
// true the aborted one.
TEST(Startup, HeadlessExitSaysWhetherAnErrorAbortedTheGame)
{
    g_Code.errorAborting = false;
    EXPECT_EQ(RunUntilEnd(Runner_HeadlessExit).status, EXIT_STATUS_GAME_ENDED);
    g_Code.errorAborting = true;
    EXPECT_EQ(RunUntilEnd(Runner_HeadlessExit).status, EXIT_STATUS_ABORTED);
    // The flag is global, so it is put back for later cases.
    g_Code.errorAborting = false;
}

// Each case starts with a fresh memory manager and game file; tear-down removes the two
// information entries the cases may have set, so lookups in later cases are unaffected.
class OptionLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MemoryManager::Init();
        GameFile_Reset();
    }
    void TearDown() override
    {
        HostInfo_SetString("TestKey", nullptr);
        HostInfo_SetString("EnablePushNotification", nullptr);
        GameFile_Reset();
    }
    static void Options(const char* text)
    {
        g_GameFile.options = new IniFile();
        g_GameFile.options->LoadFromString(text);
    }
    // GetIOSOption returns an allocated copy or null; mapping null to "(null)" keeps a missing
    // value apart from an empty one, and the copy is freed with MEM_FREE before returning.
    static std::string Lookup(const char* key)
    {
        char* value = GetIOSOption(key);
        std::string text = value != nullptr ? value : "(null)";
        MEM_FREE(value);
        return text;
    }
};

TEST_F(OptionLookupTest, InformationEntryThenOptionsFileThenTheEntryAsItIs)
{
    EXPECT_EQ(Lookup("TestKey"), "(null)");
    HostInfo_SetString("TestKey", "");
    // An empty entry counts as found only while no options file exists; once one is loaded below,
    // the same empty entry gives the file's value.
    EXPECT_EQ(Lookup("TestKey"), "");  // no options file loaded

    // The options file's own quotes go first; double quotes inside them then.
    Options("[iOS]\nTestKey='\"quoted value\"'\nQuote='\"'\nPlain=abc\n");
    EXPECT_EQ(Lookup("TestKey"), "quoted value");
    // The value inside the single quotes is a lone double quote, and it is returned unchanged.
    EXPECT_EQ(Lookup("Quote"), "\"");
    EXPECT_EQ(Lookup("Plain"), "abc");
    // A key absent from both the information entries and the [iOS] section gives null.
    EXPECT_EQ(Lookup("Missing"), "(null)");

    HostInfo_SetString("TestKey", "from the entry");
    // A non-empty information entry wins over the options file.
    EXPECT_EQ(Lookup("TestKey"), "from the entry");
}

TEST_F(OptionLookupTest, PushNotificationsFollowTheOption)
{
    // The flag is global, so it is cleared first; without the option, set-up logs only its header
    // and leaves the flag false.
    g_PlatformService.pushNotificationsEnabled = false;
    testing::internal::CaptureStdout();
    SetupPushNotifications();
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "- - - - SetupPushNotifcations\n");
    EXPECT_FALSE(g_PlatformService.pushNotificationsEnabled);

    // With EnablePushNotification=1 in the [iOS] section, set-up also logs the enabling line and
    // sets the flag.
    Options("[iOS]\nEnablePushNotification=1\n");
    testing::internal::CaptureStdout();
    SetupPushNotifications();
    log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(InOrder(log, {"- - - - SetupPushNotifcations", "Enabled push notifications"}));
    EXPECT_TRUE(g_PlatformService.pushNotificationsEnabled);
    // Reset so later cases start with notifications off.
    g_PlatformService.pushNotificationsEnabled = false;
}

}  // namespace
