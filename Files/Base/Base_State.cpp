/*
 * Holds the base area's single state record and restores its start values.
 */
#include "Base/Base_State.h"

#include "Base/Profile.h"

constinit BaseState g_Base;

void Base_Reset()
{
    g_Base = BaseState{};
}
