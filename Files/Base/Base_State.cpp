#include "Base/Base_State.h"

#include "Base/Profile.h"

constinit BaseState g_Base;

void BaseState_Reset()
{
    g_Base = BaseState{};
}
