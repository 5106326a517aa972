// game.json into a Game. Every error names the manifest (or code file) and
// the line; unknown keys are errors, so typos do not pass silently.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "pack/Json.h"
#include "pack/Pack.h"

namespace twpack {

std::string Diagnostic::Text() const
{
    std::string s = place.file.empty() ? std::string("<game>") : place.file;
    if (place.line > 0) {
        s += ':';
        s += std::to_string(place.line);
    }
    s += ": ";
    s += message;
    return s;
}

namespace {

struct Named {
    int value;
    const char* name;
};

const Named kKeys[] = {
    {0, "nokey"}, {1, "anykey"}, {8, "backspace"}, {9, "tab"}, {13, "enter"}, {16, "shift"}, {17, "ctrl"},
    {18, "alt"}, {27, "escape"}, {32, "space"}, {33, "pageup"}, {34, "pagedown"}, {35, "end"}, {36, "home"},
    {37, "left"}, {38, "up"}, {39, "right"}, {40, "down"}, {45, "insert"}, {46, "delete"},
};

const Named kMouse[] = {
    {0, "left_button"}, {1, "right_button"}, {2, "middle_button"}, {3, "no_button"}, {4, "left_pressed"},
    {5, "right_pressed"}, {6, "middle_pressed"}, {7, "left_released"}, {8, "right_released"},
    {9, "middle_released"}, {10, "mouse_enter"}, {11, "mouse_leave"}, {50, "global_left_button"},
    {51, "global_right_button"}, {52, "global_middle_button"}, {53, "global_left_pressed"},
    {54, "global_right_pressed"}, {55, "global_middle_pressed"}, {56, "global_left_released"},
    {57, "global_right_released"}, {58, "global_middle_released"}, {60, "wheel_up"}, {61, "wheel_down"},
};

const Named kOther[] = {
    {0, "outside_room"}, {1, "intersect_boundary"}, {2, "game_start"}, {3, "game_end"}, {4, "room_start"},
    {5, "room_end"}, {6, "no_more_lives"}, {7, "animation_end"}, {8, "end_of_path"}, {9, "no_more_health"},
    {30, "close_button"}, {58, "animation_update"}, {60, "async_image_loaded"}, {61, "async_sound_loaded"},
    {62, "async_http"}, {63, "async_dialog"}, {66, "async_iap"}, {67, "async_cloud"}, {68, "async_networking"},
    {69, "async_steam"}, {70, "async_social"}, {71, "async_push"}, {72, "async_save_load"},
    {73, "async_audio_recording"}, {74, "async_audio_playback"}, {75, "async_system"},
};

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

// "name" followed by a number in [lo, hi]: "alarm3", "user12".
bool Numbered(const std::string& key, const char* prefix, int lo, int hi, int* out)
{
    size_t n = std::char_traits<char>::length(prefix);
    int v = 0;
    if (key.compare(0, n, prefix) != 0 || !ParseInt(key.substr(n), &v) || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// A key: a number, a letter or digit ("A" is 65), or a name of kKeys.
bool KeyCode(const std::string& s, int* out)
{
    if (ParseInt(s, out)) return *out <= 255;
    if (s.size() == 1 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= '0' && s[0] <= '9'))) {
        *out = s[0];
        return true;
    }
    if (s.size() == 1 && s[0] >= 'a' && s[0] <= 'z') {
        *out = s[0] - 'a' + 'A';
        return true;
    }
    if (s.size() >= 2 && s.size() <= 3 && (s[0] == 'f' || s[0] == 'F')) {
        int n = 0;
        if (ParseInt(s.substr(1), &n) && n >= 1 && n <= 12) {
            *out = 111 + n;
            return true;
        }
    }
    return LookUp(kKeys, s, out);
}

class Reader {
public:
    Reader(std::string baseDir, std::string manifest, std::vector<Diagnostic>* errors)
        : m_BaseDir(std::move(baseDir)), m_Manifest(std::move(manifest)), m_Errors(errors)
    {
    }

