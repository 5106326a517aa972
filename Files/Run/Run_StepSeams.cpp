// Stand-in bodies of Run_StepSeams.h and of the frame's other seams (the
// room draw, paths): each is deleted by the area that builds the real
// service.
#include "Run/Run_StepSeams.h"

#include "Object/Instance_Class.h"
#include "Object/Object_Event.h"
#include "Room/Room_Class.h"

// ---- Particles, extensions --------------------------------------------

void ParticleSystem_UpdateAll() {}
void Effect_Clear() {}
void Library_RunInitCodes() {}

// ---- The room draw ----------------------------------------------------------------------------

// Nothing is drawn: the Draw event of each visible instance runs, from the
// greatest depth down.
void CRoom::Draw()
{
    for (CInstance* inst = activeTail; inst != nullptr;) {
        CInstance* prev = inst->prev;
        if (inst->visible && inst->IsUsable()) PerformEventOnInstance(inst, inst, EVENT_DRAW, DRAW_NORMAL);
        inst = prev;
    }
}

// No GUI pass runs yet, so there is nothing to apply.
void Room_ApplyGUIScale() {}

// ---- Paths --------------------------------------------------------------------

bool Path_Exists(int)
{
    return false;
}

void Path_Draw(int, bool, float, float) {}

bool CInstance::StepPath()
{
    return false;
}
