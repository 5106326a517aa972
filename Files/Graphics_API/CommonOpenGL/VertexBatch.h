// The vertex batch: every drawing call of the engine asks Graphics::AllocVerts
// for room for n vertices of a primitive type, a texture and a vertex layout
// and writes them there. Requests that match (and no state change between
// them) share one draw; anything else draws what was collected first.
#pragma once

#include "Base/Types.h"

struct GLTexture;

// Primitive types; any other value draws as a triangle list.
enum PrimitiveType : int {
    PT_PointList = 1,
    PT_LineList = 2,
    PT_LineStrip = 3,
    PT_TriangleList = 4,
    PT_TriangleStrip = 5,
    PT_TriangleFan = 6,
};

// The fixed vertex layouts, little-endian. The colour word has red in the low
// byte and is read by GL as four normalised unsigned bytes.
struct ColourVertex {      // format 16
    float x, y, z;
    u32 colour;
};
struct TexturedVertex {    // format 24
    float x, y, z;
    u32 colour;
    float u, v;
};
struct RecorderVertex {    // format 36
    float x, y, z;
    float nx, ny, nz;
    u32 colour;
    float u, v;
};
static_assert(sizeof(ColourVertex) == 16, "ColourVertex is 16 bytes");
static_assert(sizeof(TexturedVertex) == 24, "TexturedVertex is 24 bytes");
static_assert(sizeof(RecorderVertex) == 36, "RecorderVertex is 36 bytes");

// A vertex format value: 16, 24 or 36 for the fixed layouts, or a
// VertexFormat id (bit 24 set).
constexpr u32 kFormatColour = 16;
constexpr u32 kFormatTextured = 24;
constexpr u32 kFormatRecorder = 36;
constexpr u32 kVertexFormatIdBit = 0x1000000;

constexpr int kBatchCapacity = 16384;           // vertices of at most 36 bytes
constexpr int kBatchBytes = 589824;             // 16384 * 36
constexpr int kBatchAppendLimit = 16382;        // count + n must stay below

struct VertexBatch {
    int type;            // PrimitiveType of the collected vertices; -1 when empty
    GLTexture* texture;  // bound for the draw, or null
    u32 format;          // vertex format value
    int stride;          // bytes per vertex
    int count;           // vertices collected, joining vertices included
    int stripJoin;       // position of the last strip join not yet filled; 0 none
    int textureStage;    // stage the batch texture is bound on at a flush (-1 none)
    int flushCount;      // draws done this frame
    u8* memory;          // kBatchBytes, for the life of the process
};
extern VertexBatch g_VertexBatch;

namespace Graphics {

// Room for n vertices of the given type, texture and format in the batch.
// The caller writes exactly n vertices there before the next batch call.
// Returns null (and logs) when n vertices of that stride can never fit the
// batch memory; Graphics::SubmitVerts draws such data directly.
void* AllocVerts(int type, GLTexture* texture, u32 format, int n);

// Draws the collected vertices, if any, then applies the pending render and
// sampler states and the pending shader program.
void Flush();

// Adds n vertices held by the caller: copied into the batch when they fit,
// else drawn at once from the caller's memory. False for n < 1.
bool SubmitVerts(int type, GLTexture* texture, u32 format, const void* data, int n);

}  // namespace Graphics

// Draws vertices from data, or from the bound array buffer when data is null
// (offsets from 0).
void VertexBatch_Draw(int type, int count, const void* data, u32 format);
// Empties the batch without drawing (frame end, after the last flush).
void VertexBatch_Reset();
// Gives back n vertices that a caller asked for but did not write.
void VertexBatch_ReturnVerts(int n);
int VertexBatch_Capacity();
// Bytes per vertex of a format value; 1 (and a console line) for an id that
// names no VertexFormat.
int VertexBatch_StrideOf(u32 format);
// The texture store forgets a freed texture through this.
void VertexBatch_ForgetTexture(const GLTexture* texture);