    bool Read(const JsonValue& root, Game* game)
    {
        if (!Expect(root, JsonValue::Object, "the manifest")) return false;
        static const char* const keys[] = {"name", "display_name", "config", "game_id", "format_version",
                                           "window", "debugger_port", "options", "constants", "scripts",
                                           "objects", "rooms", "room_order", "paths", "timelines"};
        CheckKeys(root, keys, "the manifest");
        for (size_t i = 0; i < root.members.size(); ++i) {
            const std::string& key = root.members[i].first;
            const JsonValue& v = root.members[i].second;
            if (key == "name") String(v, &game->name, "name");
            else if (key == "display_name") String(v, &game->displayName, "display_name");
            else if (key == "config") String(v, &game->config, "config");
            else if (key == "game_id") Int(v, &game->gameId, "game_id");
            else if (key == "format_version") Int(v, &game->headerVersion, "format_version", 1, 255);
            else if (key == "debugger_port") Int(v, &game->debuggerPort, "debugger_port", 0, 65535);
            else if (key == "window") ReadWindow(v, game);
            else if (key == "options") ReadOptions(v, &game->options);
            else if (key == "constants") ReadConstants(v, &game->options);
            else if (key == "scripts") ReadScripts(v, game);
            else if (key == "objects") ReadObjects(v, game);
            else if (key == "rooms") ReadRooms(v, game);
            else if (key == "room_order") ReadRoomOrder(v, game);
            else if (key == "paths") ReadPaths(v, game);
            else if (key == "timelines") ReadTimelines(v, game);
        }
        return m_Errors->size() == m_Start;
    }

    size_t m_Start = 0;

private:
    SourcePlace At(int line) const { return SourcePlace{m_Manifest, line}; }

    void Error(int line, const std::string& message) { m_Errors->push_back(Diagnostic{At(line), message}); }

    bool Expect(const JsonValue& v, JsonValue::Kind kind, const std::string& what)
    {
        if (v.kind == kind) return true;
        JsonValue want;
        want.kind = kind;
        Error(v.line, what + " must be " + want.KindName() + ", not " + v.KindName());
        return false;
    }

    template <size_t N>
    void CheckKeys(const JsonValue& obj, const char* const (&keys)[N], const std::string& what)
    {
        for (size_t i = 0; i < obj.members.size(); ++i) {
            bool known = false;
            for (const char* k : keys) known = known || obj.members[i].first == k;
            if (!known) Error(obj.memberLines[i], "unknown key \"" + obj.members[i].first + "\" in " + what);
        }
    }

    void String(const JsonValue& v, std::string* out, const std::string& what)
    {
        if (Expect(v, JsonValue::String, what)) *out = v.text;
    }

    void Bool(const JsonValue& v, bool* out, const std::string& what)
    {
        if (v.kind == JsonValue::Number && (v.number == 0 || v.number == 1)) *out = v.number != 0;
        else if (Expect(v, JsonValue::Bool, what)) *out = v.boolean;
    }

    void Int(const JsonValue& v, int* out, const std::string& what, double lo = -2147483648.0,
             double hi = 2147483647.0)
    {
        if (!Expect(v, JsonValue::Number, what)) return;
        if (!v.IsInteger() || v.number < lo || v.number > hi) {
            char range[96];
            std::snprintf(range, sizeof range, "a whole number from %.0f to %.0f", lo, hi);
            Error(v.line, what + " must be " + range);
            return;
        }
        *out = (int)v.number;
    }

    void Float(const JsonValue& v, float* out, const std::string& what)
    {
        if (Expect(v, JsonValue::Number, what)) *out = (float)v.number;
    }

