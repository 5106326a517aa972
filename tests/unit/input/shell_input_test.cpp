// The scripted input of the runner's --input option: the file format and its
// errors, and the events it hands over frame by frame.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/HostAccelerometer.h"
#include "host/HostAudioSession.h"
#include "host/HostDialog.h"
#include "host/HostGamepad.h"
#include "host/HostOrientation.h"
#include "host/HostState.h"
#include "iPad/ShellInput.h"
#include "support/TempFolder.h"

namespace {

// Renders each event as frame:kind:code, adding ":text" for text events and "@x,y" for mouse and
// touch kinds. The check relies on the enum order, where every kind from MouseDown on except Wheel
// carries a position; positions are truncated, so 20.5 prints as 20.
std::string Describe(const std::vector<ShellInputEvent>& events)
{
    std::string text;
    for (const ShellInputEvent& e : events) {
        text += std::to_string(e.frame) + ":" + std::to_string((int)e.kind) + ":" + std::to_string(e.code);
        if (e.kind == ShellInputEvent::Text) text += ":" + e.text;
        if (e.kind >= ShellInputEvent::MouseDown && e.kind != ShellInputEvent::Wheel)
            text += "@" + std::to_string((int)e.x) + "," + std::to_string((int)e.y);
        text += " ";
    }
    return text;
}

TEST(ShellInputTest, ReadsEveryEventKindInFrameOrder)
{
    std::vector<ShellInputEvent> events;
    std::string error;
    // The lines are out of frame order on purpose. Events come back sorted by frame, lines of one
    // frame keep their file order, blank lines, # comments and a trailing \r are skipped, and
    // keywords ignore case.
    ASSERT_TRUE(ShellInput_Parse("# a comment\n"
                                 "\n"
                                 "3 key up A\r\n"
                                 "2 key down a\n"
                                 "2 key down 200\n"
                                 "2 key down F11\n"
                                 "4 text  hello world\n"
                                 "5 mouse down right 10 20.5\n"
                                 "5 mouse up 1 10 20\n"
                                 "5 mouse move 3 4\n"
                                 "1 wheel -2\n"
                                 "6 touch down 2 5 6\n"
                                 "6 touch move 2 7 8\n"
                                 "7 TOUCH UP 2 7 8\n",
                                 &events, &error))
        << error;
    // Key down is 0 and key up 1, text 2, mouse down, up and move 3 to 5, wheel 6, touch down,
    // move and up 7 to 9. Both a and A give 65, 200 stays 200, F11 gives 128, mouse right is
    // button 2, and spaces after the text keyword are dropped while inner ones are kept.
    EXPECT_EQ(Describe(events), "1:6:-2 2:0:65 2:0:200 2:0:128 3:1:65 4:2:0:hello world 5:3:2@10,20 "
                                "5:4:1@10,20 5:5:0@3,4 6:7:2@5,6 6:8:2@7,8 7:9:2@7,8 ");
}

TEST(ShellInputTest, ReportsTheLineItCannotRead)
{
    // Each case is one bad script and its exact message. The line number counts blank lines and
    // the failing word is quoted, as '' when missing. Frames must lie in 1..1000000000, so even
    // 2147483648, beyond a 32-bit int, gets the range message, and 1e3 is not a whole number.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 key down A\n", "line 1: the frame must be a whole number from 1 to 1000000000, not '0'"},
        {"1000000001 key down A\n", "line 1: the frame must be a whole number from 1 to 1000000000, not '1000000001'"},
        {"2147483648 key down A\n", "line 1: the frame must be a whole number from 1 to 1000000000, not '2147483648'"},
        {"1e3 key down A\n", "line 1: the frame must be a whole number from 1 to 1000000000, not '1e3'"},
        {"\n1 key press A\n", "line 2: key takes down or up, not 'press'"},
        {"1 key down nosuch\n", "line 1: unknown key 'nosuch'"},
        {"1 key down 256\n", "line 1: unknown key '256'"},
        {"1 mouse down left 1\n", "line 1: expected: FRAME mouse down|up BUTTON X Y"},
        {"1 mouse down 4 1 2\n", "line 1: unknown button '4'"},
        {"1 touch down 64 1 2\n", "line 1: a touch names a finger 0..63, not '64'"},
        {"1 touch down 1 x 2\n", "line 1: bad position 'x 2'"},
        {"1 wheel 0\n", "line 1: wheel takes a whole number of steps other than 0"},
        {"1 text\n", "line 1: text needs the characters typed"},
        {"1 jump\n", "line 1: unknown event 'jump' (key, text, mouse, wheel, touch, pad, arcade, app, tilt, rotate, interruption, picker, store, notification, ads, dialog or game-service)"},
        {"1 pad plug 1\n", "line 1: pad takes connect, disconnect, button or axis, not 'plug'"},
        {"1 pad connect 1\n", "line 1: expected: FRAME pad connect SLOT PROFILE"},
        {"1 pad connect 0 extended\n", "line 1: a pad names a slot 1..4, not '0'"},
        {"1 pad connect 5 extended\n", "line 1: a pad names a slot 1..4, not '5'"},
        {"1 pad connect 1 wheel\n", "line 1: a pad is extended, standard or other, not 'wheel'"},
        {"1 pad disconnect 1 2\n", "line 1: expected: FRAME pad disconnect SLOT"},
        {"1 pad button 1 start 1\n", "line 1: unknown pad button 'start'"},
        {"1 pad button 1 a 1.5\n", "line 1: a pad button's value is 0..1, not '1.5'"},
        {"1 pad button 1 a -0.5\n", "line 1: a pad button's value is 0..1, not '-0.5'"},
        {"1 pad axis 1 lz 0\n", "line 1: unknown pad axis 'lz'"},
        {"1 pad axis 1 lx -2\n", "line 1: a pad axis's value is -1..1, not '-2'"},
        {"1 arcade press 32\n", "line 1: arcade takes down or up, not 'press'"},
        {"1 app sleep\n", "line 1: app takes resign, active or terminate, not 'sleep'"},
        {"1 app\n", "line 1: expected: FRAME app resign|active|terminate"},
        {"1 tilt 1 2\n", "line 1: expected: FRAME tilt X Y Z"},
        {"1 tilt 1 x 2\n", "line 1: bad tilt '1 x 2'"},
        {"1 rotate 7\n", "line 1: a device orientation is 1..6, not '7'"},
        {"1 rotate 0\n", "line 1: a device orientation is 1..6, not '0'"},
        {"1 arcade down 0\n", "line 1: an arcade button is a bit 1..65535, not '0'"},
        {"1 arcade down\n", "line 1: expected: FRAME arcade down|up BIT"},
        {"1 interruption start\n", "line 1: interruption takes begin or end, not 'start'"},
        {"1 interruption\n", "line 1: expected: FRAME interruption begin|end"},
        {"1 picker pick\n", "line 1: expected: FRAME picker pick FILE"},
        {"1 picker open\n", "line 1: picker takes pick, cancel or dismiss, not 'open'"},
        {"1 store buy A purchased\n", "line 1: store takes transaction, not 'buy'"},
        {"1 store transaction A failed\n", "line 1: a transaction is purchased, restored or failed:CODE, not 'failed'"},
        {"1 ads\n", "line 1: expected: FRAME ads CALLBACK ZONE"},
        {"1 ads ready\n", "line 1: expected: FRAME ads CALLBACK ZONE"},
        {"1 ads begin z\n", "line 1: ads takes takeover-begin, takeover-end, not-served, not-awarded, ready, not-ready or "
                            "no-fill, not 'begin'"},
        {"1 ads not-awarded z coins 5\n", "line 1: expected: FRAME ads not-awarded ZONE CURRENCY AMOUNT REASON"},
        {"1 ads not-awarded z coins five late\n", "line 1: the amount must be a whole number, not 'five'"},
        {"1 dialog yes\n", "line 1: dialog takes ok, no or login, not 'yes'"},
        {"1 dialog\n", "line 1: dialog takes ok, no or login, not ''"},
        {"1 dialog no thanks\n", "line 1: expected: FRAME dialog no"},
        {"1 dialog login bob\n", "line 1: expected: FRAME dialog login USER PASSWORD"},
        {"1 game-service challenge received\n",
         "line 1: expected: FRAME game-service challenge received|completed|remote-completed|selected N"},
        {"1 game-service invite received 0\n", "line 1: game-service takes challenge, not 'invite'"},
        {"1 game-service challenge declined 0\n",
         "line 1: a challenge event is received, completed, remote-completed or selected, not 'declined'"},
        {"1 game-service challenge received -1\n", "line 1: a challenge is a number from 0, not '-1'"},
    };
    for (const auto& c : cases) {
        std::vector<ShellInputEvent> events;
        std::string error;
        // Every case must fail and set exactly its own message.
        EXPECT_FALSE(ShellInput_Parse(c.text, &events, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // A reason of several words is the rest of the line.
    std::vector<ShellInputEvent> events;
    std::string error;
    // Here the amount may be negative, unlike a challenge number; the zone goes to text, the
    // amount to part, and the currency then the reason to extra.
    ASSERT_TRUE(ShellInput_Parse("2 ads not-awarded z gold -7 too late\n", &events, &error)) << error;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, ShellInputEvent::AdsVideo);
    EXPECT_EQ(events[0].text, "z");
    EXPECT_EQ(events[0].part, -7);
    EXPECT_EQ(events[0].extra, (std::vector<std::string>{"gold", "too late"}));
}

// Dialog lines: ok keeps the rest of the line as its text, "" is an empty
// field; each reaches the host's dialogs as a scripted answer.
TEST(ShellInputTest, DialogLinesBecomeScriptedAnswers)
{
    std::vector<ShellInputEvent> events;
    std::string error;
    ASSERT_TRUE(ShellInput_Parse("1 dialog ok\n"
                                 "2 dialog OK  two  words \n"
                                 "3 dialog ok \"\"\n"
                                 "4 dialog no\n"
                                 "5 dialog login bob \"\"\n",
                                 &events, &error))
        << error;
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, ShellInputEvent::DialogOk);
    // A bare ok has code 0 and below its answer keeps the panel's offered text; ok with text, even
    // "", has code 1.
    EXPECT_EQ(events[0].code, 0);
    EXPECT_EQ(events[1].code, 1);
    // The spaces after OK are dropped, while the two inside and the trailing one are kept.
    EXPECT_EQ(events[1].text, "two  words ");
    EXPECT_EQ(events[2].code, 1);
    EXPECT_EQ(events[2].text, "");
    EXPECT_EQ(events[3].kind, ShellInputEvent::DialogNo);
    EXPECT_EQ(events[4].kind, ShellInputEvent::DialogLogin);
    EXPECT_EQ(events[4].text, "bob");
    EXPECT_EQ(events[4].text2, "");

    // Host_Reset comes first so that only these five answers wait.
    Host_Reset();
    for (const ShellInputEvent& e : events) ShellInput_Send(e);
    EXPECT_EQ(HostDialog_WaitingAnswers(), 5);
    // The answers wait for panels and answer them in order.
    static std::string seen;
    seen.clear();
    auto record = [](void*, int token, const HostDialogAnswer& a) {
        seen += std::to_string(token) + (a.ok ? "+" : "-") + a.field1 + "/" + a.field2 + " ";
    };
    HostDialogRequest input;
    input.kind = HostDialogKind::TextInput;
    input.field1 = "offered";
    HostDialogRequest login;
    login.kind = HostDialogKind::Login;
    login.field1 = "u";
    login.field2 = "p";
    // Five panels take the answers in order with tokens 1 to 5: the bare ok keeps "offered", no
    // refuses the login and leaves u/p, and the login answer fills in bob with an empty password.
    HostDialog_Show(input, record, nullptr, 1);
    HostDialog_Show(input, record, nullptr, 2);
    HostDialog_Show(input, record, nullptr, 3);
    HostDialog_Show(login, record, nullptr, 4);
    HostDialog_Show(login, record, nullptr, 5);
    EXPECT_EQ(seen, "1+offered/ 2+two  words / 3+/ 4-u/p 5+bob/ ");
    // Reset again so no dialog state reaches later tests.
    Host_Reset();
}

// Interruption lines reach the observer of the host's audio session.
TEST(ShellInputTest, InterruptionLinesReachTheAudioSessionsObserver)
{
    std::vector<ShellInputEvent> events;
    std::string error;
    // "End" in capitals parses too; sorted by frame, begin at 8 is sent before end at 9.
    ASSERT_TRUE(ShellInput_Parse("9 interruption End\n8 interruption begin\n", &events, &error)) << error;
    static std::string seen;
    seen.clear();
    // The observer appends the interruption type, 1 for begin and 0 for end, hence "10".
    HostAudioSession_Observe([](int type, void*) { seen += std::to_string(type); }, nullptr, nullptr);
    for (const ShellInputEvent& e : events) {
        EXPECT_EQ(e.kind, ShellInputEvent::Interruption);
        ShellInput_Send(e);
    }
    // The observer is removed again so later sends reach none.
    HostAudioSession_Observe(nullptr, nullptr, nullptr);
    EXPECT_EQ(seen, "10");
}

class ArcadeRecorder : public IHostArcadeDelegate {
public:
    // Records presses as +bit and releases as -bit, in order of arrival.
    void ArcadeButtonDown(int bit) override { bits += "+" + std::to_string(bit); }
    void ArcadeButtonUp(int bit) override { bits += "-" + std::to_string(bit); }
    std::string bits;
};

// Pad and arcade lines go to the host's scripted controllers and arcade
// reader; a script that names a pad makes the controllers scripted.
TEST(ShellInputTest, PadAndArcadeLinesDriveTheHostsControllers)
{
    ScratchFolder folder("shell-input");
    std::string path = folder.path + "/pads.txt";
    // The temporary ofstream closes at the end of the statement, so the whole script is on disk
    // before ShellInput_LoadFile reads it. Script slots count from 1 and HostGamepad_Slot from 0,
    // so script slot 2 is HostGamepad_Slot(1).
    std::ofstream(path) << "1 pad connect 2 Extended\n"
                           "1 pad button 2 A 0.75\n"
                           "1 pad button 2 pause 1\n"
                           "1 pad axis 2 ly -1\n"
                           "2 pad connect 3 standard\n"
                           "2 pad button 3 ltrigger 1\n"
                           "1 arcade down 32\n"
                           "2 arcade up 32\n"
                           "3 pad disconnect 2\n";
    // Resetting before the load lets this script alone decide the controller source.
    HostGamepad_Reset();
    std::string error;
    ASSERT_TRUE(ShellInput_LoadFile(path, &error)) << error;
    EXPECT_EQ(HostGamepad_Source(), HostGamepadSource::Scripted);
    ArcadeRecorder arcade;
    HostArcade_SetDelegate(&arcade);

    // Frame 1 delivers the pad setup and the arcade press, even though the arcade line comes after
    // the frame-2 lines in the file.
    ShellInput_Deliver(1);
    HostGamepad* pad = HostGamepad_Slot(1);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->profile, HostGamepadProfile::Extended);
    EXPECT_EQ(pad->buttons[kHostPadA], 0.75f);
    EXPECT_EQ(pad->axes[kHostPadLeftY], -1.0f);
    // The pause button shows as pauseHeld, not as a button value.
    EXPECT_TRUE(pad->pauseHeld);
    EXPECT_EQ(arcade.bits, "+32");
    ShellInput_Deliver(2);
    ASSERT_NE(HostGamepad_Slot(2), nullptr);
    EXPECT_EQ(HostGamepad_Slot(2)->buttons[kHostPadLeftTrigger], 0.0f);  // a standard pad has none
    EXPECT_EQ(arcade.bits, "+32-32");
    ShellInput_Deliver(3);
    // Disconnecting script slot 2 at frame 3 empties HostGamepad_Slot(1).
    EXPECT_EQ(HostGamepad_Slot(1), nullptr);

