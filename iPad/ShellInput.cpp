#include "iPad/ShellInput.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/HostInput.h"

namespace {

std::vector<ShellInputEvent> s_events;
size_t s_next = 0;

struct Named {
    const char* name;
    int code;
};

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

std::string Lower(std::string s)
{
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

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

bool Number(const std::string& word, double* out)
{
    if (word.empty()) return false;
    char* end = nullptr;
    double d = std::strtod(word.c_str(), &end);
    if (*end != '\0' || !(d > -1e9 && d < 1e9)) return false;
    *out = d;
    return true;
}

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

// One line: false with a message.
bool ParseLine(const std::string& line, ShellInputEvent* e, std::string* message)
{
    std::istringstream in(line);
    std::string frame, what;
    in >> frame >> what;
    if (!WholeNumber(frame, 1, 1000000000, &e->frame)) {
        *message = "the frame must be a whole number of at least 1, not '" + frame + "'";
        return false;
    }
    what = Lower(what);
    std::vector<std::string> words;
    if (what == "text") {
        std::string rest;
        std::getline(in, rest);
        size_t start = rest.find_first_not_of(" \t");
        e->kind = ShellInputEvent::Text;
        e->text = start == std::string::npos ? "" : rest.substr(start);
        if (e->text.empty()) {
            *message = "text needs the characters typed";
            return false;
        }
        return true;
    }
    for (std::string w; in >> w;) words.push_back(w);
    auto count = [&](size_t n, const char* usage) {
        if (words.size() == n) return true;
        *message = std::string("expected: FRAME ") + usage;
        return false;
    };
    auto position = [&](size_t at) {
        if (Number(words[at], &e->x) && Number(words[at + 1], &e->y)) return true;
        *message = "bad position '" + words[at] + " " + words[at + 1] + "'";
        return false;
    };
    std::string action = words.empty() ? "" : Lower(words[0]);
    if (what == "key") {
        if (!count(2, "key down|up KEY")) return false;
        if (action != "down" && action != "up") {
            *message = "key takes down or up, not '" + words[0] + "'";
            return false;
        }
        e->kind = action == "down" ? ShellInputEvent::KeyDown : ShellInputEvent::KeyUp;
        if (!Key(words[1], &e->code)) {
            *message = "unknown key '" + words[1] + "'";
            return false;
        }
        return true;
    }
    if (what == "wheel") {
        long steps;
        if (!count(1, "wheel STEPS")) return false;
        if (!WholeNumber(words[0], -1000, 1000, &steps) || steps == 0) {
            *message = "wheel takes a whole number of steps other than 0";
            return false;
        }
        e->kind = ShellInputEvent::Wheel;
        e->code = (int)steps;
        return true;
    }
    if (what == "mouse") {
        if (action == "move") {
            e->kind = ShellInputEvent::MouseMove;
            return count(3, "mouse move X Y") && position(1);
        }
        if (action != "down" && action != "up") {
            *message = "mouse takes down, up or move, not '" + action + "'";
            return false;
        }
        if (!count(4, "mouse down|up BUTTON X Y")) return false;
        e->kind = action == "down" ? ShellInputEvent::MouseDown : ShellInputEvent::MouseUp;
        if (!Button(words[1], &e->code)) {
            *message = "unknown button '" + words[1] + "'";
            return false;
        }
        return position(2);
    }
    if (what == "touch") {
        if (!count(4, "touch down|move|up DEVICE X Y")) return false;
        if (action == "down") e->kind = ShellInputEvent::TouchDown;
        else if (action == "move") e->kind = ShellInputEvent::TouchMove;
        else if (action == "up") e->kind = ShellInputEvent::TouchUp;
        else {
            *message = "touch takes down, move or up, not '" + action + "'";
            return false;
        }
        long finger;
        if (!WholeNumber(words[1], 0, 63, &finger)) {
            *message = "a touch names a finger 0..63, not '" + words[1] + "'";
            return false;
        }
        e->code = (int)finger;
        return position(2);
    }
    *message = "unknown event '" + what + "' (key, text, mouse, wheel or touch)";
    return false;
}

}  // namespace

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

bool ShellInput_LoadFile(const std::string& path, std::string* error)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << f.rdbuf();
    std::vector<ShellInputEvent> events;
    if (!ShellInput_Parse(text.str(), &events, error)) {
        *error = path + ": " + *error;
        return false;
    }
    s_events = std::move(events);
    s_next = 0;
    return true;
}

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
    }
}

void ShellInput_Deliver(long frame)
{
    while (s_next < s_events.size() && s_events[s_next].frame <= frame) ShellInput_Send(s_events[s_next++]);
}