    // A colour: a number (red in the low byte), or "#RRGGBB" / "#AARRGGBB".
    void Colour(const JsonValue& v, uint32_t* out, const std::string& what, bool withAlpha)
    {
        if (v.kind == JsonValue::Number && v.IsInteger() && v.number >= 0 && v.number <= 4294967295.0) {
            *out = (uint32_t)v.number;
            return;
        }
        if (v.kind == JsonValue::String && (v.text.size() == 7 || v.text.size() == 9) && v.text[0] == '#') {
            char* end = nullptr;
            unsigned long n = std::strtoul(v.text.c_str() + 1, &end, 16);
            if (*end == '\0') {
                uint32_t rgb = (uint32_t)n & 0xFFFFFF;
                uint32_t alpha = v.text.size() == 9 ? (uint32_t)(n >> 24) : 0xFF;
                uint32_t bgr = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
                *out = withAlpha ? bgr | (alpha << 24) : bgr;
                return;
            }
        }
        Error(v.line, what + " must be a colour: \"#RRGGBB\" or a number");
    }

    // Code: inline text, {"file": path}, {"asm": text} or {"asm_file": path}.
    void ReadCode(const JsonValue& v, Code* code, const std::string& what)
    {
        code->present = true;
        if (v.kind == JsonValue::String) {
            code->text = v.text;
            code->place = At(v.line);
            code->inlineText = true;
            return;
        }
        if (v.kind != JsonValue::Object || v.members.size() != 1) {
            Error(v.line, what + " must be code: a string, {\"file\": ...}, {\"asm\": ...} or {\"asm_file\": ...}");
            return;
        }
        const std::string& key = v.members[0].first;
        const JsonValue& arg = v.members[0].second;
        if (!Expect(arg, JsonValue::String, what + " " + key)) return;
        if (key == "asm") {
            code->assembly = true;
            code->text = arg.text;
            code->place = At(arg.line);
            code->inlineText = true;
        } else if (key == "file" || key == "asm_file") {
            code->assembly = key == "asm_file";
            std::string path = arg.text.empty() || arg.text[0] == '/' ? arg.text : m_BaseDir + "/" + arg.text;
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                Error(arg.line, "cannot read the code file \"" + arg.text + "\" of " + what);
                return;
            }
            std::stringstream ss;
            ss << in.rdbuf();
            code->text = ss.str();
            code->place = SourcePlace{arg.text, 1};
        } else {
            Error(v.memberLines[0], "unknown key \"" + key + "\" in the code of " + what);
        }
    }

    void ReadWindow(const JsonValue& v, Game* game)
    {
        if (!Expect(v, JsonValue::Object, "window")) return;
        static const char* const keys[] = {"width", "height", "flags"};
        CheckKeys(v, keys, "window");
        if (const JsonValue* w = v.Find("width")) Int(*w, &game->windowWidth, "window width", 1, 16384);
        if (const JsonValue* h = v.Find("height")) Int(*h, &game->windowHeight, "window height", 1, 16384);
        if (const JsonValue* f = v.Find("flags")) {
            int flags = 0;
            Int(*f, &flags, "window flags", 0, 2147483647.0);
            game->windowFlags = (uint32_t)flags;
        }
    }

    void ReadOptions(const JsonValue& v, Options* o)
    {
        if (!Expect(v, JsonValue::Object, "options")) return;
        static const char* const keys[] = {"full_screen", "new_audio", "show_cursor", "change_display",
                                           "errors_abort", "strict_variables", "window_colour",
                                           "version_major", "version_minor", "constants"};
        CheckKeys(v, keys, "options");
        for (const auto& [key, value] : v.members) {
            if (key == "full_screen") Bool(value, &o->fullScreen, key);
            else if (key == "new_audio") Bool(value, &o->newAudio, key);
            else if (key == "show_cursor") Bool(value, &o->showCursor, key);
            else if (key == "change_display") Bool(value, &o->changeDisplay, key);
            else if (key == "errors_abort") Bool(value, &o->errorsAbort, key);
            else if (key == "strict_variables") Bool(value, &o->strictVariables, key);
            else if (key == "window_colour") Colour(value, &o->windowColour, key, false);
            else if (key == "version_major") Int(value, &o->versionMajor, key, 0, 1e9);
            else if (key == "version_minor") Int(value, &o->versionMinor, key, 0, 1e9);
            else if (key == "constants") ReadConstants(value, o);
        }
    }

