/*
 * Times nested zones into a call tree and reports it, either as captures for the debugger's reply
 * or as a periodic text dump. Begin and End push and pop markers, find or add a child of the
 * current node keyed by kind and id, and add the elapsed time net of the profiler's own overhead.
 * BeginFrame and EndFrame bracket each frame, sum the frame totals and, when capturing, append a
 * snapshot of every node. WriteCapture drains the totals and the tree into a reply, while Dump
 * merges nodes by key into a sorted table. At most one profiler is installed in g_Profiler, and
 * the free functions forward to it only while it exists.
 */
#include "Debug/Profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "Base/Base_State.h"
#include "Base/Console.h"
#include "Base/OutputFile.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Debug/Debug_Protocol.h"
#include "Debug/Debug_Wire.h"
#include "Platform/LoadSave.h"
#include "Platform/Timing.h"

// Owned here: Install and Profiler_Reset delete the one before.
Profiler* g_Profiler = nullptr;

namespace {

constexpr int kFirstNodes = 128;
constexpr int kFirstMarkers = 10;
constexpr size_t kFirstCaptureWords = 32768;
// A node key holds the kind in the top 4 bits and the id in the low 28 bits.
constexpr int kKindShift = 28;
constexpr u32 kIdMask = (1u << kKindShift) - 1;
// The key a capture carries: kind × 100000 + id.
constexpr u32 kCaptureKindScale = 100000;
// vsnprintf keeps room for its NUL, so a line holds at most 1022 characters and any longer one is
// cut.
constexpr int kPrintfLimit = 1022;
constexpr int kSavePathLimit = 1024;

const char* const kRunnerZoneNames[eZone_RunnerCount] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame"};

// The platform names of the dump, by platform id.
const char* const kPlatformNames[] = {"Win32", "MacOSX", "PSP", "iOS", "Android", "Symbian", "Linux", "WindowsPhone",
                                      "Tizen", "Windows8Native", "WiiU", "3DS", "PSVita", "BB10", "PS4", "XboxOne"};

std::string g_gamePath;

// Deletes the current profiler before the new one takes its place.
void Install(Profiler* profiler)
{
    Profiler_Reset();
    g_Profiler = profiler;
}

u32 Key(int kind, int id)
{
    // The id is masked to 28 bits, so a negative id keeps its sign in bit 27. For example, kind 2
    // with id -1 gives 0x2FFFFFFF.
    return ((u32)kind << kKindShift) | ((u32)id & kIdMask);
}

int KindOf(u32 key)
{
    return (int)(key >> kKindShift);
}

// The id of a key, with the sign of a negative id (code without an index).
int IdOf(u32 key)
{
    u32 id = key & kIdMask;
    // When bit 27 is set, filling the high bits restores the negative id, so 0x0FFFFFFF gives -1.
    return (id & (1u << (kKindShift - 1))) != 0 ? (int)(id | ~kIdMask) : (int)id;
}

u32 CaptureKey(u32 key)
{
    // For example, kind 2 with id 15 gives 200015. A negative id wraps through unsigned
    // arithmetic, so kind 2 with id -1 gives 199999.
    return (u32)KindOf(key) * kCaptureKindScale + (u32)IdOf(key);
}

// One line of the dump: at most 1022 characters and a line end.
void Printf(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Printf(FILE* file, const char* format, ...)
{
    char text[kPrintfLimit + 1];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // When formatting fails, an empty line is written instead of undefined text.
    if (n < 0) text[0] = '\0';
    std::fputs(text, file);
    std::fputc('\n', file);
}

}  // namespace

// ---- The object ----------------------------------------------------------------------

Profiler::Profiler(const char* dumpFile, int intervalSeconds, const char* gamePath)
    : m_Capture(dumpFile == nullptr), m_Dump(dumpFile != nullptr), m_GamePath(gamePath != nullptr ? gamePath : ""),
      m_Interval(intervalSeconds)
{
    m_Markers.reserve(kFirstMarkers);
    m_Nodes.reserve(kFirstNodes);
    // Gives the tree its root, node 0, before any zone opens.
    ResetTree();
    if (m_Capture) m_CaptureWords.reserve(kFirstCaptureWords);
    if (m_Dump) {
        // A dump profiler measures from the start; a capture profiler stays disabled until
        // SetEnabled turns it on.
        m_Enabled = true;
        m_DumpFile = Profiler_DumpPath(dumpFile);
    }
}

u64 Profiler::Now() const
{
    return (u64)Timing_Time();
}

void Profiler::ResetTree()
{
    m_Nodes.clear();
    // The root has key 0, and -1 in both links means no first child and no sibling.
    m_Nodes.push_back(ProfilerNode{0, 0, 0, -1, -1, 0});
    m_Markers.clear();
    m_Current = 0;
}

int Profiler::FindOrAddChild(int kind, int id)
{
    u32 key = Key(kind, id);
    ProfilerNode& parent = m_Nodes[m_Current];
    s32 last = -1;
    // A parent's children form a list through firstChild and nextSibling. A child is added only
    // when no sibling has the key, so each key appears once under a parent.
    for (s32 c = parent.firstChild; c >= 0; c = m_Nodes[(size_t)c].nextSibling) {
        if (m_Nodes[(size_t)c].key == key) return c;
        last = c;
    }
    // push_back may move m_Nodes, so parent is not used after it and the link is written through
    // m_Nodes again.
    int index = (int)m_Nodes.size();
    m_Nodes.push_back(ProfilerNode{key, 0, 0, -1, -1, 0});
    if (last < 0) m_Nodes[m_Current].firstChild = index;
    else m_Nodes[(size_t)last].nextSibling = index;
    return index;
}

void Profiler::Begin(int kind, int id)
{
    u64 t0 = Now();
    int node = FindOrAddChild(kind, id);
    m_Current = (u32)node;
    m_Markers.push_back(ProfilerMarker{(u32)kind, (u32)id, (u32)node, 0});
    u64 t1 = Now();
    m_Overhead += t1 - t0;
    // The search time joins m_Overhead, and the start is stored net of all overhead so far, so End
    // subtracts only the overhead taken inside the zone.
    m_Markers.back().start = t1 - m_Overhead;
}

void Profiler::End()
{
    // A zone opened before the markers were emptied (a new frame) has none.
    if (m_Markers.empty()) return;
    ProfilerMarker top = m_Markers.back();
    m_Markers.pop_back();
    // Both the start and now are net of overhead, so the difference leaves out the profiler's
    // bookkeeping.
    u64 elapsed = Now() - m_Overhead - top.start;
    ProfilerNode& node = m_Nodes[top.node];
    node.calls += 1;
    node.total += elapsed;
    // frameTime is cut to 32 bits and zeroed by each captured frame, while total keeps the full
    // sum.
    node.frameTime += (u32)elapsed;
    // Returns to the enclosing zone's node, or to the root when no zone is open.
    m_Current = m_Markers.empty() ? 0 : m_Markers.back().node;
}

void Profiler::BeginStep()
{
    m_StepStart = Now() - m_Overhead;
    // Zeroed so that a frame whose step never ends captures a step time of 0.
    m_LastStepTime = 0;
    Begin(kZoneRunner, eZone_DoAStep);
}

void Profiler::EndStep()
{
    End();
    m_LastStepTime = Now() - m_Overhead - m_StepStart;
    m_StepTotal += m_LastStepTime;
}

void Profiler::BeginFrame()
{
    if (!m_Enabled || m_Paused) {
        // While disabled or paused nothing is measured. A start of 0 also keeps the next measured
        // frame out of the inter-frame sum.
        Profile_SetMeasuring(false);
        m_FrameStart = 0;
        return;
    }
    Profile_SetMeasuring(true);
    m_InFrame = true;
    m_Overhead = 0;
    // Markers left open from the last frame are dropped, and End then ignores their closes.
    m_Markers.clear();
    m_Current = 0;
    u64 now = Now();
    // Adds the time since the previous frame's start, but only when there was a previous start.
    if (m_FrameStart != 0) m_InterFrameTotal += now - m_FrameStart;
    m_FrameStart = now;
}

void Profiler::EndFrame()
{
    m_InFrame = false;
    // Follows the flag that BeginFrame set, so a frame begun while disabled or paused is not
    // counted.
    if (g_Base.profileMeasuring) {
        ++m_Frames;
        u64 frameTime = Now() - m_FrameStart - m_Overhead;
        m_FrameTotal += frameTime;
        if (m_Capture) {
            // Each captured frame adds 3 words plus 3 words per node; for example, a tree of 4
            // nodes adds 15 words.
            m_CaptureWords.push_back((u32)frameTime);
            m_CaptureWords.push_back((u32)m_LastStepTime);
            m_CaptureWords.push_back((u32)m_Nodes.size());
            for (ProfilerNode& n : m_Nodes) {
                m_CaptureWords.push_back(CaptureKey(n.key));
                m_CaptureWords.push_back(n.frameTime);
                n.frameTime = 0;
                // Each link keeps only its low 16 bits, so -1 becomes 0xFFFF.
                m_CaptureWords.push_back(((u32)n.nextSibling & 0xFFFF) << 16 | ((u32)n.firstChild & 0xFFFF));
            }
        }
    }
    if (m_Dump && m_Interval >= 1) {
        u64 now = Now();
        // The first frame only starts the clock; after that, a dump follows once more than
        // m_Interval times 1000000 time units have passed.
        if (m_LastDump == 0) {
            m_LastDump = now;
        } else if (now - m_LastDump > (u64)m_Interval * 1000000u) {
            Dump();
            m_LastDump = now;
        }
    }
}

void Profiler::SetPaused(bool on)
{
    m_Paused = on;
    if (on) Profile_SetMeasuring(false);
}

void Profiler::SetEnabled(bool on)
{
    m_Enabled = on;
    if (!on) Profile_SetMeasuring(false);
}

void Profiler::WriteCapture(DebugWriter& reply)
{
    // Mid-frame, or with no frame counted, the reply is a single 0 and all totals are kept for
    // later.
    if (m_InFrame || m_Frames == 0) {
        reply.S32(0);
        return;
    }
    reply.S32((s32)m_Frames);
    // Totals are sent divided by 1000.
    reply.F32((float)m_FrameTotal / 1000.0f);
    reply.F32((float)m_StepTotal / 1000.0f);
    reply.F32((float)m_InterFrameTotal / 1000.0f);
    reply.S32((s32)m_Nodes.size());
    for (const ProfilerNode& n : m_Nodes) {
        reply.U32(CaptureKey(n.key));
        reply.U32((u32)n.calls);
        reply.U32((u32)n.total);
        reply.S32(n.firstChild);
        reply.S32(n.nextSibling);
    }
    if (m_Capture) {
        // A flag of 1 comes before the per-frame words, which are sent once and then discarded.
        reply.U32(1);
        for (u32 w : m_CaptureWords) reply.U32(w);
        m_CaptureWords.clear();
    } else {
        reply.U32(0);
    }
    m_Frames = 0;
    m_FrameTotal = m_StepTotal = m_InterFrameTotal = 0;
    // Everything is cleared after a capture, so each reply covers only the frames since the
    // previous one.
    ResetTree();
}

bool Profiler::Dump()
{
    // Only a regular file: a FIFO would hold the run until a reader came.
    // Never a file the run reads or another output's.
    std::string why = OutputFile_Refusal(kProfileDumpOption, m_DumpFile);
    // The file is opened only when OutputFile_Refusal gives no reason; otherwise why carries that
    // reason into the warning.
    FILE* file = why.empty() ? OutputFile_Open(m_DumpFile.c_str(), &why) : nullptr;
    DebugConsole->Output("Dumping profile data to %s\n", m_DumpFile.c_str());
    if (file == nullptr) {
        WarningConsole->Output("...FAILED to open file %s: %s\n", m_DumpFile.c_str(), why.c_str());
        return false;
    }
    // Code names are gathered once, from the live code list at the first dump, indexed by code
    // index; code without an index is skipped.
    if (!m_CodeNamesBuilt) {
        m_CodeNamesBuilt = true;
        for (const CCode* c = Code_LiveHead(); c != nullptr; c = c->liveNext) {
            if (c->index < 0) continue;
            if ((size_t)c->index >= m_CodeNames.size()) m_CodeNames.resize((size_t)c->index + 1);
            m_CodeNames[(size_t)c->index] = c->name != nullptr ? c->name : "";
        }
    }

    // Nodes with the same key anywhere in the tree are summed.
    struct Row {
        u32 key;
        u64 calls;
        u64 time;
    };
    std::vector<Row> rows;
    std::unordered_map<u32, size_t> byKey;
    // Starts at 1 to leave out the root.
    for (size_t i = 1; i < m_Nodes.size(); ++i) {
        const ProfilerNode& n = m_Nodes[i];
        auto it = byKey.find(n.key);
        if (it == byKey.end()) {
            byKey.emplace(n.key, rows.size());
            rows.push_back(Row{n.key, n.calls, n.total});
        } else {
            rows[it->second].calls += n.calls;
            rows[it->second].time += n.total;
        }
    }
    // A stable sort, so rows of equal time keep the order in which they first appear in the tree.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.time > b.time; });

    // A divisor of 1 stands in when no frame or no call was counted, so nothing is divided by
    // zero.
    double frames = m_Frames > 0 ? (double)m_Frames : 1.0;
    const char* platform = kDebugPlatformId < sizeof kPlatformNames / sizeof kPlatformNames[0]
                               ? kPlatformNames[kDebugPlatformId]
                               : "?";
    Printf(file, "%s (%s)", m_GamePath.c_str(), platform);
    Printf(file, "%-30s %d", "Frame Count:", (int)m_Frames);
    Printf(file, "%-30s %d", "Frame total ms:", (int)(m_FrameTotal / 1000));
    Printf(file, "%-30s %.2f", "Average frame time(ms):", (double)m_FrameTotal / 1000.0 / frames);
    Printf(file, "%-30s %.2f", "Average step time(ms):", (double)m_StepTotal / 1000.0 / frames);
    Printf(file, "%s", "");
    Printf(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Row& r : rows) {
        int kind = KindOf(r.key);
        int id = IdOf(r.key);
        std::string name = "<?>";
        // Names come from the builtin table, the gathered code names or the runner zone names; any
        // other key prints <?>.
        if (kind == kZoneBuiltin && id >= 0 && id < g_BuiltinCount) {
            name = g_Builtins[id].name;
        } else if (kind == kZoneCode && id >= 0 && (size_t)id < m_CodeNames.size() &&
                   !m_CodeNames[(size_t)id].empty()) {
            name = m_CodeNames[(size_t)id];
        } else if (kind == kZoneRunner && id >= 0 && id < eZone_RunnerCount) {
            name = std::string("[") + kRunnerZoneNames[id] + "]";
        }
        double calls = r.calls > 0 ? (double)r.calls : 1.0;
        // For example, a time of 5000 over 10 frames and 20 calls prints 0.500 per frame, 0.250
        // per call and 2.000 calls per frame.
        Printf(file, "%-50s %-12.3f %-12.3f %.3f", name.c_str(), (double)r.time * 0.001 / frames,
               (double)r.time * 0.001 / calls, (double)r.calls / frames);
    }
    std::fclose(file);
    return true;
}

// ---- The one profiler ----------------------------------------------------------------

void Profiler_HookBegin(int kind, int id)
{
    if (g_Profiler != nullptr) g_Profiler->Begin(kind, id);
}

void Profiler_HookEnd()
{
    if (g_Profiler != nullptr) g_Profiler->End();
}

void Profiler_StartCapture()
{
    Install(new Profiler(nullptr, 0, g_gamePath.c_str()));
}

std::string Profiler_DumpPath(const char* file)
{
    // A name containing either path separator is used as given; a bare name is placed through
    // LoadSave_SaveFileName.
    if (std::strchr(file, '/') != nullptr || std::strchr(file, '\\') != nullptr) return file;
    char path[kSavePathLimit + 1];
    LoadSave_SaveFileName(path, sizeof path, file);
    return path;
}

void Profiler_StartDump(const char* file, int seconds)
{
    // A null or empty name installs nothing and leaves the current profiler in place.
    if (file == nullptr || file[0] == '\0') return;
    Install(new Profiler(file, seconds, g_gamePath.c_str()));
}

void Profiler_SetGamePath(const char* path)
{
    g_gamePath = path != nullptr ? path : "";
}

void Profiler_Reset()
{
    // Clears the global measuring flag along with the profiler, so the step hooks stop.
    Profile_SetMeasuring(false);
    delete g_Profiler;
    g_Profiler = nullptr;
}

void Profiler_BeginFrame()
{
    if (g_Profiler != nullptr) g_Profiler->BeginFrame();
}

void Profiler_EndFrame()
{
    if (g_Profiler != nullptr) g_Profiler->EndFrame();
}

void Profiler_BeginStep()
{
    // Steps are timed only inside a measured frame.
    if (g_Base.profileMeasuring && g_Profiler != nullptr) g_Profiler->BeginStep();
}

void Profiler_EndStep()
{
    if (g_Base.profileMeasuring && g_Profiler != nullptr) g_Profiler->EndStep();
}

void Profiler_SetPaused(bool on)
{
    if (g_Profiler != nullptr) g_Profiler->SetPaused(on);
}

void Profiler_SetEnabled(bool on)
{
    if (g_Profiler != nullptr) g_Profiler->SetEnabled(on);
}

const char* Profiler_RunnerZoneName(int id)
{
    // An out-of-range id gives <?>, the same fallback the dump prints.
    return id >= 0 && id < eZone_RunnerCount ? kRunnerZoneNames[id] : "<?>";
}
