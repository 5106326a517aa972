// Stand-ins for the asynchronous buffer save and load built-ins: each returns
// -1 and does nothing. Delete this file when the real ones land.
#include "Function/Function_Buffer.h"

#define TW_BUFFER_PENDING(name) \
    void name(VMValue* result, CInstance*, CInstance*, int, VMValue*) { Value_SetReal(result, -1); }

TW_BUFFER_PENDING(F_BUFFER_Save_Async)
TW_BUFFER_PENDING(F_BUFFER_Load_Async)
TW_BUFFER_PENDING(F_BUFFER_Async_Group_Begin)
TW_BUFFER_PENDING(F_BUFFER_Async_Group_End)
TW_BUFFER_PENDING(F_BUFFER_Async_Group_Option)
