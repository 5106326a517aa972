// The desktop window's keyboard, buttons, wheel and pointer through the host's
// input calls and the GL view into the engine's input state.
#include <SDL2/SDL.h>

#include <cstdlib>

#include "Base/MemoryManager.h"
#include "IO/IO_Main.h"
#include "RunnerTest.h"
#include "host/HostInput.h"
#include "iPad/EAGLView.h"

namespace {

class ViewInputTest : public runnertest::OffscreenViewTest {
protected:
    void SetUp() override
    {
        OffscreenViewTest::SetUp();
        IO_Init();
    }
    void TearDown() override
    {
        HostInput_ReleaseAll();
        OffscreenViewTest::TearDown();
    }

    // The view's frame work, then the engine's input update.
    void Step()
    {
        view->ProcessTouchFrame();
        IO_Update();
    }
};

TEST_F(ViewInputTest, KeysAndModifiersReachTheKeyState)
{
    HostInput_Key(160, true);  // left shift: also shift
    HostInput_Key(161, true);
    HostInput_Key('A', true);
    HostInput_Text("A");
    Step();
    EXPECT_TRUE(IO_Key_Pressed(16));
    EXPECT_TRUE(IO_Key_Pressed(160));
    EXPECT_TRUE(IO_Key_Pressed(161));
    EXPECT_TRUE(IO_Key_Down('A'));
    EXPECT_STREQ(IO_GetKeyboardString(), "A");
    HostInput_Key(160, false);  // the right shift still holds shift
    Step();
    EXPECT_TRUE(IO_Key_Down(16));
    EXPECT_TRUE(IO_Key_Released(160));
    HostInput_Key(161, false);
    Step();
    EXPECT_TRUE(IO_Key_Released(16));

    HostInput_FocusLost();  // held keys count as released
    Step();
    EXPECT_TRUE(IO_Key_Released('A'));
    EXPECT_FALSE(IO_Key_Down('A'));
}

TEST_F(ViewInputTest, TheMouseIsDeviceZeroWithItsOtherButtonsAndWheel)
{
    HostInput_MouseMove(11, 12);  // no button: the pointer moves device 0
    EXPECT_EQ(g_IO.mouseX, 11);
    HostInput_MouseDown(2, 13, 14);
    HostInput_Wheel(-1);
    Step();
    EXPECT_TRUE(IO_Button_Pressed(2, 0));
    EXPECT_TRUE(IO_WheelDown(0));
    EXPECT_EQ(g_IO.mouseX, 13);

    HostInput_MouseDown(1, 20, 21);  // the left button is a touch
    Step();
    EXPECT_TRUE(IO_Button_Pressed(1, 0));
    EXPECT_TRUE(IO_Button_Down(2, 0));
    HostInput_MouseMove(30, 31);
    EXPECT_EQ(g_IO.deviceX[0], 30);
    HostInput_MouseUp(1, 30, 31);
    Step();  // the touch ends; the right button stays held
    EXPECT_TRUE(IO_Button_Released(1, 0));
    EXPECT_TRUE(IO_Button_Down(2, 0));
    HostInput_MouseUp(2, 30, 31);
    Step();
    EXPECT_TRUE(IO_Button_Released(2, 0));
}

TEST_F(ViewInputTest, FingersTakeTheFreeDevicesInOrder)
{
    HostInput_TouchDown(0, 1, 2);
    HostInput_TouchDown(5, 3, 4);
    HostInput_MouseMove(50, 50);  // a finger holds device 0: the pointer does not move it
    Step();
    EXPECT_TRUE(IO_Button_Pressed(1, 0));
    EXPECT_TRUE(IO_Button_Pressed(1, 1));
    EXPECT_EQ(g_IO.deviceX[0], 1);
    EXPECT_EQ(g_IO.deviceX[1], 3);
    HostInput_TouchMove(5, 9, 9);
    HostInput_TouchUp(0, 1, 2);
    Step();
    EXPECT_TRUE(IO_Button_Released(1, 0));
    EXPECT_TRUE(IO_Button_Down(1, 1));
    EXPECT_EQ(g_IO.deviceY[1], 9);
}

TEST(HostInputTest, WindowKeysBecomeEngineKeyCodes)
{
    const struct {
        int sdl;
        int key;
    } cases[] = {
        {SDLK_a, 'A'},      {SDLK_z, 'Z'},       {SDLK_7, '7'},       {SDLK_F1, 112},      {SDLK_F10, 121},
        {SDLK_F11, 128},    {SDLK_F12, 129},     {SDLK_LEFT, 37},     {SDLK_RETURN, 13},   {SDLK_KP_ENTER, 13},
        {SDLK_BACKSPACE, 8}, {SDLK_KP_0, 96},    {SDLK_KP_9, 105},    {SDLK_KP_DIVIDE, 111}, {SDLK_LSHIFT, 160},
        {SDLK_RALT, 165},   {SDLK_COMMA, 188},   {SDLK_CAPSLOCK, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(HostInput_KeyCode(c.sdl), c.key) << c.sdl;
}

}  // namespace
