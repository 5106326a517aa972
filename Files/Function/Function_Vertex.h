// The vertex-buffer built-ins (vertex_*, Function_Vertex.cpp), the vertex
// format built-ins (vertex_format_*, Function_VertexFormat.cpp) and the
// buffer built-ins that copy between byte buffers and vertex buffers
// (Function_BufferVertex.cpp, registered by the buffer group).
#pragma once

#include "Code/Builtin.h"

// Registers the 22 vertex-buffer built-ins with their checked writers.
void InitVertexFunctions();
// Registers the nine vertex_format_* built-ins.
void VertexFormat_InitFunctions();
// Points the writers, vertex_submit and vertex_freeze at the checked
// variants (non-zero) or the fast ones (the release-mode switch).
void Vertex_RegisterWriters(int checked);
