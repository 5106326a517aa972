// Profile zones: engine code opens a zone around a piece of work while the
// profiler measures. The profiler's entry points (Files/Debug/Profiler.h) are
// a seam here (Engine_Wire); whenever it is not measuring, a zone costs one
// test of g_Base.profileMeasuring.
#pragma once

#include "Base/Base_State.h"

// The profiler's entry points, and the do-nothing ones they start as. The
// base area's reset keeps them.
struct ProfileHooks {
    void (*begin)(int kind, int id);
    void (*end)();
};
void Profile_NoBegin(int kind, int id);
void Profile_NoEnd();
void Profile_SetHooks(const ProfileHooks& hooks);
// Read by the zones; written by Profile_SetHooks only.
extern ProfileHooks g_ProfileHooks;

// A zone's kind; its id is a built-in's registry index, a code object's
// index or one of the runner's zones below.
enum ProfileZoneKind : int {
    kZoneBuiltin = 0,
    kZoneCode = 1,
    kZoneRunner = 6,
};

// The runner's own zones (kind kZoneRunner).
enum RunnerZone : int {
    eZone_HandleCollision = 0,
    eZone_CollisionInstance = 1,
    eZone_ComputeBoundingBox = 2,
    eZone_PreciseCollision = 3,
    eZone_HandleStep = 4,
    eZone_HandleInstanceMovement = 5,
    eZone_PhysicsWorldUpdate = 6,
    eZone_UpdateActiveLists = 7,
    eZone_HandleAlarm = 8,
    eZone_HandleMouse = 9,
    eZone_HandleOther = 10,
    eZone_ParticleSystemUpdateAll = 11,
    eZone_DrawRoom = 12,
    eZone_DrawTheRoom = 13,
    eZone_GraphicsFlush = 14,
    eZone_SpriteDraw = 15,
    eZone_SpriteDrawSimple = 16,
    eZone_SoundTick = 17,
    eZone_ProcessMessages = 18,
    eZone_MainloopProcess = 19,
    eZone_RoomSpeedSync = 20,
    eZone_DoAStep = 21,
    eZone_RoundTrip = 22,
    eZone_ProfileCode = 23,
    eZone_TickDebugger = 24,
    eZone_StartFrame = 25,
    eZone_EndFrame = 26,
    eZone_RunnerCount = 27,
};

// g_Base.profileMeasuring (Base_State.h) is set while the profiler
// measures (Profile_SetMeasuring).
inline void Profile_SetMeasuring(bool on)
{
    g_Base.profileMeasuring = on;
}

// A zone for the lifetime of the object, opened only while measuring.
class ProfileZone {
public:
    ProfileZone(int kind, int id) : m_Open(g_Base.profileMeasuring)
    {
        if (m_Open) g_ProfileHooks.begin(kind, id);
    }
    explicit ProfileZone(RunnerZone id) : ProfileZone(kZoneRunner, id) {}
    ~ProfileZone()
    {
        if (m_Open) g_ProfileHooks.end();
    }
    ProfileZone(const ProfileZone&) = delete;
    ProfileZone& operator=(const ProfileZone&) = delete;

private:
    bool m_Open;
};
