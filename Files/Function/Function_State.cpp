/*
 * One entry point clears the built-in groups' kept state by calling each group's own reset in
 * turn.
 */
#include "Function/Function_State.h"

#include "Function/Function_File.h"
#include "Function/Function_IAP.h"
#include "Function/Function_Interaction.h"
#include "Function/Function_Push.h"

void Function_Reset()
{
    IniFunctions_Reset();
    IAP_Reset();
    Interaction_Reset();
    Push_Reset();
}