    // Without pad lines the controllers stay SDL2's.
    HostArcade_SetDelegate(nullptr);
    HostGamepad_Reset();
    std::ofstream(path) << "1 arcade down 1\n";
    ASSERT_TRUE(ShellInput_LoadFile(path, &error)) << error;
    // A script with only arcade lines leaves the source as SDL.
    EXPECT_EQ(HostGamepad_Source(), HostGamepadSource::SDL);
    ShellInput_Deliver(1);  // no reader: dropped
}

// Records what the application hears.
class LifeCycleRecorder : public IHostAppDelegate, public IHostAccelerometerDelegate {
public:
    bool DidFinishLaunching() override { return true; }
    void WillResignActive() override { heard += "resign "; }
    void DidBecomeActive() override { heard += "active "; }
    void WillTerminate() override { heard += "terminate "; }
    void AccelerometerDidAccelerate(double x, double y, double z) override
    {
        // Each axis is scaled by 100 and truncated toward zero, so 0.5, -0.25 and -1 print as
        // 50,-25,-100.
        heard += "tilt " + std::to_string((int)(x * 100)) + "," + std::to_string((int)(y * 100)) + "," +
                 std::to_string((int)(z * 100)) + " ";
    }
    std::string heard;
};

// While the application is inactive no frame runs, so the lines after the
// one that put it to rest come at once, up to the one that wakes it; tilt
// and rotate lines reach the accelerometer and the device.
TEST(ShellInputTest, LinesKeepComingWhileTheApplicationRests)
{
    ScratchFolder folder("shell-input");
    std::string path = folder.path + "/app.txt";
    // Frame 2 resigns and reactivates at once. Frame 3 resigns, so the frame 5 tilt and frame 6
    // active follow in that same delivery, stopping at the active line and leaving frame 7's
    // rotate for later.
    std::ofstream(path) << "2 app resign\n"
                           "2 app active\n"
                           "3 app resign\n"
                           "5 tilt 0.5 -0.25 -1\n"
                           "6 app active\n"
                           "7 rotate 6\n"
                           "8 app resign\n"
                           "9 app terminate\n"
                           "10 tilt 1 1 1\n";
    std::string error;
    ASSERT_TRUE(ShellInput_LoadFile(path, &error)) << error;
    Host_Reset();
    LifeCycleRecorder app;
    // The recorder is attached after Host_Reset, serving as both the app delegate and the
    // accelerometer delegate.
    g_Host.delegate = &app;
    HostAccelerometer_SetDelegate(&app);

    ShellInput_Deliver(1);
    EXPECT_EQ(app.heard, "");
    ShellInput_Deliver(2);
    EXPECT_EQ(app.heard, "resign active ");
    ShellInput_Deliver(3);
    EXPECT_EQ(app.heard, "resign active resign tilt 50,-25,-100 active ");
    EXPECT_TRUE(HostApp_IsActive());
    EXPECT_EQ(HostOrientation_Device(), kHostDeviceUnknown);  // frame 7 has not come
    ShellInput_Deliver(7);
    // Orientation 6 reads back as the face-down device orientation.
    EXPECT_EQ(HostOrientation_Device(), kHostDeviceFaceDown);
    // Terminating stops the delivery: nothing after it arrives.
    ShellInput_Deliver(8);
    // Frame 8 resigns, so frame 9's terminate is handled in the same call and sets
    // HostApp_Terminating; the recorder hears no terminate, and frame 10's tilt stays pending.
    EXPECT_TRUE(HostApp_Terminating());
    EXPECT_TRUE(ShellInput_Pending());
    EXPECT_EQ(app.heard, "resign active resign tilt 50,-25,-100 active resign ");
    // Reset the host so this recorder is not left as its delegate.
    Host_Reset();
}

}  // namespace
