// Room drawing's arithmetic: views following an instance (borders, speed,
// clamping to the room, targets that are gone) and the GUI matrices.
#include <cmath>

#include "GameTest.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Run_Draw.h"

namespace gametest {
namespace {

class RoomDrawTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        windowWidth = g_GraphicsDevice.windowWidth;
        windowHeight = g_GraphicsDevice.windowHeight;
        GR_Window_ResetGUI();
    }
    void TearDown() override
    {
        g_GraphicsDevice.windowWidth = windowWidth;
        g_GraphicsDevice.windowHeight = windowHeight;
        GR_Window_Reset();
        GameTest::TearDown();
    }

    // A 2000 x 1000 room whose view 0 (640 x 480) follows obj_target, placed
    // at (x, y); the room started.
    CRoom* Follow(int x, int y, const std::string& view)
    {
        EXPECT_TRUE(Load(R"({"objects": {"obj_target": {}, "obj_other": {}},
          "rooms": {"rm": {"width": 2000, "height": 1000, "views_enabled": true,
            "views": [{"visible": true, "width": 640, "height": 480, "port_width": 640, "port_height": 480,
                       "follow": "obj_target", )" +
                             view + R"(}],
            "instances": [{"object": "obj_target", "x": )" +
                             std::to_string(x) + R"(, "y": )" + std::to_string(y) + "}]}}}",
                         twpack::CodeMode::Source));
        StartFirstRoom();
        return g_Room.current;
    }

    static CInstance* Target()
    {
        ObjectInstanceNode* n = Object_Data(0)->instances.head;
        return n != nullptr ? n->instance : nullptr;
    }

    int windowWidth = 0, windowHeight = 0;
};

TEST_F(RoomDrawTest, AViewMovesOnlyNearItsBorderAndAtItsSpeed)
{
    CRoom* room = Follow(600, 100, R"("border_h": 32, "border_v": 32, "speed_h": 4, "speed_v": -1)");
    RoomView& v = room->views[0];
    Room_UpdateViews(room);
    EXPECT_EQ(v.viewX, 0.0f);  // 600 + 32 is inside 640
    Target()->x = 700;
    for (float want : {4.0f, 8.0f, 12.0f}) {
        Room_UpdateViews(room);
        EXPECT_EQ(v.viewX, want);
    }
    // Leftwards at the same speed; vertically without a limit.
    v.viewX = 100;
    Target()->x = 50;
    Target()->y = 700;
    Room_UpdateViews(room);
    EXPECT_EQ(v.viewX, 96.0f);
    EXPECT_EQ(v.viewY, 700.0f + 32.0f - 480.0f);
}

TEST_F(RoomDrawTest, WideBordersCentreAndTheRoomClampsTheView)
{
    CRoom* room = Follow(1990, 500, R"("border_h": 320, "border_v": 0, "speed_h": -1, "speed_v": -1)");
    RoomView& v = room->views[0];
    Room_UpdateViews(room);
    EXPECT_EQ(v.viewX, 2000.0f - 640.0f);  // centred, then held inside the room
    Target()->x = 5.7f;
    Room_UpdateViews(room);
    EXPECT_EQ(v.viewX, 0.0f);
    // A view wider than the room ends at a negative x.
    v.viewW = 2500;
    Room_UpdateViews(room);
    EXPECT_EQ(v.viewX, -500.0f);
}

TEST_F(RoomDrawTest, AViewWhoseTargetIsGoneStays)
{
    CRoom* room = Follow(1500, 500, R"("border_h": 32, "border_v": 32, "speed_h": -1, "speed_v": -1)");
    RoomView& v = room->views[0];
    Target()->deactivated = true;
    Room_UpdateViews(room);
    EXPECT_EQ(v.viewX, 0.0f);
    Target()->deactivated = false;
    v.object = Target()->id;  // by instance id
    Room_UpdateViews(room);
    EXPECT_EQ(v.viewX, 1500.0f + 32.0f - 640.0f);
    v.object = 1;  // an object without instances
    Target()->x = 100;
    Room_UpdateViews(room);
    EXPECT_EQ(v.viewX, 1500.0f + 32.0f - 640.0f);
    // The view is what the window conversions use.
    EXPECT_TRUE(g_Window.views[0].used);
    EXPECT_EQ(g_Window.views[0].viewX, v.viewX);
    EXPECT_FALSE(g_Window.views[1].used);
}

TEST_F(RoomDrawTest, PortsFarOutGiveASmallScale)
{
    // Ports as a saved game may hold them: their edges do not wrap.
    CRoom* room = Follow(100, 100, R"("border_h": 0, "border_v": 0, "speed_h": -1, "speed_v": -1)");
    RoomView& v = room->views[0];
    v.portX = v.portW = -1431655766;
    v.portY = v.portH = 2147483647;
    Room_UpdateViews(room);
    EXPECT_GT(g_Window.portScaleX, 0.0f);
    EXPECT_LT(g_Window.portScaleX, 1e-5f);
    EXPECT_GT(g_Window.portScaleY, 0.0f);
    EXPECT_LT(g_Window.portScaleY, 1e-5f);
}

TEST_F(RoomDrawTest, GUIMatricesScaleAndPlaceTheGUI)
{
    g_GraphicsDevice.windowWidth = 640;
    g_GraphicsDevice.windowHeight = 360;
    g_Window.appSurface.used = false;  // no letterbox
    float view[16], inverse[16], xs, ys, xo, yo;
    auto apply = [](const float* m, float x, float y, float* ox, float* oy) {
        *ox = x * m[0] + y * m[4] + m[12];
        *oy = x * m[1] + y * m[5] + m[13];
    };
    GR_GUI_SetSize(1280, 720);
    Room_ComputeGUIMatrices(view, inverse, &xs, &ys, &xo, &yo);
    EXPECT_EQ(xs, 0.5f);
    EXPECT_EQ(ys, 0.5f);
    float x, y;
    apply(inverse, 0, 0, &x, &y);  // the window's corner is the GUI's
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    apply(inverse, 640, 360, &x, &y);
    EXPECT_EQ(x, 1280.0f);
    EXPECT_EQ(y, 720.0f);
    apply(view, 1280, 720, &x, &y);  // into the view's centred space
    EXPECT_EQ(x, 320.0f);
    EXPECT_EQ(y, 180.0f);

    // Maximised twice with the offsets unset: GUI (0, 0) at the window's
    // top-left, drawn at twice the size.
    float scales[2] = {2.0f, 2.0f};
    GR_GUI_SetMaximise(scales, 2);
    Room_ComputeGUIMatrices(view, inverse, &xs, &ys, &xo, &yo);
    apply(view, 0, 0, &x, &y);
    EXPECT_EQ(x, -320.0f);
    EXPECT_EQ(y, -180.0f);
    apply(view, 100, 10, &x, &y);
    EXPECT_EQ(x, -120.0f);
    EXPECT_EQ(y, -160.0f);

    // Unset sizes keep the window's scale.
    GR_Window_ResetGUI();
    Room_ComputeGUIMatrices(view, inverse, &xs, &ys, &xo, &yo);
    EXPECT_EQ(xs, 1.0f);
    EXPECT_EQ(xo, -320.0f);
}

}  // namespace
}  // namespace gametest
