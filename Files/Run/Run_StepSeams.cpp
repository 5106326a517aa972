// Stand-in bodies of Run_StepSeams.h and of the frame's other seams (the
// room draw, the instance collision tests, paths): each is deleted by the
// area that builds the real service.
#include "Run/Run_StepSeams.h"

#include "Buffer/BufferRecord.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Seams.h"
#include "Room/Room_Class.h"
#include "Runner/Runner_Seams.h"

// ---- Input state ----------------------------------------------------------------------------

void IO_Update() {}
void IO_Clear() {}
bool IO_Key_Down(int) { return false; }
bool IO_Key_Pressed(int) { return false; }
bool IO_Key_Released(int) { return false; }
bool IO_Button_Down(int, int) { return false; }
bool IO_Button_Pressed(int, int) { return false; }
bool IO_Button_Released(int, int) { return false; }
bool IO_WheelUp(int) { return false; }
bool IO_WheelDown(int) { return false; }
void IO_VirtualButton_ClearAll() {}
void IO_VirtualButton_DrawAll() {}

// An empty table.
bool IO_VirtualButton_Save(IBuffer* buffer)
{
    BufferRecordWriter w{buffer};
    w.S32(851);
    w.S32(0);
    return w.ok;
}

bool IO_VirtualButton_Load(IBuffer* buffer)
{
    BufferRecordReader r{buffer};
    if (r.S32() != 851) return false;
    s32 count = r.S32();
    if (!r.Count(count, 44)) return false;
    for (s32 i = 0; i < count; ++i) {
        r.S16();
        r.S16();
        for (int k = 0; k < 10; ++k) r.S32();
    }
    return r.ok;
}

// ---- Window coordinates --------------------------------------------------------------------------

int GR_Window_DeviceMouseX(int device)
{
    return device >= 0 && device < kTouchDevices ? g_IODeviceX[device] : 0;
}

int GR_Window_DeviceMouseY(int device)
{
    return device >= 0 && device < kTouchDevices ? g_IODeviceY[device] : 0;
}

void GR_Window_SetCursor(int) {}

// ---- Particles, audio, networking, debugger, platform --------------------------------------------

void ParticleSystem_UpdateAll() {}
void Effect_Clear() {}
void Sound_Tick() {}
void Audio_StopAll(bool) {}
void Network_Update() {}
void Debugger_Poll() {}
void Platform_Update() {}
bool Platform_OtherGameRequested() { return false; }
bool Extension_RunInitFunctions() { return true; }
bool Extension_RunFinalFunctions() { return true; }
void Library_RunInitCodes() {}

// ---- Game globals --------------------------------------------------------------------------------

int g_Score = 0;
int g_Lives = -1;
double g_Health = 100.0;
bool g_ShowScore = true;
bool g_ShowLives = false;
bool g_ShowHealth = false;
bool g_CaptionSet = false;
char* g_CaptionScore = nullptr;
char* g_CaptionLives = nullptr;
char* g_CaptionHealth = nullptr;
int g_TransitionKind = 0;
int g_CursorSprite = -1;

// ---- The room draw ----------------------------------------------------------------------------

// Nothing is drawn: the Draw event of each visible instance runs, from the
// greatest depth down.
void CRoom::Draw()
{
    for (CInstance* inst = activeTail; inst != nullptr;) {
        CInstance* prev = inst->prev;
        if (inst->visible && inst->IsUsable()) PerformEventOnInstance(inst, inst, EVENT_DRAW, 0);
        inst = prev;
    }
}

// ---- Paths and collision tests --------------------------------------------------------------------

bool CInstance::StepPath()
{
    return false;
}

namespace {

// Only instances with a collision sprite (mask, else sprite) collide; the
// bounding boxes decide.
bool HasCollisionSprite(const CInstance* inst)
{
    return Sprite_Exists(inst->maskIndex >= 0 ? inst->maskIndex : inst->spriteIndex);
}

}  // namespace

bool CInstance::Collision_Point(float px, float py, bool)
{
    if (!HasCollisionSprite(this)) return false;
    UpdateBoundingBox();
    return px < (float)bboxRight + 1 && px >= (float)bboxLeft && py < (float)bboxBottom + 1 && py >= (float)bboxTop;
}

bool CInstance::Collision_Instance(CInstance* other, bool)
{
    if (other == nullptr || !HasCollisionSprite(this) || !HasCollisionSprite(other)) return false;
    UpdateBoundingBox();
    other->UpdateBoundingBox();
    return bboxLeft <= other->bboxRight && other->bboxLeft <= bboxRight && bboxTop <= other->bboxBottom &&
           other->bboxTop <= bboxBottom;
}
