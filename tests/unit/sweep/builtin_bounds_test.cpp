// Every registered built-in called through the registry, as game code calls
// it, with each argument in turn at int32's bounds and past them (as reals
// and as int64s) while the others are ordinary values or live handles of the
// kinds the reference data gives them, and then with every pair of its
// number arguments at the odd values (NaN, the infinities, int32's bounds)
// at once. The game is played in-process (one app run per slice of the
// registry) and the calls are made between its frames, a built-in at a time:
// first each call alone, its handles released and the instances put back
// right after it (an int64 that gives another result or report than its real
// is a failure of the case, unless the built-in refuses int64s as a wrong
// kind); then the same single values and the pairs again in batches whose
// calls each run on an instance of their own and keep their handles through
// the frame after the batch: the step and the draw of that frame use what the
// setters kept (particles of the types made, emitters bursting, fixtures
// bound with a density to moving bodies, liquid particle groups made of the
// shapes described, surfaces, vertex buffers and models drawn, the live
// sound played)
// before everything is released and put back. A crash, a sanitizer report
// or a call (or frame) that does not end fails the run, naming the call (or
// the batch before the frame), and so does a run that ends otherwise than at
// the frame limit after the sweep. A built-in added later is swept without
// being listed; one that cannot be called here is listed below with why.
//
// For a hunt: TW_SWEEP_TRACE=1 writes each call and frame to standard error
// before it is made (the last one names what a sanitizer report ended),
// TW_SWEEP_SKIP names built-ins to leave out (commas between), TW_SWEEP_ONLY
// names the only ones to sweep, TW_SWEEP_BATCH sets how many calls share a
// frame (1: a frame after every call), TW_SWEEP_HANG_SECONDS sets how long a
// call or frame may take (10), TW_SWEEP_VERBOSE=1 times each built-in.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <climits>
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
#include "Particle/Particle_Main.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Platform/LoadSave.h"
#include "Platform/iPad/Platform_Service.h"
#include "Runner/Engine_Reset.h"
#include "Runner/Tarnwick.h"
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

// The undefined-behaviour sanitizer's runtime stands apart from the address
// sanitizer's and never runs the hook above: after its report it aborts,
// and the handler of SIGABRT names the call.
extern "C" __attribute__((visibility("default"), used)) const char* __ubsan_default_options()
{
    return "abort_on_error=1";
}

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
    {"sweep_draw_kept", "the sweep's own: the game's drawer draws what the calls kept"},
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
// Two arguments at once take every pair of these.
const double kOddValues[] = {NAN, INFINITY, -INFINITY, kTwo31 - 1, -kTwo31};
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

// What is running: "calling f(...)" or "running the frame after ...": a
// batch's calls are named together.
char g_callText[1 << 16];
std::atomic<unsigned> g_callNumber{0};
std::atomic<bool> g_calling{false};
std::atomic<bool> g_lastWordsSaid{false};

void WriteText(const char* text)
{
    size_t n = std::strlen(text);
    while (n > 0) {
        ssize_t done = write(2, text, n);
        if (done <= 0) return;
        text += done;
        n -= (size_t)done;
    }
}

// Async-signal-safe: it only writes.
void SayCall(const char* what)
{
    WriteText("\nbuilt-in sweep: ");
    WriteText(what);
    WriteText(" while ");
    WriteText(g_callText);
    WriteText("\n");
}

void SetCallText(const char* format, const std::string& text)
{
    std::snprintf(g_callText, sizeof g_callText, format, text.c_str());
}

// A call or frame that has not ended after this long is a hang
// (TW_SWEEP_HANG_SECONDS sets another time): several times what the
// slowest takes on a busy machine under the sanitizers.
int HangSeconds()
{
    const char* given = std::getenv("TW_SWEEP_HANG_SECONDS");
    return given != nullptr && std::atoi(given) > 0 ? std::atoi(given) : 10;
}

// The last words of a run that dies (once, whichever way it dies).
void DieSayingTheCall()
{
    if (g_calling.load() && !g_lastWordsSaid.exchange(true)) SayCall("the run died");
}

