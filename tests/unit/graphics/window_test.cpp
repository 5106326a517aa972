// The window module: conversions between window pixels and room coordinates
// through the view table, the letterbox, the GUI settings and the caption
// and colour.
#include <climits>
#include <gtest/gtest.h>

#include <cstring>

#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"

namespace {

s32 s_touchX[kWindowTouchDevices];
s32 s_touchY[kWindowTouchDevices];
int s_roomW = 0, s_roomH = 0;

bool TestRoom(int* w, int* h)
{
    if (s_roomW == 0) return false;
    *w = s_roomW;
    *h = s_roomH;
    return true;
}

// A 640 x 480 window and game, no room, no touches.
class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = g_GraphicsDevice;
        GR_Window_Reset();
        GR_Surface_Reset();
        std::memset(s_touchX, 0, sizeof s_touchX);
        std::memset(s_touchY, 0, sizeof s_touchY);
        GR_Window_SetTouchSource(s_touchX, s_touchY);
        s_roomW = s_roomH = 0;
        GR_SetRoomSizeQuery(TestRoom);
        SetSizes(640, 480, 640, 480);
        g_GraphicsDevice.appSurfaceOption = false;
    }

    void TearDown() override
    {
        g_GraphicsDevice = saved;
        GR_Window_Reset();
        GR_Surface_Reset();
        GR_SetRoomSizeQuery(nullptr);
        GR_Window_SetTouchSource(nullptr, nullptr);
    }

    static void SetSizes(int windowW, int windowH, int gameW, int gameH)
    {
        g_GraphicsDevice.windowWidth = windowW;
        g_GraphicsDevice.windowHeight = windowH;
        g_GraphicsDevice.backbufferWidth = windowW;
        g_GraphicsDevice.backbufferHeight = windowH;
        GR_SetGameSize(gameW, gameH);
    }

    static void Touch(int device, int x, int y)
    {
        s_touchX[device] = x;
        s_touchY[device] = y;
    }

    GraphicsDeviceState saved;
};

TEST_F(Window, TouchesConvertThroughTheViewUnderThem)
{
    s_roomW = 1000;
    s_roomH = 1000;
    GR_Window_SetViewRect(0, kViewToScreen, 0, 0, 640, 480, 200, 100, 320, 240, 0);
    Touch(0, 100, 50);
    EXPECT_EQ(GR_Window_DeviceMouseX(0), 250);
    EXPECT_EQ(GR_Window_DeviceMouseY(0), 125);

    // Angles strictly between -1 and 1 count as 0.
    GR_Window_SetViewRect(0, kViewToScreen, 0, 0, 640, 480, 200, 100, 320, 240, 0.9f);
    EXPECT_EQ(GR_Window_DeviceMouseX(0), 250);
    EXPECT_EQ(GR_Window_DeviceMouseY(0), 125);

    // A quarter turn: the view's centre stays put, the offset turns.
    GR_Window_SetViewRect(0, kViewToScreen, 0, 0, 640, 480, 0, 0, 640, 480, 90);
    int x, y;
    GR_Window_DeviceToRoom(0, 420, 240, &x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 340);
    GR_Window_RoomToScreen(0, &x, &y, 320, 340);
    EXPECT_EQ(x, 420);
    EXPECT_EQ(y, 240);
}

TEST_F(Window, PortsAtTheIntLimitsConvertWithoutOverflow)
{
    // A damaged game file's view port at the ends of the int range (the
    // test build stops on any overflow).
    for (float port : {(float)INT_MIN, (float)INT_MAX}) {
        GR_Window_SetViewRect(0, kViewToScreen, port, port, 640, 480, 0, 0, 640, 480, 0);
        int x = 7, y = 7;
        GR_Window_DeviceToRoom(0, 100, 50, &x, &y);
        EXPECT_NE(x, 7) << port;  // converted, whatever it gives
    }
}

