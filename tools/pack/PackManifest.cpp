// game.json into a Game, by the key tables below: each key's reader and its
// documentation (Pack_ManifestDoc, docs/PACKER.md). Every error names the
// manifest (or code file), line and column; unknown keys and event names are
// errors that suggest the nearest known one.
//
// A new kind of resource adds its record to Pack.h, a KeyTable for its keys
// here and a Resources(...) line to ManifestKeys() (the docs and the
// packer's summary line follow); scripts/update-docs refreshes
// docs/PACKER.md.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <tuple>
#include <type_traits>

#include "Base/UTF8.h"
#include "pack/ManifestKeys.h"

namespace twpack {

// Formats a message as file:line:column: message, using "<game>" when there is no file. The column
// appears only after a line, and neither appears when zero. For example, {"game.json", 12, 5} with
// warning set gives "game.json:12:5: warning: ...".
std::string Diagnostic::Text() const
{
    std::string s = place.file.empty() ? std::string("<game>") : place.file;
    if (place.line > 0) {
        s += ':' + std::to_string(place.line);
        if (place.column > 0) s += ':' + std::to_string(place.column);
    }
    s += warning ? ": warning: " : ": ";
    s += message;
    return s;
}

// Joins a manifest-relative path to its folder. An empty or "." base, or an absolute path, gives
// path unchanged. A base ending in '/' gets no second slash, so "assets" and "assets/" with
// "a.png" both give "assets/a.png".
std::string Pack_JoinPath(const std::string& base, const std::string& path)
{
    if (base.empty() || base == "." || (!path.empty() && path[0] == '/')) return path;
    return base.back() == '/' ? base + path : base + "/" + path;
}

// Describes the accepted range in words. A bound at kIntMin or kIntMax counts as open, so (1,
// kIntMax) gives "at least 1". Both bounds open give "", the buffer's initial text.
std::string Pack_RangeText(double lo, double hi)
{
    char text[96] = "";
    if (lo > kIntMin && hi < kIntMax) std::snprintf(text, sizeof text, "%.0f to %.0f", lo, hi);
    else if (lo > kIntMin) std::snprintf(text, sizeof text, "at least %.0f", lo);
    else if (hi < kIntMax) std::snprintf(text, sizeof text, "at most %.0f", hi);
    return text;
}

// Stored colours keep red in the low byte, as ReadColour builds them, so the bytes are swapped
// back for "#RRGGBB". For example, 0xFF0080FF gives "#FF8000", or "#FFFF8000" with alpha.
std::string Pack_ColourText(uint32_t colour, bool withAlpha)
{
    uint32_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    char text[16];
    if (withAlpha) std::snprintf(text, sizeof text, "#%02X%06X", (unsigned)(colour >> 24), (unsigned)rgb);
    else std::snprintf(text, sizeof text, "#%06X", (unsigned)rgb);
    return text;
}

// ---- ManifestReader --------------------------------------------------------------

bool ManifestReader::Expect(const JsonValue& v, JsonValue::Kind kind, const std::string& what)
{
    // Builds an empty value of the wanted kind only to ask it for that kind's name for the
    // message.
    if (v.kind == kind) return true;
    JsonValue want;
    want.kind = kind;
    // An empty what means the value is the manifest's root.
    Error(At(v), (what.empty() ? "the manifest" : what) + " must be " + want.KindName() + ", not " + v.KindName());
    return false;
}

// Reports an unknown key with what Pack_DidYouMean offers from the known names.
void ManifestReader::UnknownKey(const SourcePlace& at, const std::string& name, const NameList& known,
                                const std::string& what)
{
    // An empty what again stands for the manifest's root.
    Error(at, "unknown key \"" + name + "\" in " + (what.empty() ? "the manifest" : what) +
                  Pack_DidYouMean(name, known));
}

void ManifestReader::ReadString(const JsonValue& v, std::string* out, const std::string& what)
{
    if (Expect(v, JsonValue::String, what)) *out = v.text;
}

// The numbers 0 and 1 are accepted as false and true. Any other number falls through to Expect and
// is reported as not a bool.
void ManifestReader::ReadBool(const JsonValue& v, bool* out, const std::string& what)
{
    if (v.kind == JsonValue::Number && (v.number == 0 || v.number == 1)) *out = v.number != 0;
    else if (Expect(v, JsonValue::Bool, what)) *out = v.boolean;
}

// On any error *out keeps its earlier value, so the key's default survives. A non-integer such as
// 2.5 and a value outside [lo, hi] get the same message.
void ManifestReader::ReadInt(const JsonValue& v, int* out, const std::string& what, double lo, double hi)
{
    if (!Expect(v, JsonValue::Number, what)) return;
    if (!v.IsInteger() || v.number < lo || v.number > hi) {
        char range[96];
        // %.0f prints the bounds whole, so open bounds appear as the full kIntMin or kIntMax
        // numbers.
        std::snprintf(range, sizeof range, "a whole number from %.0f to %.0f", lo, hi);
        Error(At(v), what + " must be " + range);
        return;
    }
    *out = (int)v.number;
}

void ManifestReader::ReadFloat(const JsonValue& v, float* out, const std::string& what)
{
    if (Expect(v, JsonValue::Number, what)) *out = (float)v.number;
}

// Accepts an unsigned 32-bit number, used as the stored value without any swap, or "#RRGGBB" or
// "#AARRGGBB". On any other input *out is left unchanged and an error is reported.
void ManifestReader::ReadColour(const JsonValue& v, uint32_t* out, const std::string& what, bool withAlpha)
{
    if (v.kind == JsonValue::Number && v.IsInteger() && v.number >= 0 && v.number <= 4294967295.0) {
        *out = (uint32_t)v.number;
        return;
    }
    if (v.kind == JsonValue::String && (v.text.size() == 7 || v.text.size() == 9) && v.text[0] == '#') {
        char* end = nullptr;
        // strtoul must consume every character after '#'. A text with any non-hex character leaves
        // end short of the terminator and is refused below.
        unsigned long n = std::strtoul(v.text.c_str() + 1, &end, 16);
        if (*end == '\0') {
            uint32_t rgb = (uint32_t)n & 0xFFFFFF;
            // Seven characters mean no alpha was written, so it is fully opaque.
            uint32_t alpha = v.text.size() == 9 ? (uint32_t)(n >> 24) : 0xFF;
            // Swaps red and blue so that red sits in the low byte. For example, "#FF8000" gives n
            // = 0xFF8000 and bgr = 0x0080FF, stored as 0xFF0080FF when withAlpha is set.
            uint32_t bgr = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
            *out = withAlpha ? bgr | (alpha << 24) : bgr;
            return;
        }
    }
    Error(At(v), what + " must be a colour: \"#RRGGBB\" or a number");
}

// Reads a code file named relative to the manifest into code, replacing whatever the code held. On
// failure code is untouched and why holds the reason.
bool ManifestReader::ReadCodeFile(const std::string& relative, Code* code, std::string* why)
{
    std::string path = Path(relative);
    std::vector<uint8_t> bytes;
    // The read is capped at kMaxTextFileBytes.
    if (!m_Files.Read(path, kMaxTextFileBytes, &bytes, why)) return false;
    code->present = true;
    code->text.assign(bytes.begin(), bytes.end());
    code->place = SourcePlace{path, 1, 0};
    code->file = relative;
    code->inlineText = false;
    // Column data belongs only to text written inline in the manifest; file text has none.
    code->columns.clear();
    return true;
}

// Code: inline text, {"file": path}, {"asm": text} or {"asm_file": path}.
void ManifestReader::ReadCode(const JsonValue& v, Code* code, const std::string& what)
{
    // Set before any check, so a malformed code value still marks the code as present.
    code->present = true;
    if (v.kind == JsonValue::String) {
        code->text = v.text;
        code->place = At(v);
        // Inline text belongs to the manifest itself; columns carries the string's own column data
        // along with the text.
        code->file = m_ManifestFile;
        code->inlineText = true;
        code->columns = v.textColumns;
        return;
    }
    // An object form must have exactly one member; an object with none or with two keys is refused
    // as a whole.
    if (v.kind != JsonValue::Object || v.members.size() != 1) {
        Error(At(v), what + " must be code: a string, {\"file\": ...}, {\"asm\": ...} or {\"asm_file\": ...}");
        return;
    }
    const std::string& key = v.members[0].first;
    const JsonValue& arg = v.members[0].second;
    static const std::vector<std::string> kForms = {"file", "asm", "asm_file"};
    if (std::find(kForms.begin(), kForms.end(), key) == kForms.end()) {
        // Built once, on the first unknown form, and reused by later calls.
        static const NameList kFormNames(kForms);
        UnknownKey(AtKey(v, 0), key, kFormNames, "the code of " + what);
        return;
    }
    if (!Expect(arg, JsonValue::String, what + " " + key)) return;
    // Inline assembly keeps code->file as it was; only the text, place and columns come from the
    // argument.
    if (key == "asm") {
        code->assembly = true;
        code->text = arg.text;
        code->place = At(arg);
        code->inlineText = true;
        code->columns = arg.textColumns;
        return;
    }
    // "file" and "asm_file" share the file reading and differ only in this flag.
    code->assembly = key == "asm_file";
    std::string why;
    if (!ReadCodeFile(arg.text, code, &why))
        Error(At(arg), "cannot read the code file \"" + arg.text + "\" of " + what + ": " + why);
}

namespace {

// ---- Events -------------------------------------------------------------------------

struct Named {
    // Holds a sub-event's number, looked up by the name beside it.
    int value;
    const char* name;
};

// Key names and the key codes they stand for; KeyCode searches this table after numbers, letters,
// digits and F keys.
const Named kKeys[] = {
    {KEY_EVENT_NONE, "nokey"}, {KEY_EVENT_ANY, "anykey"}, {8, "backspace"}, {9, "tab"}, {13, "enter"}, {16, "shift"}, {17, "ctrl"},
    {18, "alt"}, {27, "escape"}, {32, "space"}, {33, "pageup"}, {34, "pagedown"}, {35, "end"}, {36, "home"},
    {37, "left"}, {38, "up"}, {39, "right"}, {40, "down"}, {45, "insert"}, {46, "delete"},
};

// The mouse sub-event names accepted after "mouse:".
const Named kMouse[] = {
    {MOUSE_LEFT_BUTTON, "left_button"},
    {MOUSE_RIGHT_BUTTON, "right_button"},
    {MOUSE_MIDDLE_BUTTON, "middle_button"},
    {MOUSE_NO_BUTTON, "no_button"},
    {MOUSE_LEFT_PRESS, "left_pressed"},
    {MOUSE_RIGHT_PRESS, "right_pressed"},
    {MOUSE_MIDDLE_PRESS, "middle_pressed"},
    {MOUSE_LEFT_RELEASE, "left_released"},
    {MOUSE_RIGHT_RELEASE, "right_released"},
    {MOUSE_MIDDLE_RELEASE, "middle_released"},
    {MOUSE_ENTER, "mouse_enter"},
    {MOUSE_LEAVE, "mouse_leave"},
    {MOUSE_GLOBAL_LEFT_BUTTON, "global_left_button"},
    {MOUSE_GLOBAL_RIGHT_BUTTON, "global_right_button"},
    {MOUSE_GLOBAL_MIDDLE_BUTTON, "global_middle_button"},
    {MOUSE_GLOBAL_LEFT_PRESS, "global_left_pressed"},
    {MOUSE_GLOBAL_RIGHT_PRESS, "global_right_pressed"},
    {MOUSE_GLOBAL_MIDDLE_PRESS, "global_middle_pressed"},
    {MOUSE_GLOBAL_LEFT_RELEASE, "global_left_released"},
    {MOUSE_GLOBAL_RIGHT_RELEASE, "global_right_released"},
    {MOUSE_GLOBAL_MIDDLE_RELEASE, "global_middle_released"},
    {MOUSE_WHEEL_UP, "wheel_up"},
    {MOUSE_WHEEL_DOWN, "wheel_down"},
};

// Names of "other" sub-events, accepted both as single words and after "other:".
const Named kOther[] = {
    {OTHER_OUTSIDE_ROOM, "outside_room"},
    {OTHER_INTERSECT_BOUNDARY, "intersect_boundary"},
    {OTHER_GAME_START, "game_start"},
    {OTHER_GAME_END, "game_end"},
    {OTHER_ROOM_START, "room_start"},
    {OTHER_ROOM_END, "room_end"},
    {OTHER_NO_MORE_LIVES, "no_more_lives"},
    {OTHER_ANIMATION_END, "animation_end"},
    {OTHER_END_OF_PATH, "end_of_path"},
    {OTHER_NO_MORE_HEALTH, "no_more_health"},
    {OTHER_CLOSE_BUTTON, "close_button"},
    {OTHER_ANIMATION_UPDATE, "animation_update"},
    {kAsyncEventImageLoaded, "async_image_loaded"},
    {kAsyncEventSoundLoaded, "async_sound_loaded"},
    {kAsyncEventHttp, "async_http"},
    {kAsyncEventDialog, "async_dialog"},
    {kAsyncEventIap, "async_iap"},
    {kAsyncEventCloud, "async_cloud"},
    {kAsyncEventNetworking, "async_networking"},
    {kAsyncEventSteam, "async_steam"},
    {kAsyncEventSocial, "async_social"},
    {kAsyncEventPush, "async_push"},
    {kAsyncEventSaveLoad, "async_save_load"},
    {kAsyncEventAudioRecording, "async_audio_recording"},
    {kAsyncEventAudioPlayback, "async_audio_playback"},
    {kAsyncEventSystem, "async_system"},
};

// Events named by one word.
struct PlainEvent {
    // The whole event key as written in the manifest.
    const char* name;
    int type;
    int sub;
};
// "draw" and "step" also appear among the argument forms. A key with a colon never reaches this
// table, so the two forms do not clash.
const PlainEvent kPlainEvents[] = {
    {"create", EVENT_CREATE, EVENT_SUB_NONE}, {"destroy", EVENT_DESTROY, EVENT_SUB_NONE},
    {"step", EVENT_STEP, STEP_NORMAL},        {"begin_step", EVENT_STEP, STEP_BEGIN},
    {"end_step", EVENT_STEP, STEP_END},       {"draw", EVENT_DRAW, DRAW_NORMAL},
};

// "alarm3": a word and a number from 0 below count; sub-event first + N.
struct NumberedEvent {
    // The word the number follows, as in "alarm" in "alarm3".
    const char* prefix;
    int type;
    int first;
    // How many numbered names exist; the name's number must be below this.
    int count;
};
// For example, "user2" gives type EVENT_OTHER and sub OTHER_USER0 + 2.
const NumberedEvent kNumberedEvents[] = {
    {"alarm", EVENT_ALARM, 0, INSTANCE_ALARM_COUNT},
    {"user", EVENT_OTHER, OTHER_USER0, OTHER_USER_COUNT},
    {"outside_view", EVENT_OTHER, OTHER_OUTSIDE_VIEW0, OTHER_VIEW_COUNT},
    {"boundary_view", EVENT_OTHER, OTHER_BOUNDARY_VIEW0, OTHER_VIEW_COUNT},
};

// "keypress:space": a word, a colon and an argument.
enum class EventArg { Object, Key, Mouse, Other, Number };
struct ArgEvent {
    const char* head;
    int type;
    EventArg arg;
    // Object forms ignore this field; Key forms check their limit in KeyCode.
    int maxNumber;  // EventArg::Number, Mouse and Other: the highest number
};
// The upper bound of the number accepted by the mouse, other and draw argument forms.
constexpr int kLastSub = 255;  // the highest sub-event of a numbered form
const ArgEvent kArgEvents[] = {
    {"collision", EVENT_COLLISION, EventArg::Object, 0},
    {"keyboard", EVENT_KEYBOARD, EventArg::Key, KEY_EVENT_LAST_CODE},
    {"keypress", EVENT_KEYPRESS, EventArg::Key, KEY_EVENT_LAST_CODE},
    {"keyrelease", EVENT_KEYRELEASE, EventArg::Key, KEY_EVENT_LAST_CODE},
    {"mouse", EVENT_MOUSE, EventArg::Mouse, kLastSub},
    {"other", EVENT_OTHER, EventArg::Other, kLastSub},
    {"draw", EVENT_DRAW, EventArg::Number, kLastSub},
    {"step", EVENT_STEP, EventArg::Number, STEP_END},
};

// Searches the table in order and takes the first entry whose name equals name exactly, case
// included. On no match *out is untouched.
template <size_t N>
bool LookUp(const Named (&table)[N], const std::string& name, int* out)
{
    for (const Named& n : table) {
        if (name == n.name) {
            *out = n.value;
            return true;
        }
    }
    return false;
}

// Lists a table's names in table order, for suggestions.
template <size_t N>
NameList NamesOf(const Named (&table)[N])
{
    std::vector<std::string> names;
    for (const Named& n : table) names.emplace_back(n.name);
    return NameList(std::move(names));
}

// Accepts 1 to 9 decimal digits and nothing else, with no sign or spaces. Nine digits at most keep
// v within int, since 999999999 < 2^31. For example, "007" gives 7, while "" and "-1" fail.
bool ParseInt(const std::string& s, int* out)
{
    if (s.empty() || s.size() > 9) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

// A key: a number, a letter or digit ("A" is 65), F1..F12, or a name of kKeys.
bool KeyCode(const std::string& s, int* out)
{
    // A number above KEY_EVENT_LAST_CODE returns false here without trying the names; *out has
    // already been overwritten.
    if (ParseInt(s, out)) return *out <= KEY_EVENT_LAST_CODE;
    if (s.size() == 1 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= '0' && s[0] <= '9'))) {
        *out = s[0];
        return true;
    }
    // A lower-case letter means the same key as its capital: "a" gives 65.
    if (s.size() == 1 && s[0] >= 'a' && s[0] <= 'z') {
        *out = s[0] - 'a' + 'A';
        return true;
    }
    // F1 to F12 map to 112 to 123 (111 + n). "F0", "F13" and other texts of this shape fall
    // through to the names.
    if (s.size() >= 2 && s.size() <= 3 && (s[0] == 'f' || s[0] == 'F')) {
        int n = 0;
        if (ParseInt(s.substr(1), &n) && n >= 1 && n <= 12) {
            *out = 111 + n;
            return true;
        }
    }
    return LookUp(kKeys, s, out);
}

// Every event name without an argument.
NameList EventWords()
{
    // Each numbered name is listed one by one (alarm0, alarm1, ...) so that the nearest-name
    // search can suggest, say, "alarm3".
    std::vector<std::string> words;
    for (const PlainEvent& e : kPlainEvents) words.emplace_back(e.name);
    for (const NumberedEvent& e : kNumberedEvents)
        for (int i = 0; i < e.count; ++i) words.push_back(e.prefix + std::to_string(i));
    for (const Named& n : kOther) words.emplace_back(n.name);
    return NameList(std::move(words));
}

// The words before the colon of the events with an argument.
NameList EventHeads()
{
    std::vector<std::string> heads;
    for (const ArgEvent& a : kArgEvents) heads.emplace_back(a.head);
    return NameList(std::move(heads));
}

// Reads an event name into e; false with the reason (and a suggestion) in
// *why.
bool EventKey(const std::string& key, Event* e, std::string* why)
{
    // Only the first colon splits the key; anything after it, colons included, is the argument.
    size_t colon = key.find(':');
    int n = 0;
    // Stores the event and returns true, so each match can end with "return set(...)".
    auto set = [&](int type, int sub) {
        e->type = type;
        e->sub = sub;
        return true;
    };
    // The suggestion: near (the whole name), or before and after around
    // it, when a name is near.
    auto suggest = [&](const std::string& near, const std::string& before = "", const std::string& after = "") {
        // With no near name *why stays empty and the message carries no suggestion.
        if (!near.empty()) *why = Pack_Suggest(before + near + after);
        return false;
    };
    if (colon == std::string::npos) {
        for (const PlainEvent& p : kPlainEvents)
            if (key == p.name) return set(p.type, p.sub);
        // Prefixes are tried in table order. A prefix that matches but is followed by anything
        // other than digits moves on to the next prefix.
        for (const NumberedEvent& ne : kNumberedEvents) {
            std::string prefix = ne.prefix;
            if (key.compare(0, prefix.size(), prefix) != 0 || !ParseInt(key.substr(prefix.size()), &n)) continue;
            if (n < ne.count) return set(ne.type, ne.first + n);
            *why = " (" + prefix + "0 .. " + prefix + std::to_string(ne.count - 1) + ")";
            return false;
        }
        if (LookUp(kOther, key, &n)) return set(EVENT_OTHER, n);
        // Built on first use and kept for later calls, as are the other suggestion lists below.
        static const NameList words = EventWords();
        return suggest(words.Nearest(key));
    }
    std::string head = key.substr(0, colon);
    std::string arg = key.substr(colon + 1);
    const ArgEvent* form = nullptr;
    // There is no break, so the last entry with this head would win; the heads in kArgEvents are
    // all different.
    for (const ArgEvent& a : kArgEvents)
        if (head == a.head) form = &a;
    if (form == nullptr) {
        static const NameList heads = EventHeads();
        // The suggestion keeps the argument as written, so "keypres:A" suggests "keypress:A".
        return suggest(heads.Nearest(head), "", ":" + arg);
    }
    // The limit is the form's own maxNumber, which is STEP_END for "step" and kLastSub for "draw",
    // "mouse" and "other".
    auto number = [&]() { return ParseInt(arg, &n) && n <= form->maxNumber; };
    switch (form->arg) {
    case EventArg::Object:
        // An empty object name fails without a reason, so the message says only that the event is
        // unknown.
        if (arg.empty()) return false;
        e->collisionWith = arg;
        // Sub -1 with the object's name in collisionWith; the name is kept here as written.
        return set(form->type, -1);
    case EventArg::Key: {
        if (KeyCode(arg, &n)) return set(form->type, n);
        static const NameList keys = NamesOf(kKeys);
        // The suggestion keeps the head, as in "keypress:space" for "keypress:spce".
        return suggest(keys.Nearest(arg), head + ":");
    }
    case EventArg::Mouse: {
        // A number is tried before a name, so "mouse:5" and "mouse:left_button" both work.
        if (number() || LookUp(kMouse, arg, &n)) return set(form->type, n);
        static const NameList mouse = NamesOf(kMouse);
        return suggest(mouse.Nearest(arg), head + ":");
    }
    case EventArg::Other: {
        if (number() || LookUp(kOther, arg, &n)) return set(form->type, n);
        static const NameList other = NamesOf(kOther);
        return suggest(other.Nearest(arg), head + ":");
    }
    case EventArg::Number:
        if (number()) return set(form->type, n);
        *why = " (" + head + ":0 .. " + head + ":" + std::to_string(form->maxNumber) + ")";
        return false;
    }
    return false;
}

// The event names' documentation.
class EventDoc : public DocSection {
public:
    // The event names' section of the manifest documentation; the table rows are built from the
    // same tables that EventKey reads.
    EventDoc()
        : DocSection("Event names",
                     "The keys of an object's `events`. KEY is a key code (`32`), a letter or digit (`A`, `7`), "
                     "`F1` .. `F12` or a key name; mouse and other sub-events also go by their names.")
    {
    }

