// The frame state machine and the whole application in-process: the states
// in order, skipped frames, the development download (its settings, states
// and retries), and
// how a run ends (the game's end, an aborting error, the frame limit, a game
// that fails to load, a missing game), with screenshots at the game's size.
#include <zip.h>

#include <cstdlib>
#include <fstream>

#include "Base/MemoryManager.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/VM.h"
#include "Code/World.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Object/Object_State.h"
#include "Platform/LoadSave.h"
#include "Game/Room_Change.h"
#include "Run/Run_Main.h"
#include "Game/GameFile.h"
#include "RunnerTest.h"
#include "host/HostApp.h"
#include "host/HostHttp.h"
#include "host/HostInfo.h"
#include "host/HostPaths.h"
#include "host/HostState.h"
#include "host/HostSettings.h"
#include "iPad/EAGLView.h"
#include "iPad/ES2Renderer.h"
#include "iPad/RunnerShell.h"
#include "iPad/Shell_State.h"
#include "iPad/iPad_RunnerAppDelegate.h"
#include "support/ImageFixtures.h"

using namespace runnertest;

namespace {

// Runs the whole application in-process on a game packed into a scratch folder and checks its
// frame state machine, the development download, and how a run ends. FrameTest's SetUp points the
// host at the packed game.ios and sets offscreen, fast running. RunApp then runs the app to its
// end and captures stdout into log and the count of engine frames into frames. AfterFrame injects
// an action through a host timer once a given frame has run. DownloadTest swaps in a simulated
// HTTP library that records each request and answers with its reply field, and drives the state
// machine one DrawView and one HostHttp_Deliver at a time.
const char kGame[] = R"({"name": "frames", "window": {"width": 320, "height": 240}, "rooms": {"rm": {}}})";

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Shell_InstallEngineHooks();
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        Host_Reset();
        // Every path below is built from the scratch folder, so it has to exist.
        ASSERT_FALSE(scratch.path.empty());
        game = scratch.path + "/game.ios";
        // The packed kGame is the game the host is pointed to unless a test writes another.
        WriteRaw(game, PackOrFail(kGame).data);
        ASSERT_TRUE(HostPaths_SetBundleRoot(scratch.path.c_str()));
        ASSERT_TRUE(HostPaths_SetGameFile(game.c_str()));
        ASSERT_TRUE(HostPaths_SetSaveRoot((scratch.path + "/save").c_str()));
        LoadSave_SetWorkingDirectory(nullptr);
        Shell_Reset();
        g_Shell.options.offscreen = true;
        g_Shell.options.fast = true;
        Run_Reset();
        g_Code.headless = false;
        Error_Reset();
    }
    void TearDown() override
    {
        Host_Reset();
        LoadSave_SetWorkingDirectory(nullptr);
    }

    // Runs the application; the console is kept in log.
    int RunApp()
    {
        testing::internal::CaptureStdout();
        int status;
        {
            // The delegate is scoped so the view's frame count is read before the delegate is
            // destroyed. frames is -1 when no view was made.
            iPad_RunnerAppDelegate delegate(false);
            status = HostApp_Main(&delegate);
            frames = delegate.glView != nullptr ? delegate.glView->renderer->engineFrames : -1;
        }
        log = testing::internal::GetCapturedStdout();
        return status;
    }

    // Runs the game of json with one byte of a chunk's payload changed: the
    // load fails, and the run ends with status 1 before any frame.
    void ExpectLoadFailure(const char* json, const char* tag, uint32_t at, uint8_t value)
    {
        twpack::PackOutput out = PackOrFail(json);
        std::vector<uint8_t> bytes = out.data;
        for (const auto& chunk : out.chunks)
            if (chunk.tag == tag) bytes[chunk.offset + 8 + at] = value;
        WriteRaw(game, bytes);
        EXPECT_EQ(RunApp(), 1) << log;
        EXPECT_EQ(frames, 0);
        EXPECT_TRUE(InOrder(log, {"LoadGameData()", "Failed to load the game", "appWillTerminate!"}));
        // The failure comes before the main loop is ever entered.
        EXPECT_EQ(log.find("Entering main loop."), std::string::npos);
    }

    // Calls action once, on the pass after engine frame n ran.
    void AfterFrame(long n, void (*action)())
    {
        // Statics hold the frame and action because the timer callback is a captureless lambda.
        // Only one action can be pending, and a later AfterFrame replaces it.
        static long s_frame;
        static void (*s_action)();
        s_frame = n;
        s_action = action;
        HostTimer_Schedule(0.0, [](void*) {
            EAGLView* view = g_Shell.mainView;
            // The action runs only on a pass where exactly frame n has run. Clearing it afterwards
            // keeps it to one call.
            if (view != nullptr && view->renderer->engineFrames == s_frame && s_action != nullptr) {
                s_action();
                s_action = nullptr;
            }
        }, nullptr);
    }

    void ExpectFatalSecondFrame(const char* failure, int status, const char* message);

    ScratchFolder scratch{"runner"};
    std::string game;
    std::string log;
    long frames = 0;
};