    // Name to value text (numbers become their text).
    void ReadConstants(const JsonValue& v, Options* o)
    {
        if (!Expect(v, JsonValue::Object, "constants")) return;
        for (const auto& [name, value] : v.members) {
            if (value.kind == JsonValue::String) {
                o->constants.emplace_back(name, value.text);
            } else if (value.kind == JsonValue::Number) {
                char text[64];
                std::snprintf(text, sizeof text, "%.17g", value.number);
                o->constants.emplace_back(name, text);
            } else {
                Error(value.line, "constant \"" + name + "\" must be a string or a number");
            }
        }
    }

    void ReadScripts(const JsonValue& v, Game* game)
    {
        if (!Expect(v, JsonValue::Object, "scripts")) return;
        for (size_t i = 0; i < v.members.size(); ++i) {
            Script s;
            s.name = v.members[i].first;
            s.place = At(v.memberLines[i]);
            ReadCode(v.members[i].second, &s.code, "script " + s.name);
            game->scripts.push_back(std::move(s));
        }
    }

    // "create", "step", "alarm0", "user3", "collision:obj_wall", "keypress:32"...
    bool EventKey(const std::string& key, Event* e)
    {
        size_t colon = key.find(':');
        std::string head = key.substr(0, colon);
        std::string arg = colon == std::string::npos ? "" : key.substr(colon + 1);
        bool hasArg = colon != std::string::npos;
        int n = 0;
        auto set = [&](int type, int sub) {
            e->type = type;
            e->sub = sub;
            return true;
        };
        if (!hasArg) {
            if (key == "create") return set(EV_CREATE, 0);
            if (key == "destroy") return set(EV_DESTROY, 0);
            if (key == "step") return set(EV_STEP, 0);
            if (key == "begin_step") return set(EV_STEP, 1);
            if (key == "end_step") return set(EV_STEP, 2);
            if (key == "draw") return set(EV_DRAW, 0);
            if (Numbered(key, "alarm", 0, 11, &n)) return set(EV_ALARM, n);
            if (Numbered(key, "user", 0, 15, &n)) return set(EV_OTHER, 10 + n);
            if (Numbered(key, "outside_view", 0, 7, &n)) return set(EV_OTHER, 40 + n);
            if (Numbered(key, "boundary_view", 0, 7, &n)) return set(EV_OTHER, 50 + n);
            if (LookUp(kOther, key, &n)) return set(EV_OTHER, n);
            return false;
        }
        if (head == "collision") {
            if (arg.empty()) return false;
            e->collisionWith = arg;
            return set(EV_COLLISION, -1);
        }
        if (head == "keyboard" && KeyCode(arg, &n)) return set(EV_KEYBOARD, n);
        if (head == "keypress" && KeyCode(arg, &n)) return set(EV_KEYPRESS, n);
        if (head == "keyrelease" && KeyCode(arg, &n)) return set(EV_KEYRELEASE, n);
        if (head == "mouse" && ((ParseInt(arg, &n) && n <= 255) || LookUp(kMouse, arg, &n))) return set(EV_MOUSE, n);
        if (head == "other" && ((ParseInt(arg, &n) && n <= 255) || LookUp(kOther, arg, &n))) return set(EV_OTHER, n);
        if (head == "draw" && ParseInt(arg, &n) && n <= 255) return set(EV_DRAW, n);
        if (head == "step" && ParseInt(arg, &n) && n <= 2) return set(EV_STEP, n);
        return false;
    }

