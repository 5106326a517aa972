// Profile zones: engine code opens a zone around a piece of work while the
// profiler measures. The profiler (Files/Debug/Profiler.h) installs its entry
// points here; until it does, and whenever it is not measuring, a zone costs
// one test of g_Base.profileMeasuring.
#pragma once

#include "Base/Base_State.h"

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

// The profiler's entry points are g_Base.profileHooks (do-nothing ones until
// it installs its own); g_Base.profileMeasuring is set while it measures
// (Base_State.h).

// A zone for the lifetime of the object, opened only while measuring.
class ProfileZone {
public:
    ProfileZone(int kind, int id) : m_Open(g_Base.profileMeasuring)
    {
        if (m_Open) g_Base.profileHooks.begin(kind, id);
    }
    explicit ProfileZone(RunnerZone id) : ProfileZone(kZoneRunner, id) {}
    ~ProfileZone()
    {
        if (m_Open) g_Base.profileHooks.end();
    }
    ProfileZone(const ProfileZone&) = delete;
    ProfileZone& operator=(const ProfileZone&) = delete;

private:
    bool m_Open;
};