TEST_F(Window, TheHighestViewContainingThePointWins)
{
    s_roomW = s_roomH = 2000;
    // Two overlapping views of different room areas, both drawn over the
    // whole window.
    GR_Window_SetViewRect(0, kViewToScreen, 0, 0, 640, 480, 0, 0, 640, 480, 0);
    GR_Window_SetViewRect(1, kViewToScreen, 0, 0, 640, 480, 1000, 1000, 640, 480, 0);
    Touch(0, 10, 20);
    EXPECT_EQ(GR_Window_DeviceMouseX(0), 1010);
    EXPECT_EQ(GR_Window_DeviceMouseY(0), 1020);
    // A point outside view 1's result but inside view 0's: view 1 spans the
    // right half only.
    GR_Window_SetViewRect(1, kViewToScreen, 320, 0, 320, 480, 1000, 1000, 320, 480, 0);
    EXPECT_EQ(GR_Window_DeviceMouseX(0), 10);
    // Without a view containing its result, the lowest one tried stands.
    GR_Window_SetViewRect(0, kViewToScreen, 0, 0, 320, 240, 0, 0, 5, 5, 0);
    GR_Window_ClearViewRect(1);
    EXPECT_EQ(g_Window.viewCount, 1);
    Touch(0, 400, 20);
    EXPECT_EQ(GR_Window_DeviceMouseX(0), 6);
    EXPECT_EQ(GR_Window_DeviceMouseY(0), 0);
}