    void ReadObjects(const JsonValue& v, Game* game)
    {
        if (!Expect(v, JsonValue::Object, "objects")) return;
        static const char* const keys[] = {"sprite", "mask", "visible", "solid", "persistent",
                                           "depth", "parent", "events"};
        for (size_t i = 0; i < v.members.size(); ++i) {
            Object o;
            o.name = v.members[i].first;
            o.place = At(v.memberLines[i]);
            const JsonValue& body = v.members[i].second;
            std::string what = "object " + o.name;
            if (Expect(body, JsonValue::Object, what)) {
                CheckKeys(body, keys, what);
                for (size_t k = 0; k < body.members.size(); ++k) {
                    const std::string& key = body.members[k].first;
                    const JsonValue& value = body.members[k].second;
                    if (key == "sprite") Int(value, &o.sprite, what + " sprite", -1);
                    else if (key == "mask") Int(value, &o.mask, what + " mask", -1);
                    else if (key == "visible") Bool(value, &o.visible, what + " visible");
                    else if (key == "solid") Bool(value, &o.solid, what + " solid");
                    else if (key == "persistent") Bool(value, &o.persistent, what + " persistent");
                    else if (key == "depth") Int(value, &o.depth, what + " depth");
                    else if (key == "parent") String(value, &o.parent, what + " parent");
                    else if (key == "events") ReadEvents(value, &o);
                }
            }
            game->objects.push_back(std::move(o));
        }
    }

    void ReadEvents(const JsonValue& v, Object* o)
    {
        if (!Expect(v, JsonValue::Object, "the events of object " + o->name)) return;
        for (size_t i = 0; i < v.members.size(); ++i) {
            Event e;
            const std::string& key = v.members[i].first;
            e.place = At(v.memberLines[i]);
            if (!EventKey(key, &e)) {
                Error(v.memberLines[i], "unknown event \"" + key + "\" in object " + o->name +
                                            " (see docs/PACKER.md for event names)");
                continue;
            }
            ReadCode(v.members[i].second, &e.code, "object " + o->name + " event " + key);
            o->events.push_back(std::move(e));
        }
    }

    void ReadRooms(const JsonValue& v, Game* game)
    {
        if (!Expect(v, JsonValue::Object, "rooms")) return;
        static const char* const keys[] = {"caption", "width", "height", "speed", "persistent", "colour",
                                           "show_colour", "creation_code", "views_enabled",
                                           "clear_view_background", "clear_display_buffer", "physics",
                                           "instances", "views", "backgrounds", "tiles"};
        for (size_t i = 0; i < v.members.size(); ++i) {
            Room r;
            r.name = v.members[i].first;
            r.place = At(v.memberLines[i]);
            const JsonValue& body = v.members[i].second;
            std::string what = "room " + r.name;
            if (Expect(body, JsonValue::Object, what)) {
                CheckKeys(body, keys, what);
                for (const auto& [key, value] : body.members) {
                    if (key == "caption") String(value, &r.caption, what + " caption");
                    else if (key == "width") Int(value, &r.width, what + " width", 1);
                    else if (key == "height") Int(value, &r.height, what + " height", 1);
                    else if (key == "speed") Int(value, &r.speed, what + " speed", 1);
                    else if (key == "persistent") Bool(value, &r.persistent, what + " persistent");
                    else if (key == "colour") Colour(value, &r.colour, what + " colour", false);
                    else if (key == "show_colour") Bool(value, &r.showColour, what + " show_colour");
                    else if (key == "creation_code") ReadCode(value, &r.code, what + " creation code");
                    else if (key == "views_enabled") Bool(value, &r.viewsEnabled, what + " views_enabled");
                    else if (key == "clear_view_background") Bool(value, &r.clearViewBackground, key);
                    else if (key == "clear_display_buffer") Bool(value, &r.clearDisplayBuffer, key);
                    else if (key == "physics") ReadRoomPhysics(value, &r);
                    else if (key == "instances") ReadInstances(value, &r);
                    else if (key == "views") ReadViews(value, &r);
                    else if (key == "backgrounds") ReadBackgrounds(value, &r);
                    else if (key == "tiles") ReadTiles(value, &r);
                }
            }
            game->rooms.push_back(std::move(r));
        }
    }

