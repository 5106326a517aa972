// The profiler: where frame time goes, as a tree of nested zones keyed by
// call path (Base/Profile.h names the zones). The interpreter opens a zone
// around every built-in and script call, the engine around its stages.
//
// Two modes: capture (for the remote debugger, which switches it on and reads
// a record per measured frame with every state request) and dump (a text
// table written to a file every few seconds, "-profiledump FILE SECONDS").
// Measuring happens only in frames that start while the profiler is enabled
// and not paused; zone times leave out the profiler's own cost.
//
// There is at most one profiler (g_Profiler), made by the game's start;
// Profiler_Reset removes it. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "Base/Profile.h"
#include "Base/Types.h"

class DebugWriter;

struct ProfilerNode {
    u32 key;          // kind in the top 4 bits, id in the low 28
    u64 calls;
    u64 total;        // microseconds
    s32 firstChild;   // -1 none
    s32 nextSibling;  // -1 none
    u32 frameTime;    // microseconds in the current frame (reset when captured)
};

struct ProfilerMarker {
    u32 kind;
    u32 id;
    u32 node;
    u64 start;  // on the overhead-corrected clock
};

class Profiler {
public:
    // Capture mode without a file, dump mode (enabled at once) with one: a
    // bare name goes to the save area. gamePath heads the dump.
    Profiler(const char* dumpFile, int intervalSeconds, const char* gamePath);

    void Begin(int kind, int id);
    void End();
    void BeginStep();
    void EndStep();
    void BeginFrame();
    void EndFrame();
    void SetEnabled(bool on);
    void SetPaused(bool on);
    // The profiler part of the debugger's state reply.
    void WriteCapture(DebugWriter& reply);
    // Writes the dump file (the run so far); false, with a console line
    // saying why, when it cannot be opened, is not a regular file, or is a
    // file the run reads or another output's (OutputFile_Refusal).
    bool Dump();
    int FindOrAddChild(int kind, int id);

    bool Enabled() const { return m_Enabled; }
    bool Paused() const { return m_Paused; }
    bool CaptureMode() const { return m_Capture; }
    const std::string& DumpFile() const { return m_DumpFile; }
    u32 FramesCounted() const { return m_Frames; }
    int NodeCount() const { return (int)m_Nodes.size(); }
    const ProfilerNode& Node(int i) const { return m_Nodes[(size_t)i]; }

private:
    u64 Now() const;
    void ResetTree();

    u64 m_Overhead = 0;
    std::vector<ProfilerMarker> m_Markers;
    std::vector<ProfilerNode> m_Nodes;
    bool m_Enabled = false;
    bool m_Paused = false;
    bool m_InFrame = false;
    bool m_Capture = false;
    bool m_Dump = false;
    std::string m_DumpFile;
    std::string m_GamePath;
    u64 m_LastDump = 0;
    std::vector<std::string> m_CodeNames;
    bool m_CodeNamesBuilt = false;
    int m_Interval = 0;
    u32 m_Frames = 0;
    u64 m_FrameStart = 0;
    u64 m_FrameTotal = 0;
    u64 m_InterFrameTotal = 0;
    u64 m_StepStart = 0;
    u64 m_StepTotal = 0;
    u64 m_LastStepTime = 0;
    u32 m_Current = 0;
    std::vector<u32> m_CaptureWords;
};

// The one profiler, or null.
extern Profiler* g_Profiler;

// The zones' entry points (Base/Profile.h, Engine_Wire): the profiler's, or
// nothing without one.
void Profiler_HookBegin(int kind, int id);
void Profiler_HookEnd();

// The option of the dump, as the run's files name it (Base/OutputFile.h).
constexpr char kProfileDumpOption[] = "-profiledump";

// Makes the profiler (replacing any): capture mode for the debugger, dump
// mode for "-profiledump".
void Profiler_StartCapture();
void Profiler_StartDump(const char* file, int seconds);
// The file the dump of "-profiledump FILE" writes: a bare name in the save
// area, any other name as given (from the current folder when relative).
std::string Profiler_DumpPath(const char* file);
// The game file named at the top of the dump.
void Profiler_SetGamePath(const char* path);
// Removes the profiler; nothing measures afterwards.
void Profiler_Reset();

// The frame and step entry points of the main loop (nothing without one).
void Profiler_BeginFrame();
void Profiler_EndFrame();
void Profiler_BeginStep();
void Profiler_EndStep();
void Profiler_SetPaused(bool on);
void Profiler_SetEnabled(bool on);

// The runner zone's name ("<?>" beyond the table).
const char* Profiler_RunnerZoneName(int id);
