// Stand-ins for the built-ins that move bytes between byte buffers and vertex
// buffers: each returns -1 and does nothing. Delete this file when the real
// ones land.
#include "Function/Function_Buffer.h"

#define TW_BUFFER_PENDING(name) \
    void name(VMValue* result, CInstance*, CInstance*, int, VMValue*) { Value_SetReal(result, -1); }

TW_BUFFER_PENDING(F_BUFFER_Create_From_Vertex_Buffer)
TW_BUFFER_PENDING(F_BUFFER_Create_From_Vertex_Buffer_Ext)
TW_BUFFER_PENDING(F_BUFFER_Copy_From_Vertex_Buffer)