    void ReadRoomPhysics(const JsonValue& v, Room* r)
    {
        std::string what = "the physics of room " + r->name;
        if (!Expect(v, JsonValue::Object, what)) return;
        static const char* const keys[] = {"gravity_x", "gravity_y", "pixels_to_metres"};
        CheckKeys(v, keys, what);
        r->usesPhysics = true;
        if (const JsonValue* x = v.Find("gravity_x")) Float(*x, &r->gravityX, "gravity_x");
        if (const JsonValue* y = v.Find("gravity_y")) Float(*y, &r->gravityY, "gravity_y");
        if (const JsonValue* p = v.Find("pixels_to_metres")) Float(*p, &r->pixelsToMetres, "pixels_to_metres");
    }

    void ReadInstances(const JsonValue& v, Room* r)
    {
        if (!Expect(v, JsonValue::Array, "the instances of room " + r->name)) return;
        static const char* const keys[] = {"object", "x", "y", "id", "creation_code", "scale_x", "scale_y",
                                           "colour", "rotation"};
        for (size_t i = 0; i < v.items.size(); ++i) {
            const JsonValue& body = v.items[i];
            std::string what = "instance " + std::to_string(i) + " of room " + r->name;
            Instance inst;
            inst.place = At(body.line);
            if (!Expect(body, JsonValue::Object, what)) continue;
            CheckKeys(body, keys, what);
            if (body.Find("object") == nullptr) Error(body.line, what + " has no \"object\"");
            for (const auto& [key, value] : body.members) {
                if (key == "object") String(value, &inst.object, what + " object");
                else if (key == "x") Int(value, &inst.x, what + " x");
                else if (key == "y") Int(value, &inst.y, what + " y");
                else if (key == "id") Int(value, &inst.id, what + " id", 100001);
                else if (key == "creation_code") ReadCode(value, &inst.code, what + " creation code");
                else if (key == "scale_x") Float(value, &inst.scaleX, what + " scale_x");
                else if (key == "scale_y") Float(value, &inst.scaleY, what + " scale_y");
                else if (key == "colour") Colour(value, &inst.colour, what + " colour", true);
                else if (key == "rotation") Float(value, &inst.rotation, what + " rotation");
            }
            r->instances.push_back(std::move(inst));
        }
    }

    void ReadTiles(const JsonValue& v, Room* r)
    {
        if (!Expect(v, JsonValue::Array, "the tiles of room " + r->name)) return;
        static const char* const keys[] = {"background", "left", "top", "width", "height", "x",
                                           "y", "depth", "id", "scale_x", "scale_y", "colour"};
        for (size_t i = 0; i < v.items.size(); ++i) {
            const JsonValue& body = v.items[i];
            std::string what = "tile " + std::to_string(i) + " of room " + r->name;
            Tile t;
            t.place = At(body.line);
            if (!Expect(body, JsonValue::Object, what)) continue;
            CheckKeys(body, keys, what);
            for (const auto& [key, value] : body.members) {
                if (key == "background") Int(value, &t.background, what + " background", 0);
                else if (key == "left") Int(value, &t.left, what + " left");
                else if (key == "top") Int(value, &t.top, what + " top");
                else if (key == "width") Int(value, &t.width, what + " width", 0);
                else if (key == "height") Int(value, &t.height, what + " height", 0);
                else if (key == "x") Int(value, &t.x, what + " x");
                else if (key == "y") Int(value, &t.y, what + " y");
                else if (key == "depth") Int(value, &t.depth, what + " depth");
                else if (key == "id") Int(value, &t.id, what + " id", 10000001);
                else if (key == "scale_x") Float(value, &t.scaleX, what + " scale_x");
                else if (key == "scale_y") Float(value, &t.scaleY, what + " scale_y");
                else if (key == "colour") Colour(value, &t.colour, what + " colour", true);
            }
            r->tiles.push_back(t);
        }
    }

