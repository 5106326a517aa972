// Gamepads: the record's button and axis rules, the arcade mapping, the
// platform's poll and mapping over scripted host pads, the connection
// events, the gamepad built-ins' argument handling, and SDL2's controllers
// through a virtual joystick.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/World.h"
#include "Function/Function_Gamepad.h"
#include "IO/Gamepad_Class.h"
#include "IO/IO_Main.h"
#include "Platform/iPad/Platform_Gamepad.h"
#include "Support/Support_Async.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSMap.h"
#include "Support/Support_DSNative.h"
#include "host/HostGamepad.h"
#include "host/HostState.h"
#include "support/BuiltinCall.h"
#include "support/FakeWorld.h"
#include "support/TestValues.h"

namespace {

// Points at the fixture's events while a test runs, so Record, handed to AsyncEvent_SetDispatch as
// a plain function, can append to them. It is null between tests.
std::vector<std::string>* s_events = nullptr;
// Counts calls of CountPause, the pause handler the SDL test installs.
int s_pauses = 0;

void CountPause(HostGamepad*)
{
    ++s_pauses;
}

// "event_type pad_index" of the event being raised.
void Record(int sub)
{
    // Reads the map of the event being dispatched and appends each value in map order, strings as
    // they are and reals truncated to int. Event 75 with "gamepad discovered" and 0 therefore
    // reads "75 gamepad discovered 0". With no map only the number is recorded.
    CDS_Map* map = DSMap_Get(AsyncLoad_Get());
    std::string text = std::to_string(sub);
    for (int i = 0; map != nullptr && i < map->Size(); ++i) {
        DSMapPair* p = map->PairAt(i);
        text += " ";
        if (p->value.Kind() == VALUE_STRING) text += p->value.str;
        else text += std::to_string((int)p->value.real);
    }
    s_events->push_back(text);
}

class GamepadTest : public testing::Test {
protected:
    void SetUp() override
    {
        MemoryManager::Init();
        World_Set(&world);
        Error_Reset();
        g_Code.showErrors = false;
        AsyncRequest_Reset();
        DS_Reset();
        // Events go into this fixture's vector until TearDown clears the pointer.
        s_events = &events;
        AsyncEvent_SetDispatch(Record);
        // Host pads then come from the HostGamepad_Script calls, not from real devices.
        HostGamepad_SetSource(HostGamepadSource::Scripted);
        Gamepad_Init();
    }
    void TearDown() override
    {
        IO_Reset();
        Host_Reset();
        AsyncRequest_Reset();
        DS_Reset();
        // Cleared so that a dispatch after this test cannot write into the destroyed vector.
        s_events = nullptr;
        g_Code.showErrors = true;
        Error_Reset();
        World_Set(nullptr);
    }

    // The events of the next asynchronous stage, newest first.
    std::vector<std::string> Stage()
    {
        // Cleared first so the result holds only this stage's events.
        events.clear();
        ProcessAsyncEvents();
        return events;
    }

    static CGamepad* Pad(int device) { return Gamepad_Get(device); }