TEST_F(Window, ViewsIntoSurfacesAndViewsAbove7NeverConvertTouches)
{
    s_roomW = 1280;
    s_roomH = 960;
    GR_Window_SetViewRect(0, 3, 0, 0, 640, 480, 500, 500, 320, 240, 0);
    GR_Window_SetViewRect(8, kViewToScreen, 0, 0, 640, 480, 500, 500, 320, 240, 0);
    Touch(0, 100, 50);
    // Scaled from the back buffer onto the room instead.
    EXPECT_EQ(GR_Window_DeviceMouseX(0), 200);
    EXPECT_EQ(GR_Window_DeviceMouseY(0), 100);
    // Without a room the raw position; devices past 9 read 0.
    s_roomW = 0;
    EXPECT_EQ(GR_Window_DeviceMouseX(0), 100);
    Touch(9, 7, 8);
    EXPECT_EQ(GR_Window_DeviceMouseY(9), 8);
    EXPECT_EQ(GR_Window_DeviceMouseX(10), 0);
    EXPECT_EQ(GR_Window_DeviceMouseX(-1), 0);
    // Entries outside 0..31 are ignored.
    GR_Window_SetViewRect(32, kViewToScreen, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    GR_Window_SetViewRect(-1, kViewToScreen, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    EXPECT_EQ(g_Window.viewCount, 2);
}

TEST_F(Window, TheApplicationSurfaceIsLetterboxedWithItsAspectKept)
{
    g_GraphicsDevice.appSurfaceOption = true;
    g_Surfaces.app.pendingWidth = 640;
    g_Surfaces.app.pendingHeight = 480;
    struct Case {
        int windowW, windowH;
        int ox, oy;
        int rect[4];
    } cases[] = {
        {1136, 640, 141, 0, {141, 0, 994, 640}},
        {1024, 768, 0, 0, {0, 0, 1024, 768}},
        {640, 960, 0, 240, {0, 240, 640, 720}},
    };
    for (const Case& c : cases) {
        SetSizes(c.windowW, c.windowH, 640, 480);
        int ox, oy, rect[4];
        GR_Window_GetLetterbox(&ox, &oy);
        GR_GetAppSurfaceRect(&rect[0], &rect[1], &rect[2], &rect[3]);
        EXPECT_EQ(ox, c.ox) << c.windowW;
        EXPECT_EQ(oy, c.oy) << c.windowW;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(rect[i], c.rect[i]) << c.windowW << " " << i;
    }

    // A touch in the bar's margin maps through the image only.
    SetSizes(1136, 640, 640, 480);
    s_roomW = 640;
    s_roomH = 480;
    GR_Window_SetViewRect(0, kViewToScreen, 0, 0, 640, 480, 0, 0, 640, 480, 0);
    Touch(0, 141 + 100, 320);
    EXPECT_EQ(GR_Window_DeviceMouseX(0), 74);   // 100 x 640 / 854, truncated
    EXPECT_EQ(GR_Window_DeviceMouseY(0), 240);

    // Not letterboxed while the frame does not draw through the surface.
    g_Window.appSurface.used = false;
    int ox, oy;
    GR_Window_GetLetterbox(&ox, &oy);
    EXPECT_EQ(ox, 0);
}

TEST_F(Window, ViewMouseReadsDeviceZeroThroughOneView)
{
    GR_Window_SetViewRect(2, kViewToScreen, 0, 0, 320, 240, 100, 100, 640, 480, 0);
    Touch(0, 10, 20);
    EXPECT_EQ(GR_Window_ViewMouseX(2), 120);
    EXPECT_EQ(GR_Window_ViewMouseY(2), 140);
    // A free entry converts nothing: the raw position.
    EXPECT_EQ(GR_Window_ViewMouseX(5), 10);
    EXPECT_EQ(GR_Window_MouseY(), 20);
}

TEST_F(Window, GUISizeAndTouchesInGUICoordinates)
{
    EXPECT_EQ(GR_GUI_GetWidth(), 640);
    GR_GUI_SetSize(480, 320);
    EXPECT_EQ(GR_GUI_GetWidth(), 480);
    EXPECT_EQ(GR_GUI_GetHeight(), 320);
    const float values[] = {2.0f, 3.0f};
    GR_GUI_SetMaximise(values, 2);
    EXPECT_EQ(GR_GUI_GetWidth(), 640);
    EXPECT_TRUE(g_Window.gui.maximise);
    EXPECT_EQ(g_Window.gui.yScale, 3.0f);
    EXPECT_EQ(g_Window.gui.xOffset, kGUIOffsetUnset);
    GR_GUI_SetSize(100, 100);
    EXPECT_FALSE(g_Window.gui.maximise);
    EXPECT_EQ(g_Window.gui.xScale, 1.0f);

    // Unset: the floor of the raw position.
    GR_Window_ResetGUI();
    Touch(1, 33, 44);
    EXPECT_EQ(GR_GUI_DeviceX(1), 33);
    // A GUI 128 wide on a 64-wide window doubles.
    SetSizes(64, 48, 64, 48);
    GR_GUI_SetSize(128, 96);
    Touch(0, 20, 10);
    EXPECT_EQ(GR_GUI_DeviceX(0), 40);
    EXPECT_EQ(GR_GUI_DeviceY(0), 20);
    EXPECT_EQ(GR_GUI_DeviceX(10), 0);

    // A 1024-wide window with a 64-pixel margin each side and a GUI 448 wide.
    g_GraphicsDevice.appSurfaceOption = true;
    g_Surfaces.app.pendingWidth = 896;
    g_Surfaces.app.pendingHeight = 768;
    SetSizes(1024, 768, 896, 768);
    GR_GUI_SetSize(448, 384);
    Touch(0, 576, 0);
    EXPECT_EQ(GR_GUI_DeviceX(0), 256);
}

TEST_F(Window, CaptionColourAndTheApplicationSurfaceSwitch)
{
    EXPECT_EQ(GR_Window_GetCaption(), nullptr);
    EXPECT_STREQ(GR_Window_SetCaption("Title", false), "Title");
    EXPECT_STREQ(GR_Window_GetCaption(), "Title");
    EXPECT_STREQ(GR_Window_SetCaption(nullptr, true), "");

    GR_Window_SetColour(0x123456);
    EXPECT_EQ(GR_Window_GetColour(), 0x123456u);
    EXPECT_EQ(GR_Window_GetColourWord(), 0xFF123456u);

    g_Surfaces.app.pendingWidth = 320;
    g_Surfaces.app.pendingHeight = 200;
    GR_AppSurface_Enable(false);
    EXPECT_EQ(g_Window.appSurface.savedWidth, 320);
    g_Surfaces.app.pendingWidth = 50;
    GR_AppSurface_Enable(true);
    EXPECT_EQ(g_Window.appSurface.savedWidth, 320);
    EXPECT_TRUE(g_Window.appSurface.enabled);

    // One reset puts everything back.
    GR_Window_SetViewRect(0, kViewToScreen, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    GR_Window_Reset();
    EXPECT_EQ(GR_Window_GetCaption(), nullptr);
    EXPECT_EQ(GR_Window_GetColourWord(), 0xFFFFFFFFu);
    EXPECT_EQ(g_Window.viewCount, 0);
    EXPECT_EQ(g_Window.appSurface.savedWidth, -1);
}

}  // namespace
