// The vertex batch: every drawing call of the engine asks Graphics::AllocVerts
// for room for n vertices of a primitive type, a texture and a vertex layout
// (or Graphics::AllocQuads for room for n quads of four corners) and writes
// them there. Requests that match (and no state change between them) share
// one draw; anything else draws what was collected first. A flush streams the
// vertices into one GL buffer; quads are drawn through indices, each corner
// sent once.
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

// 16-bit indices reach every vertex of a full batch.
constexpr int kBatchCapacity = 65536;           // vertices of at most 36 bytes
constexpr int kBatchBytes = kBatchCapacity * 36;
constexpr int kBatchAppendLimit = kBatchCapacity - 2;  // count + n must stay below
// Quads a full batch holds, and their indices (six a quad); raw triangles
// joined with quads need at most one index a vertex.
constexpr int kBatchQuads = kBatchCapacity / 4;
// The most quads one request may ask for.
constexpr int kBatchQuadLimit = (kBatchAppendLimit - 1) / 4;
constexpr int kBatchIndices = kBatchQuads * 6;

// How the two triangles of a quad take its corners 0..3: (0, 1, 2) and
// (2, 3, 0), or (0, 1, 2) and (1, 3, 2).
enum QuadSplit : int {
    QS_Fan = 0,
    QS_Zigzag = 1,
};

// How a triangle-list batch is drawn: its vertices in order; as fan quads
// from its first vertex (the shared index buffer); or through its own
// indices (quads joined with other triangles, or zigzag quads).
enum BatchIndexing : int {
    BI_None = 0,
    BI_FanQuads = 1,
    BI_Listed = 2,
};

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
    int indexing;        // BatchIndexing of a triangle-list batch
    int indexCount;      // indices written (BI_Listed)
    u16* indices;        // kBatchIndices, for the life of the process
    u32 vertexBuffer;    // GL buffer the vertices are streamed into; 0 until the first draw
    u32 indexBuffer;     // GL buffer the listed indices are streamed into
    u32 quadIndexBuffer; // GL buffer of the fan quads' indices
    int quadIndexQuads;  // quads quadIndexBuffer holds indices for; 0 until the first fan draw
    int vertexStore;     // bytes of the vertex buffer's store; 0 until the first draw
    int indexStore;      // bytes of the listed indices' store; 0 until the first listed draw
    s64 glDraws;         // GL draw calls of the process
};
extern VertexBatch g_VertexBatch;

namespace Graphics {

// Room for n vertices of the given type, texture and format in the batch.
// The caller writes exactly n vertices there before the next batch call.
// Returns null (and logs) when n vertices of that stride can never fit the
// batch memory; Graphics::SubmitVerts draws such data directly.
void* AllocVerts(int type, GLTexture* texture, u32 format, int n);

// Room for n quads (4n vertices, each quad's corners in order) drawn as
// triangles split as given; they join triangle-list requests of the same
// texture and format. Null (and a console line) when n quads can never fit.
void* AllocQuads(GLTexture* texture, u32 format, int n, QuadSplit split = QS_Fan);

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
// Gives back n vertices that a caller asked for (Graphics::AllocVerts) but
// did not write.
void VertexBatch_ReturnVerts(int n);
int VertexBatch_Capacity();
// Bytes per vertex of a format value; 1 (and a console line) for an id that
// names no VertexFormat.
int VertexBatch_StrideOf(u32 format);
// The texture store forgets a freed texture through this.
void VertexBatch_ForgetTexture(const GLTexture* texture);
