// The GL view: touch intake into the engine's raw input, the frame timer
// through the life cycle, the allowed orientations at launch.
#include <cstdlib>
#include "Platform/iPad/Platform_Service.h"

#include "Base/MemoryManager.h"
#include "RunnerTest.h"
#include "host/HostApp.h"
#include "host/HostInfo.h"
#include "host/HostState.h"
#include "iPad/EAGLView.h"
#include "iPad/ES2Renderer.h"
#include "iPad/Shell_State.h"
#include "iPad/iPad_RunnerAppDelegate.h"

namespace {

// Runs each case on an offscreen view; set-up blanks every touch record so records left by earlier
// cases cannot pass the checks, and the touches made through Touch are released at tear-down.
class ViewTest : public runnertest::OffscreenViewTest {
protected:
    void SetUp() override
    {
        OffscreenViewTest::SetUp();
        for (TouchEvent& e : g_IO.touchEvents) e = TouchEvent{};
    }
    void TearDown() override
    {
        for (HostTouch* t : touches) HostTouch_Release(t);
        OffscreenViewTest::TearDown();
    }

    // Every touch made is kept in touches so tear-down can release it whatever the case did with
    // it.
    HostTouch* Touch(double x, double y)
    {
        touches.push_back(HostTouch_Create(x, y));
        return touches.back();
    }
    // Delivers a single touch to the view's began handler, as the host does for one finger.
    void Begin(HostTouch* t) { view->TouchesBegan(&t, 1); }

