/*
 * Turns a test script of lines "FRAME EVENT WORDS..." into ShellInputEvent values, loads them into
 * the shared shell state, and hands them to the host's calls as frames come. ShellInput_Parse
 * splits the text into lines, skips blank and '#' lines, and ParseLine reads the frame and the
 * event word, then hands the remaining words to that word's reader in kReaders. Each reader fills
 * the event through a Line, which carries the words and the slot for the error message.
 * ShellInput_LoadFile makes relative file names absolute, counts picker answers, may switch the
 * pads to scripted ones, and stores the events in g_Shell.inputEvents with inputNext reset to 0.
 * ShellInput_Deliver then walks on from inputNext and calls ShellInput_Send for each event that is
 * due.
 */
#include "iPad/ShellInput.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "Base/InputFile.h"
#include "host/HostAccelerometer.h"
#include "host/HostAds.h"
#include "host/HostApp.h"
#include "host/HostAudioSession.h"
#include "host/HostDialog.h"
#include "host/HostGameService.h"
#include "host/HostGamepad.h"
#include "host/HostInput.h"
#include "host/HostLog.h"
#include "host/HostOrientation.h"
#include "host/HostNotifications.h"
#include "host/HostPicker.h"
#include "host/HostStore.h"
#include "iPad/Shell_State.h"

