// Every registered built-in called through the registry, as game code calls
// it, with each argument in turn at int32's bounds and past them (as reals
// and as int64s) while the others are ordinary values or live handles of the
// kinds the reference data gives them. The game is played in-process (one
// app run per slice of the registry) and the calls are made between its
// frames; the frames after them run with whatever the calls left. A crash,
// a sanitizer report or a call (or frame) that does not end fails the run,
// naming the call; an int64 that gives another result or report than its
// real is a failure of the case, unless the built-in refuses int64s as a
// wrong kind. A built-in added later is swept without being listed; one
// that cannot be called here is listed below with why.
//
// For a hunt: TW_SWEEP_TRACE=1 writes each call to standard error before it
// is made (the last one names what a sanitizer report ended), TW_SWEEP_SKIP
// names built-ins to leave out (commas between), TW_SWEEP_HANG_SECONDS sets
// how long a call may take (120), TW_SWEEP_VERBOSE=1 times each built-in.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Base/Console.h"
#include "Base/EngineExit.h"
#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/BuiltinReferenceData.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Code/ErrorReport.h"
#include "Code/VMValue.h"
#include "Game/Room_Change.h"
#include "Networking/Network_Manager.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Room.h"
#include "Object/Object_State.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Platform/LoadSave.h"
#include "Runner/Engine_Reset.h"
#include "host/HostApp.h"
#include "host/HostHttp.h"
#include "host/HostPaths.h"
#include "host/HostState.h"
#include "iPad/EAGLView.h"
#include "iPad/ES2Renderer.h"
#include "iPad/RunnerShell.h"
#include "iPad/Shell_State.h"
#include "iPad/iPad_RunnerAppDelegate.h"
#include "support/BuiltinCall.h"
#include "support/PackTest.h"
#include "support/TempFolder.h"
#include "support/TestValues.h"

// The address sanitizer's hook for its last words; absent without it.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

// ---- What is not called, and why -------------------------------------------

struct Unswept {
    const char* name;
    const char* why;
};
const Unswept kUnswept[] = {
    {"sleep", "waits the time given"},
    {"action_sleep", "waits the time given"},
    {"network_connect", "waits for the server's greeting, up to the connect timeout"},
    {"network_send_broadcast", "sends to every machine of the network"},
};

// ---- The numbers -----------------------------------------------------------

constexpr double kTwo31 = 2147483648.0;
constexpr double kTwo32 = 4294967296.0;
constexpr double kTwo53 = 9007199254740992.0;
constexpr double kTwo63 = 9223372036854775808.0;

// Each argument in turn takes every one of these as a real.
const double kRealProbes[] = {
    kTwo31 - 1, -kTwo31, kTwo32, -kTwo32, kTwo53, kTwo63, -kTwo63, NAN, INFINITY, -INFINITY,
};
// And these as int64s: each must give what the real of its value gives.
const s64 kInt64Probes[] = {
    INT32_MAX, INT32_MIN, (s64)1 << 32, -((s64)1 << 32), (s64)1 << 53, INT64_MIN, INT64_MAX,
};

VMValue I64(s64 n)
{
    return OfKind(VALUE_INT64, n);
}

std::string Shown(const VMValue& v)
{
    char number[kNumberTextSize];
    switch (v.Kind()) {
    case VALUE_REAL:
        return std::isnan(v.real) ? "NaN" : Value_RealText(v.real, number);
    case VALUE_INT64:
        return "int64 " + std::to_string(v.v64);
    case VALUE_INT32:
        return "int32 " + std::to_string(v.v32);
    case VALUE_STRING:
        return std::string("\"") + (v.str != nullptr ? v.str : "") + "\"";
    case VALUE_ARRAY:
        return "array";
    case VALUE_PTR:
        return "pointer";
    case VALUE_UNDEFINED:
        return "undefined";
    default:
        return "kind " + std::to_string(v.Kind());
    }
}

// ---- The running call, for a crash or a hang ---------------------------------

char g_callText[1024];
std::atomic<unsigned> g_callNumber{0};
std::atomic<bool> g_calling{false};

void SayCall(const char* what)
{
    char line[1200];
    int n = std::snprintf(line, sizeof line, "\nbuilt-in sweep: %s while calling %s\n", what, g_callText);
    if (n > 0) (void)!write(2, line, (size_t)std::min(n, (int)sizeof line - 1));
}

