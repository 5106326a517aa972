// The root view controller: rotation answers from the allowed orientations,
// the status bar through the host's rotation and the display orientation it
// gives, the accelerometer's readings, presented screens and the settings
// screen, keyboard avoidance.
#include "RunnerTest.h"
#include "Platform/iPad/Platform_Service.h"
#include "Platform/iPad/iPad_Platform.h"
#include "host/HostAccelerometer.h"
#include "host/HostGL.h"
#include "host/HostOrientation.h"
#include "host/HostSettings.h"
#include "host/HostState.h"
#include "iPad/RunnerViewController.h"
#include "iPad/Shell_State.h"

namespace {

// The view is 64 x 48: wider than tall.
class RootViewTest : public runnertest::OffscreenViewTest {
protected:
    void SetUp() override
    {
        OffscreenViewTest::SetUp();
        g_Host.deviceOrientation = kHostDeviceUnknown;
        g_Host.statusBarOrientation = 0;
        controller = new RunnerViewController(view);
        controller->ViewDidLoad();
        DeviceTilt = {};
    }
    void TearDown() override
    {
        delete controller;
        g_Host.deviceOrientation = kHostDeviceUnknown;
        g_Host.statusBarOrientation = 0;
        DeviceTilt = {};
        HostSettings_Reset();
        OffscreenViewTest::TearDown();
    }