namespace {

// A word and the code it stands for, used by every lookup table here; lookups lower-case the word
// first, so names in the tables must be lower case.
struct Named {
    const char* name;
    int code;
};

// Key names Key falls back to after whole numbers and single letters; matched case-insensitively.
const Named kKeyNames[] = {
    {"nokey", 0},     {"anykey", 1},    {"backspace", 8}, {"tab", 9},       {"enter", 13},    {"shift", 16},
    {"ctrl", 17},     {"alt", 18},      {"pause", 19},    {"escape", 27},   {"space", 32},    {"pageup", 33},
    {"pagedown", 34}, {"end", 35},      {"home", 36},     {"left", 37},     {"up", 38},       {"right", 39},
    {"down", 40},     {"insert", 45},   {"delete", 46},   {"f1", 112},      {"f2", 113},      {"f3", 114},
    {"f4", 115},      {"f5", 116},      {"f6", 117},      {"f7", 118},      {"f8", 119},      {"f9", 120},
    {"f10", 121},     {"f11", 128},     {"f12", 129},     {"lshift", 160},  {"rshift", 161},  {"lctrl", 162},
    {"rctrl", 163},   {"lalt", 164},    {"ralt", 165},
};

const Named kButtonNames[] = {{"left", 1}, {"right", 2}, {"middle", 3}};

// Casts through unsigned char, because std::tolower is undefined for negative char values other
// than EOF.
std::string Lower(std::string s)
{
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

// Accepts only a base-10 integer that fills the whole word and lies in [low, high]; errno catches
// values past the range of long. For example "12x" fails because end stops at 'x', and "+7"
// passes. *out is left untouched on failure.
bool WholeNumber(const std::string& word, long low, long high, long* out)
{
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(word.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || n < low || n > high) return false;
    *out = n;
    return true;
}

// The test is written as !(d > -1e9 && d < 1e9) so that NaN also fails, since every comparison
// with NaN is false; infinities and magnitudes of 1e9 or more fail too.
bool Number(const std::string& word, double* out)
{
    if (word.empty()) return false;
    char* end = nullptr;
    double d = std::strtod(word.c_str(), &end);
    if (*end != '\0' || !(d > -1e9 && d < 1e9)) return false;
    *out = d;
    return true;
}

// The order matters. A whole number 0..255 is taken as the code itself, so "5" gives 5 and never
// reaches the letter branch. A single letter gives its upper-case character code, so "a" gives 65.
// Only then are names tried, case-insensitively.
bool Key(const std::string& word, int* out)
{
    long n;
    if (WholeNumber(word, 0, 255, &n)) {
        *out = (int)n;
        return true;
    }
    if (word.size() == 1 && std::isalnum((unsigned char)word[0])) {
        *out = std::toupper((unsigned char)word[0]);
        return true;
    }
    std::string name = Lower(word);
    for (const Named& k : kKeyNames) {
        if (name == k.name) {
            *out = k.code;
            return true;
        }
    }
    return false;
}

// A mouse button is either 1..3 written as a number or one of the names left, right or middle.
bool Button(const std::string& word, int* out)
{
    long n;
    if (WholeNumber(word, 1, 3, &n)) {
        *out = (int)n;
        return true;
    }
    std::string name = Lower(word);
    for (const Named& b : kButtonNames) {
        if (name == b.name) {
            *out = b.code;
            return true;
        }
    }
    return false;
}

// The words of one line after its frame and event word, and the event being
// read from them.
struct Line {
    // Whitespace-separated words that follow the event word; the frame and the event word are not
    // included.
    std::vector<std::string> words;
    std::string rest;  // the text after the event word, as written
    // The event being filled, and the string that Fail writes the error into.
    ShellInputEvent* e;
    std::string* message;

    // Always returns false, so readers can write `return ok || l.Fail(...)` and `return
    // l.Fail(...)`.
    bool Fail(const std::string& text)
    {
        *message = text;
        return false;
    }
    // Requires exactly n words; the usage text becomes "expected: FRAME " plus usage.
    bool Count(size_t n, const char* usage)
    {
        return words.size() == n || Fail(std::string("expected: FRAME ") + usage);
    }
    // Gives "" when there are no words, so readers can compare the action without first checking
    // the count.
    std::string Action() const { return words.empty() ? "" : Lower(words[0]); }
    // Does no bounds check, so callers call Count first, which makes words[at] and words[at + 1]
    // exist.
    bool Position(size_t at)
    {
        if (Number(words[at], &e->x) && Number(words[at + 1], &e->y)) return true;
        return Fail("bad position '" + words[at] + " " + words[at + 1] + "'");
    }
};

// The kind is set before the key is read; on failure the event is discarded by the caller anyway.
bool ParseKey(Line& l)
{
    if (!l.Count(2, "key down|up KEY")) return false;
    std::string action = l.Action();
    if (action != "down" && action != "up") return l.Fail("key takes down or up, not '" + l.words[0] + "'");
    l.e->kind = action == "down" ? ShellInputEvent::KeyDown : ShellInputEvent::KeyUp;
    return Key(l.words[1], &l.e->code) || l.Fail("unknown key '" + l.words[1] + "'");
}

// Reads rest rather than words, so spacing inside the text survives. Only the leading blanks are
// dropped: "9 text  hi  there" gives "hi  there". A line with nothing after "text" fails.
bool ParseText(Line& l)
{
    size_t start = l.rest.find_first_not_of(" \t");
    l.e->kind = ShellInputEvent::Text;
    l.e->text = start == std::string::npos ? "" : l.rest.substr(start);
    return !l.e->text.empty() || l.Fail("text needs the characters typed");
}

// The step count must be -1000..1000 but not 0; its sign is kept in code.
bool ParseWheel(Line& l)
{
    long steps;
    if (!l.Count(1, "wheel STEPS")) return false;
    if (!WholeNumber(l.words[0], -1000, 1000, &steps) || steps == 0)
        return l.Fail("wheel takes a whole number of steps other than 0");
    l.e->kind = ShellInputEvent::Wheel;
    l.e->code = (int)steps;
    return true;
}

// The action is checked before the word count, so "move" needs 3 words, "down" and "up" need 4,
// and a wrong action reports the action rather than the usage.
bool ParseMouse(Line& l)
{
    std::string action = l.Action();
    if (action == "move") {
        l.e->kind = ShellInputEvent::MouseMove;
        return l.Count(3, "mouse move X Y") && l.Position(1);
    }
    if (action != "down" && action != "up") return l.Fail("mouse takes down, up or move, not '" + action + "'");
    if (!l.Count(4, "mouse down|up BUTTON X Y")) return false;
    l.e->kind = action == "down" ? ShellInputEvent::MouseDown : ShellInputEvent::MouseUp;
    if (!Button(l.words[1], &l.e->code)) return l.Fail("unknown button '" + l.words[1] + "'");
    return l.Position(2);
}

// Here the count is checked first, so a wrong action with the wrong number of words gets the usage
// message. The finger goes to code.
bool ParseTouch(Line& l)
{
    if (!l.Count(4, "touch down|move|up DEVICE X Y")) return false;
    std::string action = l.Action();
    if (action == "down") l.e->kind = ShellInputEvent::TouchDown;
    else if (action == "move") l.e->kind = ShellInputEvent::TouchMove;
    else if (action == "up") l.e->kind = ShellInputEvent::TouchUp;
    else return l.Fail("touch takes down, move or up, not '" + action + "'");
    long finger;
    if (!WholeNumber(l.words[1], 0, 63, &finger)) return l.Fail("a touch names a finger 0..63, not '" + l.words[1] + "'");
    l.e->code = (int)finger;
    return l.Position(2);
}

// Profiles are stored as int in part; ShellInput_Send casts them back to HostGamepadProfile.
const Named kPadProfiles[] = {
    {"extended", (int)HostGamepadProfile::Extended},
    {"standard", (int)HostGamepadProfile::Standard},
    {"other", (int)HostGamepadProfile::Other},
};

// "pause" maps to kShellPadPause, which ShellInput_Send routes to HostGamepad_ScriptPause instead
// of HostGamepad_ScriptButton.
const Named kPadButtons[] = {
    {"a", kHostPadA},
    {"b", kHostPadB},
    {"x", kHostPadX},
    {"y", kHostPadY},
    {"lshoulder", kHostPadLeftShoulder},
    {"rshoulder", kHostPadRightShoulder},
    {"ltrigger", kHostPadLeftTrigger},
    {"rtrigger", kHostPadRightTrigger},
    {"up", kHostPadUp},
    {"down", kHostPadDown},
    {"left", kHostPadLeft},
    {"right", kHostPadRight},
    {"pause", kShellPadPause},
};

const Named kPadAxes[] = {{"lx", kHostPadLeftX}, {"ly", kHostPadLeftY}, {"rx", kHostPadRightX}, {"ry", kHostPadRightY}};

// A case-insensitive lookup in any Named table; *out is untouched when the word is not found.
template <size_t N>
bool Find(const Named (&table)[N], const std::string& word, int* out)
{
    std::string name = Lower(word);
    for (const Named& n : table) {
        if (name == n.name) {
            *out = n.code;
            return true;
        }
    }
    return false;
}

// pad connect SLOT PROFILE, pad disconnect SLOT, pad button SLOT NAME VALUE,
// pad axis SLOT NAME VALUE.
bool ParsePad(Line& l)
{
    // The usage is picked from the action first, so an unknown action fails before the words are
    // counted.
    std::string action = l.Action();
    const char* usage = action == "connect"      ? "pad connect SLOT PROFILE"
                        : action == "disconnect" ? "pad disconnect SLOT"
                        : action == "button"     ? "pad button SLOT NAME VALUE"
                        : action == "axis"       ? "pad axis SLOT NAME VALUE"
                                                 : nullptr;
    if (usage == nullptr) return l.Fail("pad takes connect, disconnect, button or axis, not '" + action + "'");
    // The words counted include the action: disconnect SLOT is 2, connect SLOT PROFILE is 3, and
    // button or axis SLOT NAME VALUE is 4.
    size_t words = action == "disconnect" ? 2 : action == "connect" ? 3 : 4;
    if (!l.Count(words, usage)) return false;
    long slot;
    // The slot is kept 1-based in code; ShellInput_Send subtracts 1 before each host call.
    if (!WholeNumber(l.words[1], 1, kHostGamepadSlots, &slot))
        return l.Fail("a pad names a slot 1..4, not '" + l.words[1] + "'");
    l.e->code = (int)slot;
    if (action == "disconnect") {
        l.e->kind = ShellInputEvent::PadDisconnect;
        return true;
    }
    if (action == "connect") {
        l.e->kind = ShellInputEvent::PadConnect;
        return Find(kPadProfiles, l.words[2], &l.e->part) ||
               l.Fail("a pad is extended, standard or other, not '" + l.words[2] + "'");
    }
    bool button = action == "button";
    l.e->kind = button ? ShellInputEvent::PadButton : ShellInputEvent::PadAxis;
    if (button ? !Find(kPadButtons, l.words[2], &l.e->part) : !Find(kPadAxes, l.words[2], &l.e->part))
        return l.Fail(std::string("unknown pad ") + (button ? "button" : "axis") + " '" + l.words[2] + "'");
    // The value goes to x; a button takes 0..1 and an axis takes -1..1, both bounds included.
    double low = button ? 0.0 : -1.0;
    if (!Number(l.words[3], &l.e->x) || l.e->x < low || l.e->x > 1.0)
        return l.Fail(std::string("a pad ") + (button ? "button's value is 0..1" : "axis's value is -1..1") +
                      ", not '" + l.words[3] + "'");
    return true;
}

// arcade down BIT, arcade up BIT.
bool ParseArcade(Line& l)
{
    // The bit number is accepted as 1..65535 and passed unchanged to HostArcade_Button.
    if (!l.Count(2, "arcade down|up BIT")) return false;
    std::string action = l.Action();
    if (action != "down" && action != "up") return l.Fail("arcade takes down or up, not '" + l.words[0] + "'");
    l.e->kind = action == "down" ? ShellInputEvent::ArcadeDown : ShellInputEvent::ArcadeUp;
    long bit;
    if (!WholeNumber(l.words[1], 1, 65535, &bit)) return l.Fail("an arcade button is a bit 1..65535, not '" + l.words[1] + "'");
    l.e->code = (int)bit;
    return true;
}

// app resign, app active, app terminate: the window minimised, restored,
// closed.
bool ParseApp(Line& l)
{
    // Exactly one word: resign, active or terminate, matched case-insensitively.
    if (!l.Count(1, "app resign|active|terminate")) return false;
    std::string action = l.Action();
    if (action == "resign") l.e->kind = ShellInputEvent::AppResign;
    else if (action == "active") l.e->kind = ShellInputEvent::AppActive;
    else if (action == "terminate") l.e->kind = ShellInputEvent::AppTerminate;
    else return l.Fail("app takes resign, active or terminate, not '" + l.words[0] + "'");
    return true;
}

// tilt X Y Z: an accelerometer reading in g.
bool ParseTilt(Line& l)
{
    if (!l.Count(3, "tilt X Y Z")) return false;
    l.e->kind = ShellInputEvent::Tilt;
    if (Number(l.words[0], &l.e->x) && Number(l.words[1], &l.e->y) && Number(l.words[2], &l.e->z)) return true;
    return l.Fail("bad tilt '" + l.words[0] + " " + l.words[1] + " " + l.words[2] + "'");
}

// rotate N: the device turns to orientation N.
bool ParseRotate(Line& l)
{
    long orientation;
    if (!l.Count(1, "rotate ORIENTATION")) return false;
    // Any orientation from kHostDevicePortrait to kHostDeviceFaceDown, both included, is accepted.
    if (!WholeNumber(l.words[0], kHostDevicePortrait, kHostDeviceFaceDown, &orientation))
        return l.Fail("a device orientation is 1..6, not '" + l.words[0] + "'");
    l.e->kind = ShellInputEvent::Rotate;
    l.e->code = (int)orientation;
    return true;
}

// interruption begin, interruption end: an audio interruption (a call takes
// the audio, then gives it back).
bool ParseInterruption(Line& l)
{
    if (!l.Count(1, "interruption begin|end")) return false;
    std::string action = l.Action();
    if (action != "begin" && action != "end") return l.Fail("interruption takes begin or end, not '" + l.words[0] + "'");
    l.e->kind = ShellInputEvent::Interruption;
    // Begin is stored as 1 and end as 0; ShellInput_Send passes code straight to
    // HostAudioSession_SimulateInterruption.
    l.e->code = action == "begin" ? 1 : 0;
    return true;
}

// picker pick FILE, picker cancel, picker dismiss: the photo picker's
// answers.
bool ParsePicker(Line& l)
{
    // "pick" is tested first because it alone takes a FILE word. The name is kept as written here,
    // and ShellInput_LoadFile makes it absolute later.
    std::string action = l.Action();
    if (action == "pick") {
        if (!l.Count(2, "picker pick FILE")) return false;
        l.e->kind = ShellInputEvent::PickerPick;
        l.e->text = l.words[1];
        return true;
    }
    if (!l.Count(1, "picker pick FILE|cancel|dismiss")) return false;
    if (action == "cancel") l.e->kind = ShellInputEvent::PickerCancel;
    else if (action == "dismiss") l.e->kind = ShellInputEvent::PickerDismiss;
    else return l.Fail("picker takes pick, cancel or dismiss, not '" + l.words[0] + "'");
    return true;
}

// store transaction PRODUCT purchased|restored|failed:CODE: a transaction
// the store reports on its own.
bool ParseStore(Line& l)
{
    // The state is lower-cased, so "FAILED:3" is accepted. "failed:42" gives code
    // kHostTransactionFailed and part 42; purchased and restored leave part at 0.
    if (!l.Count(3, "store transaction PRODUCT purchased|restored|failed:CODE")) return false;
    if (l.Action() != "transaction") return l.Fail("store takes transaction, not '" + l.words[0] + "'");
    l.e->kind = ShellInputEvent::StoreTransaction;
    l.e->text = l.words[1];
    std::string state = Lower(l.words[2]);
    long code = 0;
    if (state == "purchased") l.e->code = kHostTransactionPurchased;
    else if (state == "restored") l.e->code = kHostTransactionRestored;
    else if (state.compare(0, 7, "failed:") == 0 && WholeNumber(state.substr(7), 0, 1000000, &code))
        l.e->code = kHostTransactionFailed;
    else return l.Fail("a transaction is purchased, restored or failed:CODE, not '" + l.words[2] + "'");
    l.e->part = (int)code;
    return true;
}

// notification remote FILE: a remote notification whose user info is the
// JSON object in FILE.
bool ParseNotification(Line& l)
{
    // The FILE word is kept as written; ShellInput_LoadFile resolves it against the script's
    // folder and checks that it is not a non-file.
    if (!l.Count(2, "notification remote FILE")) return false;
    if (l.Action() != "remote") return l.Fail("notification takes remote, not '" + l.words[0] + "'");
    l.e->kind = ShellInputEvent::NotificationRemote;
    l.e->text = l.words[1];
    return true;
}

// ads CALLBACK ZONE, and ads not-awarded ZONE CURRENCY AMOUNT REASON: the
// full-screen video library's callbacks.
bool ParseAds(Line& l)
{
    // The loop does not stop at a match, but the names are distinct, so at most one entry matches
    // the lower-cased action.
    static const Named kCallbacks[] = {
        {"takeover-begin", kHostVideoTakeoverBegin}, {"takeover-end", kHostVideoTakeoverEnd},
        {"not-served", kHostVideoNotServed},         {"not-awarded", kHostVideoNotAwarded},
        {"ready", kHostVideoReady},                  {"not-ready", kHostVideoNotReady},
        {"no-fill", kHostVideoNoFill},
    };
    // Needed because the failure message below reads words[0]; Action alone would not guard that.
    if (l.words.empty()) return l.Fail("expected: FRAME ads CALLBACK ZONE");
    std::string action = l.Action();
    const Named* callback = nullptr;
    for (const Named& c : kCallbacks)
        if (action == c.name) callback = &c;
    if (callback == nullptr)
        return l.Fail("ads takes takeover-begin, takeover-end, not-served, not-awarded, ready, not-ready or no-fill, "
                      "not '" + l.words[0] + "'");
    l.e->kind = ShellInputEvent::AdsVideo;
    l.e->code = callback->code;
    // Every callback except not-awarded takes exactly the zone after the callback word.
    if (callback->code != kHostVideoNotAwarded) {
        if (!l.Count(2, "ads CALLBACK ZONE")) return false;
        l.e->text = l.words[1];
        return true;
    }
    // Words from the fifth on are joined with single spaces, so "ads not-awarded z coins 5 too
    // soon" gives the reason "too soon". The amount may be any int, and extra holds currency then
    // reason, the order ShellInput_Send reads them in.
    if (l.words.size() < 5) return l.Fail("expected: FRAME ads not-awarded ZONE CURRENCY AMOUNT REASON");
    long amount;
    if (!WholeNumber(l.words[3], -2147483647L - 1, 2147483647L, &amount))
        return l.Fail("the amount must be a whole number, not '" + l.words[3] + "'");
    l.e->text = l.words[1];
    l.e->part = (int)amount;
    std::string reason = l.words[4];
    for (size_t i = 5; i < l.words.size(); ++i) reason += " " + l.words[i];
    l.e->extra = {l.words[2], reason};
    return true;
}

// A field of a dialog line: "" is the empty text.
std::string DialogField(const std::string& word)
{
    // Only a word that is exactly two double quotes becomes empty; any other quotes are kept as
    // written.
    return word == "\"\"" ? std::string() : word;
}

// dialog ok [TEXT], dialog no, dialog login USER PASSWORD: answers of the
// dialogs.
bool ParseDialog(Line& l)
{
    std::string action = l.Action();
    if (action == "ok") {
        l.e->kind = ShellInputEvent::DialogOk;
        // The text is the rest of the line after "ok" and one run of blanks.
        size_t at = l.rest.find_first_not_of(" \t");
        at = at == std::string::npos ? at : l.rest.find_first_of(" \t", at);
        at = at == std::string::npos ? at : l.rest.find_first_not_of(" \t", at);
        // Without text, code stays 0 and ShellInput_Send sets hasText false. "ok \"\"" sets code 1
        // with an empty text, so an empty answer differs from no answer. "dialog ok  hello world"
        // gives "hello world".
        if (at != std::string::npos) {
            l.e->code = 1;
            l.e->text = DialogField(l.rest.substr(at));
        }
        return true;
    }
    if (action == "no") {
        l.e->kind = ShellInputEvent::DialogNo;
        // The kind is set before the count is checked; "no" must stand alone.
        return l.Count(1, "dialog no");
    }
    if (action == "login") {
        // Both fields go through DialogField, so "" gives an empty user or password.
        if (!l.Count(3, "dialog login USER PASSWORD")) return false;
        l.e->kind = ShellInputEvent::DialogLogin;
        l.e->text = DialogField(l.words[1]);
        l.e->text2 = DialogField(l.words[2]);
        return true;
    }
    // With no words the message quotes nothing rather than reading words[0].
    return l.Fail("dialog takes ok, no or login, not '" + (l.words.empty() ? std::string() : l.words[0]) + "'");
}

// game-service challenge received|completed|remote-completed|selected N:
// challenge N of the services file's list reaches the challenge delegate.
bool ParseGameService(Line& l)
{
    static const Named kEvents[] = {{"received", kHostChallengeReceived},
                                    {"completed", kHostChallengeCompleted},
                                    {"remote-completed", kHostChallengeRemoteCompleted},
                                    {"selected", kHostChallengeSelected}};
    const char* usage = "game-service challenge received|completed|remote-completed|selected N";
    if (!l.Count(3, usage)) return false;
    if (l.Action() != "challenge") return l.Fail("game-service takes challenge, not '" + l.words[0] + "'");
    l.e->kind = ShellInputEvent::GameServiceChallenge;
    // -1 remains when no event name matches, and the check below turns that into the error.
    l.e->code = -1;
    for (const Named& n : kEvents)
        if (Lower(l.words[1]) == n.name) l.e->code = n.code;
    if (l.e->code < 0)
        return l.Fail("a challenge event is received, completed, remote-completed or selected, not '" + l.words[1] + "'");
    long index;
    // The challenge index goes to part; ShellInput_Send reports a warning if the host has no
    // challenge at that index.
    if (!WholeNumber(l.words[2], 0, 1000000, &index)) return l.Fail("a challenge is a number from 0, not '" + l.words[2] + "'");
    l.e->part = (int)index;
    return true;
}

// An event word paired with the reader that parses the rest of its line.
struct EventReader {
    const char* word;
    bool (*read)(Line& line);
};

// The table order is also the order of the names listed in the unknown-event message.
const EventReader kReaders[] = {
    {"key", ParseKey},     {"text", ParseText}, {"mouse", ParseMouse},   {"wheel", ParseWheel},
    {"touch", ParseTouch}, {"pad", ParsePad},   {"arcade", ParseArcade}, {"app", ParseApp},
    {"tilt", ParseTilt},   {"rotate", ParseRotate}, {"interruption", ParseInterruption},
    {"picker", ParsePicker}, {"store", ParseStore}, {"notification", ParseNotification},
    {"ads", ParseAds},
    {"dialog", ParseDialog},
    {"game-service", ParseGameService},
};

// One line: false with a message.
bool ParseLine(const std::string& line, ShellInputEvent* e, std::string* message)
{
    // The line comes with its leading blanks already removed. The frame is read first, then the
    // event word, and getline takes everything after the event word as rest. A line holding only a
    // frame fails the frame check with an empty word, or reaches the unknown-event message with an
    // empty event word.
    std::istringstream in(line);
    std::string frame, what;
    in >> frame >> what;
    if (!WholeNumber(frame, 1, kShellInputFrameMax, &e->frame)) {
        *message = "the frame must be a whole number from 1 to " + std::to_string(kShellInputFrameMax) + ", not '" +
                   frame + "'";
        return false;
    }
    Line l{{}, {}, e, message};
    std::getline(in, l.rest);
    std::istringstream rest(l.rest);
    for (std::string w; rest >> w;) l.words.push_back(w);
    what = Lower(what);
    std::string known;
    for (const EventReader& r : kReaders) {
        if (what == r.word) return r.read(l);
        // Names are joined with ", " except " or " before the last, giving "key, text, ... dialog
        // or game-service". The list is complete only when no reader matched, which is the only
        // time it is used.
        known += known.empty() ? "" : &r == &kReaders[std::size(kReaders) - 1] ? " or " : ", ";
        known += r.word;
    }
    *message = "unknown event '" + what + "' (" + known + ")";
    return false;
}

}  // namespace

// number counts every line, blank and '#' lines included, so "line N" in errors matches the file.
// A trailing '\r' is dropped for CRLF files. The first bad line stops the parse and leaves *events
// untouched. stable_sort keeps file order within a frame: frames 5, 2, 5 come out as 2, 5 (first),
// 5 (second).
bool ShellInput_Parse(const std::string& text, std::vector<ShellInputEvent>* events, std::string* error)
{
    std::istringstream in(text);
    std::vector<ShellInputEvent> out;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        ShellInputEvent e;
        e.line = number;
        std::string message;
        if (!ParseLine(line.substr(start), &e, &message)) {
            *error = "line " + std::to_string(number) + ": " + message;
            return false;
        }
        out.push_back(e);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const ShellInputEvent& a, const ShellInputEvent& b) { return a.frame < b.frame; });
    *events = std::move(out);
    return true;
}

