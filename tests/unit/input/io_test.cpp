// The input state: device words into button flags, double taps, the desktop
// keyboard, the keyboard string, virtual keys from touches and options.ini,
// their saved-game record, and the input file's recording and playback.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/IniFile.h"
#include "Base/MemoryManager.h"
#include "Buffer/IBuffer.h"
#include "Code/Constants.h"
#include "Function/iPad/Platform_Registration.h"
#include "IO/IO_Main.h"
#include "Run/Run_Global.h"
#include "Runner/CommandLine.h"
#include "Runner/Tarnwick.h"
#include "support/TempFolder.h"

namespace {

// Each test starts from reset game and input state and a fresh IO_Init; TearDown resets input and
// game state again in reverse order.
class IOTest : public FileAreas {
protected:
    void SetUp() override
    {
        FileAreas::SetUp();
        MemoryManager::Init();
        // The static flag limits the built-in, OS and game constants to one registration per test
        // process, although SetUp runs for every test.
        static bool constants = false;
        if (!constants) {
            Constants_RegisterBuiltins();
            OS_RegisterConstants();
            Game_RegisterConstants();
            constants = true;
        }
        Game_Reset();
        IO_Reset();
        IO_Init();
    }
    void TearDown() override
    {
        IO_Reset();
        Game_Reset();
        FileAreas::TearDown();
    }

    // One step with device 0's button word.
    void Step(u32 word)
    {
        // Bit 0 of the word is button 1, bit 1 is button 2 and bit 2 is button 3, as the steps
        // below show: 3 holds buttons 1 and 2, and 4 holds only button 3.
        g_IO.deviceButtons[0] = word;
        IO_Update();
    }

    // "D" down, "P" pressed, "R" released for button b of device 0.
    static std::string Button(int b)
    {
        return std::string(IO_Button_Down(b, 0) ? "D" : "") + (IO_Button_Pressed(b, 0) ? "P" : "") +
               (IO_Button_Released(b, 0) ? "R" : "");
    }
    static std::string Key(int k)
    {
        return std::string(IO_Key_Down(k) ? "D" : "") + (IO_Key_Pressed(k) ? "P" : "") +
               (IO_Key_Released(k) ? "R" : "");
    }

    // A touch record of this frame at (x, y).
    static void Touch(int record, int x, int y)
    {
        // The flags mark the record live, down and new; the last two fields stay zero.
        g_IO.touchEvents[record] = TouchEvent{kTouchLive | kTouchDown | kTouchNew, x, y, 0, 0};
    }

