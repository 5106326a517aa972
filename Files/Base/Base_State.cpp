#include "Base/Base_State.h"

#include "Base/Profile.h"

BaseState g_Base;

void BaseState_Reset()
{
    g_Base = BaseState{};
}
