// The frame state machine and the whole application in-process: the states
// in order, skipped frames, the failover of the development download, and
// how a run ends (the game's end, an aborting error, the frame limit, a game
// that fails to load, a missing game), with screenshots at the game's size.
#include <cstdlib>
#include <fstream>

#include "Base/MemoryManager.h"
#include "Code/ErrorReport.h"
#include "Code/World.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Platform/LoadSave.h"
#include "Room/Room_Change.h"
#include "Run/Run_Main.h"
#include "Runner/GameFile.h"
#include "RunnerTest.h"
#include "host/HostApp.h"
#include "host/HostInfo.h"
#include "host/HostPaths.h"
#include "iPad/EAGLView.h"
#include "iPad/ES2Renderer.h"
#include "iPad/RunnerShell.h"
#include "iPad/iPad_RunnerAppDelegate.h"

using namespace runnertest;

namespace {

const char kGame[] = R"({"name": "frames", "window": {"width": 320, "height": 240}, "rooms": {"rm": {}}})";

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        ASSERT_FALSE(scratch.path.empty());
        game = scratch.path + "/game.ios";
        WriteRaw(game, PackOrFail(kGame).data);
        ASSERT_TRUE(HostPaths_SetBundleRoot(scratch.path.c_str()));
        ASSERT_TRUE(HostPaths_SetGameFile(game.c_str()));
        ASSERT_TRUE(HostPaths_SetSaveRoot((scratch.path + "/save").c_str()));
        LoadSave_SetWorkingDirectory(nullptr);
        HostInfo_SetString("VXTargetRunner", nullptr);
        g_Shell = ShellOptions();
        g_Shell.offscreen = true;
        g_Shell.fast = true;
        FrameState = 1;
        GameInBundle = true;
        TargetFrameRate = 60;
        SkipFrameCount = 0;
        g_FramePacer = FramePacer();
        RunState_Reset();
        g_Headless = false;
        Error_Reset();
    }
    void TearDown() override
    {
        HostInfo_SetString("VXTargetRunner", nullptr);
        for (int id : timers) HostTimer_Invalidate(id);
        LoadSave_SetWorkingDirectory(nullptr);
    }

    // Runs the application; the console is kept in log.
    int RunApp()
    {
        testing::internal::CaptureStdout();
        int status;
        {
            iPad_RunnerAppDelegate delegate(false);
            status = HostApp_Main(&delegate);
            frames = delegate.glView != nullptr ? delegate.glView->renderer->engineFrames : -1;
        }
        log = testing::internal::GetCapturedStdout();
        return status;
    }

    // Calls action once, on the pass after engine frame n ran.
    void AfterFrame(long n, void (*action)())
    {
        static long s_frame;
        static void (*s_action)();
        s_frame = n;
        s_action = action;
        timers.push_back(HostTimer_Schedule(0.0, [](void*) {
            if (g_MainView != nullptr && g_MainView->renderer->engineFrames == s_frame && s_action != nullptr) {
                s_action();
                s_action = nullptr;
            }
        }, nullptr));
    }

    ScratchFolder scratch{"runner"};
    std::string game;
    std::string log;
    long frames = 0;
    std::vector<int> timers;
};

