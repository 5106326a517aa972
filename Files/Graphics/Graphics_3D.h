// The 3D primitive builder and the six shapes.
//
// Game code's begin / vertex / end calls and the shape generators stage
// RecorderVertex (36 bytes) and hand them on: to the vertex batch, or, while
// a model is replayed, to the model's current recorder. A primitive longer
// than the staging is handed on in pieces that keep strips and fans
// continuous. The state is one record, g_D3DBuilder, reset by
// GR_D3DBuilder_Reset.
//
// Texture values (what the texture and sprite built-ins hand out) are
// resolved by GR_TextureValue_Resolve: a page entry maps texture coordinates
// 0..1 onto its rectangle of the page; a value that is neither an entry nor a
// texture id draws untextured. Vertices without a colour take the draw
// colour with bit 0 cleared; with a colour, that colour with bit 0 set and
// the alpha byte of the given alpha (GraphicsRecorder.h).
#pragma once

#include "Base/Types.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"

class GraphicsRecorder;
struct GLTexture;

constexpr int kD3DStagingVertices = 1001;
constexpr int kShapeStepsMin = 3;
constexpr int kShapeStepsMax = 128;

struct D3DBuilder {
    RecorderVertex staging[kD3DStagingVertices];
    int count = 0;
    int type = 0;                    // PrimitiveType of the open primitive
    // The texture value, resolved again whenever vertices are handed on (a
    // texture freed meanwhile draws nothing stale).
    s64 texture = -1;
    // A page entry's rectangle (x, y, crop width, crop height) and its page
    // as allocated, when the texture is an entry.
    bool mapped = false;
    float entryX = 0, entryY = 0, entryWidth = 0, entryHeight = 0;
    float pageWidth = 0, pageHeight = 0;
    int threshold = 0;               // staged count at which it is handed on early
    GraphicsRecorder* recorder = nullptr;  // set while a model is replayed
};
extern D3DBuilder g_D3DBuilder;

void GR_D3DBuilder_Reset();

// The texture object a texture value draws with: null for -1 and for values
// that name no entry and no texture.
GLTexture* GR_D3D_TextureOf(s64 texture);

// Starts a primitive (count 0). True when the value was a texture id.
bool GR_D3D_PrimitiveBegin(int type, s64 texture);
void GR_D3D_Vertex(float x, float y, float z);
void GR_D3D_VertexColour(u32 colour, float x, float y, float z, float alpha);
void GR_D3D_VertexTexture(float x, float y, float z, float u, float v);
void GR_D3D_VertexTextureColour(u32 colour, float x, float y, float z, float u, float v, float alpha);
void GR_D3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void GR_D3D_VertexNormalColour(u32 colour, float x, float y, float z, float nx, float ny, float nz, float alpha);
void GR_D3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void GR_D3D_VertexNormalTextureColour(u32 colour, float x, float y, float z, float nx, float ny, float nz, float u,
                                      float v, float alpha);
// Hands the staged vertices on; they stay staged until the next begin.
void GR_D3D_PrimitiveEnd();

// The shapes, in the draw colour, with texture repeat on (h, v: the texture
// repeats across and down). Steps are clamped to 3..128.
void GR_D3D_DrawBlock(s64 texture, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v);
void GR_D3D_DrawCylinder(s64 texture, bool closed, int steps, float x1, float y1, float z1, float x2, float y2,
                         float z2, float h, float v);
void GR_D3D_DrawCone(s64 texture, bool closed, int steps, float x1, float y1, float z1, float x2, float y2, float z2,
                     float h, float v);
void GR_D3D_DrawEllipsoid(s64 texture, int steps, float x1, float y1, float z1, float x2, float y2, float z2, float h,
                          float v);
// Nothing when the two corners share x and y.
void GR_D3D_DrawWall(s64 texture, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v);
// Nothing when the two corners share x and z.
void GR_D3D_DrawFloor(s64 texture, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v);