    void ReadViews(const JsonValue& v, Room* r)
    {
        if (!Expect(v, JsonValue::Array, "the views of room " + r->name)) return;
        if (v.items.size() > 8) Error(v.line, "room " + r->name + " has more than 8 views");
        static const char* const keys[] = {"visible", "x", "y", "width", "height", "port_x", "port_y",
                                           "port_width", "port_height", "border_h", "border_v", "speed_h",
                                           "speed_v", "follow"};
        for (size_t i = 0; i < v.items.size() && i < 8; ++i) {
            const JsonValue& body = v.items[i];
            std::string what = "view " + std::to_string(i) + " of room " + r->name;
            View view;
            if (!Expect(body, JsonValue::Object, what)) continue;
            CheckKeys(body, keys, what);
            for (const auto& [key, value] : body.members) {
                if (key == "visible") Bool(value, &view.visible, what + " visible");
                else if (key == "x") Int(value, &view.viewX, what + " x");
                else if (key == "y") Int(value, &view.viewY, what + " y");
                else if (key == "width") Int(value, &view.viewW, what + " width");
                else if (key == "height") Int(value, &view.viewH, what + " height");
                else if (key == "port_x") Int(value, &view.portX, what + " port_x");
                else if (key == "port_y") Int(value, &view.portY, what + " port_y");
                else if (key == "port_width") Int(value, &view.portW, what + " port_width");
                else if (key == "port_height") Int(value, &view.portH, what + " port_height");
                else if (key == "border_h") Int(value, &view.borderH, what + " border_h");
                else if (key == "border_v") Int(value, &view.borderV, what + " border_v");
                else if (key == "speed_h") Int(value, &view.speedH, what + " speed_h");
                else if (key == "speed_v") Int(value, &view.speedV, what + " speed_v");
                else if (key == "follow") String(value, &view.follow, what + " follow");
            }
            r->views.push_back(view);
        }
    }

    void ReadBackgrounds(const JsonValue& v, Room* r)
    {
        if (!Expect(v, JsonValue::Array, "the backgrounds of room " + r->name)) return;
        if (v.items.size() > 8) Error(v.line, "room " + r->name + " has more than 8 backgrounds");
        static const char* const keys[] = {"visible", "foreground", "background", "x", "y", "tile_h",
                                           "tile_v", "speed_h", "speed_v", "stretch"};
        for (size_t i = 0; i < v.items.size() && i < 8; ++i) {
            const JsonValue& body = v.items[i];
            std::string what = "background " + std::to_string(i) + " of room " + r->name;
            Background b;
            if (!Expect(body, JsonValue::Object, what)) continue;
            CheckKeys(body, keys, what);
            for (const auto& [key, value] : body.members) {
                if (key == "visible") Bool(value, &b.visible, what + " visible");
                else if (key == "foreground") Bool(value, &b.foreground, what + " foreground");
                else if (key == "background") Int(value, &b.index, what + " background", -1);
                else if (key == "x") Int(value, &b.x, what + " x");
                else if (key == "y") Int(value, &b.y, what + " y");
                else if (key == "tile_h") Bool(value, &b.tileH, what + " tile_h");
                else if (key == "tile_v") Bool(value, &b.tileV, what + " tile_v");
                else if (key == "speed_h") Int(value, &b.speedH, what + " speed_h");
                else if (key == "speed_v") Int(value, &b.speedV, what + " speed_v");
                else if (key == "stretch") Bool(value, &b.stretch, what + " stretch");
            }
            r->backgrounds.push_back(b);
        }
    }

    void ReadRoomOrder(const JsonValue& v, Game* game)
    {
        if (!Expect(v, JsonValue::Array, "room_order")) return;
        m_RoomOrderLine = v.line;
        for (const JsonValue& item : v.items) {
            std::string name;
            String(item, &name, "an entry of room_order");
            game->roomOrder.push_back(name);
        }
    }