// The bundle's "games/splash.png" fills the view while the engine starts.
TEST_F(FrameTest, TheSplashDraws)
{
    // The splash is read from the bundle root, which SetUp set to the scratch folder.
    mkdir((scratch.path + "/games").c_str(), 0775);
    WriteRaw(scratch.path + "/games/splash.png", fixtures::MakeRGBAPNG(2, 2, std::vector<uint8_t>{
        10, 200, 30, 255, 10, 200, 30, 255, 10, 200, 30, 255, 10, 200, 30, 255}));
    EAGLView* view = EAGLView::InitWithCoder({HostGLMode::Offscreen, 64, 48, "test"});
    ASSERT_NE(view, nullptr);
    g_Shell.mainView = view;
    testing::internal::CaptureStdout();
    view->DrawView();  // clears
    // DrawView is called directly, without RunApp, so the state machine advances one state per
    // call.
    view->DrawView();  // the splash
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_Shell.frameState, kFrameStartEngine);
    int w = 0, h = 0;
    HostGL_GetSize(&w, &h);
    std::vector<u32> frame((size_t)w * h);
    ASSERT_TRUE(HostGL_ReadFrame((unsigned char*)frame.data()));
    // The pixel bytes 10, 200, 30, 255 read as one little-endian word give 0xFF1EC80A, at the
    // centre and at the corner alike.
    EXPECT_EQ(frame[(size_t)(h / 2) * w + w / 2], 0xFF1EC80Au);
    EXPECT_EQ(frame[0], 0xFF1EC80Au);
    g_Shell.mainView = nullptr;
    delete view;
}