    static IOVirtualButton* AddKey(int left, int top, int w, int h, int key, int button = 0)
    {
        // Takes the next free slot and makes it an active key; right and bottom lie one past the
        // area, so a 20-wide key from x = 10 covers 10 to 29.
        IOVirtualButton* b = IO_VirtualButton_FindFree();
        b->left = left;
        b->top = top;
        b->right = left + w;
        b->bottom = top + h;
        b->width = w;
        b->height = h;
        b->key = key;
        b->button = button;
        b->flags = kVirtualKeyActive;
        return b;
    }
};

TEST_F(IOTest, DeviceWordsGiveDownPressedAndReleasedPerStep)
{
    Step(1);
    EXPECT_EQ(Button(1), "DP");
    EXPECT_EQ(IO_GetCurrentButton(0), 1);
    // The last button stays 1 after the press until another button is pressed.
    EXPECT_EQ(IO_GetLastButton(0), 1);
    Step(1);
    EXPECT_EQ(Button(1), "D");
    Step(3);  // the right button joins
    EXPECT_EQ(Button(1), "D");
    EXPECT_EQ(Button(2), "DP");
    EXPECT_EQ(IO_GetLastButton(0), 2);
    Step(4);  // the desktop's middle button alone
    // A word with only bit 2 releases both earlier buttons in the same step that presses button 3.
    EXPECT_EQ(Button(1), "R");
    EXPECT_EQ(Button(2), "R");
    EXPECT_EQ(Button(3), "DP");
    Step(0);
    EXPECT_EQ(Button(3), "R");
    EXPECT_EQ(IO_GetCurrentButton(0), 0);
    // A second idle step clears the released flag.
    Step(0);
    EXPECT_EQ(Button(3), "");

    // Out of range reads false and writes nothing.
    EXPECT_FALSE(IO_Button_Down(4, 0));
    // Device 10 is out of range, as is button 4 below.
    EXPECT_FALSE(IO_Button_Down(1, 10));
    IO_SetCurrentButton(4, 0);
    IO_SetLastButton(2, 10);
    EXPECT_EQ(IO_GetCurrentButton(0), 0);
    EXPECT_EQ(IO_GetLastButton(10), 0);
}

TEST_F(IOTest, ASecondPressWithinTheThresholdIsTheRightButton)
{
    Step(1);
    Step(0);
    Step(1);  // well within 0.3 s of the first
    EXPECT_EQ(Button(2), "DP");
    EXPECT_EQ(Button(1), "");
    // The step rewrites device 0's own word: button 2's bit, with the top bit also set.
    EXPECT_EQ(g_IO.deviceButtons[0], 0x80000002u);

    // With double taps off, the same tap pattern stays on button 1.
    IO_SetDoubleTapEnabled(false);
    Step(0);
    Step(1);
    EXPECT_EQ(Button(1), "DP");
    EXPECT_EQ(Button(2), "");
}

TEST_F(IOTest, DesktopKeysHeldBetweenStepsAndTappedWithinOne)
{
    IO_HostKey('A', true);
    IO_Update();
    EXPECT_EQ(Key('A'), "DP");
    EXPECT_EQ(IO_GetLastKey(), 'A');
    EXPECT_EQ(IO_GetCurrentKey(), 'A');
    IO_HostKey('A', true);  // a held key repeats nothing
    IO_Update();
    EXPECT_EQ(Key('A'), "D");
    IO_HostKey('A', false);
    IO_Update();
    EXPECT_EQ(Key('A'), "R");
    EXPECT_EQ(IO_GetCurrentKey(), 0);
    EXPECT_EQ(IO_GetLastKey(), 'A');
    IO_Update();
    EXPECT_EQ(Key('A'), "");

    // Down and up between two steps: pressed and released in the next one.
    IO_HostKey(39, true);
    // Both host events arrive before one update, so that step sees the key pressed and released
    // but never down.
    IO_HostKey(39, false);
    IO_Update();
    EXPECT_EQ(Key(39), "PR");
    IO_Update();
    EXPECT_EQ(Key(39), "");

    IO_HostKey(300, true);  // outside the key codes: ignored
    IO_HostKey(-1, true);
    IO_Update();
    // All kIOKeys codes are checked to show that neither stray code set any key.
    for (int k = 0; k < kIOKeys; ++k) EXPECT_EQ(Key(k), "") << k;
}

TEST_F(IOTest, TypedTextBackspaceAndTheWheel)
{
    IO_HostText("h\xC3\xA9");
    // The backspace between the two texts removes the last character, both of its bytes, so only
    // "h" remains before "y!".
    IO_HostKey(8, true);
    IO_HostText("y!");
    // A positive wheel count reads as up; it lasts one step and is gone after the next update.
    IO_HostWheel(2);
    IO_Update();
    EXPECT_STREQ(IO_GetKeyboardString(), "hy!");
    EXPECT_EQ(IO_GetLastChar(), '!');
    EXPECT_TRUE(IO_WheelUp(0));
    EXPECT_FALSE(IO_WheelDown(0));
    IO_Update();
    EXPECT_FALSE(IO_WheelUp(0));

    std::string many(1100, 'x');
    IO_SetKeyboardString(("\xE2\x82\xAC" + many).c_str());
    std::string kept = IO_GetKeyboardString();
    EXPECT_EQ(kept.size(), 3u + 1023u);  // 1024 characters, the first of three bytes
    IO_HostText("z");  // a full string takes no more
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), kept);
    // The last character still follows typing even when the string is full.
    EXPECT_EQ(IO_GetLastChar(), 'z');
    // A null string empties the keyboard string.
    IO_SetKeyboardString(nullptr);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
}

TEST_F(IOTest, ClearForgetsKeysAndDeviceZeroButKeepsTheKeyMap)
{
    // Key 65 maps to 66; IO_Clear must not undo this.
    IO_SetKeyMap(65, 66);
    IO_SetKeyboardString("abc");
    IO_SetLastKey(70);
    IO_HostKey(70, true);
    Step(1);
    IO_Clear();
    EXPECT_EQ(Key(70), "");
    EXPECT_EQ(Button(1), "");
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(IO_GetLastKey(), 0);
    EXPECT_EQ(IO_GetKeyMap(65), 66);
    // A code outside the map reads back as itself.
    EXPECT_EQ(IO_GetKeyMap(300), 300);
    IO_ResetKeyMap();
    EXPECT_EQ(IO_GetKeyMap(65), 65);
    IO_SetLastKey(256);  // ignored
    EXPECT_EQ(IO_GetLastKey(), 0);
}

