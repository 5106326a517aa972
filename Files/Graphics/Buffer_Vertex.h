// Vertex buffers: vertex data that game code builds element by element in a
// vertex format of its own (VertexFormat.h), draws in one call and may
// freeze into a GL buffer object.
//
// A buffer holds its format as an id, looked up at each use: a format
// deleted (or its id reused) while a buffer refers to it changes how the
// bytes are read, never where they may be read or written. Everything drawn
// or copied is cut to the bytes written (the drawable count below).
//
// The table: a slot count and an array of buffer pointers, null for a free
// slot; a new buffer takes the first free slot from 0, else the count becomes
// 32 (from 0) or doubles. A handle is a slot index. Main thread only.
#pragma once

#include "Base/Types.h"

struct VertexBufferObject;

struct CVertexBuffer {
    u8* data;                // memory-manager block; null once frozen
    u32 capacity;            // the block's length in bytes (kept after freezing)
    u32 writeOffset;         // bytes written (start of the next vertex for the checked writers)
    u32 elementsWritten;     // of the current vertex, by the fast writers
    u32 elementsPerVertex;   // of the open format
    u32 writtenMask;         // element bits of the current vertex, by the checked writers
    u32 vertexCount;         // complete vertices
    u8 frozen;
    u32 openFormat;          // format id between vertex_begin and vertex_end; 0 closed
    u32 format;              // format id of the finished data; 0 none
    VertexBufferObject* gpu; // made by freezing
};

struct VertexBufferTable {
    CVertexBuffer** slots;
    int count;
};
extern VertexBufferTable g_VertexBuffers;

// Deletes every vertex buffer and empties the table.
void VertexBuffer_Reset();

// A buffer with a cleared block of capacity bytes; its handle, or -1 when the
// block cannot be had.
int VertexBuffer_Create(u32 capacity);
// The buffer of a handle; null for a negative handle, one past the table or a
// free slot.
CVertexBuffer* VertexBuffer_Get(int handle);
inline CVertexBuffer* VertexBuffer_Get(s64 handle)
{
    return (handle >= 0 && handle < 0x7FFFFFFF) ? VertexBuffer_Get((int)handle) : nullptr;
}
// False for an invalid handle; else frees the block, the GL buffer and the
// record, and clears the slot.
bool VertexBuffer_Delete(int handle);

// Opens the builder with a format (its id must name one): everything written
// so far is dropped, the block stays.
void VertexBuffer_Begin(CVertexBuffer* vb, u32 formatId);
// Closes the builder; false (nothing changes) when a checked vertex is half
// written.
bool VertexBuffer_End(CVertexBuffer* vb);

// Vertices that can be drawn or copied: the complete vertices, cut to the
// bytes written in the finished format (0 without a format).
u32 VertexBuffer_DrawableCount(const CVertexBuffer* vb);
// Bytes per vertex of the finished format (0 without one).
u32 VertexBuffer_Stride(const CVertexBuffer* vb);

// Moves the finished data into a GL buffer object; nothing without a
// finished format, or when no GL buffer could be made.
void VertexBuffer_Freeze(CVertexBuffer* vb);

// Draws the finished data: through the vertex batch (straight from the block
// when it holds more than the batch), or from the GL buffer when frozen. The
// texture is a texture value (Graphics_Texture.h).
void VertexBuffer_Submit(CVertexBuffer* vb, int primitiveType, s64 texture);

// ---- Writing elements ----

// The element bytes of the writers, from game values.
u32 Vertex_ColourWord(double colour, double alpha);   // colour's low 24 bits, alpha byte on top
u32 Vertex_ArgbWord(double argb);                     // 0xAARRGGBB stored as 0xAABBGGRR
void Vertex_UByte4(const double values[4], u8 out[4]);

enum VertexWriteResult {
    VW_Written,
    VW_NoElement,        // the format has no element of that kind and usage
    VW_AlreadyWritten,   // every such element of this vertex is written
    VW_NoRoom,           // the block cannot grow that far
};

// Usage 0 matches any usage.
constexpr u32 kAnyUsage = 0;

// The checked writer (the builder must be open): the first unwritten element
// of the open format of that kind and usage gets the bytes at its offset; the
// vertex is complete when every element is written. The block grows at the
// start of a vertex.
VertexWriteResult VertexBuffer_WriteChecked(CVertexBuffer* vb, u32 kind, u32 usage, const void* bytes);
// The fast writer: appends size bytes at the write offset whatever the
// format says and counts elements per vertex. Does nothing for a handle that
// names no open, unfrozen buffer.
void VertexBuffer_WriteFast(int handle, const void* bytes, u32 size);
