// Stand-in bodies of Run_StepSeams.h and of the frame's other seams (the
// room draw, paths): each is deleted by the area that builds the real
// service.
#include "Run/Run_StepSeams.h"

#include "Object/Instance_Class.h"
#include "Object/Object_Event.h"
#include "Room/Room_Class.h"

// ---- Extensions --------------------------------------------

void Library_RunInitCodes() {}

// ---- Paths --------------------------------------------------------------------

bool Path_Exists(int)
{
    return false;
}

void Path_Draw(int, bool, float, float) {}