TEST_F(FrameTest, StatesRunInOrderAndTheFourthCallRunsTheFirstEngineFrame)
{
    EAGLView* view = EAGLView::InitWithCoder({HostGLMode::Offscreen, 640, 480, "test"});
    ASSERT_NE(view, nullptr);
    g_Shell.mainView = view;
    std::vector<int> states;
    std::vector<long> engineFrames;
    testing::internal::CaptureStdout();
    for (int call = 0; call < 5; ++call) {
        view->DrawView();
        states.push_back(g_Shell.frameState);
        engineFrames.push_back(view->renderer->engineFrames);
    }
    std::string out = testing::internal::GetCapturedStdout();
    // The third call moves to the run state, and the engine starts during it; the first engine
    // frame runs on the fourth call.
    EXPECT_EQ(states, (std::vector<int>{kFrameSplash, kFrameStartEngine, kFrameRun, kFrameRun, kFrameRun}));
    EXPECT_EQ(engineFrames, (std::vector<long>{0, 0, 0, 1, 2}));
    EXPECT_TRUE(InOrder(out, {"InitRunner", "FreeSplash", "FreePNGFile()", "FreeSplash - finished",
                              "*     Vexa Games iPad Runner V0.1      *", "CommandLine: -game \"" + game + "\"",
                              "Get Resolution", "Create Window", "Init Graphics", "Run_Start", "Entering main loop."}));
    // "Create Window" gave the view the game's size.
    EXPECT_EQ(view->renderer->backingWidth, 320);
    EXPECT_EQ(view->renderer->backingHeight, 240);
    EXPECT_EQ(GR_Window_GetWidth(), 320);
    EXPECT_FALSE(HostApp_Terminating());

    // Skipped frames run no engine frame and present nothing, but count as
    // frames (the frame limit and the input script go on).
    g_Shell.skipFrameCount = 5;
    // Five skipped calls take engineFrames from 2 to 7 without a present. The count falls to 0, so
    // the next call presents again.
    for (int call = 0; call < 5; ++call) {
        view->DrawView();
        EXPECT_FALSE(GR_GetPresentFlag());
    }
    EXPECT_EQ(view->renderer->engineFrames, 7);
    EXPECT_EQ(g_Shell.skipFrameCount, 0);
    view->DrawView();
    EXPECT_TRUE(GR_GetPresentFlag());
    EXPECT_EQ(view->renderer->engineFrames, 8);
    g_Shell.mainView = nullptr;
    delete view;
}

// A ZIP archive of the entries (name, content), made with libzip.
std::string ZipOf(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string path = folder + "/made.zip";
    int error = 0;
    // ZIP_TRUNCATE makes each call start from an empty archive, even though every call writes the
    // same path.
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(z, nullptr);
    if (z == nullptr) return "";
    for (const auto& [name, content] : entries) {
        // With freep 0, libzip does not take the buffer. The entries' strings stay alive until
        // zip_close, which is when libzip reads them.
        zip_source_t* source = zip_source_buffer(z, content.data(), content.size(), 0);
        EXPECT_GE(zip_file_add(z, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    EXPECT_EQ(zip_close(z), 0);
    std::string bytes = ReadRaw(path);
    // Only the bytes are kept; the archive file is removed.
    std::remove(path.c_str());
    return bytes;
}

// The development download over the simulated HTTP library.
class DownloadTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // This entry sends the shell down the download path instead of the packaged game.
        HostInfo_SetString("VXTargetRunner", "1");
        std::vector<u8> packed = PackOrFail(kGame).data;
        // The good archive holds the packed game under assets/ and one extra file to check the
        // expansion.
        good = ZipOf(scratch.path, {{"assets/game.ios", std::string(packed.begin(), packed.end())},
                                    {"assets/data.txt", "bundled"}});
        reply.completed = true;
        reply.status = 200;
        reply.body = good;
        // Every request is recorded. The answer is whatever reply holds when the request is sent,
        // so tests change reply before the download starts.
        HostHttp_Simulate([this](const HostHttpRequest& r) {
            sent.push_back(r);
            return reply;
        });
        view = EAGLView::InitWithCoder({HostGLMode::Offscreen, 640, 480, "test"});
        ASSERT_NE(view, nullptr);
        g_Shell.mainView = view;
    }
    void TearDown() override
    {
        g_Shell.mainView = nullptr;
        delete view;
        Shell_Reset();
        FrameTest::TearDown();
    }

    // One call of the state machine, then the answers of the run loop; the
    // state after it.
    int Call()
    {
        view->DrawView();
        HostHttp_Deliver();
        return g_Shell.frameState;
    }

    // Calls until the state is want (at most 12 calls); the states seen.
    std::vector<int> CallUntil(int want)
    {
        std::vector<int> states;
        // Stops on the call that reaches want, or after 12 calls when it never comes.
        for (int i = 0; i < 12 && (states.empty() || states.back() != want); ++i) states.push_back(Call());
        return states;
    }

    EAGLView* view = nullptr;
    std::string good;
    HostHttpAnswer reply;
    std::vector<HostHttpRequest> sent;
};

TEST_F(DownloadTest, TheTargetRunnerEntryFetchesExpandsAndPlaysTheDownloadedGame)
{
    HostInfo_SetString("VXHostIP", "10.1.2.3");
    g_Shell.options.engineOptions = {"-noaudio"};
    testing::internal::CaptureStdout();
    std::vector<int> states = CallUntil(kFrameRun);
    // One more call after reaching the run state runs engine frame 1.
    Call();
    std::string out = testing::internal::GetCapturedStdout();
    // The packaged game is passed over; the first call of state 3 only
    // seeds the settings; the answer arrives between calls.
    EXPECT_EQ(states, (std::vector<int>{kFrameSplash, kFrameDownloadStart, kFrameDownloadStart, kFrameDownloaded,
                                        kFrameExpand, kFrameStartEngine, kFrameRun}));
    EXPECT_FALSE(g_Shell.gameInBundle);
    EXPECT_STREQ(HostSettings_String("host_ip_address_preference"), "10.1.2.3");
    // With no port set, the port setting is seeded as 51268.
    EXPECT_STREQ(HostSettings_String("host_port_preference"), "51268");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].url, "http://10.1.2.3:51268/GameAssetsIOS.zip");
    // The archive is written under the save root.
    EXPECT_EQ(sent[0].file, scratch.path + "/save/GameAssetsIOS.zip");
    EXPECT_EQ(sent[0].maxBody, kDevelopmentArchiveMax);
    std::string assets = scratch.path + "/save/game/assets/";
    EXPECT_EQ(ReadRaw(assets + "data.txt"), "bundled");
    // After the expansion, the bundle root points at the expanded assets, so the engine loads
    // game.ios from there.
    EXPECT_STREQ(HostPaths_BundleRoot(), assets.c_str());
    EXPECT_TRUE(InOrder(out, {"10.1.2.3 port 51268", "Connecting...", "Downloading...", "Downloaded: Expanding...",
                              "InitRunner", "CommandLine: -noaudio", "RunnerLoadGame: " + assets + "game.ios",
                              "Entering main loop."}));
    EXPECT_EQ(view->renderer->engineFrames, 1);
}

