// The buffer_* built-ins: byte buffers reached by handle (Buffer/Buffer_Table.h)
// from game code.
#pragma once

#include "Code/Builtin.h"

// Registers the 34 buffer built-ins in their fixed order, with flag 0.
void InitBufferFunctions();

// Registered in their places by InitBufferFunctions but built in their own
// files: the asynchronous save and load group (Function_BufferAsync.cpp) and
// the vertex-buffer exchange (Function_BufferVertex.cpp).
void F_BUFFER_Save_Async(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_BUFFER_Load_Async(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_BUFFER_Async_Group_Begin(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_BUFFER_Async_Group_End(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_BUFFER_Async_Group_Option(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_BUFFER_Create_From_Vertex_Buffer(VMValue* result, CInstance* self, CInstance* other, int argc,
                                        VMValue* args);
void F_BUFFER_Create_From_Vertex_Buffer_Ext(VMValue* result, CInstance* self, CInstance* other, int argc,
                                            VMValue* args);
void F_BUFFER_Copy_From_Vertex_Buffer(VMValue* result, CInstance* self, CInstance* other, int argc,
                                      VMValue* args);