    // Writes a Markdown table of every event form with its type and sub-event numbers, then the
    // key and mouse names with their values.
    std::string Body() const override
    {
        std::string s = "| name | event type | sub-event |\n|---|---|---|\n";
        auto row = [&](const std::string& name, const std::string& type, const std::string& sub) {
            s += "| " + name + " | " + type + " | " + sub + " |\n";
        };
        for (const PlainEvent& p : kPlainEvents)
            row("`" + std::string(p.name) + "`", std::to_string(p.type), std::to_string(p.sub));
        for (const NumberedEvent& ne : kNumberedEvents) {
            // Each numbered family takes one row covering its whole range, such as `alarm0` ..
            // `alarm11`.
            std::string last = std::to_string(ne.count - 1);
            row("`" + std::string(ne.prefix) + "0` .. `" + ne.prefix + last + "`", std::to_string(ne.type),
                std::to_string(ne.first) + " .. " + std::to_string(ne.first + ne.count - 1));
        }
        for (const Named& n : kOther) row(std::string("`") + n.name + "`", std::to_string(EVENT_OTHER), std::to_string(n.value));
        for (const ArgEvent& a : kArgEvents) {
            std::string head = a.head;
            std::string max = std::to_string(a.maxNumber);
            switch (a.arg) {
            case EventArg::Object: row("`" + head + ":OBJECT`", std::to_string(a.type), "the object's index"); break;
            case EventArg::Key: row("`" + head + ":KEY`", std::to_string(a.type), "the key code"); break;
            case EventArg::Mouse:
            case EventArg::Other:
                row("`" + head + ":N`, `" + head + ":NAME`", std::to_string(a.type),
                    "N (0 .. " + max + ") or the number of NAME");
                break;
            case EventArg::Number: row("`" + head + ":N`", std::to_string(a.type), "N, 0 .. " + max); break;
            }
        }
        // Other names are already table rows above, so only the key and mouse names get lists
        // here.
        s += "\nKey names: ";
        ListNames(kKeys, &s);
        s += "\n\nMouse names (`mouse:NAME`): ";
        ListNames(kMouse, &s);
        s += "\n";
        return s;
    }

private:
    // Appends the table's names as "`name` (value)", separated by commas and ended with a full
    // stop.
    template <size_t N>
    static void ListNames(const Named (&table)[N], std::string* s)
    {
        for (size_t i = 0; i < N; ++i)
            *s += (i > 0 ? ", `" : "`") + std::string(table[i].name) + "` (" + std::to_string(table[i].value) + ")";
        *s += ".";
    }
};

// A single instance whose address stays the same, which DocWalk relies on to write the section
// only once.
const EventDoc& EventNames()
{
    static const EventDoc doc;
    return doc;
}

// Each member's key names an event and its value is the event's code. An unknown key is reported
// and skipped, so the events after it are still read.
void ReadEvents(ManifestReader& r, const JsonValue& v, Object& o, const std::string& what)
{
    if (!r.Expect(v, JsonValue::Object, "the events of " + what)) return;
    for (size_t i = 0; i < v.members.size(); ++i) {
        Event e;
        const std::string& key = v.members[i].first;
        // The key's place is kept for later messages about the event.
        e.place = r.AtKey(v, i);
        std::string why;
        if (!EventKey(key, &e, &why)) {
            r.Error(e.place, "unknown event \"" + key + "\" in " + what + why);
            continue;
        }
        r.ReadCode(v.members[i].second, &e.code, what + " event " + key);
        o.events.push_back(std::move(e));
    }
}

// ---- Tables -----------------------------------------------------------------------------

bool ValidName(const std::string& name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Name to value text (numbers become their text).
void ReadConstants(ManifestReader& r, const JsonValue& v, Options& o)
{
    if (!r.Expect(v, JsonValue::Object, "constants")) return;
    for (size_t i = 0; i < v.members.size(); ++i) {
        const std::string& name = v.members[i].first;
        const JsonValue& value = v.members[i].second;
        if (!ValidName(name)) {
            r.Error(r.AtKey(v, i), "constant name \"" + name +
                                       "\" is not valid: a letter or '_' first, then letters, digits or '_'");
        } else if (value.kind == JsonValue::String) {
            o.constants.push_back(Constant{name, value.text, r.At(value)});
        } else if (value.kind == JsonValue::Number) {
            char text[64];
            // "%.17g" keeps every double exactly. 3 gives "3", and 0.1 gives
            // "0.10000000000000001".
            std::snprintf(text, sizeof text, "%.17g", value.number);
            o.constants.push_back(Constant{name, text, r.At(value)});
        } else {
            // Booleans, arrays, objects and null are refused.
            r.Error(r.At(value), "constant \"" + name + "\" must be a string or a number");
        }
    }
}

// {"NAME": CODE, ...}, and "dir": a folder whose .twc files are scripts
// named after them, in file-name order.
void ReadScripts(ManifestReader& r, const JsonValue& v, Game& game, const std::string&)
{
    if (!r.Expect(v, JsonValue::Object, "scripts")) return;
    for (size_t i = 0; i < v.members.size(); ++i) {
        const std::string& key = v.members[i].first;
        const JsonValue& value = v.members[i].second;
        // Any key other than "dir" is a script name, so no script can be named "dir" here.
        if (key != "dir") {
            Script s;
            s.name = key;
            s.place = r.AtKey(v, i);
            r.ReadCode(value, &s.code, "script " + s.name);
            game.scripts.push_back(std::move(s));
            continue;
        }
        if (!r.Expect(value, JsonValue::String, "the scripts folder (\"dir\")")) continue;
        std::string why;
        std::vector<std::string> names, files;
        // The folder is named relative to the manifest and listed through the reader's file
        // source.
        if (!r.Files().List(r.Path(value.text), &names, &why)) {
            r.Error(r.At(value), "cannot read the scripts folder \"" + value.text + "\": " + why);
            continue;
        }
        // Requires a name longer than ".twc" itself, so a file named just ".twc" is left out. Only
        // regular files are kept, not folders or other kinds of entry.
        for (const std::string& file : names)
            if (file.size() > 4 && file.compare(file.size() - 4, 4, ".twc") == 0 &&
                r.Files().Kind(r.Path(Pack_JoinPath(value.text, file))) == EntryKind::File)
                files.push_back(file);
        for (const std::string& file : files) {
            Script s;
            s.name = file.substr(0, file.size() - 4);
            std::string relative = Pack_JoinPath(value.text, file);
            s.place = SourcePlace{r.Path(relative), 1, 0};
            if (!ValidName(s.name)) {
                r.Error(s.place, "the script name \"" + s.name +
                                     "\" (the file's name) is not valid: a letter or '_' first, then letters, "
                                     "digits or '_'");
                continue;
            }
            // why is reused from the listing; a successful List left it as it was, and a failed
            // read overwrites it.
            if (!r.ReadCodeFile(relative, &s.code, &why)) {
                r.Error(s.place, "cannot read the code file: " + why);
                continue;
            }
            game.scripts.push_back(std::move(s));
        }
    }
}

// {"NAME": {"STEP": CODE, ...}, ...}
void ReadTimelines(ManifestReader& r, const JsonValue& v, Game& game, const std::string&)
{
    // Each timeline's moments are kept in the manifest's order; nothing here sorts them or rejects
    // a repeated step.
    if (!r.Expect(v, JsonValue::Object, "timelines")) return;
    for (size_t i = 0; i < v.members.size(); ++i) {
        Timeline t;
        t.name = v.members[i].first;
        t.place = r.AtKey(v, i);
        const JsonValue& body = v.members[i].second;
        std::string what = "timeline " + t.name;
        if (r.Expect(body, JsonValue::Object, what)) {
            for (size_t k = 0; k < body.members.size(); ++k) {
                Moment m;
                // The step key goes through ParseInt, so it takes 1 to 9 digits with no sign.
                if (!ParseInt(body.members[k].first, &m.step)) {
                    r.Error(r.AtKey(body, k), what + ": a moment's key is its step, a whole number");
                    continue;
                }
                r.ReadCode(body.members[k].second, &m.code, what + " moment " + body.members[k].first);
                t.moments.push_back(std::move(m));
            }
        }
        // Pushed even when its body is not an object, so the timeline still exists, with no
        // moments.
        game.timelines.push_back(std::move(t));
    }
}

// A list of names (key what), where it stands and, given places, where
// each name stands.
void ReadNames(ManifestReader& r, const JsonValue& v, const std::string& what, std::vector<std::string>* names,
               SourcePlace* place, std::vector<SourcePlace>* places = nullptr)
{
    // Reads an array of strings. On a wrong kind nothing is read and *place keeps its value.
    if (!r.Expect(v, JsonValue::Array, what)) return;
    *place = r.At(v);
    for (const JsonValue& item : v.items) {
        std::string name;
        r.ReadString(item, &name, "an entry of " + what);
        // Pushed even when the entry was not a string, as an empty name, so that names and places
        // stay index for index with the array's items.
        names->push_back(name);
        if (places != nullptr) places->push_back(r.At(item));
    }
}

void ReadAudioGroups(ManifestReader& r, const JsonValue& v, Game& game, const std::string&)
{
    // The group names go into game.audioGroups with the array's place; no place is kept for each
    // name.
    ReadNames(r, v, "audio_groups", &game.audioGroups, &game.audioGroupsPlace);
}

void ReadRoomOrder(ManifestReader& r, const JsonValue& v, Game& game, const std::string&)
{
    // room_order also keeps where each name stands, for messages about one entry.
    ReadNames(r, v, "room_order", &game.roomOrder, &game.roomOrderPlace, &game.roomOrderPlaces);
}

// [[x, y], [x, y, speed], ...]
void ReadPoints(ManifestReader& r, const JsonValue& v, Path& p, const std::string& what)
{
    if (!r.Expect(v, JsonValue::Array, what + " points")) return;
    for (const JsonValue& item : v.items) {
        // Each point must be an array of two or three numbers; anything else is reported and
        // skipped.
        bool ok = item.kind == JsonValue::Array && (item.items.size() == 2 || item.items.size() == 3);
        for (const JsonValue& n : item.items) ok = ok && n.kind == JsonValue::Number;
        if (!ok) {
            r.Error(r.At(item), what + ": a point is [x, y] or [x, y, speed]");
            continue;
        }
        PathPoint pt;
        pt.x = (float)item.items[0].number;
        pt.y = (float)item.items[1].number;
        // With only x and y, the point keeps PathPoint's default speed.
        if (item.items.size() == 3) pt.speed = (float)item.items[2].number;
        p.points.push_back(pt);
    }
}

// Gives a key a noun and a counter so that Pack_Contents can mention it. std::type_identity_t
// keeps count out of template deduction, so T comes from key alone and a lambda converts without
// naming T.
template <typename T>
Key<T> Counted(Key<T> key, const char* noun, std::type_identity_t<std::function<size_t(const T&)>> count)
{
    key.noun = noun;
    key.count = std::move(count);
    return key;
}

// Returns a copy of the key marked as required.
template <typename T>
Key<T> Required(Key<T> key)
{
    key.required = true;
    return key;
}

// An asset by index (a whole number) or by name (a text).
template <typename T>
Key<T> AssetField(const char* name, AssetRef T::*field, const char* kind, int defaultIndex)
{
    std::string value = std::string("the ") + kind + "'s name, or its index";
    return ValueKey<T>(name, value, defaultIndex < 0 ? "none" : std::to_string(defaultIndex),
                       [field, kind](ManifestReader& r, const JsonValue& v, T& t, const std::string& what) {
                           AssetRef& ref = t.*field;
                           // The key's place is kept so that later messages about an unknown name
                           // or index can point at it.
                           ref.place = r.KeyPlace();
                           if (v.kind == JsonValue::String) {
                               // A name replaces the reference; its index is left as it was.
                               ref.name = v.text;
                               return;
                           }
                           if (v.kind != JsonValue::Number) {
                               r.Error(r.At(v), what + " must be a " + kind + "'s name or index");
                               return;
                           }
                           // A number may be -1 upward. The name is cleared so the index is what
                           // refers to the asset; on a range error the index keeps its earlier
                           // value.
                           r.ReadInt(v, &ref.index, what, -1, kIntMax);
                           ref.name.clear();
                       });
}

// A resource's name, and where its key stands (the place that messages
// about the name give).
template <typename T>
Key<T> NameField(const char* name, std::string T::*field, SourcePlace T::*place, const char* note,
                 const char* defaultText = nullptr)
{
    Key<T> k = Field(name, field, note, defaultText);
    k.read = [field, place, name = k.name](ManifestReader& r, const JsonValue& v, T& t, const std::string& what) {
        r.ReadString(v, &(t.*field), Pack_What(what, name));
        // The key's place is recorded even when the value was not a string.
        t.*place = r.KeyPlace();
    };
    return k;
}

// [n, n, ...] of exactly count whole numbers into out.
void ReadInts(ManifestReader& r, const JsonValue& v, int* out, size_t count, const std::string& what,
              const char* form)
{
    if (v.kind != JsonValue::Array || v.items.size() != count) {
        r.Error(r.At(v), what + " must be " + form);
        return;
    }
    for (size_t i = 0; i < count; ++i) r.ReadInt(v.items[i], &out[i], what, kIntMin, kIntMax);
}

const KeyTable<Game>& WindowKeys()
{
    static const KeyTable<Game> table(
        "Window", "`window`: the size of the window the game opens with.",
        {
            Field("width", &Game::windowWidth, "in pixels", 1, 16384),
            Field("height", &Game::windowHeight, "in pixels", 1, 16384),
            Custom<Game>("flags", "whole number, 0 or more: the header's window flags", "0",
                         [](ManifestReader& r, const JsonValue& v, Game& g, const std::string& what) {
                             int flags = 0;
                             r.ReadInt(v, &flags, Pack_What(what, "flags"), 0, kIntMax);
                             // Read as a non-negative int and stored as unsigned, so the flags can
                             // be at most kIntMax.
                             g.windowFlags = (uint32_t)flags;
                         }),
        });
    return table;
}

const KeyTable<Options>& OptionKeys()
{
    static const KeyTable<Options> table(
        "Options", "`options`: the game options.",
        {
            Field("full_screen", &Options::fullScreen, ""),
            Field("new_audio", &Options::newAudio, "the newer audio system"),
            Field("show_cursor", &Options::showCursor, ""),
            Field("change_display", &Options::changeDisplay, ""),
            Field("errors_abort", &Options::errorsAbort, "every error aborts the game"),
            Field("strict_variables", &Options::strictVariables, "reading an unset variable fails"),
            ColourField("window_colour", &Options::windowColour, false, ""),
            Field("version_major", &Options::versionMajor, "written as the constant `VersionMajor`", 0, 1e9,
                  "none"),
            Field("version_minor", &Options::versionMinor, "written as the constant `VersionMinor`", 0, 1e9,
                  "none"),
            Custom<Options>("constants",
                            "`{\"NAME\": \"value text\" or number}`: the game's constants. A value is a constant "
                            "expression, evaluated when packing, so a text is written `\"\\\"text\\\"\"`",
                            "none",
                            [](ManifestReader& r, const JsonValue& v, Options& o, const std::string&) {
                                ReadConstants(r, v, o);
                            }),
        });
    return table;
}

// A pair of numbers [x, y].
bool ReadPoint(ManifestReader& r, const JsonValue& v, std::pair<float, float>* out, const std::string& what)
{
    if (!r.Expect(v, JsonValue::Array, what)) return false;
    if (v.items.size() != 2) {
        r.Error(r.At(v), what + " must be [x, y]");
        return false;
    }
    r.ReadFloat(v.items[0], &out->first, what);
    r.ReadFloat(v.items[1], &out->second, what);
    return true;
}

const KeyTable<ObjectPhysics>& ObjectPhysicsKeys()
{
    static const KeyTable<ObjectPhysics> table(
        "Object physics", "An object's `physics`: given, its instances get bodies in rooms with a physics world.",
        {
            Choice("shape", &ObjectPhysics::shape, {{"circle", OS_CIRCLE}, {"box", OS_BOX}, {"custom", OS_CUSTOM}},
                   "a circle (`centre`, `radius`) or a polygon of `points`"),
            Custom<ObjectPhysics>("centre", "`[x, y]`: the circle's centre, pixels from the origin", "`[0, 0]`",
                                  [](ManifestReader& r, const JsonValue& v, ObjectPhysics& p, const std::string& what) {
                                      // c is default-constructed, so its two floats start at 0.
                                      std::pair<float, float> c;
                                      if (ReadPoint(r, v, &c, Pack_What(what, "centre")))
                                          std::tie(p.centreX, p.centreY) = c;
                                  }),
            Field("radius", &ObjectPhysics::radius, "the circle's radius in pixels"),
            Custom<ObjectPhysics>(
                "points", "`[[x, y], ...]`: a box's or custom shape's corners, clockwise on the screen, at most 8",
                "none", [](ManifestReader& r, const JsonValue& v, ObjectPhysics& p, const std::string& what) {
                    // Reports an error if the value is not an array. Each point that reads as a
                    // pair is added, and a malformed one is skipped.
                    std::string name = Pack_What(what, "points");
                    if (!r.Expect(v, JsonValue::Array, name)) return;
                    for (const JsonValue& item : v.items) {
                        std::pair<float, float> point;
                        if (ReadPoint(r, item, &point, name)) p.points.push_back(point);
                    }
                }),
            Field("density", &ObjectPhysics::density, "0 makes a static body (kinematic with `kinematic`)"),
            Field("restitution", &ObjectPhysics::restitution, ""),
            Field("friction", &ObjectPhysics::friction, ""),
            Field("linear_damping", &ObjectPhysics::linearDamping, ""),
            Field("angular_damping", &ObjectPhysics::angularDamping, ""),
            Field("group", &ObjectPhysics::group, "the collision group: the same positive group always collides, "
                                                  "the same negative one never", -32768, 32767),
            Field("sensor", &ObjectPhysics::sensor, "senses overlaps without touching"),
            Field("awake", &ObjectPhysics::awake, "the body starts awake"),
            Field("kinematic", &ObjectPhysics::kinematic, ""),
        });
    return table;
}

const KeyTable<Object>& ObjectKeys()
{
    static const KeyTable<Object> table(
        "Objects", "`OBJECT`, the value of each entry of `objects`.",
        {
            AssetField("sprite", &Object::sprite, "sprite", -1),
            AssetField("mask", &Object::mask, "sprite", -1),
            Field("visible", &Object::visible, ""),
            Field("solid", &Object::solid, ""),
            Field("persistent", &Object::persistent, ""),
            Field("depth", &Object::depth, ""),
            NameField("parent", &Object::parent, &Object::parentPlace, "an object's name"),
            Custom<Object>("physics", "`{...}`: the physics properties of its instances' bodies, below", "none",
                           [](ManifestReader& r, const JsonValue& v, Object& o, const std::string& what) {
                               // The physics are marked in use before reading, so even a physics
                               // object with errors gives the instances bodies.
                               o.physics.uses = true;
                               r.ReadObject(v, ObjectPhysicsKeys(), &o.physics, "the physics of " + what);
                               // Checked after all physics keys are read, so the order of "shape"
                               // and "points" in the manifest does not matter. Every shape except
                               // a circle needs at least 3 corners.
                               if (o.physics.shape != OS_CIRCLE && o.physics.points.size() < 3)
                                   r.Error(r.At(v), "the physics of " + what + " needs at least 3 points");
                           },
                           &ObjectPhysicsKeys()),
            Custom<Object>("events", "`{\"EVENT\": CODE, ...}`: event names below", "none", ReadEvents,
                           &EventNames()),
        });
    return table;
}

const KeyTable<Instance>& InstanceKeys()
{
    static const KeyTable<Instance> table(
        "Instances", "The entries of a room's `instances`.",
        {
            Required(NameField("object", &Instance::object, &Instance::objectPlace, "the object's name (required)")),
            Field("x", &Instance::x, ""),
            Field("y", &Instance::y, ""),
            Field("id", &Instance::id,
                  "unique within the room; two rooms may place the same id (a persistent instance arriving in "
                  "the second takes the placed one's place)",
                  100001, kIntMax, "numbered from 100001, after the highest id given"),
            CodeField("creation_code", &Instance::code, ""),
            Field("scale_x", &Instance::scaleX, ""),
            Field("scale_y", &Instance::scaleY, ""),
            ColourField("colour", &Instance::colour, true, ""),
            Field("rotation", &Instance::rotation, "degrees"),
        });
    return table;
}

const KeyTable<View>& ViewKeys()
{
    static const KeyTable<View> table(
        "Views", "The entries of a room's `views` (at most 8).",
        {
            Field("visible", &View::visible, ""),
            Field("x", &View::viewX, "the view's left in the room"),
            Field("y", &View::viewY, "its top"),
            Field("width", &View::viewW, ""),
            Field("height", &View::viewH, ""),
            Field("port_x", &View::portX, "the port on the screen"),
            Field("port_y", &View::portY, ""),
            Field("port_width", &View::portW, ""),
            Field("port_height", &View::portH, ""),
            Field("border_h", &View::borderH, "the border kept around the followed instance"),
            Field("border_v", &View::borderV, ""),
            Field("speed_h", &View::speedH, "-1: no limit"),
            Field("speed_v", &View::speedV, ""),
            NameField("follow", &View::follow, &View::followPlace, "an object's name"),
        });
    return table;
}

const KeyTable<Background>& BackgroundKeys()
{
    static const KeyTable<Background> table(
        "Room backgrounds", "The entries of a room's `backgrounds` (at most 8).",
        {
            Field("visible", &Background::visible, ""),
            Field("foreground", &Background::foreground, ""),
            AssetField("background", &Background::background, "background", -1),
            Field("x", &Background::x, ""),
            Field("y", &Background::y, ""),
            Field("tile_h", &Background::tileH, ""),
            Field("tile_v", &Background::tileV, ""),
            Field("speed_h", &Background::speedH, ""),
            Field("speed_v", &Background::speedV, ""),
            Field("stretch", &Background::stretch, ""),
        });
    return table;
}

const KeyTable<Tile>& TileKeys()
{
    static const KeyTable<Tile> table(
        "Tiles", "The entries of a room's `tiles`.",
        {
            AssetField("background", &Tile::background, "background", 0),
            Field("left", &Tile::left, "the part of the background"),
            Field("top", &Tile::top, ""),
            Field("width", &Tile::width, "", 0),
            Field("height", &Tile::height, "", 0),
            Field("x", &Tile::x, ""),
            Field("y", &Tile::y, ""),
            Field("depth", &Tile::depth, ""),
            Field("id", &Tile::id, "unique in the game", 10000001, kIntMax,
                  "numbered after the highest id given, from 10000001"),
            Field("scale_x", &Tile::scaleX, ""),
            Field("scale_y", &Tile::scaleY, ""),
            ColourField("colour", &Tile::colour, true, ""),
        });
    return table;
}

const KeyTable<Room>& RoomPhysicsKeys()
{
    static const KeyTable<Room> table("Room physics", "A room's `physics`: given, the room uses physics.",
                                      {
                                          Field("gravity_x", &Room::gravityX, ""),
                                          Field("gravity_y", &Room::gravityY, ""),
                                          Field("pixels_to_metres", &Room::pixelsToMetres, ""),
                                      });
    return table;
}

const KeyTable<Room>& RoomKeys()
{
    static const KeyTable<Room> table(
        "Rooms", "`ROOM`, the value of each entry of `rooms`.",
        {
            Field("caption", &Room::caption, ""),
            Field("width", &Room::width, "", 1),
            Field("height", &Room::height, "", 1),
            Field("speed", &Room::speed, "frames a second", 1),
            Field("persistent", &Room::persistent, ""),
            ColourField("colour", &Room::colour, false, ""),
            Field("show_colour", &Room::showColour, ""),
            CodeField("creation_code", &Room::code, ""),
            Field("views_enabled", &Room::viewsEnabled, ""),
            Field("clear_view_background", &Room::clearViewBackground, ""),
            Field("clear_display_buffer", &Room::clearDisplayBuffer, ""),
            Custom<Room>("physics", "`{...}`: the room's physics world, below", "none",
                         [](ManifestReader& r, const JsonValue& v, Room& room, const std::string& what) {
                             // The room is marked as using physics even when the object that
                             // follows is empty.
                             room.usesPhysics = true;
                             // The physics keys are read into the Room itself, since gravity and
                             // scale are Room fields.
                             r.ReadObject(v, RoomPhysicsKeys(), &room, "the physics of " + what);
                         },
                         &RoomPhysicsKeys()),
            List("instances", &Room::instances, InstanceKeys(), "instance", 0, "`[{...}, ...]`: below"),
            List("views", &Room::views, ViewKeys(), "view", 8, "`[{...}, ...]`: below"),
            List("backgrounds", &Room::backgrounds, BackgroundKeys(), "background", 8, "`[{...}, ...]`: below"),
            List("tiles", &Room::tiles, TileKeys(), "tile", 0, "`[{...}, ...]`: below"),
        });
    return table;
}

const KeyTable<Path>& PathKeys()
{
    static const KeyTable<Path> table(
        "Paths", "`PATH`, the value of each entry of `paths`.",
        {
            Choice("kind", &Path::kind, {{"straight", 0}, {"smooth", 1}}, ""),
            Field("closed", &Path::closed, ""),
            Field("precision", &Path::precision, "", 0, 8),
            Custom<Path>("points", "`[[x, y], [x, y, speed], ...]`; speed is a percentage", "none, speed 100",
                         [](ManifestReader& r, const JsonValue& v, Path& p, const std::string& what) {
                             ReadPoints(r, v, p, what);
                         }),
        });
    return table;
}

// The bytes of a sound file and their format, read from their first bytes;
// the kind follows the format unless the manifest gives one.
void ReadSoundFile(ManifestReader& r, const JsonValue& v, Sound& s, const std::string& what)
{
    if (!r.Expect(v, JsonValue::String, what + " file")) return;
    s.file = v.text;
    s.source = r.Path(v.text);
    std::string why;
    if (!r.Files().Read(s.source, kMaxDataFileBytes, &s.bytes, &why)) {
        r.Error(r.At(v), "cannot read the sound file \"" + v.text + "\" of " + what + ": " + why);
        return;
    }
    const std::vector<uint8_t>& b = s.bytes;
    // Checks whether the bytes at a given offset spell text, after first checking that there are
    // enough bytes, so short files are safe to test.
    auto starts = [&](size_t at, const char* text) {
        size_t n = std::char_traits<char>::length(text);
        return b.size() >= at + n && std::equal(text, text + n, b.begin() + (long)at);
    };
    int kind;
    // A WAV file has "RIFF" at byte 0 and "WAVE" at byte 8.
    if (starts(0, "RIFF") && starts(8, "WAVE")) {
        s.format = SoundFormat::Wav;
        kind = 0;
    } else if (starts(0, "OggS")) {
        s.format = SoundFormat::Ogg;
        kind = 102;
    } else if (starts(0, "ID3") || (b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0)) {
        s.format = SoundFormat::Mp3;
        kind = 3;
    } else {
        r.Error(r.At(v), what + ": \"" + v.text + "\" is not a WAV, Ogg Vorbis or MP3 file");
        return;
    }
    // kindGiven protects a "kind" key read earlier; a "kind" key read later simply overwrites this
    // value. Either key order keeps the manifest's kind.
    if (!s.kindGiven) s.kind = kind;
}

const KeyTable<Sound>& SoundKeys()
{
    static const KeyTable<Sound> table(
        "Sounds",
        "`SOUND`, the value of each entry of `sounds`. WAV and Ogg bytes go into the AUDO chunk; MP3 files are "
        "music, written beside the game file under their lower-cased name (which must end in `.mp3`), where "
        "the runner looks them up. SOND's seventh word is the preload flag, or the sound's audio group when "
        "`options.new_audio` is set. In game code a sound's name stands for its index: the first sound of a "
        "name for the older sound layer, the last with `options.new_audio`.\n\n"
        "With `options.new_audio` the audio engine plays the sounds, by kind: a WAV file gets kind 0 and plays "
        "from an OpenAL buffer made when its group loads; an Ogg Vorbis file gets kind 102 and is decoded while "
        "it plays from memory (`ogg`: `\"decode\"` gives kind 103, decoded whole when its group loads; "
        "`\"stream\"` kind 100, the file written beside the game under its lower-cased name, spaces as `_`, "
        "and streamed from there). A sound of an audio group other than the first (`group`, a name of "
        "`audio_groups`) goes into that group's file `audiogroupN.dat` beside the game, loaded by "
        "`audio_group_load`. MP3 files are refused: the audio engine does not play them.",
        [] {
            // Built inside a lambda so that the "file" key can be marked required before it goes
            // into the list.
            Key<Sound> file = Custom<Sound>(
                "file", "a WAV, Ogg Vorbis or MP3 file, relative to the folder; its format is read from its bytes",
                "required", ReadSoundFile);
            file.required = true;
            return std::vector<Key<Sound>>{
                file,
                Custom<Sound>("kind", "whole number: the sound's kind", "0 for WAV, 102 for Ogg, 3 (music) for MP3",
                              [](ManifestReader& r, const JsonValue& v, Sound& s, const std::string& what) {
                                  r.ReadInt(v, &s.kind, what + " kind", kIntMin, kIntMax);
                                  // Recorded even if the number was refused, so that ReadSoundFile
                                  // will not replace the kind with its own default.
                                  s.kindGiven = true;
                              }),
                Choice("ogg", &Sound::ogg,
                       {{"memory", kOggModeMemory}, {"decode", kOggModeDecode}, {"stream", kOggModeStream}},
                       "how the audio engine plays an Ogg Vorbis file (kind 102, 103 or 100)"),
                NameField("group", &Sound::group, &Sound::groupPlace,
                          "the audio group holding the sound (a name of `audio_groups`)", "the first group"),
                Field("volume", &Sound::volume, ""),
                Field("pan", &Sound::pan, ""),
                Field("preload", &Sound::preload, "prepared when the game starts, else on first use"),
                Field("effects", &Sound::effects, "", 0),
            };
        }());
    return table;
}

// A file named relative to the manifest, kept joined to its folder.
template <typename T>
Key<T> FileField(const char* name, std::string T::*field, const char* note)
{
    Key<T> k = Field(name, field, note);
    k.read = [field, name = k.name](ManifestReader& r, const JsonValue& v, T& t, const std::string& what) {
        std::string relative;
        r.ReadString(v, &relative, Pack_What(what, name));
        // An empty or non-string value leaves the field as it was instead of joining an empty
        // path.
        if (!relative.empty()) t.*field = r.Path(relative);
    };
    return k;
}

const KeyTable<Image>& ImageKeys()
{
    static const KeyTable<Image> table(
        "Images", "`IMAGE`, the value of each entry of `images`: a PNG file packed onto a texture page.",
        {
            Required(FileField("file", &Image::file, "the PNG file, relative to the manifest (required)")),
            Field("crop", &Image::crop,
                  "the transparent margin is left off the page (kept as the entry's offsets and crop size)"),
        });
    return table;
}

const KeyTable<Sprite>& SpriteKeys()
{
    static const KeyTable<Sprite> table(
        "Sprites",
        "`SPRITE`, the value of each entry of `sprites`: frames of one size from `images` or from a strip. The "
        "automatic box is the smallest box around every frame's pixels that are not fully transparent (the "
        "whole frame when the sprite is not transparent); precise sprites carry collision masks of those "
        "pixels. In game code a sprite's name stands for its index.",
        {
            Custom<Sprite>("frames", "`[\"img_a\", ...]`: images, one a frame", "none",
                           [](ManifestReader& r, const JsonValue& v, Sprite& s, const std::string& what) {
                               // Each frame is an image's name. It is pushed even when it is not a
                               // string, so that frames and framePlaces stay index for index.
                               if (!r.Expect(v, JsonValue::Array, what + " frames")) return;
                               for (const JsonValue& item : v.items) {
                                   std::string name;
                                   r.ReadString(item, &name, what + " frame");
                                   s.frames.push_back(name);
                                   s.framePlaces.push_back(r.At(item));
                               }
                           }),
            FileField("strip", &Sprite::strip,
                      "a PNG file, relative to the manifest, cut across into `strip_frames` frames (columns left "
                      "over on the right are dropped); instead of `frames`"),
            Field("strip_frames", &Sprite::stripFrames, "", 1, 4096),
            Custom<Sprite>("origin", "`[x, y]`: the frame point placed at the drawing position", "`[0, 0]`",
                           [](ManifestReader& r, const JsonValue& v, Sprite& s, const std::string& what) {
                               // Starts from the current origin so that a malformed value leaves
                               // it unchanged.
                               int xy[2] = {s.originX, s.originY};
                               ReadInts(r, v, xy, 2, what + " origin", "[x, y]");
                               s.originX = xy[0];
                               s.originY = xy[1];
                           }),
            Choice("bbox_mode", &Sprite::bboxMode,
                   {{"automatic", SB_AUTOMATIC}, {"full", SB_FULL}, {"manual", SB_MANUAL}},
                   "the bounding box: computed, the whole frame, or `bbox`"),
            Custom<Sprite>("bbox", "`[left, top, right, bottom]`, inclusive, in frame pixels; sets `bbox_mode` "
                                   "to `\"manual\"`",
                           "none",
                           [](ManifestReader& r, const JsonValue& v, Sprite& s, const std::string& what) {
                               ReadInts(r, v, s.bbox, 4, what + " bbox", "[left, top, right, bottom]");
                               // Set even when the four numbers were refused, so a malformed bbox
                               // still turns the box manual.
                               s.bboxMode = SB_MANUAL;
                           }),
            Field("precise", &Sprite::precise, "per-pixel collisions, with masks"),
            Custom<Sprite>("masks", "`\"per_frame\"` or `\"shared\"` (one mask of every frame's pixels)",
                           "`\"per_frame\"`",
                           [](ManifestReader& r, const JsonValue& v, Sprite& s, const std::string& what) {
                               std::string form;
                               r.ReadString(v, &form, what + " masks");
                               // Any other text, or a value that is not a string, is reported and
                               // the earlier setting is kept.
                               if (form == "shared") s.sharedMask = true;
                               else if (form == "per_frame") s.sharedMask = false;
                               else r.Error(r.At(v), what + " masks must be \"per_frame\" or \"shared\"");
                           }),
            Custom<Sprite>("skeleton",
                           "`{\"data\": FILE, \"atlas\": FILE, \"image\": FILE}`: a skeleton sprite made of a "
                           "skeleton text, an atlas text and the atlas page's PNG, relative to the manifest (see "
                           "Skeletons); instead of `frames`",
                           "none",
                           [](ManifestReader& r, const JsonValue& v, Sprite& s, const std::string& what) {
                               if (!r.Expect(v, JsonValue::Object, what + " skeleton")) return;
                               struct {
                                   const char* key;
                                   std::string* field;
                               } files[] = {{"data", &s.skeletonData},
                                            {"atlas", &s.skeletonAtlas},
                                            {"image", &s.skeletonImage}};
                               for (auto& f : files) {
                                   // Only these three keys are looked up. Each missing one is
                                   // reported on its own, and other keys in the object are not
                                   // reported.
                                   const JsonValue* item = v.Find(f.key);
                                   std::string relative;
                                   if (item == nullptr) {
                                       r.Error(r.At(v), what + " skeleton needs \"" + f.key + "\"");
                                       continue;
                                   }
                                   r.ReadString(*item, &relative, what + " skeleton " + f.key);
                                   // Each path is stored joined to the manifest's folder; an empty
                                   // one leaves the field as it was.
                                   if (!relative.empty()) *f.field = r.Path(relative);
                               }
                           }),
            Field("transparent", &Sprite::transparent, "the frames have transparent pixels"),
            Field("smooth", &Sprite::smooth, ""),
            Field("preload", &Sprite::preload, ""),
        });
    return table;
}

// [x, y, ...] of exactly count numbers into out.
void ReadFloatArray(ManifestReader& r, const JsonValue& v, float* out, size_t count, const std::string& what,
                    const char* form)
{
    if (v.kind != JsonValue::Array || v.items.size() != count) {
        r.Error(r.At(v), what + " must be " + form);
        return;
    }
    for (size_t i = 0; i < count; ++i) r.ReadFloat(v.items[i], &out[i], what);
}

// N is taken from the member's array type, so "from" reads exactly 2 numbers and "matrix" 6. The
// form text is used only in the message.
template <typename T, size_t N>
Key<T> FloatsField(const char* name, float (T::*field)[N], const char* form, const char* value, const char* def)
{
    return Custom<T>(name, value, def, [field, form, name](ManifestReader& r, const JsonValue& v, T& t,
                                                           const std::string& what) {
        ReadFloatArray(r, v, t.*field, N, Pack_What(what, name), form);
    });
}

// The whole-number version of FloatsField, with N again taken from the member's array type.
template <typename T, size_t N>
Key<T> IntsField(const char* name, int (T::*field)[N], const char* form, const char* value, const char* def)
{
    return Custom<T>(name, value, def, [field, form, name](ManifestReader& r, const JsonValue& v, T& t,
                                                           const std::string& what) {
        ReadInts(r, v, t.*field, N, Pack_What(what, name), form);
    });
}

const KeyTable<VectorFillDesc>& VectorFillKeys()
{
    static const KeyTable<VectorFillDesc> table(
        "Vector fills",
        "`FILL`, each of a shape's `fills`: a solid colour, or a gradient with `gradient`, or a bitmap with "
        "`bitmap`. Lengths are pixels of the shape.",
        {
            ColourField("colour", &VectorFillDesc::colour, true, "a solid fill (`\"#AARRGGBB\"` gives alpha)"),
            Field("gradient", &VectorFillDesc::gradient, "`\"linear\"` or `\"radial\"`: a gradient fill"),
            Custom<VectorFillDesc>(
                "stops", "`[[ratio, colour], ...]`: the gradient's colours at ratios 0..255, ascending", "none",
                [](ManifestReader& r, const JsonValue& v, VectorFillDesc& f, const std::string& what) {
                    if (!r.Expect(v, JsonValue::Array, what + " stops")) return;
                    for (const JsonValue& item : v.items) {
                        if (item.kind != JsonValue::Array || item.items.size() != 2) {
                            r.Error(r.At(item), what + " stops must be [ratio, colour] pairs");
                            continue;
                        }
                        // Starts at {0, 0}, so a stop whose ratio or colour is refused is still
                        // pushed, with 0 in that part.
                        std::pair<int, uint32_t> stop = {0, 0};
                        r.ReadInt(item.items[0], &stop.first, what + " stop ratio", 0, 255);
                        r.ReadColour(item.items[1], &stop.second, what + " stop colour", true);
                        // Stops are kept in the manifest's order; nothing here checks that they
                        // ascend.
                        f.stops.push_back(stop);
                    }
                }),
            FloatsField("from", &VectorFillDesc::from, "[x, y]", "`[x, y]`: where a linear gradient's ratio 0 lies",
                        "`[0, 0]`"),
            FloatsField("to", &VectorFillDesc::to, "[x, y]", "`[x, y]`: where its ratio 255 lies", "`[1, 0]`"),
            FloatsField("centre", &VectorFillDesc::centre, "[x, y]", "`[x, y]`: a radial gradient's centre",
                        "`[0, 0]`"),
            Field("radius", &VectorFillDesc::radius, "where a radial gradient's ratio 255 lies"),
            Field("bitmap", &VectorFillDesc::bitmap, "a bitmap fill: the index of an earlier bitmap shape", -1,
                  kIntMax),
            FloatsField("at", &VectorFillDesc::at, "[x, y]", "`[x, y]`: where the bitmap's top-left pixel lies",
                        "`[0, 0]`"),
            FloatsField("scale", &VectorFillDesc::scale, "[x, y]", "`[x, y]`: pixels a bitmap pixel covers",
                        "`[1, 1]`"),
            Field("repeat", &VectorFillDesc::repeat, "the bitmap repeats (else its edges stretch)"),
        });
    return table;
}

const KeyTable<VectorPolygonDesc>& VectorPolygonKeys()
{
    static const KeyTable<VectorPolygonDesc> table(
        "Vector polygons", "`POLYGON`, each of a shape's `polygons`: a convex polygon, filled and outlined.",
        {
            Custom<VectorPolygonDesc>("points", "`[[x, y], ...]`: 3 or more, in pixels of the shape", "none",
                                      [](ManifestReader& r, const JsonValue& v, VectorPolygonDesc& p,
                                         const std::string& what) {
                                          if (!r.Expect(v, JsonValue::Array, what + " points")) return;
                                          for (const JsonValue& item : v.items) {
                                              std::pair<float, float> point;
                                              // Points that are not [x, y] pairs are reported and
                                              // skipped; the rest keep their order.
                                              if (ReadPoint(r, item, &point, what + " point"))
                                                  p.points.push_back(point);
                                          }
                                      }),
            Field("fill", &VectorPolygonDesc::fill, "index in the shape's `fills`; -1 none", -1, kIntMax),
            Field("line", &VectorPolygonDesc::line, "index in the shape's `lines`: an outline; -1 none", -1,
                  kIntMax),
            Field("line_width", &VectorPolygonDesc::lineWidth, "in pixels, centred on the outline"),
        });
    return table;
}

const KeyTable<VectorShapeDesc>& VectorShapeKeys()
{
    static const KeyTable<VectorShapeDesc> table(
        "Vector shapes",
        "`SHAPE`, each of a vector sprite's `shapes` (indexed from 0): polygons with fills and lines; or a "
        "bitmap (`bitmap`, or `width`, `height` and `pixels`) that bitmap fills of later shapes name; with "
        "neither, an empty entry.",
        {
            List("fills", &VectorShapeDesc::fills, VectorFillKeys(), "fill", 0, "`[FILL, ...]`"),
            Custom<VectorShapeDesc>("lines", "`[colour, ...]`: line colours", "none",
                                    [](ManifestReader& r, const JsonValue& v, VectorShapeDesc& s,
                                       const std::string& what) {
                                        if (!r.Expect(v, JsonValue::Array, what + " lines")) return;
                                        for (const JsonValue& item : v.items) {
                                            uint32_t c = 0;
                                            r.ReadColour(item, &c, what + " line", true);
                                            // Pushed even when the colour is refused, as 0, so
                                            // that line indexes match the array's positions that
                                            // polygons refer to.
                                            s.lines.push_back(c);
                                        }
                                    }),
            List("polygons", &VectorShapeDesc::polygons, VectorPolygonKeys(), "polygon", 0, "`[POLYGON, ...]`"),
            FileField("bitmap", &VectorShapeDesc::bitmapFile,
                      "a PNG, JPEG or GIF file, relative to the manifest: a bitmap stored as it is"),
            Field("width", &VectorShapeDesc::width, "of `pixels`", 0, 16384),
            Field("height", &VectorShapeDesc::height, "of `pixels`", 0, 16384),
            Custom<VectorShapeDesc>("pixels", "`[colour, ...]`: a bitmap of raw pixels, rows top first", "none",
                                    [](ManifestReader& r, const JsonValue& v, VectorShapeDesc& s,
                                       const std::string& what) {
                                        if (!r.Expect(v, JsonValue::Array, what + " pixels")) return;
                                        for (const JsonValue& item : v.items) {
                                            uint32_t c = 0;
                                            r.ReadColour(item, &c, what + " pixel", true);
                                            // Pushed as 0 when the colour is refused, so every
                                            // pixel keeps its place in the rows.
                                            s.pixels.push_back(c);
                                        }
                                    }),
        });
    return table;
}

const KeyTable<VectorPlacementDesc>& VectorPlacementKeys()
{
    static const KeyTable<VectorPlacementDesc> table(
        "Vector placements",
        "`PLACEMENT`, each of a frame's `placements`, drawn in order: a shape with its transform and colour "
        "transform. A placement with `clip_depth` is a clip layer: the placements after it up to that depth "
        "show only inside it.",
        {
            Field("shape", &VectorPlacementDesc::shape, "index in `shapes`", 0, kIntMax),
            Field("depth", &VectorPlacementDesc::depth, ""),
            Field("clip_depth", &VectorPlacementDesc::clipDepth, "1 or more: a clip layer up to that depth", 0,
                  kIntMax),
            FloatsField("matrix", &VectorPlacementDesc::matrix, "[a, c, tx, b, d, ty]",
                        "`[a, c, tx, b, d, ty]`: (x, y) goes to (a x + c y + tx, b x + d y + ty), in pixels",
                        "`[1, 0, 0, 0, 1, 0]`"),
            IntsField("multiply", &VectorPlacementDesc::multiply, "[r, g, b, a]",
                      "`[r, g, b, a]`: colour multipliers, 256 = 1", "`[256, 256, 256, 256]`"),
            IntsField("add", &VectorPlacementDesc::add, "[r, g, b, a]",
                      "`[r, g, b, a]`: added after multiplying (0..255 a channel)", "`[0, 0, 0, 0]`"),
            Field("present", &VectorPlacementDesc::present, "false: drawn as nothing"),
        });
    return table;
}

const KeyTable<VectorFrameDesc>& VectorFrameKeys()
{
    static const KeyTable<VectorFrameDesc> table(
        "Vector frames", "`FRAME`, each of a vector sprite's `frames`.",
        {
            List("placements", &VectorFrameDesc::placements, VectorPlacementKeys(), "placement", 0,
                 "`[PLACEMENT, ...]`"),
        });
    return table;
}

const KeyTable<Sprite>& VectorSpriteKeys()
{
    // Vector sprites are read into the same Sprite record as bitmap sprites, through their own key
    // table.
    static const KeyTable<Sprite> table(
        "Vector sprites",
        "`VECTOR_SPRITE`, the value of each entry of `vector_sprites`: vector data from a \".vxs\" file as they "
        "are, or `shapes` and `frames` turned into vector data. Their indexes follow the other sprites'. The "
        "size is the frames' largest x and y; the box runs over their extents. Precise sprites carry a "
        "collision mask a frame of the filled polygons.",
        {
            FileField("file", &Sprite::vectorFile, "a \".vxs\" file, relative to the manifest"),
            List("shapes", &Sprite::shapes, VectorShapeKeys(), "shape", 0, "`[SHAPE, ...]`"),
            List("frames", &Sprite::vectorFrames, VectorFrameKeys(), "frame", 0, "`[FRAME, ...]`"),
            Custom<Sprite>("origin", "`[x, y]`: the frame point placed at the drawing position", "`[0, 0]`",
                           [](ManifestReader& r, const JsonValue& v, Sprite& s, const std::string& what) {
                               // Starts from the current origin, so a malformed value leaves it as
                               // it was.
                               int xy[2] = {s.originX, s.originY};
                               ReadInts(r, v, xy, 2, what + " origin", "[x, y]");
                               s.originX = xy[0];
                               s.originY = xy[1];
                           }),
            Field("precise", &Sprite::precise, "per-pixel collisions, with masks"),
        });
    return table;
}

const KeyTable<BackgroundAsset>& BackgroundAssetKeys()
{
    static const KeyTable<BackgroundAsset> table(
        "Backgrounds",
        "`BACKGROUND`, the value of each entry of `backgrounds`: one image. In game code a background's name "
        "stands for its index.",
        {
            Required(NameField("image", &BackgroundAsset::image, &BackgroundAsset::imagePlace,
                               "an image's name (required)")),
            Field("transparent", &BackgroundAsset::transparent, ""),
            Field("smooth", &BackgroundAsset::smooth, ""),
            Field("preload", &BackgroundAsset::preload, ""),
        });
    return table;
}

// ["A", x, y, width, height, shift, offset]: the character as a text of one
// character or its code.
void ReadGlyphs(ManifestReader& r, const JsonValue& v, Font& f, const std::string& what)
{
    if (!r.Expect(v, JsonValue::Array, what + " glyphs")) return;
    for (const JsonValue& item : v.items) {
        if (item.kind != JsonValue::Array || item.items.size() != 7) {
            r.Error(r.At(item), what + " glyph must be [character, x, y, width, height, shift, offset]");
            continue;
        }
        // Each glyph is pushed even when some of its parts were refused; those parts keep
        // FontGlyph's defaults.
        FontGlyph g;
        const JsonValue& c = item.items[0];
        if (c.kind == JsonValue::String) {
            const char* p = c.text.c_str();
            // Decodes one UTF-8 character and moves p past it. p not at the end afterwards means
            // the text held more than one character, as "AB" does.
            g.character = UTF8_GetChar(&p);
            if (c.text.empty() || *p != 0) r.Error(r.At(c), what + " glyph character must be one character");
        } else {
            // A code is accepted from 0 up to 65535, the same range as a font's first and last.
            r.ReadInt(c, &g.character, what + " glyph character", 0, 65535);
        }
        int* fields[6] = {&g.x, &g.y, &g.width, &g.height, &g.shift, &g.offset};
        // The six numbers after the character are read into x, y, width, height, shift and offset,
        // in that order.
        for (int k = 0; k < 6; ++k) r.ReadInt(item.items[(size_t)k + 1], fields[k], what + " glyph", -32768, 32767);
        f.glyphs.push_back(g);
    }
}

const KeyTable<Font>& FontKeys()
{
    static const KeyTable<Font> table(
        "Fonts",
        "`FONT`, the value of each entry of `fonts`: a font file or a system font rendered with FreeType onto a "
        "texture page (every glyph with a transparent gap around it, its rectangle from the top of the line), "
        "or glyphs given by hand on an image. In game code a font's name stands for its index.",
        {
            FileField("file", &Font::file, "a TrueType or OpenType file, relative to the manifest"),
            Field("system", &Font::system,
                  "the family name of a font under `/usr/share/fonts` (e.g. `\"DejaVu Sans\"`, of the "
                  "fonts-dejavu-core package); instead of `file`"),
            Field("face", &Font::face, "the face name `font_get_fontname` gives", "the family's name"),
            Field("size", &Font::size, "in points, one point a pixel", 1, 1000),
            Field("bold", &Font::bold, "the bold style of a system font"),
            Field("italic", &Font::italic, "the italic style of a system font"),
            Field("first", &Font::first, "the first character rendered", 0, 65535),
            Field("last", &Font::last, "the last character rendered", 0, 65535),
            Field("x_scale", &Font::scaleX, "the width glyphs are drawn at (measuring is unscaled)"),
            Field("y_scale", &Font::scaleY, ""),
            NameField("image", &Font::image, &Font::imagePlace,
                      "an image's name (with `\"crop\": false`) holding glyphs given by `glyphs`; instead of `file`"),
            Custom<Font>("glyphs",
                         "`[[\"A\", x, y, width, height, shift, offset], ...]`: each glyph's rectangle on the "
                         "image, its advance and its offset from the pen (the character as a text or a code)",
                         "none", ReadGlyphs),
        });
    return table;
}

// {"start": N, "text": "..."}: the character table's entries N, N + 1, ...
// hold the codes of the text's characters; the others their own index.
void ReadFontCharacters(ManifestReader& r, const JsonValue& v, Game& g, const std::string& what)
{
    if (!r.Expect(v, JsonValue::Object, what)) return;
    int start = 0;
    std::string text;
    for (size_t i = 0; i < v.members.size(); ++i) {
        const std::string& key = v.members[i].first;
        // The start must lie from 0 to 255; a refused value leaves it at 0.
        if (key == "start") r.ReadInt(v.members[i].second, &start, what + " start", 0, 255);
        else if (key == "text") r.ReadString(v.members[i].second, &text, what + " text");
        else r.UnknownKey(r.AtKey(v, i), key, NameList({"start", "text"}), what);
    }
    g.fontCharacters.resize(256);
    // Every entry first holds its own index, so entries not covered by the text keep it.
    for (int i = 0; i < 256; ++i) g.fontCharacters[(size_t)i] = i;
    const char* p = text.c_str();
    // For example, start 65 with text "abc" stores 97, 98 and 99 at entries 65 to 67. Text past
    // entry 255 is dropped without a message.
    for (int at = start; at < 256 && *p != 0; ++at) g.fontCharacters[(size_t)at] = UTF8_GetChar(&p);
}

const KeyTable<PageEntry>& PageEntryKeys()
{
    static const KeyTable<PageEntry> table(
        "Page entries", "The entries of a texture page's `entries`: one texture-page entry each, as written.",
        {
            Field("name", &PageEntry::name, "names the entry as an image"),
            Field("x", &PageEntry::x, "the image on the page", 0, 32767),
            Field("y", &PageEntry::y, "", 0, 32767),
            Field("width", &PageEntry::width, "", 0, 32767, "the page's width"),
            Field("height", &PageEntry::height, "", 0, 32767, "the page's height"),
            Field("x_offset", &PageEntry::xOffset, "where the cropped image starts in the frame", -32768, 32767),
            Field("y_offset", &PageEntry::yOffset, "", -32768, 32767),
            Field("crop_width", &PageEntry::cropWidth, "drawn size of the cropped image", 0, 32767, "`width`"),
            Field("crop_height", &PageEntry::cropHeight, "", 0, 32767, "`height`"),
            Field("frame_width", &PageEntry::frameWidth, "the whole frame", 0, 32767, "offset + crop size"),
            Field("frame_height", &PageEntry::frameHeight, "", 0, 32767, "offset + crop size"),
            Field("page", &PageEntry::page, "the page index written (any number, to test the loader)", -32768, 32767,
                  "this page"),
        });
    return table;
}

const KeyTable<TexturePage>& TexturePageKeys()
{
    static const KeyTable<TexturePage> table(
        "Texture pages",
        "The entries of `texture_pages`: pages given exactly, for tests that need a particular page. They come "
        "first in the file (page 0 is the first), before the pages of `images`.",
        {
            Required(FileField("file", &TexturePage::file, "the page's file, relative to the manifest (required)")),
            Choice("format", &TexturePage::format, {{"png", PF_PNG}, {"raw", PF_RAW}},
                   "`png` stores the file's bytes as they are (any bytes); `raw` stores the PNG's pixels as "
                   "\"RAW \" data"),
            Field("raw_kind", &TexturePage::rawKind, "`raw` pages: 0 RGBA, 1 4-4-4-4", 0, 1),
            Field("may_halve", &TexturePage::mayHalve, "the page may be halved on devices that halve pages"),
            List("entries", &TexturePage::entries, PageEntryKeys(), "entry", 0, "`[{...}, ...]`: below"),
        });
    return table;
}

// ["real", "string", ...] or "any".
void ReadExtensionArgs(ManifestReader& r, const JsonValue& v, ExtensionFunction& f, const std::string& what)
{
    if (v.kind == JsonValue::String && v.text == "any") {
        f.anyArgs = true;
        return;
    }
    if (!r.Expect(v, JsonValue::Array, what + " args")) return;
    // Going over 16 is reported, but every argument is still read.
    if (v.items.size() > 16) r.Error(r.At(v), what + " has more than 16 arguments");
    for (const JsonValue& item : v.items) {
        if (item.kind == JsonValue::String && (item.text == "real" || item.text == "string")) {
            // "string" is stored as 1 and "real" as 2, the same codes that "returns" uses.
            f.args.push_back(item.text == "string" ? 1 : 2);
            continue;
        }
        // A refused argument is not pushed, so the arguments after it move up one place.
        r.Error(r.At(item), what + ": an argument is \"real\" or \"string\"");
    }
}

const KeyTable<ExtensionFunction>& ExtensionFunctionKeys()
{
    static const KeyTable<ExtensionFunction> table(
        "Extension functions",
        "The value of each entry of a file's `functions`, keyed by the name game code calls. A platform-native "
        "function calls the first method of the package's class whose selector begins with `external`, that "
        "takes as many arguments as the call and takes texts exactly where `args` says `\"string\"`.",
        {
            Field("external", &ExtensionFunction::external, "the method's selector begins with it", "the name"),
            Custom<ExtensionFunction>("args", "`[\"real\", \"string\", ...]` (at most 16), or `\"any\"` for any count",
                                      "`[]`", ReadExtensionArgs),
            Choice("returns", &ExtensionFunction::returns, {{"real", 2}, {"string", 1}}, ""),
            Field("id", &ExtensionFunction::id, "game code calls it as 500000 + id", 0, 65535,
                  "the lowest id not given, in order"),
        });
    return table;
}

const KeyTable<ExtensionFile>& ExtensionFileKeys()
{
    static const KeyTable<ExtensionFile> table(
        "Extension files", "Each entry of a package's `files`.",
        {
            Field("name", &ExtensionFile::name, "the file's name"),
            Choice("kind", &ExtensionFile::kind, {{"native", 4}, {"library", 1}, {"script", 2}},
                   "only native functions are called on this runner; the others yield 0"),
            NameField("init", &ExtensionFile::init, &ExtensionFile::initPlace,
                      "a script or a function of the package, run when the game starts"),
            NameField("final", &ExtensionFile::final, &ExtensionFile::finalPlace,
                      "the same, run when the game ends (a restart)"),
            Resources("functions", &ExtensionFile::functions, ExtensionFunctionKeys(), "extension function",
                      "`{\"fn_name\": FUNCTION, ...}`: below"),
        });
    return table;
}

const KeyTable<ExtensionPackage>& ExtensionKeys()
{
    static const KeyTable<ExtensionPackage> table(
        "Extensions",
        "`EXTENSION`, the value of each entry of `extensions`: a package. Its native functions call methods of "
        "an object of `class`, which the options name among the extension classes (`VXNumExtensionClasses`, "
        "`VXExtensionClass0`, ... in section `[iOS]` of options.ini); a class the runner lacks comes from "
        "`extensions/CLASS.so` beside the game file (docs/EXTENSIONS.md). The packer copies "
        "`FOLDER/extensions/*.so` there.",
        {
            Field("class", &ExtensionPackage::className, "the native class"),
            Field("tag", &ExtensionPackage::tag, "the package's tag"),
            List("files", &ExtensionPackage::files, ExtensionFileKeys(), "file", 0, "`[{...}, ...]`: below"),
        });
    return table;
}

// A shader's source: the text itself, or {"file": path} relative to the
// manifest.
void ReadShaderSource(ManifestReader& r, const JsonValue& v, std::string* text, const std::string& what)
{
    if (v.kind == JsonValue::String) {
        *text = v.text;
        return;
    }
    // Only an object with the single key "file" whose value is a string counts as a file
    // reference.
    if (v.kind == JsonValue::Object && v.members.size() == 1 && v.members[0].first == "file" &&
        v.members[0].second.kind == JsonValue::String) {
        Code code;
        std::string why;
        if (!r.ReadCodeFile(v.members[0].second.text, &code, &why))
            r.Error(r.At(v.members[0].second),
                    "cannot read the shader file \"" + v.members[0].second.text + "\" of " + what + ": " + why);
        *text = code.text;
        return;
    }
    r.Error(r.At(v), what + " must be GLSL ES text or {\"file\": ...}");
}

const KeyTable<Shader>& ShaderKeys()
{
    static const KeyTable<Shader> table(
        "Shaders",
        "`SHADER`, the value of each entry of `shaders` (SHDR): GLSL ES 1.00 sources, compiled by the runner as "
        "given when the game loads. In game code a shader's name stands for its index.",
        {
            Required(Custom<Shader>("vertex", "GLSL ES text, or `{\"file\": ...}`: a file relative to the manifest",
                                    "required",
                                    [](ManifestReader& r, const JsonValue& v, Shader& s, const std::string& what) {
                                        ReadShaderSource(r, v, &s.vertex, what + " vertex");
                                    })),
            Required(Custom<Shader>("fragment", "the same, for the fragment shader", "required",
                                    [](ManifestReader& r, const JsonValue& v, Shader& s, const std::string& what) {
                                        ReadShaderSource(r, v, &s.fragment, what + " fragment");
                                    })),
            Custom<Shader>("attributes",
                           "`[\"in_Position\", \"in_Colour\", ...]`: the attribute list that pairs a vertex "
                           "format's elements with attributes by usage (`in_Position`; `in_Colour`, `in_Colour1`..; "
                           "`in_Normal`; others texture coordinates)",
                           "none: the attributes `in_Position`, `in_Colour`, `in_TextureCoord`, `in_Normal` by name",
                           [](ManifestReader& r, const JsonValue& v, Shader& s, const std::string& what) {
                               if (!r.Expect(v, JsonValue::Array, what + " attributes")) return;
                               for (const JsonValue& item : v.items) {
                                   std::string name;
                                   r.ReadString(item, &name, "an attribute of " + what);
                                   s.attributes.push_back(name);
                               }
                           }),
        });
    return table;
}

// The root table: it reads the manifest, its nested tables and sections make up the documentation,
// and Pack_Contents counts its keys in this order.
const KeyTable<Game>& ManifestKeys()
{
    static const KeyTable<Game> table(
        "Top-level keys", "",
        {
            Field("name", &Game::name, "the project name"),
            Field("display_name", &Game::displayName, "the shown name", "the `name`"),
            Field("config", &Game::config, "the configuration name"),
            Field("game_id", &Game::gameId, ""),
            Field("format_version", &Game::headerVersion,
                  "the header version; selects the header, object and room layouts", 1, 255),
            Sub("window", WindowKeys(), "`{\"width\", \"height\", \"flags\"}`: below"),
            Field("debugger", &Game::debugger,
                  "true: the header allows the remote debugger (options.ini then asks for it)"),
            Field("debugger_port", &Game::debuggerPort,
                  "the port the remote debugger listens on (0: 6502); written with header version 14", 0, 65535),
            Sub("options", &Game::options, OptionKeys(), "the game options, below"),
            Custom<Game>("constants", "`{\"NAME\": \"value text\" or number}`: the same as `options.constants`",
                         "none",
                         [](ManifestReader& r, const JsonValue& v, Game& g, const std::string&) {
                             // Added to the same list as options.constants.
                             ReadConstants(r, v, g.options);
                         }),
            Counted(Custom<Game>("scripts",
                                 "`{\"scr_name\": CODE, ...}`; `\"dir\": \"FOLDER\"` adds every `.twc` file of "
                                 "FOLDER as a script named after the file, in file-name order",
                                 "none", ReadScripts),
                    "script", [](const Game& g) { return g.scripts.size(); }),
            Resources("objects", &Game::objects, ObjectKeys(), "object", "`{\"obj_name\": OBJECT, ...}`"),
            Resources("rooms", &Game::rooms, RoomKeys(), "room",
                      "`{\"rm_name\": ROOM, ...}`; the first room starts the game"),
            Custom<Game>("room_order", "`[\"rm_b\", \"rm_a\"]`: the room order when it is not the listed order",
                         "the listed order", ReadRoomOrder),
            Resources("paths", &Game::paths, PathKeys(), "path", "`{\"pth_name\": PATH, ...}`"),
            Counted(Custom<Game>("timelines", "`{\"tl_name\": {\"STEP\": CODE, ...}, ...}`; steps are whole numbers",
                                 "none", ReadTimelines),
                    "timeline", [](const Game& g) { return g.timelines.size(); }),
            Resources("sounds", &Game::sounds, SoundKeys(), "sound", "`{\"snd_name\": SOUND, ...}`"),
            Resources("shaders", &Game::shaders, ShaderKeys(), "shader", "`{\"sh_name\": SHADER, ...}`"),
            Resources("sprites", &Game::sprites, SpriteKeys(), "sprite", "`{\"spr_name\": SPRITE, ...}`"),
            Resources("vector_sprites", &Game::vectorSprites, VectorSpriteKeys(), "vector sprite",
                      "`{\"spr_name\": VECTOR_SPRITE, ...}`"),
            Resources("backgrounds", &Game::backgrounds, BackgroundAssetKeys(), "background",
                      "`{\"bg_name\": BACKGROUND, ...}`"),
            Resources("fonts", &Game::fonts, FontKeys(), "font", "`{\"fnt_name\": FONT, ...}`"),
            Custom<Game>("font_characters",
                         "`{\"start\": 65, \"text\": \"abc\"}`: the character table of fonts made from sprites "
                         "(`font_add_sprite`): entries `start`, `start` + 1, ... hold the text's characters",
                         "each entry its own index", ReadFontCharacters),
            Custom<Game>("audio_groups",
                         "`[\"audiogroup_default\", \"music\"]`: the audio engine's groups by name (AGRP); the "
                         "first is the default group, whose sounds the game file holds; each other group N is "
                         "the file `audiogroupN.dat` beside the game",
                         "no groups", ReadAudioGroups),
            Resources("images", &Game::images, ImageKeys(), "image",
                      "`{\"img_name\": IMAGE, ...}`: images packed onto texture pages; later kinds name them"),
            Field("texture_page_size", &Game::texturePageSize,
                  "the largest page `images` are packed onto (a page shrinks to the powers of two it needs)", 16,
                  2048),
            Field("pages_may_halve", &Game::pagesMayHalve,
                  "the pages of `images` may be halved on devices that halve pages"),
            Counted(List("texture_pages", &Game::texturePages, TexturePageKeys(), "texture page", 0,
                         "`[{...}, ...]`: pages given exactly, below"),
                    "texture page", [](const Game& g) { return g.texturePages.size(); }),
            Resources("extensions", &Game::extensions, ExtensionKeys(), "extension",
                      "`{\"PackageName\": EXTENSION, ...}`"),
            Custom<Game>("included_files",
                         "`[\"levels.txt\", \"data\", ...]`: files and folders of the game folder (relative to "
                         "it) copied beside the game file under the names the runner looks them up by (ASCII "
                         "letters lower-cased, spaces as `_`, folders too), so game code reads them wherever the "
                         "game was packed to; regular files only",
                         "none", Pack_ReadIncludedFiles),
        });
    return table;
}

// Writes a section and then its children, depth first. A section already in seen is skipped, so a
// table reached from two places appears only once, where it is first reached, and a loop cannot
// recurse forever.
void DocWalk(const DocSection& section, std::vector<const DocSection*>* seen, std::string* out)
{
    if (std::find(seen->begin(), seen->end(), &section) != seen->end()) return;
    seen->push_back(&section);
    *out += "### " + section.Title() + "\n\n";
    if (!section.Intro().empty()) *out += section.Intro() + "\n\n";
    *out += section.Body();
    for (const DocSection* child : section.Children()) {
        *out += "\n";
        DocWalk(*child, seen, out);
    }
}

}  // namespace

// Returns the manifest documentation as Markdown, every section written once in the order DocWalk
// reaches it.
std::string Pack_ManifestDoc()
{
    std::vector<const DocSection*> seen;
    std::string out;
    DocWalk(ManifestKeys(), &seen, &out);
    return out;
}

// Summarises the game's contents. Only keys that have a counter take part, a count of zero is left
// out, and the nouns take an "s" when the count is not 1. For example, 1 script and 3 rooms give
// "1 script, 3 rooms"; when no counter gives more than zero the result is "nothing".
std::string Pack_Contents(const Game& game)
{
    std::string text;
    for (const Key<Game>& k : ManifestKeys().Keys()) {
        if (!k.count) continue;
        size_t n = k.count(game);
        if (n == 0) continue;
        text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + k.noun + (n == 1 ? "" : "s");
    }
    return text.empty() ? "nothing" : text;
}

bool ReadManifest(const std::string& json, const std::string& baseDir, const std::string& manifestName, Game* game,
                  std::vector<Diagnostic>* errors, FileSource* files)
{
    // An empty base folder means the current folder.
    game->folder = baseDir.empty() ? "." : baseDir;
    JsonValue root;
    int line = 0, column = 0;
    std::string message;
    if (!Json_Parse(json, &root, &line, &column, &message)) {
        // A parse failure gives a single message at the line and column the parser reports, and
        // nothing is read into game.
        errors->push_back(Diagnostic{SourcePlace{manifestName, line, column}, message});
        return false;
    }
    // Without a file source the disk is read directly.
    ManifestReader reader(baseDir, manifestName, errors, files != nullptr ? *files : Pack_DiskFiles());
    size_t before = errors->size();
    reader.ReadObject(root, ManifestKeys(), game, "");
    // Success means this call added no diagnostics; diagnostics already in errors before the call
    // do not count against it.
    return errors->size() == before;
}

}  // namespace twpack