    FakeWorld world;
    std::vector<std::string> events;
};

TEST_F(GamepadTest, ButtonsAreDownPressedAndReleasedByTheThreshold)
{
    // Three buttons and two axes.
    CGamepad pad(3, 2);
    pad.SetConnected(true);
    const float steps[][3] = {{0.4f, 0, 0}, {0.5f, 0, 0}, {0.9f, 0, 0}, {0.2f, 0, 0}};
    const char* want[] = {"", "DP", "D", "R"};
    for (int i = 0; i < 4; ++i) {
        // The default threshold is 0.5: 0.4 is not down and 0.5 is, so the threshold itself
        // counts. Pressed holds only on the update that makes the button down, and released only
        // on the one that ends it.
        pad.Update(steps[i], nullptr);
        std::string got = std::string(pad.ButtonDown(0) ? "D" : "") + (pad.ButtonPressed(0) ? "P" : "") +
                          (pad.ButtonReleased(0) ? "R" : "");
        EXPECT_EQ(got, want[i]) << "update " << i;
    }
    // Indexes outside the counts, and negative ones (a code mapped to -1).
    EXPECT_EQ(pad.ButtonValue(3), 0.0f);
    EXPECT_FALSE(pad.ButtonDown(-1));
    EXPECT_EQ(pad.AxisValue(-1), 0.0f);
    // Down is judged against the threshold when asked, so lowering it makes the stored 0.2 count
    // as down with no new update.
    pad.buttonThreshold = 0.1f;
    EXPECT_TRUE(pad.ButtonDown(0));
}

TEST_F(GamepadTest, AxesAsButtonsButtonsAsAxesDeadZoneAndInversion)
{
    CGamepad pad(2, 2);
    pad.SetConnected(true);
    const float buttons[] = {0.75f, 0};
    const float axes[] = {-0.8f, 0.3f};
    pad.Update(buttons, axes);
    pad.axisDeadzone = 0.25f;
    struct {
        int index;
        float button;
        float axis;
    } cases[] = {
        {0, 0.75f, -0.733333f},                                         // plain: (0.8 - 0.25) / 0.75, negative
        {1, 0.0f, 0.066667f},                                           // just past the dead zone
        {0 | kGamepadAxisAsButton, 0.0f, 0.75f},                        // positive direction; button 0 as an axis
        {0 | kGamepadAxisAsButton | kGamepadAxisNegative, 0.8f, 0.0f},  // |a| past the dead zone; no button 0x2000
        {1 | kGamepadAxisAsButton | kGamepadAxisPositive, 0.3f, 0.0f},
        {1 | kGamepadAxisInverted, 0.0f, -0.066667f},
        {5 | kGamepadAxisAsButton, 0.0f, 0.0f},                         // no axis 5, no button 5
    };
    // A button read through the axis flag gives the raw magnitude in its direction, 0.3 rather
    // than the scaled 0.0667, and the other direction reads 0.
    for (const auto& c : cases) {
        EXPECT_NEAR(pad.ButtonValue(c.index), c.button, 1e-5) << std::hex << c.index;
        EXPECT_NEAR(pad.AxisValue(c.index), c.axis, 1e-5) << std::hex << c.index;
    }
    pad.axisDeadzone = 0.0f;
    // With no dead zone the inverted axis is the raw value negated.
    EXPECT_FLOAT_EQ(pad.AxisValue(0 | kGamepadAxisInverted), 0.8f);
    // A dead zone of 1 leaves nothing to scale, not a division by zero.
    const float full[] = {1.0f, -1.0f};
    pad.Update(buttons, full);
    pad.axisDeadzone = 1.0f;
    EXPECT_EQ(pad.AxisValue(0), 0.0f);
    EXPECT_EQ(pad.AxisValue(1), 0.0f);
}

TEST_F(GamepadTest, RecordKeepsCountsDescriptionAndClearsWhenDisconnected)
{
    CGamepad pad(2, 1);
    std::string longText(600, 'x');
    // The description is cut to 511 characters, and a null one reads as empty.
    pad.SetDescription(longText.c_str());
    EXPECT_EQ(std::strlen(pad.Description()), 511u);
    pad.SetDescription(nullptr);
    EXPECT_STREQ(pad.Description(), "");
    pad.SetConnected(true);
    const float b[] = {1, 1}, a[] = {0.5f};
    pad.Update(b, a);
    // Growing the counts keeps the old values and starts the new button at 0.
    pad.SetButtonAxisCounts(3, 1);
    EXPECT_EQ(pad.ButtonValue(1), 1.0f);  // kept
    EXPECT_EQ(pad.ButtonValue(2), 0.0f);  // new
    // Disconnecting zeroes every value without reporting a release.
    pad.SetConnected(false);
    EXPECT_EQ(pad.ButtonValue(0), 0.0f);
    EXPECT_EQ(pad.AxisValue(0), 0.0f);
    EXPECT_FALSE(pad.ButtonReleased(0));
    // Each side of the vibration is clamped to 0..1.
    pad.SetVibration(2, -1);
    EXPECT_EQ(pad.VibrationLeft(), 1.0f);
    EXPECT_EQ(pad.VibrationRight(), 0.0f);
    // A record outside the table announces itself as pad -1.
    EXPECT_EQ(Stage(), (std::vector<std::string>{"75 gamepad lost -1", "75 gamepad discovered -1", "75 gamepad discovered 0"}));
}

TEST_F(GamepadTest, ArcadeBitsMakeDeviceZeroThroughItsMapping)
{
    // Gamepad_Init reports device 0, the arcade pad, as discovered.
    EXPECT_EQ(Stage(), std::vector<std::string>{"75 gamepad discovered 0"});
    // Each arcade bit returns the value it sets, 1 for a button and -1 or 1 for a direction, and 3
    // gives 0. The bits reach device 0 only at Gamepad_Update.
    EXPECT_EQ(Gamepad_ArcadeButton(32, true), 1.0f);
    EXPECT_EQ(Gamepad_ArcadeButton(1, true), 1.0f);
    EXPECT_EQ(Gamepad_ArcadeButton(8, true), -1.0f);
    EXPECT_EQ(Gamepad_ArcadeButton(2048, true), 1.0f);
    EXPECT_EQ(Gamepad_ArcadeButton(3, true), 0.0f);  // no meaning
    Gamepad_Update();
    CGamepad* arcade = Pad(0);
    // Device 0's buttons and axes are read through its mapping of named codes.
    EXPECT_TRUE(arcade->ButtonPressed(Gamepad_MapButton(0, kGpFace1)));
    EXPECT_TRUE(arcade->ButtonDown(Gamepad_MapButton(0, kGpShoulderRB)));
    EXPECT_EQ(arcade->AxisValue(Gamepad_MapAxis(0, kGpAxisLV)), -1.0f);
    EXPECT_EQ(arcade->AxisValue(Gamepad_MapAxis(0, kGpAxisLH)), -1.0f);
    EXPECT_EQ(Gamepad_ArcadeButton(4, true), 0.0f);  // up and down together
    EXPECT_EQ(Gamepad_ArcadeButton(32, false), 0.0f);
    Gamepad_Update();
    EXPECT_TRUE(arcade->ButtonReleased(Gamepad_MapButton(0, kGpFace1)));
    EXPECT_EQ(arcade->AxisValue(Gamepad_MapAxis(0, kGpAxisLV)), 0.0f);
    // Codes the arcade pad lacks map to -1, as do an axis code asked for as a button and a button
    // code asked for as an axis.
    for (int code : {kGpSelect, kGpStart, kGpPadU, kGpAxisLH}) EXPECT_EQ(Gamepad_MapButton(0, code), -1) << code;
    for (int code : {kGpAxisRH, kGpFace1}) EXPECT_EQ(Gamepad_MapAxis(0, code), -1) << code;
    // A plain index passes through unchanged, but a device outside the table maps a named code to
    // -1.
    EXPECT_EQ(Gamepad_MapButton(0, 7), 7);
    EXPECT_EQ(Gamepad_MapButton(9, kGpFace1), -1);
}

TEST_F(GamepadTest, PollFillsTheSlotsByProfileAndMapsThem)
{
    Stage();
    // Host slots 0, 1 and 2 become devices 1, 2 and 3, since device 0 is the arcade pad.
    HostGamepad_ScriptConnect(0, HostGamepadProfile::Extended);
    HostGamepad_ScriptConnect(1, HostGamepadProfile::Standard);
    HostGamepad_ScriptConnect(2, HostGamepadProfile::Other);
    HostGamepad_ScriptButton(0, kHostPadB, 0.3f);
    HostGamepad_ScriptButton(0, kHostPadDown, 1);
    HostGamepad_ScriptButton(0, kHostPadRightTrigger, 0.6f);
    HostGamepad_ScriptAxis(0, kHostPadLeftY, 0.5f);
    HostGamepad_ScriptAxis(0, kHostPadRightX, -2);
    HostGamepad_ScriptButton(1, kHostPadY, 1);
    HostGamepad_ScriptButton(1, kHostPadLeftTrigger, 1);  // no triggers on a standard pad
    Gamepad_Update();
    // Newest first, so device 3, the last filled, comes first.
    EXPECT_EQ(Stage(), (std::vector<std::string>{"75 gamepad discovered 3", "75 gamepad discovered 2",
                                                 "75 gamepad discovered 1"}));
    CGamepad* ext = Pad(1);
    EXPECT_STREQ(ext->Description(), "iOS Extended Controller");
    EXPECT_EQ(ext->ButtonCount(), 23);
    // The extended layout has 23 buttons, analogue values and pressed flags at separate indexes.
    EXPECT_EQ(ext->ButtonValue(1), 0.3f);   // analogue B
    EXPECT_EQ(ext->ButtonValue(12), 0.0f);  // pressed B: below the pressed value
    EXPECT_EQ(ext->ButtonValue(8), 1.0f);   // analogue down
    EXPECT_EQ(ext->ButtonValue(18), 1.0f);  // pressed down
    EXPECT_EQ(ext->ButtonValue(22), 0.6f);  // right trigger
    // The host's positive left Y becomes a negative axis value, and -2 on the right X is clamped
    // to -1.
    EXPECT_EQ(ext->AxisValue(1), -0.5f);    // up is negative
    EXPECT_EQ(ext->AxisValue(2), -1.0f);    // clamped
    EXPECT_EQ(ext->AxisValue(Gamepad_MapAxis(1, kGpAxisLV)), -0.5f);
    EXPECT_TRUE(ext->ButtonDown(Gamepad_MapButton(1, kGpPadD)));
    EXPECT_TRUE(ext->ButtonDown(Gamepad_MapButton(1, kGpShoulderRB)));
    CGamepad* std1 = Pad(2);
    EXPECT_STREQ(std1->Description(), "iOS Standard Controller");
    // The standard layout has 21 buttons and no axes, and the left trigger scripted on it is not
    // reported.
    EXPECT_EQ(std1->ButtonCount(), 21);
    EXPECT_EQ(std1->AxisCount(), 0);
    EXPECT_TRUE(std1->ButtonDown(Gamepad_MapButton(2, kGpFace4)));
    // A pad of unknown layout is connected but described as unrecognised.
    EXPECT_STREQ(Pad(3)->Description(), "Unrecognised Controller");
    EXPECT_TRUE(Pad(3)->Connected());
    EXPECT_FALSE(Pad(4)->Connected());

    struct {
        int device, code, button, axis;
    } map[] = {
        {1, kGpFace1, 11, -1},      {1, kGpShoulderR, 16, -1},  {1, kGpShoulderLB, 21, -1}, {1, kGpStart, 6, -1},
        {1, kGpPadR, 20, -1},       {1, kGpSelect, -1, -1},     {1, kGpStickL, -1, -1},     {1, kGpAxisRV, -1, 3},
        {2, kGpShoulderLB, -1, -1}, {2, kGpShoulderRB, -1, -1}, {2, kGpFace2, 12, -1},      {2, kGpAxisLH, -1, -1},
        {3, kGpFace1, -1, -1},      {4, kGpFace1, -1, -1},      {3, 3, 3, 3},               {4, 5, 5, 5},
        {1, kGamepadCodeFirst, -1, -1},
    };
    // Device 1 maps its named codes to its own indexes, while device 2 maps no LB, RB or left
    // horizontal axis. Device 3, of unknown layout, and device 4, not connected, map no named
    // code. Plain indexes pass through everywhere, and kGamepadCodeFirst itself maps to nothing.
    for (const auto& m : map) {
        EXPECT_EQ(Gamepad_MapButton(m.device, m.code), m.button) << m.device << " " << m.code;
        EXPECT_EQ(Gamepad_MapAxis(m.device, m.code), m.axis) << m.device << " " << m.code;
    }

    // Unplugged: lost, no description, kind none, nothing maps.
    HostGamepad_ScriptDisconnect(0);
    Gamepad_Update();
    // Only device 1 is reported lost.
    EXPECT_EQ(Stage(), std::vector<std::string>{"75 gamepad lost 1"});
    // The pointer taken before still reads the same record, now cleared.
    EXPECT_STREQ(ext->Description(), "");
    EXPECT_EQ(Gamepad_MapButton(1, kGpFace1), -1);
    EXPECT_EQ(Gamepad_MapButton(1, 3), 3);
    // The other pads keep their slots.
    EXPECT_TRUE(Pad(2)->Connected());
}

TEST_F(GamepadTest, PauseReadsForExactlyOnePollPerPress)
{
    HostGamepad_ScriptConnect(1, HostGamepadProfile::Extended);
    int start = -1;
    std::string seen;
    const float held[] = {0, 1, 1, 0, 1};
    // Pause is held over five polls as 0, 1, 1, 0, 1, and start is down only on the poll where a
    // hold begins, giving 01001.
    for (float h : held) {
        HostGamepad_ScriptPause(1, h);
        Gamepad_Update();
        // Host slot 1 is device 2.
        start = Gamepad_MapButton(2, kGpStart);
        seen += Pad(2)->ButtonDown(start) ? "1" : "0";
    }
    EXPECT_EQ(seen, "01001");
    HostGamepad* host = HostGamepad_Slot(1);
    ASSERT_NE(host, nullptr);
    // Slot 1's player index is 1.
    EXPECT_EQ(host->playerIndex, 1);
    // A controller of unknown layout has no pause button.
    HostGamepad_ScriptConnect(2, HostGamepadProfile::Other);
    HostGamepad_ScriptPause(2, 1);
    EXPECT_FALSE(HostGamepad_Slot(2)->pauseHeld);
}

TEST_F(GamepadTest, ScriptCallsChangeNothingWhileTheControllersAreReal)
{
    HostGamepad_SetSource(HostGamepadSource::SDL);
    HostGamepad_ScriptConnect(0, HostGamepadProfile::Extended);
    // With SDL as the source the script calls are ignored and the slot stays empty.
    EXPECT_EQ(HostGamepad_Slot(0), nullptr);
    HostGamepad_SetSource(HostGamepadSource::Scripted);
    HostGamepad_ScriptConnect(0, HostGamepadProfile::Extended);
    HostGamepad_ScriptButton(0, kHostPadA, 1);
    // Connecting again replaces the controller.
    HostGamepad_ScriptConnect(0, HostGamepadProfile::Extended);
    // The button set before the second connect is gone.
    EXPECT_EQ(HostGamepad_Slot(0)->buttons[kHostPadA], 0.0f);
    // No expectation follows, so these calls only have to return.
    HostGamepad_ScriptConnect(7, HostGamepadProfile::Extended);
    HostGamepad_ScriptAxis(7, kHostPadLeftX, 1);
}

TEST_F(GamepadTest, BuiltinsCheckTheirArgumentsAndRanges)
{
    // The static flag registers the built-ins once for the whole run.
    static bool registered = false;
    if (!registered) {
        InitGamepadFunctions();
        registered = true;
    }
    Gamepad_Init();  // the registration made a table of its own
    auto real = [](const char* name, std::vector<VMValue> args) {
        VMValue v = Builtin_Call(name, std::move(args));
        // A result that is not real reads as -99, which no expected value uses, and each result is
        // freed.
        double d = v.Kind() == VALUE_REAL ? v.real : -99;
        Value_Free(&v);
        return d;
    };
    // Device 0 plus four more.
    EXPECT_EQ(real("gamepad_get_device_count", {}), 5);
    // 0.4 rounds to device 0, the arcade pad with 8 buttons. Device 2 has no pad.
    EXPECT_EQ(real("gamepad_button_count", {R(0.4)}), 8);  // rounded
    EXPECT_EQ(real("gamepad_button_count", {R(2)}), 0);    // not connected
    EXPECT_EQ(real("gamepad_is_connected", {R(5)}), 0);
    EXPECT_EQ(real("gamepad_axis_value", {R(-1), R(kGpAxisLH)}), 0);
    // A device with no pad gets an empty string, with a null str counted as empty.
    VMValue text = Builtin_Call("gamepad_get_description", {R(7)});
    EXPECT_EQ(text.Kind(), VALUE_STRING);
    EXPECT_STREQ(text.str != nullptr ? text.str : "", "");
    Value_Free(&text);

    const struct {
        const char* name;
        int argc;
    } tooFew[] = {{"gamepad_is_connected", 0}, {"gamepad_button_check", 1}, {"gamepad_set_vibration", 2}};
    // The array holds two values but the count says fewer. Each call returns real 0 and records
    // the argument-count error.
    for (const auto& c : tooFew) {
        Error_Reset();
        VMValue args[2] = {R(0), R(0)};
        VMValue v = Builtin_CallRaw(c.name, c.argc, args);
        EXPECT_EQ(v.Kind(), VALUE_REAL) << c.name;
        EXPECT_EQ(v.real, 0) << c.name;
        EXPECT_STREQ(g_Code.errorLast, "Wrong number of arguments to function or script.") << c.name;
    }

    const struct {
        const char* setter;
        const char* getter;
        double value;
        const char* error;
        double after;
    } ranges[] = {
        {"gamepad_set_button_threshold", "gamepad_get_button_threshold", 1.5,
         "Button threshold is outside the accepted range", 0.5},
        {"gamepad_set_button_threshold", "gamepad_get_button_threshold", 1, nullptr, 1},
        {"gamepad_set_axis_deadzone", "gamepad_get_axis_deadzone", -0.1, "Axis dead zone is outside the accepted range",
         0},
        {"gamepad_set_axis_deadzone", "gamepad_get_axis_deadzone", 0.25, nullptr, 0.25},
    };
    // A value out of range is refused with its message, and the old value is kept. 1.5 leaves the
    // threshold at 0.5 while 1 is accepted, and -0.1 leaves the dead zone at 0. Device 1 has no
    // pad, yet its settings still change.
    for (const auto& r : ranges) {
        Error_Reset();
        real(r.setter, {R(1), R(r.value)});
        EXPECT_STREQ(g_Code.errorLast != nullptr ? g_Code.errorLast : "", r.error != nullptr ? r.error : "") << r.setter;
        EXPECT_EQ(real(r.getter, {R(1)}), r.after) << r.setter;
    }
}

// SDL2's controllers through a virtual joystick: SDL2 knows its layout, so it
// is an extended pad; one of another kind has no known layout.
TEST_F(GamepadTest, SDLControllersTakeSlotsAndReportValues)
{
    HostGamepad_SetSource(HostGamepadSource::SDL);
    // The test is skipped when the game controller subsystem is not running after the first SDL
    // poll.
    HostGamepad_Poll();
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) GTEST_SKIP() << "no game controllers here: " << SDL_GetError();
    SDL_VirtualJoystickDesc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    // A virtual joystick of controller type with every SDL axis and button.
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr);
    HostGamepad_Poll();
    HostGamepad* pad = HostGamepad_Slot(0);
    ASSERT_NE(pad, nullptr);
    // SDL knows it as a controller, so it takes the extended profile.
    EXPECT_EQ(pad->profile, HostGamepadProfile::Extended);
    s_pauses = 0;
    pad->pauseHandler = CountPause;
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    // Two polls with start held call the pause handler once.
    HostGamepad_Poll();
    HostGamepad_Poll();  // still held: one press
    pad = HostGamepad_Slot(0);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->buttons[kHostPadA], 1.0f);
    EXPECT_EQ(pad->buttons[kHostPadB], 0.0f);
    // SDL's most negative left Y reads as 1 here, and the full right trigger reads 1 as a button.
    EXPECT_EQ(pad->axes[kHostPadLeftY], 1.0f);  // up
    EXPECT_EQ(pad->buttons[kHostPadRightTrigger], 1.0f);
    EXPECT_EQ(s_pauses, 1);

    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    // Once the joystick is detached, the next poll empties slot 0.
    HostGamepad_Poll();
    EXPECT_EQ(HostGamepad_Slot(0), nullptr);

    // A wheel has no controller layout, so it takes the Other profile.
    desc.type = SDL_JOYSTICK_TYPE_WHEEL;
    desc.naxes = 2;
    desc.nbuttons = 2;
    index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    HostGamepad_Poll();
    pad = HostGamepad_Slot(0);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->profile, HostGamepadProfile::Other);
    SDL_JoystickDetachVirtual(index);
    HostGamepad_Poll();
    EXPECT_EQ(HostGamepad_Slot(0), nullptr);
}

}  // namespace