TEST_F(DownloadTest, EveryFailedDownloadShowsItsTextAndStartsOver)
{
    HostSettings_SetString("host_ip_address_preference", "127.0.0.1");
    HostSettings_SetString("host_port_preference", "9");
    std::string noGame = ZipOf(scratch.path, {{"assets/readme.txt", "no game"}});
    struct Case {
        const char* what;
        std::function<void()> answer;
        std::vector<int> states;  // from state 3 on
        std::vector<std::string> lines;
    } cases[] = {
        {"failed", [&] { reply = HostHttpAnswer(), reply.error = "refused"; }, {kFrameDownloadFailed, kFrameSplash},
         {"Connecting...", "Download Error : refused", "Error, will retry..."}},
        // An answer that is not a 200 is not expanded.
        {"404", [&] { reply.completed = true, reply.status = 404, reply.body = good; },
         {kFrameDownloadFailed, kFrameSplash},
         {"Download Error : the server answered with status 404", "Error, will retry..."}},
        {"not an archive", [&] { reply.status = 200, reply.body = "garbage"; },
         {kFrameDownloaded, kFrameExpand, kFrameSplash},
         {"Downloaded: Expanding...", "Error on Expand, will retry..."}},
        // A game left from an earlier download does not count.
        {"no game", [&] { reply.body = noGame; }, {kFrameDownloaded, kFrameExpand, kFrameSplash},
         {"Downloaded: Expanding...", "Not an iOS package, will retry..."}},
    };
    std::string stale = scratch.path + "/save/game/assets/game.ios";
    ForceFileDirectories(stale.c_str());
    WriteRaw(stale, "an old game");
    // Each case changes only some of reply's fields, so it builds on the cases before it;
    // reordering them changes the answers. Forcing kFrameDownloadStart skips the splash and
    // settings calls.
    for (Case& c : cases) {
        c.answer();
        g_Shell.frameState = kFrameDownloadStart;
        testing::internal::CaptureStdout();
        std::vector<int> states = CallUntil(kFrameSplash);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(states, c.states) << c.what;
        EXPECT_TRUE(InOrder(out, c.lines)) << c.what;
        // And the next call starts again.
        EXPECT_EQ(Call(), kFrameDownloadStart) << c.what;
    }
    // The stale game.ios was deleted during these runs, so it cannot pass as a download.
    EXPECT_FALSE(PathExists(stale));
}