TEST_F(FrameTest, StatesRunInOrderAndTheFourthCallRunsTheFirstEngineFrame)
{
    EAGLView* view = EAGLView::InitWithCoder({HostGLMode::Offscreen, 640, 480, "test"});
    ASSERT_NE(view, nullptr);
    g_MainView = view;
    std::vector<int> states;
    std::vector<long> engineFrames;
    testing::internal::CaptureStdout();
    for (int call = 0; call < 5; ++call) {
        view->DrawView();
        states.push_back(FrameState);
        engineFrames.push_back(view->renderer->engineFrames);
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(states, (std::vector<int>{2, 8, 10, 10, 10}));
    EXPECT_EQ(engineFrames, (std::vector<long>{0, 0, 0, 1, 2}));
    EXPECT_TRUE(InOrder(out, {"InitRunner", "FreeSplash", "FreePNGFile()", "FreeSplash - finished",
                              "*     Vexa Games iPad Runner V0.1      *", "CommandLine: -game \"" + game + "\"",
                              "Get Resolution", "Create Window", "Init Graphics", "Run_Start", "Entering main loop."}));
    // "Create Window" gave the view the game's size.
    EXPECT_EQ(view->renderer->backingWidth, 320);
    EXPECT_EQ(view->renderer->backingHeight, 240);
    EXPECT_EQ(GR_Window_GetWidth(), 320);
    EXPECT_FALSE(HostApp_Terminating());

    // Skipped frames run no engine frame and present nothing.
    SkipFrameCount = 5;
    for (int call = 0; call < 5; ++call) {
        view->DrawView();
        EXPECT_FALSE(GR_GetPresentFlag());
    }
    EXPECT_EQ(view->renderer->engineFrames, 2);
    view->DrawView();
    EXPECT_EQ(view->renderer->engineFrames, 3);
    g_MainView = nullptr;
    delete view;
}

TEST_F(FrameTest, WithoutTheDownloadTheTargetRunnerEntryFallsBackToThePackagedGame)
{
    HostInfo_SetString("VXTargetRunner", "1");
    EAGLView* view = EAGLView::InitWithCoder({HostGLMode::Offscreen, 640, 480, "test"});
    ASSERT_NE(view, nullptr);
    g_MainView = view;
    std::vector<int> states;
    testing::internal::CaptureStdout();
    for (int call = 0; call < 4; ++call) {
        view->DrawView();
        states.push_back(FrameState);
        if (call == 1) {
            EXPECT_FALSE(GameInBundle);
        }
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(states, (std::vector<int>{2, 3, 8, 10}));
    EXPECT_TRUE(InOrder(out, {"No development download on this platform: starting the packaged game", "InitRunner",
                              "CommandLine: -game \"" + game + "\"", "Entering main loop."}));
    g_MainView = nullptr;
    delete view;
}

TEST_F(FrameTest, TheGameEndsAfterTheFrameThatEndedIt)
{
    // What game_end does: the pending room-change code -100.
    AfterFrame(2, [] { NewRoomCode = ROOM_CODE_END; });
    EXPECT_EQ(RunApp(), 0) << log;
    EXPECT_EQ(frames, 3);
    EXPECT_FALSE(g_Run.gameRunning);
    EXPECT_TRUE(InOrder(log, {"Entering main loop.", "appWillTerminate!"}));
}

TEST_F(FrameTest, AnAbortingErrorEndsTheRunWithStatus2)
{
    AfterFrame(1, [] {
        g_Headless = true;
        ShowError("the game broke", true);
    });
    EXPECT_EQ(RunApp(), 2) << log;
    EXPECT_EQ(frames, 2);
    EXPECT_TRUE(InOrder(log, {"ERROR!!! :: the game broke", "appWillTerminate!"}));
}

TEST_F(FrameTest, TheFrameLimitEndsTheRunWithStatus0AndScreenshotsHaveTheGamesSize)
{
    g_Shell.frameLimit = 4;
    std::string shot = scratch.path + "/frame2.png";
    g_Shell.screenshots.push_back({2, shot});
    EXPECT_EQ(RunApp(), 0) << log;
    EXPECT_EQ(frames, 4);
    std::ifstream png(shot, std::ios::binary);
    ASSERT_TRUE(png.good());
    std::vector<uint8_t> head(24);
    png.read((char*)head.data(), 24);
    auto be32 = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
    EXPECT_EQ(be32(16), 320);
    EXPECT_EQ(be32(20), 240);
}

TEST_F(FrameTest, AGameThatFailsToLoadEndsTheRunWithStatus1)
{
    twpack::PackOutput out = PackOrFail(kGame);
    std::vector<uint8_t> bytes = out.data;
    for (const auto& c : out.chunks)
        if (c.tag == "OPTN") bytes[c.offset + 8 + 4] = 3;  // layout version 3
    WriteRaw(game, bytes);
    EXPECT_EQ(RunApp(), 1) << log;
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(InOrder(log, {"LoadGameData()", "Failed to load the game", "appWillTerminate!"}));
    EXPECT_EQ(log.find("Entering main loop."), std::string::npos);
}

TEST_F(FrameTest, AMissingGameEndsTheProcessWithStatus1)
{
    std::string missing = scratch.path + "/missing.ios";
    ASSERT_TRUE(HostPaths_SetGameFile(missing.c_str()));
    EXPECT_EXIT(
        {
            iPad_RunnerAppDelegate delegate(false);
            HostApp_Main(&delegate);
        },
        testing::ExitedWithCode(1), "");
}

}  // namespace