    std::vector<HostTouch*> touches;
};

TEST_F(ViewTest, ATouchIsReportedDownThenHeldThenFreedWhenItEnds)
{
    // With scale 2, x 10.7 is truncated to 10, scaled to 20 and truncated again; y 20.2 goes 20
    // then 40.
    g_Shell.contentScale = 2.0f;
    HostTouch* t = Touch(10.7, 20.2);
    Begin(t);
    EXPECT_EQ(g_IO.deviceButtons[0], 1u);
    EXPECT_EQ(g_IO.mouseX, 20);  // truncated, scaled, truncated
    EXPECT_EQ(g_IO.mouseY, 40);

    // The first frame after a touch begins writes one flag word; the second frame writes another,
    // which marks the difference between a new touch and a held one.
    view->ProcessTouchFrame();
    EXPECT_EQ(g_IO.touchEvents[0].flags, 0x80000003u);
    EXPECT_EQ(g_IO.touchEvents[0].x, 20);
    EXPECT_EQ(g_IO.touchEvents[0].device, 0);
    view->ProcessTouchFrame();
    EXPECT_EQ(g_IO.touchEvents[0].flags, 0x80000002u);

    t->phase = HostTouchPhase::Moved;
    t->x = 30;
    HostTouch* list[] = {t};
    view->TouchesMoved(list, 1);
    // The moved x of 30 is scaled by 2 to 60 in the touch's device.
    EXPECT_EQ(g_IO.deviceX[0], 60);

    t->phase = HostTouchPhase::Ended;
    // The record is blanked so the check below shows whether this frame wrote one.
    g_IO.touchEvents[0] = TouchEvent{};
    view->ProcessTouchFrame();
    EXPECT_EQ(g_IO.deviceButtons[0], 0u);
    EXPECT_EQ(g_IO.touchEvents[0].flags, 0u);  // an ended touch writes no record
    EXPECT_EQ(g_Shell.activeDevices[0], nullptr);
    EXPECT_EQ(g_Shell.touchSlots[0].touch, nullptr);
    // The slot has released its hold; the remaining reference is the one tear-down releases.
    EXPECT_EQ(t->references, 1);  // the slot let it go
}

TEST_F(ViewTest, TheEleventhTouchHasNoDevice)
{
    // Eleven touches at (i, i): the first ten take devices 0 to 9, and device 9 holds x 9.
    for (int i = 0; i < 11; ++i) Begin(Touch(i, i));
    for (int d = 0; d < 10; ++d) EXPECT_EQ(g_IO.deviceButtons[d], 1u);
    EXPECT_EQ(g_IO.deviceX[9], 9);
    view->ProcessTouchFrame();
    // The eleventh touch still gets a record, with its position but device -1.
    EXPECT_EQ(g_IO.touchEvents[10].device, -1);
    EXPECT_EQ(g_IO.touchEvents[10].x, 10);

    // It moves no position, and its end changes no down word.
    HostTouch* eleventh = touches[10];
    eleventh->x = 99;
    view->TouchesMoved(&eleventh, 1);
    for (int d = 0; d < 10; ++d) EXPECT_NE(g_IO.deviceX[d], 99);
    eleventh->phase = HostTouchPhase::Ended;
    view->ProcessTouchFrame();
    for (int d = 0; d < 10; ++d) EXPECT_EQ(g_IO.deviceButtons[d], 1u);

    // A freed device is taken by the next touch; records skip ended touches'
    // positions but not free slots'.
    touches[3]->phase = HostTouchPhase::Cancelled;
    // A cancelled touch frees its device just as an ended one does.
    view->ProcessTouchFrame();
    EXPECT_EQ(g_IO.deviceButtons[3], 0u);
    // The next touch takes the freed device 3 and writes its position there.
    Begin(Touch(50, 50));
    EXPECT_EQ(g_IO.deviceButtons[3], 1u);
    EXPECT_EQ(g_IO.deviceX[3], 50);
}

TEST_F(ViewTest, AMoveUpdatesEveryTrackedTouchOfTheEvent)
{
    HostTouch* a = Touch(1, 1);
    HostTouch* b = Touch(2, 2);
    Begin(a);
    Begin(b);
    // Both touches are passed to the move handler; b's position is unchanged, so its device must
    // still hold 2.
    a->x = 5;  // only a moved; b stays where it is
    HostTouch* all[] = {a, b};
    view->TouchesMoved(all, 2);
    EXPECT_EQ(g_IO.deviceX[0], 5);
    EXPECT_EQ(g_IO.deviceX[1], 2);
    // The mouse position ends at a's x of 5, not b's 2.
    EXPECT_EQ(g_IO.mouseX, 5);
}

TEST_F(ViewTest, StartingAndStoppingKeepsAtMostOneTimer)
{
    int before = HostTimer_Count();
    view->StartAnimation();
    // A second start while already animating adds no timer.
    view->StartAnimation();
    EXPECT_EQ(HostTimer_Count(), before + 1);
    view->SetAnimationFrameInterval(0);  // ignored
    // The interval 0 is rejected, so the default of 1 stays.
    EXPECT_EQ(view->AnimationFrameInterval(), 1);
    view->SetAnimationFrameInterval(2);  // restarts the running timer
    EXPECT_EQ(HostTimer_Count(), before + 1);
    view->StopAnimation();
    // A second stop is harmless, and the count returns to where it began.
    view->StopAnimation();
    EXPECT_EQ(HostTimer_Count(), before);
    EXPECT_FALSE(view->IsAnimating());
}

// A timer id from before the host's reset names no timer made after it: a
// holder that stops its old timer stopped the next run's first.
TEST(HostTimers, IdsAreNotGivenAgainAfterAReset)
{
    // The first reset clears timers from earlier cases.
    Host_Reset();
    int old = HostTimer_Schedule(1.0, [](void*) {}, nullptr);
    Host_Reset();
    int made = HostTimer_Schedule(1.0, [](void*) {}, nullptr);
    EXPECT_NE(made, old);
    HostTimer_Invalidate(old);
    // Invalidating the stale id leaves the timer made after the reset running, so one remains.
    EXPECT_EQ(HostTimer_Count(), 1);
    // Reset again so later cases start without this timer.
    Host_Reset();
}

TEST(AppDelegate, LaunchReadsTheOrientationsAndTheLifeCycleKeepsOneTimer)
{
    // The final 0 keeps any value already set in the environment.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    MemoryManager::Init();
    const char* all[] = {"UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown",
                         "UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight", "Other"};
    const char* portrait[] = {"UIInterfaceOrientationPortrait"};
    struct Case {
        const char* const* items;
        int count;
        u32 mask;
    } cases[] = {{all, 5, 15}, {portrait, 1, 4}, {nullptr, 0, 0}};
    for (const Case& c : cases) {
        HostInfo_SetArray("UISupportedInterfaceOrientations", c.items, c.count);
        g_Shell.frameState = kFrameIdle;  // no step runs in the launch's layout pass
        iPad_RunnerAppDelegate delegate(false);
        testing::internal::CaptureStdout();
        // ASSERT ends the case at once, because the checks below use the delegate's controller and
        // view.
        ASSERT_TRUE(delegate.DidFinishLaunching());
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(g_PlatformService.allowedOrientations, c.mask);
        ASSERT_NE(delegate.runnerViewController, nullptr);
        EXPECT_EQ(g_Shell.rootViewController, delegate.runnerViewController);
        EXPECT_TRUE(runnertest::InOrder(log, {"GL view: offscreen",
                                              " * * * * * * Register  audio Interruption callback * * * *"}));
        // Going inactive and active again, several times, must neither add nor drop a timer, and
        // the view must still be animating afterwards.
        int timers = HostTimer_Count();
        delegate.DidBecomeActive();  // already animating
        delegate.WillResignActive();
        delegate.DidBecomeActive();
        delegate.WillResignActive();
        delegate.DidBecomeActive();
        EXPECT_EQ(HostTimer_Count(), timers);
        EXPECT_TRUE(delegate.glView->IsAnimating());
        testing::internal::CaptureStdout();
        // Termination logs its line and stops the animation.
        delegate.WillTerminate();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "appWillTerminate!\n");
        EXPECT_FALSE(delegate.glView->IsAnimating());
    }
    // Restores the frame state for later cases.
    g_Shell.frameState = kFrameClear;
}

}  // namespace