TEST_F(DownloadTest, ClosingTheSettingsScreenRestartsTheDownloadWithTheNewHost)
{
    HostSettings_SetString("host_ip_address_preference", "10.0.0.1");
    HostSettings_SetString("host_port_preference", "80");
    g_Shell.frameState = kFrameDownloadStart;
    // The simulated answer is held until HostHttp_Deliver, so the transfer is still running here.
    view->DrawView();  // the answer waits for the run loop
    EXPECT_EQ(g_Shell.frameState, kFrameDownloading);
    HostSettings_SetString("host_ip_address_preference", "10.0.0.2");
    // A closed settings screen sends the state back to the download start and sets the screen
    // state back to idle.
    g_Shell.settingsScreenState = kSettingsScreenClosed;
    view->DrawView();
    EXPECT_EQ(g_Shell.frameState, kFrameDownloadStart);
    EXPECT_EQ(g_Shell.settingsScreenState, kSettingsScreenIdle);
    view->DrawView();
    EXPECT_EQ(g_Shell.frameState, kFrameDownloading);
    // Only the second transfer answers.
    EXPECT_EQ(HostHttp_Deliver(), 1);
    EXPECT_EQ(g_Shell.frameState, kFrameDownloaded);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].url, "http://10.0.0.2:80/GameAssetsIOS.zip");
}

TEST_F(FrameTest, TheGameEndsAfterTheFrameThatEndedIt)
{
    // What game_end does: the pending room-change code -100.
    AfterFrame(2, [] { NewRoomCode = ROOM_CODE_END; });
    EXPECT_EQ(RunApp(), 0) << log;
    // The frame that set the code still completes, and the next one ends the run, so three frames
    // ran in all.
    EXPECT_EQ(frames, 3);
    EXPECT_FALSE(g_Run.gameRunning);
    EXPECT_TRUE(InOrder(log, {"Entering main loop.", "appWillTerminate!"}));
}

TEST_F(FrameTest, AnAbortingErrorEndsTheRunWithStatus2)
{
    AfterFrame(1, [] {
        g_Code.headless = true;
        ShowError("the game broke", true);
    });
    EXPECT_EQ(RunApp(), 2) << log;
    // The error is raised after frame 1, during the pass that runs frame 2, and that frame counts.
    EXPECT_EQ(frames, 2);
    EXPECT_TRUE(InOrder(log, {"ERROR!!! :: the game broke", "appWillTerminate!"}));
}

TEST_F(FrameTest, TheFrameLimitEndsTheRunWithStatus0AndScreenshotsHaveTheGamesSize)
{
    g_Shell.options.frameLimit = 4;
    std::string shot = scratch.path + "/frame2.png";
    g_Shell.options.screenshots.push_back({2, shot});
    EXPECT_EQ(RunApp(), 0) << log;
    EXPECT_EQ(frames, 4);
    std::ifstream png(shot, std::ios::binary);
    ASSERT_TRUE(png.good());
    std::vector<uint8_t> head(24);
    png.read((char*)head.data(), 24);
    // A PNG file has an 8-byte signature, then the IHDR chunk's length and type. Width and height
    // follow as big-endian words at bytes 16 and 20.
    auto be32 = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
    // The shot has the game's 320 x 240, not the view's size.
    EXPECT_EQ(be32(16), 320);
    EXPECT_EQ(be32(20), 240);
}

