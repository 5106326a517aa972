// The platform's named constants.
#include "Code/Constants.h"
#include "Function/iPad/Platform_Registration.h"

void OS_RegisterConstants()
{
    // Data-structure kinds (ds_exists).
    Constant_AddReal("ds_type_map", 1);
    Constant_AddReal("ds_type_list", 2);
    Constant_AddReal("ds_type_stack", 3);
    Constant_AddReal("ds_type_queue", 4);
    Constant_AddReal("ds_type_grid", 5);
    Constant_AddReal("ds_type_priority", 6);
}