    RunnerViewController* controller = nullptr;
};

TEST_F(RootViewTest, TheMaskHoldsTheInterfaceBitOfEveryAllowedOrientation)
{
    const struct {
        u32 allowed;
        unsigned mask;
    } cases[] = {{3, 24}, {12, 6}, {15, 30}, {kRunnerPortrait, 2}, {0, 0}};
    for (const auto& c : cases) {
        g_PlatformService.allowedOrientations = c.allowed;
        EXPECT_EQ(controller->SupportedInterfaceOrientations(), c.mask) << c.allowed;
    }
}

TEST_F(RootViewTest, RotationAnswersFollowTheDevice)
{
    g_PlatformService.allowedOrientations = kRunnerPortrait;
    const struct {
        int device;
        bool rotates;
    } cases[] = {
        {kHostDevicePortrait, true},        {kHostDevicePortraitUpsideDown, false},
        {kHostDeviceLandscapeLeft, false},  {kHostDeviceLandscapeRight, false},
        {kHostDeviceFaceUp, false},         {kHostDeviceFaceDown, false},
        {kHostDeviceUnknown, true},
    };
    for (const auto& c : cases) {
        g_Host.deviceOrientation = c.device;
        EXPECT_EQ(controller->ShouldAutorotate(), c.rotates) << c.device;
    }
    // The older question is by interface orientation; unknown values allow.
    EXPECT_TRUE(controller->ShouldAutorotateToInterfaceOrientation(kHostInterfacePortrait));
    EXPECT_FALSE(controller->ShouldAutorotateToInterfaceOrientation(kHostInterfaceLandscapeLeft));
    EXPECT_TRUE(controller->ShouldAutorotateToInterfaceOrientation(9));
}

// The status bar starts from the drawable's shape; the device's turns move it
// where the allowed orientations let them, and the display orientation
// follows it.
TEST_F(RootViewTest, TheDisplayOrientationFollowsAllowedTurns)
{
    EXPECT_EQ(Display_GetOrientation(), 0);  // wider than tall: landscape left
    ASSERT_TRUE(HostGL_Resize(48, 64));
    EXPECT_EQ(Display_GetOrientation(), 1);
    ASSERT_TRUE(HostGL_Resize(64, 48));

    g_PlatformService.allowedOrientations = 15;
    const struct {
        int device;
        int display;
    } turns[] = {
        {kHostDevicePortrait, 1},       {kHostDeviceLandscapeLeft, 2}, {kHostDevicePortraitUpsideDown, 3},
        {kHostDeviceLandscapeRight, 0}, {kHostDeviceFaceUp, 0},        {kHostDeviceFaceDown, 0},
    };
    for (const auto& t : turns) {
        HostOrientation_SetDevice(t.device);
        EXPECT_EQ(Display_GetOrientation(), t.display) << t.device;
    }
    // Portrait only: landscape is refused and the bar stays.
    g_PlatformService.allowedOrientations = kRunnerPortrait;
    HostOrientation_SetDevice(kHostDevicePortrait);
    HostOrientation_SetDevice(kHostDeviceLandscapeLeft);
    EXPECT_EQ(Display_GetOrientation(), 1);
    // Allowing it again and asking again turns the bar.
    g_PlatformService.allowedOrientations = 15;
    HostOrientation_AttemptRotation();
    EXPECT_EQ(Display_GetOrientation(), 2);
}

TEST_F(RootViewTest, ReadingsBecomeTheTiltAtTheIntervalAskedFor)
{
    EXPECT_EQ(HostAccelerometer_UpdateInterval(), kAccelerometerInterval);
    HostAccelerometer_Simulate(0.5, -0.25, -1.0);
    EXPECT_EQ(DeviceTilt.x, 0.5f);
    EXPECT_EQ(DeviceTilt.y, -0.25f);
    EXPECT_EQ(DeviceTilt.z, -1.0f);
    EXPECT_EQ(g_Shell.rootViewController, controller);
    delete controller;
    controller = nullptr;
    EXPECT_EQ(g_Shell.rootViewController, nullptr);
    HostAccelerometer_Simulate(1, 1, 1);  // no delegate any more
    EXPECT_EQ(DeviceTilt.x, 0.5f);
}

class Screen : public RunnerScreen {
public:
    void Dismissed() override { ++dismissed; }
    int dismissed = 0;
};

TEST_F(RootViewTest, PresentedScreensAreDismissedOnce)
{
    Screen a, b;
    controller->PresentViewController(&a);
    controller->PresentViewController(&b);  // a goes first
    EXPECT_EQ(a.dismissed, 1);
    EXPECT_EQ(controller->PresentedViewController(), &b);
    controller->LeaderboardViewControllerDidFinish();
    EXPECT_EQ(b.dismissed, 1);
    EXPECT_EQ(controller->PresentedViewController(), nullptr);
    controller->GameCenterViewControllerDidFinish();  // nothing up
    EXPECT_EQ(b.dismissed, 1);
}

TEST_F(RootViewTest, TheSettingsScreenEditsTheDownloadSettings)
{
    AppSettingsScreen* settings = controller->AppSettingsViewController();
    EXPECT_EQ(controller->AppSettingsViewController(), settings);
    EXPECT_EQ(settings->delegate, controller);
    EXPECT_TRUE(settings->Edit("host_ip_address_preference", "10.0.0.2"));
    EXPECT_TRUE(settings->Edit("host_port_preference", "51264"));
    EXPECT_FALSE(settings->Edit("other", "x"));
    EXPECT_STREQ(HostSettings_String("host_ip_address_preference"), "10.0.0.2");
    EXPECT_EQ(HostSettings_String("other"), nullptr);
    controller->PresentViewController(settings);
    settings->Done();
    EXPECT_EQ(controller->PresentedViewController(), nullptr);
}

TEST_F(RootViewTest, ATextFieldMovesTheViewByWhereItsMiddleLies)
{
    // The view is 48 points tall: 20 % is 9.6, 80 % is 38.4.
    const struct {
        double fieldY;
        double fieldHeight;
        double distance;
    } cases[] = {
        {0, 10, 0},          // middle 5, in the top fifth
        {40, 6, 162},        // middle 43, in the bottom fifth
        {19, 10, 81},        // middle 24, half-way
        {14.4, 4.8, 40},     // middle 16.8: fraction 0.25, 40.5 floored
    };
    for (const auto& c : cases) {
        controller->TextFieldDidBeginEditing({0, c.fieldY, 100, c.fieldHeight});
        EXPECT_EQ(controller->AnimatedDistance(), c.distance) << c.fieldY;
        EXPECT_EQ(controller->ViewFrame().y, -c.distance) << c.fieldY;
        controller->TextFieldDidEndEditing();
        EXPECT_EQ(controller->ViewFrame().y, 0) << c.fieldY;
    }
    EXPECT_EQ(RunnerView_KeyboardDistance(10, 0, 0), 0);
}

// Rotation questions while editing place the view again, measured from where
// it stood before it moved: asking twice gives the same place.
TEST_F(RootViewTest, AskingAgainWhileEditingKeepsThePlace)
{
    g_PlatformService.allowedOrientations = 15;
    controller->TextFieldDidBeginEditing({0, 19, 100, 10});
    EXPECT_TRUE(controller->InTextField());
    for (int i = 0; i < 3; ++i) {
        controller->ShouldAutorotate();
        EXPECT_EQ(controller->AnimatedDistance(), 81);
        EXPECT_EQ(controller->ViewFrame().y, -81);
    }
    controller->TextFieldDidEndEditing();
    EXPECT_FALSE(controller->InTextField());
    EXPECT_EQ(controller->ViewFrame().y, 0);
}

}  // namespace