// A call that has not returned after this long is a hang
// (TW_SWEEP_HANG_SECONDS sets another time).
int HangSeconds()
{
    const char* given = std::getenv("TW_SWEEP_HANG_SECONDS");
    return given != nullptr && std::atoi(given) > 0 ? std::atoi(given) : 120;
}

class Watchdog {
public:
    Watchdog()
    {
        m_thread = std::thread([this, limit = HangSeconds()] {
            unsigned seen = 0;
            int still = 0;
            while (!m_stop.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                unsigned now = g_callNumber.load();
                if (!g_calling.load() || now != seen) {
                    seen = now;
                    still = 0;
                    continue;
                }
                if (++still >= limit * 4) {
                    SayCall("no return");
                    std::abort();
                }
            }
        });
    }
    ~Watchdog()
    {
        m_stop.store(true);
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// ---- Calls ------------------------------------------------------------------

// What a call gave: its result, the message of its report, and the exit
// status of an error that ended the run (-1: none).
struct Outcome {
    std::string result;
    std::string message;
    int status = -1;
    bool operator==(const Outcome& o) const
    {
        return result == o.result && message == o.message && status == o.status;
    }
};

std::string Describe(const Outcome& o)
{
    std::string text = o.result;
    if (!o.message.empty()) text += ", report \"" + o.message + "\"";
    if (o.status >= 0) text += ", run ended with " + std::to_string(o.status);
    return text;
}

CInstance* UsableInstance(int n = 0);

// Everything a call may leave for the next to trip over put back.
void ClearAftermath()
{
    Error_Reset();
    Code_ClearErrorFlag();
    NewRoomCode = ROOM_CODE_NONE;
}

// Calls built-in id with args (kept by the caller) on the usable instance.
Outcome CallBuiltin(int id, std::vector<VMValue>& args)
{
    Outcome out;
    CInstance* self = UsableInstance();
    if (self == nullptr) ADD_FAILURE() << "no instance to call " << g_callText << " on";
    VMValue result{};
    ClearAftermath();
    g_Code.currentBuiltin = &g_Builtins[id];
    g_callNumber.fetch_add(1);
    g_calling.store(true);
    try {
        g_Builtins[id].function(&result, self, self, (int)args.size(), args.data());
    } catch (const EngineExit& e) {
        out.status = e.status;
    } catch (const std::exception& e) {
        out.status = 1000;
        out.message = std::string("threw ") + e.what();
        SayCall(out.message.c_str());
    }
    g_calling.store(false);
    g_Code.currentBuiltin = nullptr;
    out.result = Shown(result);
    if (out.message.empty()) out.message = Error_LastMessage();
    Value_Free(&result);
    ClearAftermath();
    return out;
}

// Calls a built-in by name for the sweep's own needs (handles, checks).
VMValue Helper(const char* name, std::vector<VMValue> args)
{
    int id = -1;
    VMValue result{};
    if (!Builtin_Find(name, &id) || id < 0 || id >= g_BuiltinCount) {
        ADD_FAILURE() << "no built-in " << name;
    } else {
        CInstance* self = UsableInstance();
        g_Code.currentBuiltin = &g_Builtins[id];
        try {
            g_Builtins[id].function(&result, self, self, (int)args.size(), args.data());
        } catch (const EngineExit&) {
        }
        g_Code.currentBuiltin = nullptr;
    }
    for (VMValue& v : args) Value_Free(&v);
    ClearAftermath();
    return result;
}

// The same when the result is not wanted.
void Run(const char* name, std::vector<VMValue> args)
{
    VMValue v = Helper(name, std::move(args));
    Value_Free(&v);
}

double HelperReal(const char* name, std::vector<VMValue> args)
{
    VMValue v = Helper(name, std::move(args));
    double d = v.Kind() == VALUE_REAL ? v.real : v.Kind() == VALUE_INT64 ? (double)v.v64 : -1;
    Value_Free(&v);
    return d;
}

double ConstantValue(const char* name)
{
    VMValue v{};
    if (!Constant_Resolve(name, &v)) {
        ADD_FAILURE() << "no constant " << name;
        return 0;
    }
    double d = v.Kind() == VALUE_REAL ? v.real : 0;
    Value_Free(&v);
    return d;
}

// ---- Live things ---------------------------------------------------------------

// The id of the room's tile (tiles are numbered from it).
constexpr double kFirstTile = 10000001;

// The game's assets the sweep passes; one a call deletes is replaced.
struct LiveAssets {
    double object = 0, sprite = 0, skeleton = 1, background = 0, font = 0, path = 0, timeline = 0, sound = 0;
    double tile = kFirstTile;
    std::string folder;  // the save area, holding the files the sweep reads
};
LiveAssets g_live;

// The n-th (from 0) instance of the room that is neither destroyed nor
// deactivated, or null: the calls run on the first.
CInstance* UsableInstance(int n)
{
    if (g_Room.current == nullptr) return nullptr;
    for (CInstance* inst = g_Room.current->activeHead; inst != nullptr; inst = inst->next)
        if (inst->IsUsable() && n-- == 0) return inst;
    return nullptr;
}

bool Exists(const char* fn, double index)
{
    return HelperReal(fn, {R(index)}) > 0.5;
}

// Puts back the assets and instances a call removed.
void Replenish()
{
    if (!Exists("object_exists", g_live.object)) g_live.object = HelperReal("object_add", {});
    if (!Exists("sprite_exists", g_live.sprite))
        g_live.sprite = HelperReal("sprite_add", {S("sweep.png"), R(1), R(0), R(0), R(0), R(0)});
    if (!Exists("background_exists", g_live.background))
        g_live.background = HelperReal("background_add", {S("sweep.png"), R(0), R(0)});
    if (!Exists("font_exists", g_live.font))
        g_live.font = HelperReal("font_add_sprite", {R(g_live.sprite), R(32), R(1), R(1)});
    if (!Exists("path_exists", g_live.path)) {
        g_live.path = HelperReal("path_add", {});
        Run("path_add_point", {R(g_live.path), R(0), R(0), R(100)});
        Run("path_add_point", {R(g_live.path), R(16), R(16), R(100)});
    }
    if (!Exists("timeline_exists", g_live.timeline)) g_live.timeline = HelperReal("timeline_add", {});
    if (!Exists("sound_exists", g_live.sound)) {
        double added = HelperReal("sound_add", {S("sweep.wav"), R(0), R(1)});
        if (added >= 0) g_live.sound = added;
    }
    if (!Exists("tile_exists", g_live.tile))
        g_live.tile = HelperReal("tile_add", {R(g_live.background), R(0), R(0), R(8), R(8), R(24), R(24), R(0)});
    // Two instances to run on and to name, back where they started and at
    // rest: a call that moved one far leaves the next no farther to go than
    // the room.
    Run("instance_activate_all", {});
    while (UsableInstance(1) == nullptr && HelperReal("instance_create", {R(16), R(16), R(g_live.object)}) >= 0) {
    }
    for (int n = 0; n < 2; ++n) {
        CInstance* inst = UsableInstance(n);
        if (inst == nullptr) continue;
        inst->SetPosition(n == 0 ? 16 : 40, 16);
        inst->direction = inst->speed = inst->hspeed = inst->vspeed = inst->friction = inst->gravity = 0;
        inst->gravityDirection = 270;
        inst->imageXScale = inst->imageYScale = 1;
        inst->imageAngle = 0;
        inst->pathIndex = -1;
    }
}

// A handle of a kind made for one call and released after it.
struct Made {
    VMValue value;
    const char* release;  // the built-in that releases it; null: nothing
    VMValue extra{};      // a second argument of the release (an emitter's system)
};

// A loopback port the sweep holds (TCP listening and UDP bound), which the
// network built-ins are given: what they connect or send to stays in the
// process, and what would listen on it cannot.
struct OwnPort {
    int tcp = -1, udp = -1, port = 0;
    OwnPort()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t length = sizeof a;
        if (tcp < 0 || bind(tcp, (sockaddr*)&a, sizeof a) != 0 || listen(tcp, 64) != 0 ||
            getsockname(tcp, (sockaddr*)&a, &length) != 0)
            return;
        port = ntohs(a.sin_port);
        udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (udp >= 0) (void)!bind(udp, (sockaddr*)&a, sizeof a);
    }
    ~OwnPort()
    {
        if (tcp >= 0) close(tcp);
        if (udp >= 0) close(udp);
    }
};
int g_ownPort = 0;

// The ordinary value of an argument (its kind and name) of the built-in
// name: real 1 where nothing better is known. Handles are made here and put
// in made.
VMValue Ordinary(const std::string& name, const std::string& kind, const std::string& argName,
                 std::vector<Made>* made)
{
    auto make = [&](VMValue v, const char* release) {
        VMValue copy{};
        Value_ShareCopy(&copy, &v);
        made->push_back({v, release});
        return copy;
    };
    bool network = name.rfind("network_", 0) == 0;
    if (network && argName == "port") return R(g_ownPort);
    if (name.rfind("tile_", 0) == 0 && argName == "id") return R(g_live.tile);
    bool virtualKey = name.rfind("virtual_key_", 0) == 0 || name.find("VirtualKey") != std::string::npos;
    if (virtualKey && kind == "handle")
        return make(Helper("virtual_key_add", {R(0), R(0), R(8), R(8), R(65)}), "virtual_key_delete");
    if (kind == "string") {
        if (network) return S("127.0.0.1");
        return S("sweep");
    }
    if (kind == "int64") return I64(1);
    if (kind == "array") {
        // A matrix's 16 numbers (the identity) for the matrix built-ins.
        VMValue a{};
        const double values[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        CreateArrayFromReals(&a, values, name.find("matrix") != std::string::npos ? 16 : 3);
        return a;
    }
    if (kind == "colour") return R(255);
    if (kind == "instance") {
        CInstance* inst = UsableInstance();
        return R(inst != nullptr ? inst->id : 100001);
    }
    if (kind == "object") return R(g_live.object);
    if (kind == "sprite") return R(name.rfind("skeleton_", 0) == 0 ? g_live.skeleton : g_live.sprite);
    if (kind == "background") return R(g_live.background);
    if (kind == "font") return R(g_live.font);
    if (kind == "path") return R(g_live.path);
    if (kind == "timeline") return R(g_live.timeline);
    if (kind == "sound") return R(g_live.sound);
    if (kind == "room" || kind == "script" || kind == "shader" || kind == "audiogroup" || kind == "resource" ||
        kind == "handle")
        return R(0);
    if (kind == "ds_list") {
        VMValue l = Helper("ds_list_create", {});
        Run("ds_list_add", {R(l.real), R(3), S("b"), R(1)});
        return make(l, "ds_list_destroy");
    }
    if (kind == "ds_map") {
        VMValue m = Helper("ds_map_create", {});
        Run("ds_map_add", {R(m.real), S("a"), R(1)});
        Run("ds_map_add", {R(m.real), R(1), S("b")});
        return make(m, "ds_map_destroy");
    }
    if (kind == "ds_grid") {
        VMValue g = Helper("ds_grid_create", {R(4), R(4)});  // as the motion grid's cells
        Run("ds_grid_set", {R(g.real), R(1), R(1), R(5)});
        return make(g, "ds_grid_destroy");
    }
    if (kind == "ds_stack" || kind == "ds_queue" || kind == "ds_priority") {
        std::string create = kind + "_create";
        VMValue h = Helper(create.c_str(), {});
        if (kind == "ds_priority") {
            Run("ds_priority_add", {R(h.real), S("a"), R(2)});
            Run("ds_priority_add", {R(h.real), R(7), R(1)});
        } else {
            std::string push = kind == "ds_stack" ? "ds_stack_push" : "ds_queue_enqueue";
            Run(push.c_str(), {R(h.real), R(1), S("b")});
        }
        const char* destroy = kind == "ds_stack" ? "ds_stack_destroy"
                              : kind == "ds_queue" ? "ds_queue_destroy"
                                                   : "ds_priority_destroy";
        return make(h, destroy);
    }
    if (kind == "buffer") {
        VMValue b = Helper("buffer_create", {R(16), R(ConstantValue("buffer_grow")), R(1)});
        Run("buffer_write", {R(b.real), R(ConstantValue("buffer_u32")), R(7)});
        return make(b, "buffer_delete");
    }
    if (kind == "surface") return make(Helper("surface_create", {R(8), R(8)}), "surface_free");
    if (kind == "vbuffer") return make(Helper("vertex_create_buffer", {}), "vertex_delete_buffer");
    if (kind == "vformat") {
        Run("vertex_format_begin", {});
        Run("vertex_format_add_position", {});
        Run("vertex_format_add_colour", {});
        return make(Helper("vertex_format_end", {}), "vertex_format_delete");
    }
    if (kind == "texture") return Helper("sprite_get_texture", {R(g_live.sprite), R(0)});
    if (kind == "model") return make(Helper("d3d_model_create", {}), "d3d_model_destroy");
    if (kind == "particles") return make(Helper("part_system_create", {}), "part_system_destroy");
    if (kind == "parttype") return make(Helper("part_type_create", {}), "part_type_destroy");
    if (kind == "emitter") {
        // An emitter of the system made for this call, else of a new one.
        double system = -1;
        for (const Made& m : *made)
            if (m.release != nullptr && std::strcmp(m.release, "part_system_destroy") == 0) system = m.value.real;
        if (system < 0) system = make(Helper("part_system_create", {}), "part_system_destroy").real;
        VMValue e = Helper("part_emitter_create", {R(system)});
        return e;
    }
    if (kind == "grid")
        return make(Helper("mp_grid_create", {R(0), R(0), R(4), R(4), R(8), R(8)}),
                    "mp_grid_destroy");
    if (kind == "file") {
        if (name.rfind("file_bin_", 0) == 0)
            return make(Helper("file_bin_open", {S("sweep.bin"), R(2)}), "file_bin_close");
        bool reads = name.find("read") != std::string::npos || name.find("eof") != std::string::npos ||
                     name.find("eoln") != std::string::npos;
        if (reads) return make(Helper("file_text_open_read", {S("sweep.txt")}), "file_text_close");
        return make(Helper("file_text_open_write", {S("sweep_w.txt")}), "file_text_close");
    }
    if (kind == "socket")
        return make(Helper("network_create_socket", {R(ConstantValue("network_socket_udp"))}), "network_destroy");
    if (kind == "fixture") {
        VMValue f = Helper("physics_fixture_create", {});
        Run("physics_fixture_set_box_shape", {R(f.real), R(4), R(4)});
        return make(f, "physics_fixture_delete");
    }
    if (kind == "joint") {
        CInstance* a = UsableInstance(0);
        CInstance* b = UsableInstance(1);
        return make(Helper("physics_joint_distance_create", {R(a != nullptr ? a->id : -1), R(b != nullptr ? b->id : -1),
                                                             R(16), R(16), R(40), R(16), R(0)}),
                    "physics_joint_delete");
    }
    if (kind == "emitter3d") return make(Helper("audio_emitter_create", {}), "audio_emitter_free");
    if (kind == "queue")
        return make(Helper("audio_create_play_queue", {R(ConstantValue("buffer_s16")), R(44100),
                                                       R(ConstantValue("audio_mono"))}),
                    "audio_free_play_queue");
    if (kind == "voice")
        return make(Helper("audio_play_sound", {R(g_live.sound), R(0), R(0)}), "audio_stop_sound");
    return R(1);
}

void Release(std::vector<Made>* made)
{
    for (auto it = made->rbegin(); it != made->rend(); ++it) {
        if (it->release != nullptr) Run(it->release, {it->value});
        else Value_Free(&it->value);
    }
    made->clear();
}

// ---- The built-ins and their arguments ----------------------------------------

struct Signature {
    std::vector<std::string> kinds, names;  // one an argument the sweep passes
};

// The reference data's kinds of each built-in's arguments.
std::map<std::string, Signature> ReferenceSignatures()
{
    std::map<std::string, Signature> out;
    const BuiltinReference& reference = BuiltinReference_Get();
    for (const BuiltinReferenceFunction& f : reference.functions) {
        Signature& s = out[f.name];
        for (const BuiltinReferenceArgument& a : f.arguments) {
            if (a.name.empty()) continue;
            std::string kind = a.kind;
            for (size_t area : {f.area, (size_t)0}) {
                auto it = reference.areaKinds[area].find(a.name);
                if (kind.empty() && it != reference.areaKinds[area].end()) kind = it->second;
            }
            if (kind.size() > 2 && kind.compare(kind.size() - 2, 2, "[]") == 0) kind = "array";
            s.kinds.push_back(kind);
            s.names.push_back(a.name);
        }
    }
    return out;
}

// The reports a built-in gives for an argument of a kind it does not take.
bool WrongKindReport(const std::string& message)
{
    return message.find("incorrect type") != std::string::npos ||
           message.find("Illegal argument type") != std::string::npos;
}

// The kinds whose ordinary value is a whole number: an int64 of it must
// read as the real does.
bool WholeKind(const std::string& kind)
{
    return kind != "string" && kind != "array" && kind != "any" && kind != "texture" && kind != "int64" &&
           kind != "real" && kind != "alpha" && kind != "angle" && kind != "bool";
}

struct SweepFindings {
    std::vector<std::string> int64Differences;
    int calls = 0;
    int builtins = 0;
};

// Calls built-in id with argument position (-1: none) at probe; the
// handles made for it are released after the call.
Outcome CallWith(int id, const Signature& sig, int position, const VMValue* probe)
{
    std::string name = g_Builtins[id].name;
    std::vector<Made> made;
    std::vector<VMValue> args;
    for (size_t i = 0; i < sig.kinds.size(); ++i) {
        if ((int)i == position) {
            VMValue v{};
            Value_ShareCopy(&v, probe);
            args.push_back(v);
        } else {
            args.push_back(Ordinary(name, sig.kinds[i], sig.names[i], &made));
        }
    }
    std::string shown = name + "(";
    for (size_t i = 0; i < args.size(); ++i) shown += (i > 0 ? ", " : "") + Shown(args[i]);
    shown += ")";
    std::snprintf(g_callText, sizeof g_callText, "%s", shown.c_str());
    // The INI built-ins work on the file ini_open opened.
    bool ini = name.rfind("ini_", 0) == 0 && name.rfind("ini_open", 0) != 0 && name != "ini_close";
    if (ini) Run("ini_open", {S("sweep.ini")});
    static const bool trace = std::getenv("TW_SWEEP_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "call %s\n", g_callText);
    Outcome out = CallBuiltin(id, args);
    if (ini) Run("ini_close", {});
    for (VMValue& v : args) Value_Free(&v);
    Release(&made);
    // A socket or server a call made (a port of NaN is port 0) is closed.
    if (name.rfind("network_", 0) == 0)
        for (int handle = 0; handle < kNetworkSlotCount; ++handle)
            if (Network_Slot(handle) != nullptr) Run("network_destroy", {R(handle)});
    Replenish();
    return out;
}

void SweepBuiltin(int id, const Signature& sig, SweepFindings* findings)
{
    ++findings->builtins;
    std::string name = g_Builtins[id].name;
    Outcome plain = CallWith(id, sig, -1, nullptr);
    ++findings->calls;
    for (int pos = 0; pos < (int)sig.kinds.size(); ++pos) {
        std::map<double, Outcome> asReal;
        for (double d : kRealProbes) {
            VMValue v = R(d);
            Outcome o = CallWith(id, sig, pos, &v);
            ++findings->calls;
            if (!std::isnan(d)) asReal[d] = o;
        }
        std::vector<std::pair<s64, const Outcome*>> int64s;
        std::vector<VMValue> ordinary;
        // The ordinary value as an int64 reads as its real.
        if (WholeKind(sig.kinds[pos])) {
            std::vector<Made> made;
            VMValue o = Ordinary(name, sig.kinds[pos], sig.names[pos], &made);
            if (o.Kind() == VALUE_REAL && o.real == std::floor(o.real)) int64s.push_back({(s64)o.real, &plain});
            Value_Free(&o);
            Release(&made);
        }
        // A value kept as it is given (a container's element, a script's
        // argument) stays an int64; an int64 kind takes int64s.
        bool asGiven = sig.kinds[pos] == "any" || sig.kinds[pos] == "int64";
        // Only a number a real holds exactly has the same number as a real.
        for (s64 n : kInt64Probes)
            if (!asGiven && (double)n < kTwo63 && (s64)(double)n == n) int64s.push_back({n, &asReal[(double)n]});
        for (auto& [n, expected] : int64s) {
            VMValue v = I64(n);
            Outcome got = CallWith(id, sig, pos, &v);
            ++findings->calls;
            if (got == *expected || WrongKindReport(got.message)) continue;
            // Only where the real's outcome is the same each time.
            VMValue r = R((double)n);
            Outcome again = CallWith(id, sig, pos, &r);
            ++findings->calls;
            if (!(again == *expected)) continue;
            findings->int64Differences.push_back(name + " argument " + std::to_string(pos + 1) + " int64 " +
                                                  std::to_string(n) + ": " + Describe(got) + "; as a real: " +
                                                  Describe(*expected));
        }
    }
}

// ---- The game ------------------------------------------------------------------

constexpr int kSlices = 8;

struct SweepRun {
    int slice = 0;         // -1: the audio area only
    bool olderSound = false;
    SweepFindings findings;
};
SweepRun* g_run = nullptr;
bool g_swept = false;  // this run's sweep is done

bool InSlice(int id, const std::string& name, int slice)
{
    if (slice >= 0) return id % kSlices == slice;
    return name.rfind("sound_", 0) == 0 || name.rfind("audio_", 0) == 0;
}

void SweepNow()
{
    static const std::map<std::string, Signature> signatures = ReferenceSignatures();
    std::set<std::string> unswept;
    for (const Unswept& u : kUnswept) unswept.insert(u.name);
    // TW_SWEEP_SKIP: more names, separated by commas, left out of this run.
    if (const char* skip = std::getenv("TW_SWEEP_SKIP")) {
        std::string names = skip;
        for (size_t at = 0; at <= names.size();) {
            size_t end = names.find(',', at);
            if (end == std::string::npos) end = names.size();
            if (end > at) unswept.insert(names.substr(at, end - at));
            at = end + 1;
        }
    }
    for (int level = 0; level < kConsoleLevelCount; ++level) Console_SetShown((ConsoleLevel)level, false);
    Replenish();
    bool verbose = std::getenv("TW_SWEEP_VERBOSE") != nullptr;
    for (int id = 0; id < g_BuiltinCount; ++id) {
        std::string name = g_Builtins[id].name;
        if (!InSlice(id, name, g_run->slice) || unswept.count(name) != 0) continue;
        Signature sig;
        auto it = signatures.find(name);
        if (it != signatures.end()) sig = it->second;
        else sig.kinds.assign((size_t)std::max(0, g_Builtins[id].argCount), "real");
        sig.names.resize(sig.kinds.size());
        auto started = std::chrono::steady_clock::now();
        int calls = g_run->findings.calls;
        SweepBuiltin(id, sig, &g_run->findings);
        if (verbose)
            std::fprintf(stderr, "%s: %d calls, %lld ms\n", name.c_str(), g_run->findings.calls - calls,
                         (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count());
    }
    for (int level = 0; level < kConsoleLevelCount; ++level) Console_SetShown((ConsoleLevel)level, true);
}

void DieSayingTheCall()
{
    if (g_calling.load()) SayCall("the run died");
}

class SweepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(DieSayingTheCall);
        static bool once = [] { return std::atexit(DieSayingTheCall) == 0; }();
        (void)once;
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        Engine_ResetAll();  // nothing left by an earlier run in this process
        Shell_InstallEngineHooks();
        Host_Reset();
        ASSERT_FALSE(scratch.path.empty());
        MemoryManager::Init();
        // Blocks past this fail as memory running out does: a size at a bound
        // takes the path of a failed allocation instead of gigabytes.
        MemoryManager::SetBlockLimit(64 << 20);
        HostHttp_Simulate([](const HostHttpRequest&) {
            HostHttpAnswer a;
            a.completed = true;
            a.status = 404;
            return a;
        });
    }
    void TearDown() override
    {
        MemoryManager::SetBlockLimit(0);
        HostHttp_UseLibrary();
        Host_Reset();
        LoadSave_SetWorkingDirectory(nullptr);
        if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(nullptr);
    }

    // Plays the sweep game (with the older sound layer when asked) and
    // sweeps after its second frame.
    void Play(SweepRun* run)
    {
        const char* source = std::getenv("TW_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        std::string folder = std::string(source) + "/tests/unit/sweep/game";
        std::string json = ReadRaw(folder + "/game.json");
        if (run->olderSound) {
            size_t at = json.find("\"new_audio\": true");
            ASSERT_NE(at, std::string::npos);
            json.replace(at, 17, "\"new_audio\": false");
            at = json.find("\"audio_groups\"");
            ASSERT_NE(at, std::string::npos);
            json.erase(at, json.find('\n', at) - at);
        }
        twpack::PackSettings settings;
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        ASSERT_TRUE(twpack::PackManifest(json, settings, &out, &errors, folder)) << Pack_ErrorText(errors);
        std::string game = scratch.path + "/game.ios";
        WriteRaw(game, out.data);
        for (const twpack::BundledFile& f : out.files) WriteRaw(scratch.path + "/" + f.name, f.bytes);
        std::string save = scratch.path + "/save";
        mkdir(save.c_str(), 0775);
        WriteRaw(save + "/sweep.png", ReadRaw(std::string(source) + "/tests/game/games/resources/blue.png"));
        WriteRaw(save + "/sweep.txt", std::string("12\nabc\n"));
        WriteRaw(save + "/sweep.wav", ReadRaw(std::string(source) + "/tests/game/games/sound_older/sounds/tone.wav"));
        ASSERT_TRUE(HostPaths_SetBundleRoot(scratch.path.c_str()));
        ASSERT_TRUE(HostPaths_SetGameFile(game.c_str()));
        ASSERT_TRUE(HostPaths_SetSaveRoot(save.c_str()));
        LoadSave_SetWorkingDirectory(nullptr);
        Shell_Reset();
        g_Shell.options.offscreen = true;
        g_Shell.options.fast = true;
        g_Shell.options.frameLimit = 4;
        g_Code.headless = true;
        Error_Reset();
        g_run = run;
        g_live = LiveAssets{};
        g_swept = false;
        HostTimer_Schedule(0.0, [](void*) {
            EAGLView* view = g_Shell.mainView;
            long frame = view != nullptr ? view->renderer->engineFrames : 0;
            if (frame < 2) return;
            if (g_swept) {
                // The frames after it: a setting a call left must not stop them.
                std::snprintf(g_callText, sizeof g_callText, "nothing: frame %ld after the sweep", frame);
                g_callNumber.fetch_add(1);
                return;
            }
            g_swept = true;
            SweepNow();
            g_calling.store(true);
        }, nullptr);
        OwnPort own;
        ASSERT_GT(own.port, 0);
        g_ownPort = own.port;
        testing::internal::CaptureStdout();
        {
            Watchdog watchdog;
            iPad_RunnerAppDelegate delegate(false);
            status = HostApp_Main(&delegate);
            g_calling.store(false);
        }
        log = testing::internal::GetCapturedStdout();
        g_run = nullptr;
    }

    ScratchFolder scratch{"sweep"};
    int status = -1;
    std::string log;
};

void Report(const SweepRun& run, int status, const std::string& log)
{
    EXPECT_GT(run.findings.builtins, 0) << "the sweep did not run; the game's log:\n" << log;
    std::string differences;
    for (const std::string& d : run.findings.int64Differences) differences += "  " + d + "\n";
    EXPECT_TRUE(run.findings.int64Differences.empty())
        << run.findings.int64Differences.size() << " int64 arguments read otherwise than their reals:\n"
        << differences;
    (void)status;
    std::printf("swept %d built-ins in %d calls\n", run.findings.builtins, run.findings.calls);
}

class BuiltinSweep : public SweepTest, public ::testing::WithParamInterface<int> {};

TEST_P(BuiltinSweep, EveryArgumentAtInt32sBounds)
{
    SweepRun run;
    run.slice = GetParam();
    Play(&run);
    Report(run, status, log);
}

INSTANTIATE_TEST_SUITE_P(Slices, BuiltinSweep, ::testing::Range(0, kSlices));

// The sound built-ins again with the older sound layer playing the game's
// sounds.
TEST_F(SweepTest, TheSoundBuiltinsWithTheOlderSoundLayer)
{
    SweepRun run;
    run.slice = -1;
    run.olderSound = true;
    Play(&run);
    Report(run, status, log);
}

}  // namespace