TEST_F(FrameTest, AGameThatFailsToLoadEndsTheRunWithStatus1)
{
    ExpectLoadFailure(kGame, "OPTN", 4, 3);  // layout version 3
}

TEST_F(FrameTest, AMalformedExtensionChunkEndsTheRunWithStatus1)
{
    // A package count beyond the chunk.
    ExpectLoadFailure(R"({"extensions": {"P": {"class": "C"}}, "rooms": {"rm": {}}})", "EXTN", 1, 0x7F);
}

TEST_F(FrameTest, AMissingGameEndsTheRunAtOnceWithStatus1)
{
    std::string missing = scratch.path + "/missing.ios";
    ASSERT_TRUE(HostPaths_SetGameFile(missing.c_str()));
    EXPECT_EQ(RunApp(), EXIT_STATUS_LOAD_FAILED) << log;
    EXPECT_EQ(frames, 0);
    EXPECT_NE(log.find("Tarnwick: Unable to find game!!: " + missing), std::string::npos) << log;
    // Unlike a game that fails to load, a missing game ends before the termination notice.
    EXPECT_EQ(log.find("appWillTerminate!"), std::string::npos) << log;
}

// A fatal error in the second frame, deep in a with-statement's script call,
// ends the run at once: no presentation or screenshot of that frame, no
// termination notice; what the error unwound is back as it was.
void FrameTest::ExpectFatalSecondFrame(const char* failure, int status, const char* message)
{
    // begin_step counts frames, and step calls scr_fail from inside with (all) once the count
    // reaches 2. The error is therefore raised during the second frame, inside a script call.
    std::string manifest = std::string(R"({"name": "fatal", "window": {"width": 320, "height": 240},
        "scripts": {"scr_fail": ")") + failure + R"("},
        "objects": {"o": {"events": {"begin_step": "global.frame += 1;",
                                     "step": "with (all) if (global.frame == 2) scr_fail(1, \"a\");"}}},
        "rooms": {"rm": {"creation_code": "global.frame = 0;", "instances": [{"object": "o", "x": 0, "y": 0}]}}})";
    WriteRaw(game, PackOrFail(manifest.c_str()).data);
    std::string shot = scratch.path + "/frame2.png";
    g_Shell.options.screenshots = {{2, shot}};
    // frameLimit bounds the run if no error comes.
    g_Shell.options.frameLimit = 10;  // should the error not come
    EXPECT_EQ(RunApp(), status) << log;
    // The second frame never completes, so only one is counted.
    EXPECT_EQ(frames, 1);
    EXPECT_NE(log.find(message), std::string::npos) << log;
    EXPECT_EQ(log.find("appWillTerminate!"), std::string::npos) << log;
    // No screenshot is written for the frame the error cut short.
    EXPECT_FALSE(std::ifstream(shot).good());
    // The interpreter's state, event nesting and argument slots are all back at zero after
    // unwinding.
    EXPECT_EQ(g_Code.currentState, nullptr);
    EXPECT_EQ(g_Object.eventNesting, 0);
    EXPECT_EQ(g_Code.argumentCount, 0);
    EXPECT_EQ(g_Code.argumentSlotsUsed, 0);
}

TEST_F(FrameTest, AnInterpreterErrorEndsTheRunAtOnceWithStatus255)
{
    // Subtracting a string from a number is an interpreter error.
    ExpectFatalSecondFrame(R"(s = \"x\"; v = 1 - s;)", EXIT_STATUS_VM_ERROR,
                           "DoSub :: Execution Engine - Cannot operate on string type");
}

TEST_F(FrameTest, AFatalBuiltinErrorEndsTheRunAtOnceWithStatus3)
{
    // A string index for array_get is a fatal builtin error, with its own status.
    ExpectFatalSecondFrame(R"(a[0] = 1; v = array_get(a, \"0\");)", EXIT_STATUS_RUNTIME_ERROR,
                           "array_get argument 2 incorrect type expecting a Number");
}

}  // namespace