// Only picker picks and remote notifications carry a file path in text.
bool ShellInput_NamesFile(const ShellInputEvent& e)
{
    return e.kind == ShellInputEvent::PickerPick || e.kind == ShellInputEvent::NotificationRemote;
}

// The read is capped at kShellInputMaxFile, and parse errors gain the path as a prefix.
bool ShellInput_LoadFile(const std::string& path, std::string* error)
{
    std::string text;
    InputFileResult read;
    if (!InputFile_Read(path.c_str(), kShellInputMaxFile, &text, &read)) {
        *error = "cannot read " + path + ": " + read.Why();
        return false;
    }
    std::vector<ShellInputEvent> events;
    if (!ShellInput_Parse(text, &events, error)) {
        *error = path + ": " + *error;
        return false;
    }
    // Picked files and user infos are named from the script's folder; the
    // picker waits for the answers the script holds.
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    int answers = 0;
    for (ShellInputEvent& e : events) {
        bool file = ShellInput_NamesFile(e);
        if (file && !e.text.empty() && e.text[0] != '/') e.text = folder + e.text;
        // This relies on PickerPick, PickerCancel and PickerDismiss being adjacent in the enum, in
        // that order; the pad range below relies on the same kind of ordering from PadConnect to
        // PadAxis.
        if (e.kind >= ShellInputEvent::PickerPick && e.kind <= ShellInputEvent::PickerDismiss) ++answers;
        // A missing or oversized file is the game's to hear of when the
        // event comes (a cancel, a failed notification); anything else
        // that is not a file stops the run here.
        if (file && InputFile_Check(e.text.c_str(), UINT64_MAX).status == InputFileStatus::NotAFile) {
            *error = path + ": line " + std::to_string(e.line) + ": " +
                     (e.kind == ShellInputEvent::PickerPick ? "the picked file " : "the user info file ") + e.text +
                     " is not a file";
            return false;
        }
    }
    // A script that names a pad plays with scripted pads only.
    bool pads = std::any_of(events.begin(), events.end(), [](const ShellInputEvent& e) {
        return e.kind >= ShellInputEvent::PadConnect && e.kind <= ShellInputEvent::PadAxis;
    });
    // The gamepad source is changed only when some pad event exists; otherwise the source is left
    // as it was.
    if (pads) HostGamepad_SetSource(HostGamepadSource::Scripted);
    HostPicker_SetScriptedAnswers(answers);
    // Replaces any earlier loaded events and starts delivery again from the first one.
    g_Shell.inputEvents = std::move(events);
    g_Shell.inputNext = 0;
    return true;
}