void OnAbort(int)
{
    DieSayingTheCall();
    signal(SIGABRT, SIG_DFL);
    raise(SIGABRT);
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
                    if (!g_lastWordsSaid.exchange(true))
                        SayCall(("no end after " + std::to_string(limit) + " s").c_str());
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

// Everything a call may leave for the next to trip over put back: a room
// change and another game asked for (both end the run at the frame's end).
void ClearAftermath()
{
    Error_Reset();
    Code_ClearErrorFlag();
    NewRoomCode = ROOM_CODE_NONE;
    g_PlatformService.otherGameRequested = false;
}

// Calls built-in id with args (kept by the caller) on self (null: the
// usable instance).
Outcome CallBuiltin(int id, std::vector<VMValue>& args, CInstance* self = nullptr)
{
    Outcome out;
    if (self == nullptr) self = UsableInstance();
    if (self == nullptr) ADD_FAILURE() << "no instance to call " << g_callText << " on";
    VMValue result{};
    ClearAftermath();
    g_Code.currentBuiltin = &g_Builtins[id];
    g_callNumber.fetch_add(1);
    try {
        g_Builtins[id].function(&result, self, self, (int)args.size(), args.data());
    } catch (const EngineExit& e) {
        out.status = e.status;
    } catch (const std::exception& e) {
        out.status = 1000;
        out.message = std::string("threw ") + e.what();
        SayCall(out.message.c_str());
    }
    g_Code.currentBuiltin = nullptr;
    out.result = Shown(result);
    if (out.message.empty()) out.message = Error_LastMessage();
    Value_Free(&result);
    ClearAftermath();
    return out;
}

// Calls a built-in by name for the sweep's own needs (handles, checks) on
// self (null: the usable instance).
VMValue HelperOn(CInstance* self, const char* name, std::vector<VMValue> args)
{
    int id = -1;
    VMValue result{};
    if (!Builtin_Find(name, &id) || id < 0 || id >= g_BuiltinCount) {
        ADD_FAILURE() << "no built-in " << name;
    } else {
        if (self == nullptr) self = UsableInstance();
        const BuiltinFunctionEntry* outer = g_Code.currentBuiltin;
        g_Code.currentBuiltin = &g_Builtins[id];
        try {
            g_Builtins[id].function(&result, self, self, (int)args.size(), args.data());
        } catch (const EngineExit&) {
        }
        g_Code.currentBuiltin = outer;
    }
    for (VMValue& v : args) Value_Free(&v);
    ClearAftermath();
    return result;
}

VMValue Helper(const char* name, std::vector<VMValue> args)
{
    return HelperOn(nullptr, name, std::move(args));
}

// The same when the result is not wanted.
void RunOn(CInstance* self, const char* name, std::vector<VMValue> args)
{
    VMValue v = HelperOn(self, name, std::move(args));
    Value_Free(&v);
}

void Run(const char* name, std::vector<VMValue> args)
{
    RunOn(nullptr, name, std::move(args));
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
    // The game's drawer (its draw event draws what the calls kept), and the
    // particle system and type the kept types and emitters use.
    int drawer = -1;
    double particles = -1, parttype = -1;
    bool olderSound = false;  // the game plays with the older sound layer
};
LiveAssets g_live;

// The n-th (from 0) instance of the room that is neither destroyed nor
// deactivated, or null: the calls run on the first. The drawer is none.
CInstance* UsableInstance(int n)
{
    if (g_Room.current == nullptr) return nullptr;
    for (CInstance* inst = g_Room.current->activeHead; inst != nullptr; inst = inst->next)
        if (inst->IsUsable() && inst->objectIndex != g_live.drawer && n-- == 0) return inst;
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
    if (!Exists("part_system_exists", g_live.particles)) g_live.particles = HelperReal("part_system_create", {});
    if (!Exists("part_type_exists", g_live.parttype)) g_live.parttype = HelperReal("part_type_create", {});
    // Two instances to run on and to name, back where they started and at
    // rest: a call that moved one far leaves the next no farther to go than
    // the room. Any other a call made goes, and the drawer is there.
    Run("instance_activate_all", {});
    while (UsableInstance(1) == nullptr && HelperReal("instance_create", {R(16), R(16), R(g_live.object)}) >= 0) {
    }
    bool drawer = false;
    std::vector<CInstance*> extra;
    int kept = 0;
    for (CInstance* inst = g_Room.current != nullptr ? g_Room.current->activeHead : nullptr; inst != nullptr;
         inst = inst->next) {
        if (!inst->IsUsable()) continue;
        if (inst->objectIndex == g_live.drawer && !drawer) drawer = true;
        else if (inst->objectIndex != g_live.drawer && kept < 2) ++kept;
        else extra.push_back(inst);
    }
    for (CInstance* inst : extra) RunOn(inst, "instance_destroy", {});
    if (!drawer && g_live.drawer >= 0) Run("instance_create", {R(0), R(0), R(g_live.drawer)});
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

// A handle of a kind made for one call and released after it (or after the
// frame that follows the call's batch).
struct Made {
    VMValue value;
    const char* release;  // the built-in that releases it; null: nothing
    VMValue extra{};      // an emitter's system
    std::string kind;     // the argument kind it was made for
};

// The instance a kept call runs on: its first instance argument names it.
CInstance* g_keptSelf = nullptr;
bool g_keptSelfNamed = false;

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
        made->push_back({v, release, VMValue{}, kind});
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
        if (g_keptSelf != nullptr && !g_keptSelfNamed) {
            g_keptSelfNamed = true;
            inst = g_keptSelf;
        }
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
        made->push_back({e, nullptr, R(system), kind});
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
    int frames = 0;  // the frames after the batches
};

// The arguments a probe set puts: position and value.
using Probes = std::vector<std::pair<int, VMValue>>;

// The arguments of a call of built-in id: the probes at their positions,
// ordinary values and handles (put in made) elsewhere; sets the call's text.
std::vector<VMValue> Arguments(int id, const Signature& sig, const Probes& probes, std::vector<Made>* made)
{
    std::string name = g_Builtins[id].name;
    std::vector<VMValue> args;
    for (size_t i = 0; i < sig.kinds.size(); ++i) {
        const VMValue* probe = nullptr;
        for (const auto& [at, value] : probes)
            if (at == (int)i) probe = &value;
        if (probe != nullptr) {
            VMValue v{};
            Value_ShareCopy(&v, probe);
            args.push_back(v);
        } else {
            args.push_back(Ordinary(name, sig.kinds[i], sig.names[i], made));
        }
    }
    std::string shown = name + "(";
    for (size_t i = 0; i < args.size(); ++i) shown += (i > 0 ? ", " : "") + Shown(args[i]);
    shown += ")";
    SetCallText("calling %s", shown);
    static const bool trace = std::getenv("TW_SWEEP_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "call %s\n", shown.c_str());
    return args;
}

// The INI built-ins work on the file ini_open opened.
bool NeedsIni(const std::string& name)
{
    return name.rfind("ini_", 0) == 0 && name.rfind("ini_open", 0) != 0 && name != "ini_close";
}

// A socket or server a call made (a port of NaN is port 0) is closed.
void CloseSockets()
{
    for (int handle = 0; handle < kNetworkSlotCount; ++handle)
        if (Network_Slot(handle) != nullptr) Run("network_destroy", {R(handle)});
}

// Calls built-in id with the probes; the handles made for it are released
// after the call and the instances put back.
Outcome CallWith(int id, const Signature& sig, const Probes& probes)
{
    std::string name = g_Builtins[id].name;
    std::vector<Made> made;
    std::vector<VMValue> args = Arguments(id, sig, probes, &made);
    bool ini = NeedsIni(name);
    if (ini) Run("ini_open", {S("sweep.ini")});
    Outcome out = CallBuiltin(id, args);
    if (ini) Run("ini_close", {});
    for (VMValue& v : args) Value_Free(&v);
    Release(&made);
    if (name.rfind("network_", 0) == 0) CloseSockets();
    Replenish();
    return out;
}

Outcome CallWith(int id, const Signature& sig, int position, const VMValue* probe)
{
    Probes probes;
    if (position >= 0) probes.push_back({position, *probe});
    return CallWith(id, sig, probes);
}

// Each call alone, its int64s compared with its reals.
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

// ---- Kept calls: what the setters keep meets the frame ---------------------------

// The argument kinds that take the odd values: every number (a handle is a
// number too).
bool NumberKind(const std::string& kind)
{
    return kind != "string" && kind != "array";
}

// The kept calls of a built-in: once with ordinary values, each argument at
// each real probe, then every pair of number arguments at every pair of odd
// values.
std::vector<Probes> KeptProbes(const Signature& sig)
{
    std::vector<Probes> out;
    out.push_back({});
    int count = (int)sig.kinds.size();
    for (int pos = 0; pos < count; ++pos)
        for (double d : kRealProbes) out.push_back({{pos, R(d)}});
    for (int a = 0; a < count; ++a) {
        if (!NumberKind(sig.kinds[a])) continue;
        for (int b = a + 1; b < count; ++b) {
            if (!NumberKind(sig.kinds[b])) continue;
            for (double da : kOddValues)
                for (double db : kOddValues) out.push_back({{a, R(da)}, {b, R(db)}});
        }
    }
    return out;
}

// A call whose handles and instance live on through the frame after its
// batch.
struct KeptCall {
    std::string text;
    std::vector<std::string> kinds;  // of the arguments it was given
    int self = -1;                   // the id of the instance it ran on
    std::vector<Made> made;
};

struct Batch {
    std::string name;  // the built-in
    std::vector<KeptCall> calls;
    std::string callsText;  // the calls, semicolons between
    long frame = 0;    // the engine frame it was made after
    bool open = false;
};
Batch g_batch;

bool Given(const KeptCall& k, const char* kind)
{
    return std::find(k.kinds.begin(), k.kinds.end(), kind) != k.kinds.end();
}

// Where the n-th call of a batch makes its instance: apart from the others
// (9 pixels on, the sprite being 8 wide) and from the two that stay, so
// that each starts where it meets none.
void KeptPlace(size_t n, double* x, double* y)
{
    static const std::vector<std::pair<double, double>> places = [] {
        std::vector<std::pair<double, double>> out;
        for (double py = 4; py < 48; py += 9)
            for (double px = 4; px < 64; px += 9)
                if ((std::fabs(px - 16) >= 9 || std::fabs(py - 16) >= 9) &&
                    (std::fabs(px - 40) >= 9 || std::fabs(py - 16) >= 9))
                    out.push_back({px, py});
        return out;
    }();
    *x = places[n % places.size()].first;
    *y = places[n % places.size()].second;
}

// The built-ins that describe the next liquid particle group: a group of a
// triangle is begun before such a call and ended after it, made of what the
// call left (and kept through the frame).
bool DescribesParticleGroup(const std::string& name)
{
    return name == "physics_particle_group_begin" || name == "physics_particle_group_circle" ||
           name == "physics_particle_group_box" || name == "physics_particle_group_polygon" ||
           name == "physics_particle_group_add_point";
}

void BeginParticleGroup()
{
    Run("physics_particle_group_begin", {R(0), R(0), R(16), R(16), R(0), R(0), R(0), R(0), R(255), R(1), R(1), R(0)});
    Run("physics_particle_group_polygon", {});
    for (double corner : {0.0, 8.0}) Run("physics_particle_group_add_point", {R(corner), R(corner)});
    Run("physics_particle_group_add_point", {R(8), R(0)});
}

// Makes the call (the n-th of its batch) on an instance of its own and
// keeps its handles.
KeptCall CallKept(int id, const Signature& sig, const Probes& probes, size_t n)
{
    KeptCall k;
    k.kinds = sig.kinds;
    double x = 0, y = 0;
    KeptPlace(n, &x, &y);
    double made = HelperReal("instance_create", {R(x), R(y), R(g_live.object)});
    CInstance* self = made >= 0 ? Instance_Find((int)made) : nullptr;
    if (self == nullptr) self = UsableInstance();
    k.self = self != nullptr ? self->id : -1;
    std::string name = g_Builtins[id].name;
    // The skeleton built-ins work on the skeleton of the instance's sprite.
    if (self != nullptr && name.rfind("skeleton_", 0) == 0) self->SetSpriteIndex((int)g_live.skeleton);
    g_keptSelf = self;
    g_keptSelfNamed = false;
    std::vector<VMValue> args = Arguments(id, sig, probes, &k.made);
    g_keptSelf = nullptr;
    k.text = g_callText + std::strlen("calling ");
    bool ini = NeedsIni(name);
    if (ini) Run("ini_open", {S("sweep.ini")});
    bool group = DescribesParticleGroup(name);
    if (group) BeginParticleGroup();
    CallBuiltin(id, args, self);
    if (group) k.made.push_back({Helper("physics_particle_group_end", {}), "physics_particle_group_delete", VMValue{},
                                 "particle group"});
    if (ini) Run("ini_close", {});
    for (VMValue& v : args) Value_Free(&v);
    return k;
}

double HandleOf(const KeptCall& k, const char* release)
{
    for (const Made& m : k.made)
        if (m.release != nullptr && std::strcmp(m.release, release) == 0) return m.value.real;
    return -1;
}

// Before the frame: particles of the kept types and in the kept systems, the
// emitters bursting, the fixtures bound to the call's instance (with a
// density, its body pushed), the live sound played (from a kept audio emitter too), the instance on the live
// path, timeline and sprite where the call was given them.
void UseKept(KeptCall& k)
{
    CInstance* self = Instance_Find(k.self);
    if (self != nullptr && !self->IsUsable()) self = nullptr;
    double type = HandleOf(k, "part_type_destroy");
    double part = type >= 0 ? type : g_live.parttype;
    std::vector<Made> more;
    for (const Made& m : k.made) {
        if (m.value.Kind() != VALUE_REAL) continue;
        double h = m.value.real;
        if (m.release != nullptr && std::strcmp(m.release, "part_system_destroy") == 0)
            Run("part_particles_create", {R(h), R(16), R(16), R(part), R(2)});
        if (m.release != nullptr && std::strcmp(m.release, "part_type_destroy") == 0) {
            Run("part_particles_create", {R(g_live.particles), R(16), R(16), R(h), R(2)});
            // The same type drawing the live sprite (or the shapes, when it
            // draws a sprite already).
            const CParticleType* kept = h >= 0 && h <= INT_MAX ? ParticleType_Get((int)h) : nullptr;
            if (kept != nullptr) {
                int other = ParticleType_Create();
                *ParticleType_Get(other) = *kept;
                ParticleType_Get(other)->sprite = kept->sprite >= 0 ? -1 : (int)g_live.sprite;
                Run("part_particles_create", {R(g_live.particles), R(16), R(16), R(other), R(2)});
                more.push_back({R(other), "part_type_destroy", VMValue{}, "parttype"});
            }
        }
        if (m.kind == "emitter") Run("part_emitter_burst", {R(m.extra.real), R(h), R(part), R(2)});
        if (m.kind == "fixture" && self != nullptr) {
            // With a density (unless the call gave it one) to the instance's
            // body, pushed: the library weighs the shape and steps it moving.
            if (g_batch.name != "physics_fixture_set_density") Run("physics_fixture_set_density", {R(h), R(1)});
            Run("physics_fixture_bind", {R(h), R(self->id)});
            RunOn(self, "physics_apply_impulse", {R(self->x), R(self->y), R(20), R(10)});
        }
        if (m.kind == "emitter3d")
            more.push_back({Helper("audio_play_sound_on", {R(h), R(g_live.sound), R(0), R(0)}), "audio_stop_sound",
                            VMValue{}, "voice"});
    }
    if (Given(k, "sound") && g_live.olderSound) {
        Run("sound_play", {R(g_live.sound)});
        more.push_back({R(g_live.sound), "sound_stop", VMValue{}, "sound"});
    } else if (Given(k, "sound")) {
        more.push_back({Helper("audio_play_sound", {R(g_live.sound), R(0), R(0)}), "audio_stop_sound", VMValue{},
                        "voice"});
    }
    for (Made& m : more) k.made.push_back(m);
    if (self == nullptr) return;
    if (Given(k, "path") && self->pathIndex < 0) RunOn(self, "path_start", {R(g_live.path), R(1), R(1), R(0)});
    if (Given(k, "timeline") && self->timelineIndex < 0) {
        self->timelineIndex = (int)g_live.timeline;
        self->timelineRunning = true;
    }
    if (Given(k, "sprite") && self->spriteIndex != (int)g_live.sprite && self->spriteIndex != (int)g_live.skeleton)
        self->SetSpriteIndex((int)g_live.sprite);
}

// A kept system of a hundred thousand particles (a count at int's bound)
// draws no differently for a thousand: each batch's frame updates and draws
// at most these of each but what the update itself makes (a stream's), and
// draws at most these of those too (the drawer draws first).
constexpr size_t kKeptParticles = 1000;

void TrimParticles(double system)
{
    if (system < 0 || system > INT_MAX) return;
    if (CParticleSystem* s = ParticleSystem_Get((int)system))
        if (s->particles.size() > kKeptParticles) s->particles.resize(kKeptParticles);
}

// The batch's systems and the sweep's own trimmed.
void TrimBatchParticles()
{
    for (KeptCall& k : g_batch.calls)
        for (const Made& m : k.made)
            if (m.release != nullptr && std::strcmp(m.release, "part_system_destroy") == 0) TrimParticles(m.value.real);
    TrimParticles(g_live.particles);
}

// In the frame's draw (the game's drawer calls it, first): the kept
// particle systems trimmed again, the kept surfaces, vertex buffers and
// formats, models and grids drawn, and the live font, background and path
// where the batch's calls were given them.
void F_SweepDrawKept(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    if (!g_batch.open) return;
    TrimBatchParticles();
    std::string frame = g_callText;
    double triangles = ConstantValue("pr_trianglelist");
    for (const KeptCall& k : g_batch.calls) {
        SetCallText("drawing in the frame after it what this call kept: %s", k.text);
        for (const Made& m : k.made) {
            if (m.value.Kind() != VALUE_REAL) continue;
            double h = m.value.real;
            if (m.kind == "surface") Run("draw_surface", {R(h), R(0), R(0)});
            if (m.kind == "vbuffer") Run("vertex_submit", {R(h), R(triangles), R(-1)});
            if (m.kind == "model") Run("d3d_model_draw", {R(h), R(0), R(0), R(0), R(-1)});
            if (m.kind == "grid") Run("mp_grid_draw", {R(h)});
            if (m.kind == "vformat") {
                double b = HelperReal("vertex_create_buffer", {});
                Run("vertex_begin", {R(b), R(h)});
                for (double corner : {0.0, 8.0, 16.0}) {
                    Run("vertex_position", {R(b), R(corner), R(16 - corner)});
                    Run("vertex_colour", {R(b), R(255), R(1)});
                }
                Run("vertex_end", {R(b)});
                Run("vertex_submit", {R(b), R(triangles), R(-1)});
                Run("vertex_delete_buffer", {R(b)});
            }
        }
    }
    // The live assets the calls were given, as they left them.
    if (!g_batch.calls.empty()) {
        const KeptCall& k = g_batch.calls.back();
        SetCallText("drawing in the frame after them the live assets these calls were given: %s", g_batch.callsText);
        if (Given(k, "font")) {
            Run("draw_set_font", {R(g_live.font)});
            Run("draw_text", {R(0), R(0), S("Ag")});
            Run("draw_set_font", {R(-1)});
        }
        if (Given(k, "background")) Run("draw_background", {R(g_live.background), R(0), R(0)});
        if (Given(k, "path")) Run("draw_path", {R(g_live.path), R(16), R(16), R(0)});
    }
    std::snprintf(g_callText, sizeof g_callText, "%s", frame.c_str());
}

// The calls of the batch made; the frame after it runs next.
void OpenBatch(int id, const Signature& sig, const std::vector<Probes>& probes, size_t first, size_t count,
               long frame, SweepFindings* findings)
{
    g_batch = Batch{};
    g_batch.name = g_Builtins[id].name;
    for (size_t i = first; i < first + count && i < probes.size(); ++i) {
        g_batch.calls.push_back(CallKept(id, sig, probes[i], i - first));
        ++findings->calls;
    }
    for (KeptCall& k : g_batch.calls) UseKept(k);
    TrimBatchParticles();
    for (const KeptCall& k : g_batch.calls)
        g_batch.callsText += (g_batch.callsText.empty() ? "" : "; ") + k.text;
    SetCallText("running the frame after the calls %s", g_batch.callsText);
    static const bool trace = std::getenv("TW_SWEEP_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "frame after %zu calls of %s\n", g_batch.calls.size(), g_batch.name.c_str());
    g_batch.frame = frame;
    g_batch.open = true;
    ++findings->frames;
    g_callNumber.fetch_add(1);
}

// After the frame: the batch's handles released, its instances gone, the
// live path and timeline it was given made again, the rest put back.
void CloseBatch()
{
    g_batch.open = false;
    SetCallText("releasing what the calls kept: %s", g_batch.name);
    Run("part_particles_clear", {R(g_live.particles)});
    for (auto it = g_batch.calls.rbegin(); it != g_batch.calls.rend(); ++it) Release(&it->made);
    if (!g_batch.calls.empty() && Given(g_batch.calls[0], "path")) Run("path_delete", {R(g_live.path)});
    if (!g_batch.calls.empty() && Given(g_batch.calls[0], "timeline")) Run("timeline_delete", {R(g_live.timeline)});
    if (g_batch.name.rfind("network_", 0) == 0) CloseSockets();
    Replenish();
    g_batch = Batch{};
}

// How many kept calls share a frame (TW_SWEEP_BATCH sets another number).
size_t BatchSize()
{
    const char* given = std::getenv("TW_SWEEP_BATCH");
    return given != nullptr && std::atoi(given) > 0 ? (size_t)std::atoi(given) : 25;
}

// ---- The game ------------------------------------------------------------------

constexpr int kSlices = 8;

struct SweepRun {
    int slice = 0;         // -1: the audio area only
    bool olderSound = false;
    SweepFindings findings;
    bool done = false;     // every built-in of the slice swept
};
SweepRun* g_run = nullptr;

bool InSlice(int id, const std::string& name, int slice)
{
    if (slice >= 0) return id % kSlices == slice;
    return name.rfind("sound_", 0) == 0 || name.rfind("audio_", 0) == 0;
}

// The names of a list in the environment (commas between).
std::set<std::string> NamesFrom(const char* variable)
{
    std::set<std::string> out;
    if (const char* given = std::getenv(variable)) {
        std::string names = given;
        for (size_t at = 0; at <= names.size();) {
            size_t end = names.find(',', at);
            if (end == std::string::npos) end = names.size();
            if (end > at) out.insert(names.substr(at, end - at));
            at = end + 1;
        }
    }
    return out;
}

// The course of the sweep over the run's frames: a built-in's single calls
// in one go, then its kept calls a batch a frame.
struct Course {
    bool started = false;
    std::vector<int> ids;  // the built-ins of the slice
    size_t next = 0;       // the next of them
    int id = -1;           // the one being swept
    Signature sig;
    std::vector<Probes> kept;
    size_t keptNext = 0;
    std::chrono::steady_clock::time_point began;
    int callsBefore = 0;
};
Course g_course;

void StartCourse()
{
    std::set<std::string> unswept = NamesFrom("TW_SWEEP_SKIP");
    for (const Unswept& u : kUnswept) unswept.insert(u.name);
    std::set<std::string> only = NamesFrom("TW_SWEEP_ONLY");
    g_course = Course{};
    g_course.started = true;
    for (int id = 0; id < g_BuiltinCount; ++id) {
        std::string name = g_Builtins[id].name;
        if (!InSlice(id, name, g_run->slice) || unswept.count(name) != 0) continue;
        if (!only.empty() && only.count(name) == 0) continue;
        g_course.ids.push_back(id);
    }
    for (int level = 0; level < kConsoleLevelCount; ++level) Console_SetShown((ConsoleLevel)level, false);
    g_live.drawer = (int)HelperReal("asset_get_index", {S("obj_sweep_drawer")});
    Replenish();
    g_calling.store(true);
}

// Starts the next built-in: its single calls; false when none is left.
bool NextBuiltin()
{
    static const std::map<std::string, Signature> signatures = ReferenceSignatures();
    static const bool verbose = std::getenv("TW_SWEEP_VERBOSE") != nullptr;
    if (verbose && g_course.id >= 0)
        std::fprintf(stderr, "%s: %d calls, %lld ms\n", g_Builtins[g_course.id].name,
                     g_run->findings.calls - g_course.callsBefore,
                     (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - g_course.began)
                         .count());
    g_course.id = -1;
    if (g_course.next >= g_course.ids.size()) return false;
    int id = g_course.ids[g_course.next++];
    std::string name = g_Builtins[id].name;
    Signature sig;
    auto it = signatures.find(name);
    if (it != signatures.end()) sig = it->second;
    else sig.kinds.assign((size_t)std::max(0, g_Builtins[id].argCount), "real");
    sig.names.resize(sig.kinds.size());
    g_course.id = id;
    g_course.sig = sig;
    g_course.began = std::chrono::steady_clock::now();
    g_course.callsBefore = g_run->findings.calls;
    SweepBuiltin(id, sig, &g_run->findings);
    g_course.kept = KeptProbes(sig);
    g_course.keptNext = 0;
    return true;
}

// Between two frames: closes the batch the last frame ran after, then makes
// the next batch's calls (or a built-in's single calls first); at the end
// the run stops at the frame limit two frames on.
void SweepTick()
{
    EAGLView* view = g_Shell.mainView;
    long frame = view != nullptr ? view->renderer->engineFrames : 0;
    if (frame < 2 || g_run == nullptr) return;
    if (g_run->done) {
        // The frames after it: a setting a call left must not stop them.
        std::snprintf(g_callText, sizeof g_callText, "running frame %ld after the sweep", frame);
        g_callNumber.fetch_add(1);
        return;
    }
    if (!g_course.started) StartCourse();
    if (g_batch.open) {
        if (frame <= g_batch.frame) return;  // its frame has not run yet
        CloseBatch();
    }
    while (g_course.keptNext >= g_course.kept.size()) {
        if (!NextBuiltin()) {
            g_run->done = true;
            for (int level = 0; level < kConsoleLevelCount; ++level) Console_SetShown((ConsoleLevel)level, true);
            g_Shell.options.frameLimit = frame + 2;
            std::snprintf(g_callText, sizeof g_callText, "running frame %ld after the sweep", frame);
            g_callNumber.fetch_add(1);
            return;
        }
    }
    size_t size = BatchSize();
    OpenBatch(g_course.id, g_course.sig, g_course.kept, g_course.keptNext, size, frame, &g_run->findings);
    g_course.keptNext += size;
}

class SweepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(DieSayingTheCall);
        static bool once = [] { return std::atexit(DieSayingTheCall) == 0; }();
        (void)once;
        struct sigaction action = {};
        action.sa_handler = OnAbort;
        sigemptyset(&action.sa_mask);
        sigaction(SIGABRT, &action, &m_abort);
        // The game's drawer calls this to draw what the calls kept.
        InitTWLFunctions();
        int drawer = -1;
        if (!Builtin_Find("sweep_draw_kept", &drawer)) Builtin_Register("sweep_draw_kept", F_SweepDrawKept, 0);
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
        sigaction(SIGABRT, &m_abort, nullptr);
    }

    // Plays the sweep game (with the older sound layer when asked) and
    // sweeps from its second frame on.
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
        // The sweep sets the limit when it is done; this one only ends a
        // sweep that stops making progress.
        g_Shell.options.frameLimit = 10000000;
        g_Code.headless = true;
        Error_Reset();
        g_run = run;
        g_live = LiveAssets{};
        g_live.olderSound = run->olderSound;
        g_course = Course{};
        g_batch = Batch{};
        g_lastWordsSaid.store(false);
        HostTimer_Schedule(0.0, [](void*) { SweepTick(); }, nullptr);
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
    struct sigaction m_abort = {};
};

void Report(const SweepRun& run, int status, const std::string& log)
{
    if (std::getenv("TW_SWEEP_ONLY") == nullptr) {
        EXPECT_GT(run.findings.builtins, 0) << "the sweep did not run; the game's log:\n" << log;
    }
    EXPECT_TRUE(run.done) << "the run ended before the sweep did (status " << status << "); the game's log:\n"
                          << log;
    // The frame limit the sweep sets when it is done ends the run.
    EXPECT_EQ(status, EXIT_STATUS_GAME_ENDED) << "the game's log:\n" << log;
    std::string differences;
    for (const std::string& d : run.findings.int64Differences) differences += "  " + d + "\n";
    EXPECT_TRUE(run.findings.int64Differences.empty())
        << run.findings.int64Differences.size() << " int64 arguments read otherwise than their reals:\n"
        << differences;
    std::printf("swept %d built-ins in %d calls and %d frames\n", run.findings.builtins, run.findings.calls,
                run.findings.frames);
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