    void ReadPaths(const JsonValue& v, Game* game)
    {
        if (!Expect(v, JsonValue::Object, "paths")) return;
        static const char* const keys[] = {"kind", "closed", "precision", "points"};
        for (size_t i = 0; i < v.members.size(); ++i) {
            Path p;
            p.name = v.members[i].first;
            p.place = At(v.memberLines[i]);
            const JsonValue& body = v.members[i].second;
            std::string what = "path " + p.name;
            if (Expect(body, JsonValue::Object, what)) {
                CheckKeys(body, keys, what);
                for (const auto& [key, value] : body.members) {
                    if (key == "kind") {
                        if (value.kind == JsonValue::String && (value.text == "straight" || value.text == "smooth"))
                            p.kind = value.text == "smooth" ? 1 : 0;
                        else
                            Error(value.line, what + " kind must be \"straight\" or \"smooth\"");
                    } else if (key == "closed") {
                        Bool(value, &p.closed, what + " closed");
                    } else if (key == "precision") {
                        Int(value, &p.precision, what + " precision", 0, 8);
                    } else if (key == "points") {
                        ReadPoints(value, &p, what);
                    }
                }
            }
            game->paths.push_back(std::move(p));
        }
    }

    // [[x, y], [x, y, speed], ...]
    void ReadPoints(const JsonValue& v, Path* p, const std::string& what)
    {
        if (!Expect(v, JsonValue::Array, what + " points")) return;
        for (const JsonValue& item : v.items) {
            bool ok = item.kind == JsonValue::Array && (item.items.size() == 2 || item.items.size() == 3);
            for (const JsonValue& n : item.items) ok = ok && n.kind == JsonValue::Number;
            if (!ok) {
                Error(item.line, what + ": a point is [x, y] or [x, y, speed]");
                continue;
            }
            PathPoint pt;
            pt.x = (float)item.items[0].number;
            pt.y = (float)item.items[1].number;
            if (item.items.size() == 3) pt.speed = (float)item.items[2].number;
            p->points.push_back(pt);
        }
    }

    // name -> {"step": code, ...}
    void ReadTimelines(const JsonValue& v, Game* game)
    {
        if (!Expect(v, JsonValue::Object, "timelines")) return;
        for (size_t i = 0; i < v.members.size(); ++i) {
            Timeline t;
            t.name = v.members[i].first;
            t.place = At(v.memberLines[i]);
            const JsonValue& body = v.members[i].second;
            std::string what = "timeline " + t.name;
            if (Expect(body, JsonValue::Object, what)) {
                for (size_t k = 0; k < body.members.size(); ++k) {
                    Moment m;
                    if (!ParseInt(body.members[k].first, &m.step)) {
                        Error(body.memberLines[k], what + ": a moment's key is its step, a whole number");
                        continue;
                    }
                    ReadCode(body.members[k].second, &m.code, what + " moment " + body.members[k].first);
                    t.moments.push_back(std::move(m));
                }
            }
            game->timelines.push_back(std::move(t));
        }
    }

    std::string m_BaseDir;
    std::string m_Manifest;
    std::vector<Diagnostic>* m_Errors;
    int m_RoomOrderLine = 0;
};

}  // namespace

bool ReadManifest(const std::string& json, const std::string& baseDir, const std::string& manifestName, Game* game,
                  std::vector<Diagnostic>* errors)
{
    JsonValue root;
    int line = 0;
    std::string message;
    if (!Json_Parse(json, &root, &line, &message)) {
        errors->push_back(Diagnostic{SourcePlace{manifestName, line}, message});
        return false;
    }
    Reader reader(baseDir, manifestName, errors);
    reader.m_Start = errors->size();
    return reader.Read(root, game);
}

}  // namespace twpack