// Pad slots arrive 1-based and are made 0-based, and part is cast back to the host enum that its
// table came from.
void ShellInput_Send(const ShellInputEvent& e)
{
    switch (e.kind) {
    case ShellInputEvent::KeyDown:
        HostInput_Key(e.code, true);
        break;
    case ShellInputEvent::KeyUp:
        HostInput_Key(e.code, false);
        break;
    case ShellInputEvent::Text:
        HostInput_Text(e.text.c_str());
        break;
    case ShellInputEvent::MouseDown:
        HostInput_MouseDown(e.code, e.x, e.y);
        break;
    case ShellInputEvent::MouseUp:
        HostInput_MouseUp(e.code, e.x, e.y);
        break;
    case ShellInputEvent::MouseMove:
        HostInput_MouseMove(e.x, e.y);
        break;
    case ShellInputEvent::Wheel:
        HostInput_Wheel(e.code);
        break;
    case ShellInputEvent::TouchDown:
        HostInput_TouchDown(e.code, e.x, e.y);
        break;
    case ShellInputEvent::TouchMove:
        HostInput_TouchMove(e.code, e.x, e.y);
        break;
    case ShellInputEvent::TouchUp:
        HostInput_TouchUp(e.code, e.x, e.y);
        break;
    case ShellInputEvent::PadConnect:
        HostGamepad_ScriptConnect(e.code - 1, (HostGamepadProfile)e.part);
        break;
    case ShellInputEvent::PadDisconnect:
        HostGamepad_ScriptDisconnect(e.code - 1);
        break;
    case ShellInputEvent::PadButton:
        // kShellPadPause is not a HostGamepadButton, so it needs its own host call.
        if (e.part == kShellPadPause) HostGamepad_ScriptPause(e.code - 1, (float)e.x);
        else HostGamepad_ScriptButton(e.code - 1, (HostGamepadButton)e.part, (float)e.x);
        break;
    case ShellInputEvent::PadAxis:
        HostGamepad_ScriptAxis(e.code - 1, (HostGamepadAxis)e.part, (float)e.x);
        break;
    case ShellInputEvent::ArcadeDown:
        HostArcade_Button(e.code, true);
        break;
    case ShellInputEvent::ArcadeUp:
        HostArcade_Button(e.code, false);
        break;
    case ShellInputEvent::AppResign:
        HostApp_ResignActive();
        break;
    case ShellInputEvent::AppActive:
        HostApp_BecomeActive();
        break;
    case ShellInputEvent::AppTerminate:
        HostApp_Terminate(0);
        break;
    case ShellInputEvent::Tilt:
        HostAccelerometer_Simulate(e.x, e.y, e.z);
        break;
    case ShellInputEvent::Rotate:
        HostOrientation_SetDevice(e.code);
        break;
    case ShellInputEvent::Interruption:
        HostAudioSession_SimulateInterruption(e.code);
        break;
    case ShellInputEvent::PickerPick:
        HostPicker_ScriptPick(e.text);
        break;
    case ShellInputEvent::PickerCancel:
        HostPicker_ScriptCancel();
        break;
    case ShellInputEvent::PickerDismiss:
        HostPicker_ScriptDismiss();
        break;
    case ShellInputEvent::StoreTransaction:
        HostStore_ScriptTransaction(e.text, e.code, e.part);
        break;
    case ShellInputEvent::NotificationRemote:
        HostNotifications_ScriptRemote(e.text);
        break;
    case ShellInputEvent::AdsVideo:
        // extra holds two entries only for not-awarded, which is the only case that reads it.
        if (e.code == kHostVideoNotAwarded) HostAds_ScriptVideo(e.code, e.text, e.extra[0], e.part, e.extra[1]);
        else HostAds_ScriptVideo(e.code, e.text);
        break;
    case ShellInputEvent::DialogOk:
    case ShellInputEvent::DialogNo:
    case ShellInputEvent::DialogLogin: {
        HostDialogScripted line;
        line.kind = e.kind == ShellInputEvent::DialogOk   ? HostDialogScriptKind::Ok
                    : e.kind == ShellInputEvent::DialogNo ? HostDialogScriptKind::No
                                                          : HostDialogScriptKind::Login;
        // For login, code is 0, so hasText is false; text and user both come from e.text, and the
        // kind decides which one the host uses.
        line.hasText = e.code == 1;
        line.text = e.text;
        line.user = e.text;
        line.password = e.text2;
        HostDialog_Script(line);
        break;
    }
    case ShellInputEvent::GameServiceChallenge:
        // A challenge index outside the services file's list is not fatal; only a warning is
        // logged.
        if (!HostGameService_ScriptChallenge(e.code, e.part))
            HostLog_WriteAt(ConsoleLevel::Warning,
                            ("game-service: no challenge " + std::to_string(e.part) + " in the services file").c_str());
        break;
    }
}

// Stops at the first event with a later frame while the app reports active, and stops altogether
// once the app is terminating, so events after a terminate stay pending. With events at frames 3,
// 3 and 7, Deliver(3) sends two, and Deliver(5) sends none unless the app is inactive.
void ShellInput_Deliver(long frame)
{
    ShellState& s = g_Shell;
    while (s.inputNext < s.inputEvents.size() && !HostApp_Terminating()) {
        // An inactive application runs no frame: later events come at once.
        if (s.inputEvents[s.inputNext].frame > frame && HostApp_IsActive()) break;
        // inputNext is advanced before the send, so an event is never sent twice, even if the send
        // changes the app's state.
        ShellInput_Send(s.inputEvents[s.inputNext++]);
    }
}

// Stays true after a terminate stops delivery with events left over.
bool ShellInput_Pending()
{
    return g_Shell.inputNext < g_Shell.inputEvents.size();
}
