// The remote debugger's wire format: requests of the development environment
// (the IDE), replies of the runner, and the values they carry. docs/DEBUGGER.md
// describes it for writers of IDEs. Every number on the wire is little-endian.
#pragma once

#include "Base/Types.h"

// ---- Headers --------------------------------------------------------------------------
// Request: magic, the word 44, total size (header included), command, then
// the command's parameters. Reply: magic, total size (header included), the
// command answered, then the body.
constexpr u32 kDebugMagic = 0xBE11C0DE;
constexpr int kDebugReplyHeaderSize = 12;

// ---- Commands -----------------------------------------------------------------------------
enum DebugCommand : u32 {
    eDbg_State = 1,
    eDbg_GameStructure = 2,
    eDbg_Pause = 3,
    eDbg_Run = 4,
    eDbg_Step = 6,
    eDbg_Instances = 7,
    eDbg_Breakpoints = 8,
    eDbg_Watches = 9,
    eDbg_VMState = 10,
    eDbg_ArrayPages = 11,
    eDbg_DSPages = 12,
    eDbg_Restart = 13,
    eDbg_Ping = 14,
    eDbg_BufferPages = 15,
    eDbg_ChangeEntry = 16,
    eDbg_Images = 17,
    eDbg_Batch = 18,
};

// The commands that may stand alone or inside a batch.
inline bool Debug_IsReadCommand(u32 command)
{
    switch (command) {
    case eDbg_State:
    case eDbg_Instances:
    case eDbg_Watches:
    case eDbg_VMState:
    case eDbg_ArrayPages:
    case eDbg_DSPages:
    case eDbg_BufferPages:
    case eDbg_ChangeEntry:
    case eDbg_Images:
        return true;
    default:
        return false;
    }
}

// Step modes of command 6 (the interpreter's g_Code.stepMode; -1 none).
enum DebugStepMode : int {
    eStep_None = -1,
    eStep_Into = 0,
    eStep_Over = 1,
    eStep_Out = 2,
};

// ---- Replies --------------------------------------------------------------------------------
constexpr u32 kDebugPingBody = 0xFFFFFFFF;
// A page or record whose subject does not exist.
constexpr u32 kDebugMissing = 0xFFFFFFFF;
// The VM state's code handle when no code runs.
constexpr u64 kDebugNoCode = 0xFFFFFFFFFFFFFFFFull;
// The call stack when bit 6 of the VM state's flags is clear.
constexpr u32 kDebugNoCallStack = 0xFFFFFFFF;
// The drawing-state word count (render states 1-8, colour, alpha, 3D flag)
// announced when bit 1 is set.
constexpr u32 kDebugDrawingStateWord = 35;
// What a watch answers when it cannot be run or failed.
constexpr char kDebugWatchFailed[] = "Unable to evaluate";
// The string table's identity in the game structure (an opaque constant).
constexpr u64 kDebugStringTableIdentity = 1;
// The platform id of the game structure's version section.
constexpr u32 kDebugPlatformId = 3;
constexpr u32 kDebugStructureVersion = 4;

// Flag bits of command 10 (VM state).
enum DebugVMStateFlag : u32 {
    eVMState_RoomInstances = 1u << 0,
    eVMState_Drawing = 1u << 1,
    eVMState_Surfaces = 1u << 2,
    eVMState_Globals = 1u << 3,
    eVMState_Locals = 1u << 4,
    eVMState_Self = 1u << 5,
    eVMState_CallStack = 1u << 6,
};
// Bit 0 of command 1's flags: the profiler measures.
constexpr u32 kDebugStateProfile = 1u << 0;

// Sections of the game structure: four characters read big-endian.
enum DebugSection : u32 {
    eSection_Version = 0x5645525F,    // VER_
    eSection_Code = 0x434F4445,       // CODE
    eSection_Objects = 0x4F424A5F,    // OBJ_
    eSection_Scripts = 0x53435254,    // SCRT
    eSection_Functions = 0x46554E43,  // FUNC
    eSection_Rooms = 0x43434F44,      // CCOD
    eSection_Timelines = 0x544D4C4E,  // TMLN
};

// Data-structure kinds of commands 12 and 16.
enum DebugDSKind : u32 {
    eDS_List = 0,
    eDS_Map = 1,
    eDS_Stack = 2,
    eDS_Queue = 3,
    eDS_Priority = 4,
    eDS_Grid = 5,
};

// Page sizes.
constexpr int kDebugArrayPageRows = 10;
constexpr int kDebugDSPageEntries = 50;
constexpr int kDebugGridWholeCells = 400;
constexpr int kDebugBufferPageBytes = 1024;

// The value kind of command 16 that carries a string (any other an f64).
constexpr u32 kDebugChangeString = 1;

// Command 17: source 0 names a surface, any other a texture.
constexpr u32 kDebugImageSurface = 0;