TEST_F(IOTest, AVirtualKeyIsPressedThenHeldThenReleased)
{
    AddKey(10, 10, 20, 20, 65);
    // This key has no key code and stands for button 2; the touch at (105, 29) lies inside it
    // because its bottom edge is 30.
    AddKey(100, 10, 20, 20, 0, 2);
    std::vector<std::string> seen;
    for (int step = 0; step < 4; ++step) {
        // Touches are refilled for three steps and stopped on the fourth, giving a press, two
        // holds and a release.
        if (step < 3) {
            Touch(0, 15, 15);
            Touch(1, 105, 29);
        }
        IO_Update();
        seen.push_back(Key(65) + "/" + Button(2));
        EXPECT_EQ(g_IO.touchEvents[0].flags, 0u);  // a record is seen once
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"P/P", "D/D", "D/D", "R/R"}));

    // Right and bottom edges are outside.
    Touch(0, 30, 15);
    Touch(1, 100, 30);
    IO_Update();
    EXPECT_EQ(Key(65), "");
    EXPECT_EQ(Button(2), "");
}

TEST_F(IOTest, OnlyTheFirstThirtyTwoVirtualKeysCanBeTouched)
{
    // Forty overlapping keys: the first 32 hold button 3 and no key, and entries 32 to 39 hold key
    // 'A'. Only the first 32 are tested, so one touch presses button 3 and neither 'A' nor the 'B'
    // of entry 40.
    for (int i = 0; i < 40; ++i) AddKey(0, 0, 10, 10, i < 32 ? 0 : 'A', 3);
    AddKey(0, 0, 10, 10, 'B');  // entry 40
    Touch(0, 5, 5);
    IO_Update();
    EXPECT_EQ(Button(3), "P");
    EXPECT_EQ(Key('A'), "");
    EXPECT_EQ(Key('B'), "");
}

TEST_F(IOTest, VirtualKeysFromOptions)
{
    IniFile ini;
    // Button 0's right edge is X 1 + W 30 = 31 and its bottom is Y 2 + H 40 = 42; VK_ names become
    // key codes, MB_ names mouse buttons, and unknown names or a plain LEFT give 0.
    ASSERT_TRUE(ini.LoadFromString("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=5\nTEXTURE=keys.png\n"
                                   "[IO_BUTTON_0]\nX=1\nY=2\nW=30\nH=40\nKEY=VK_left\n"
                                   "[IO_BUTTON_1]\nKEY=A\n"
                                   "[IO_BUTTON_2]\nKEY=vk_left\n"
                                   "[IO_BUTTON_3]\nKEY=MB_LEFT\nBUTTON=MB_RIGHT\n"
                                   "[IO_BUTTON_4]\nKEY=VK_NOSUCHKEY\nBUTTON=LEFT\n"
                                   "[IPAD_OPTIONS]\nCLICK_ON_TAP=1\n"));
    IO_VirtualButton_ReadIni(&ini);
    const IOVirtualButton* b0 = IO_VirtualButton_Get(0);
    EXPECT_EQ(b0->key, 37);
    EXPECT_EQ(b0->right, 31);
    EXPECT_EQ(b0->bottom, 42);
    EXPECT_EQ(b0->flags, kVirtualKeyActive);
    EXPECT_EQ(IO_VirtualButton_Get(1)->key, 'A');
    EXPECT_EQ(IO_VirtualButton_Get(2)->key, 'v');  // the prefix is upper case
    EXPECT_EQ(IO_VirtualButton_Get(3)->key, 0);
    EXPECT_EQ(IO_VirtualButton_Get(3)->button, 2);
    EXPECT_EQ(IO_VirtualButton_Get(4)->key, 0);
    EXPECT_EQ(IO_VirtualButton_Get(4)->button, 0);
    // Only NUM_BUTTONS = 5 slots are filled, so slot 5 stays inactive.
    EXPECT_EQ(IO_VirtualButton_Get(5)->flags, 0);
    // CLICK_ON_TAP is read from another section of the same file.
    EXPECT_EQ(IO_ClickOnTap(), 1);

    // Options read before IO_Init keep their keys.
    IO_Init();
    EXPECT_EQ(IO_VirtualButton_Get(0)->key, 37);

    // A count beyond the table fills it and stops.
    IniFile huge;
    ASSERT_TRUE(huge.LoadFromString("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2000000000\n"));
    // Reading stops once every slot is used, leaving none free.
    IO_VirtualButton_ReadIni(&huge);
    EXPECT_EQ(IO_VirtualButton_FindFree(), nullptr);
}

TEST_F(IOTest, VirtualKeySaveRecordRoundTripsAndBadRecordsChangeNothing)
{
    // Slot 0 gets u = 9, and slot 1, still inactive, an index of 1, before the whole table is
    // saved.
    AddKey(1, 2, 3, 4, 65)->u = 9;
    IO_VirtualButton_Get(1)->index = 1;
    IBuffer* buffer = new Buffer_Standard(16, eBufferKind_Grow, 1);
    ASSERT_TRUE(IO_VirtualButton_Save(buffer));
    // The record is an 8-byte header plus 44 bytes for each of the 128 slots, 5640 bytes in all.
    EXPECT_EQ(buffer->Position(), 8 + 128 * 44);

    IO_VirtualButton_ClearAll();
    buffer->Seek(0, 0);
    ASSERT_TRUE(IO_VirtualButton_Load(buffer));
    const IOVirtualButton* b = IO_VirtualButton_Get(0);
    EXPECT_EQ(b->flags, kVirtualKeyActive);
    EXPECT_EQ(b->right, 4);
    EXPECT_EQ(b->u, 9);
    EXPECT_EQ(b->key, 65);

    // Cut short: refused before anything changes.
    IBuffer* cut = new Buffer_Standard();
    // At 100 bytes the buffer is far short of the 5640 the record needs.
    cut->CreateFromMemory(MEM_ALLOC(100), 100, eBufferKind_Fixed, 1, true);
    std::memcpy(cut->Data(), buffer->Data(), 100);
    IO_VirtualButton_ClearAll();
    EXPECT_FALSE(IO_VirtualButton_Load(cut));
    // Slot 0 stays cleared, so nothing was read into the table.
    EXPECT_EQ(IO_VirtualButton_Get(0)->flags, 0);

    // A wrong version or count.
    for (s32 header : {850, 851}) {
        // Each buffer holds only a header and a count of 129, one more than the 128 slots, both
        // written as S32 from the VMValue's real field.
        IBuffer* bad = new Buffer_Standard(16, eBufferKind_Grow, 1);
        VMValue v{};
        v.real = header;
        bad->Write(eBufferType_S32, &v);
        v.real = 129;
        bad->Write(eBufferType_S32, &v);
        bad->Seek(0, 0);
        EXPECT_FALSE(IO_VirtualButton_Load(bad)) << header;
        IBuffer::Destroy(bad);
    }
    // The failed loads leave the table at 128 slots.
    EXPECT_EQ(IO_VirtualButton_Count(), 128);
    IBuffer::Destroy(cut);
    IBuffer::Destroy(buffer);
}

TEST_F(IOTest, APlaybackFileReproducesItsRecording)
{
    MEM_FREE(g_Runner.inputFileName);
    // The name is relative; the stat below finds the file under the save folder.
    g_Runner.inputFileName = MEM_STRDUP("rec/input.rec");
    g_Runner.inputRecording = true;
    IO_Init();
    std::vector<std::string> recorded;
    // One string per step records key K, button 1, the keyboard string, the mouse position and the
    // last key, so a recording and its playback compare directly.
    auto snapshot = [] {
        return Key('K') + "|" + Button(1) + "|" + IO_GetKeyboardString() + "|" + std::to_string(g_IO.mouseX) + "," +
               std::to_string(g_IO.mouseY) + "|" + std::to_string(IO_GetLastKey());
    };
    g_IO.mouseX = 7;
    g_IO.mouseY = 8;
    IO_HostKey('K', true);
    IO_HostText("hi");
    Step(1);
    recorded.push_back(snapshot());
    IO_HostKey('K', false);
    g_IO.mouseX = 70;
    Step(0);
    recorded.push_back(snapshot());
    Step(0);
    recorded.push_back(snapshot());
    IO_CloseFile();

    struct stat st;
    ASSERT_EQ(stat((save + "rec/input.rec").c_str(), &st), 0);
    // One record of kIORecordSize bytes per update, three in all.
    EXPECT_EQ(st.st_size, 3 * kIORecordSize);

    // Playback ignores what the platform writes.
    g_Runner.inputRecording = false;
    // With playback on, the host's Q key, the zeroed mouse and the button words given to Step are
    // all replaced by the recorded input.
    g_Runner.inputPlayback = true;
    IO_Init();
    g_IO.mouseX = g_IO.mouseY = 0;
    IO_HostKey('Q', true);
    std::vector<std::string> played;
    for (int i = 0; i < 3; ++i) {
        Step(i == 0 ? 0 : 1);
        played.push_back(snapshot());
    }
    EXPECT_EQ(played, recorded);
    // 75 is 'K', the key recorded as pressed.
    EXPECT_EQ(recorded[0], "DP|DP|hi|7,8|75");
    // The recorded mouse move to x = 70 shows in device 0's position too.
    EXPECT_EQ(g_IO.deviceX[0], 70);

    // Past the end the state stays, but pressed and released last one step.
    IO_SetKeyboardString("kept");
    IO_Update();
    EXPECT_EQ(snapshot(), "||kept|70,8|75");
}

TEST_F(IOTest, AnInputFileThatCannotOpenRecordsNothing)
{
    MEM_FREE(g_Runner.inputFileName);
    g_Runner.inputFileName = MEM_STRDUP("missing.rec");
    g_Runner.inputPlayback = true;
    IO_Init();
    Step(1);  // no file: the devices are read as usual
    EXPECT_EQ(Button(1), "DP");
}

}  // namespace
