// Drawing vector frames: placements walked in order with clip layers kept in
// the stencil buffer, each shape's meshes transformed into scratch space and
// queued as triangle lists with the placement's colour transform, and an
// optional fringe (anti-aliasing) from the precomputed outward offsets.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Base/MathHelpers.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/Graphics_Matrix.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Vector.h"

namespace {

// Shape points, matrices and extents are in twentieths of a pixel. Multiplying by this gives
// pixels: 200 units × 0.05 = 10 pixels.
constexpr float kTwentieth = 0.05f;
// Mesh indexes are u16, so this cap of 65536 covers every index a triangle or fringe edge can
// hold.
constexpr int kMaxPoints = 65536;             // points transformed per mesh
// With the 0.5 translation in gradientBase, gradient x = -16384 maps to -0.5 + 0.5 = 0 and 16384
// maps to 1.
constexpr float kGradientScale = 1.0f / 32768.0f;  // gradient space -16384..16384 to 0..1
// Each fringe edge emits 6 vertices and each triangle 3, so one request holds at most 24576
// vertices.
constexpr int kTrianglesPerRequest = 4096;    // vertex batch requests stay well inside it

// Stencil functions and operations of the render-state table.
constexpr u32 kStencilEqual = 3;
// These values feed RS_StencilFunc and RS_StencilPass, which are different states. kStencilAlways
// and kStencilDecrement can therefore share 8 without clashing.
constexpr u32 kStencilAlways = 8;
constexpr u32 kStencilKeep = 1;
constexpr u32 kStencilIncrement = 7;
constexpr u32 kStencilDecrement = 8;
// Address modes for bitmap fills; gradients always use clamp.
constexpr u32 kSamplerRepeat = 0;
constexpr u32 kSamplerClamp = 1;

// Scratch space of the transformed points (inner) and their fringe points.
struct VectorScratch {
    // Persists across calls, so the vectors keep their largest capacity. QueueMesh resizes them to
    // each mesh's count before writing.
    std::vector<float> inner, outer;
};
VectorScratch s_scratch;

// What one placement is drawn with.
struct PlacementDraw {
    // Shape space to screen, before each placement's matrix is combined with it.
    const float* world;   // 16 floats
    // Scales and shifts gradient space into 0..1 texture coordinates.
    const float* gradientBase;
    // The vector passed to Vector_TransformChannel: the tint's RGB with the draw alpha × 255.
    int colour[4];        // fill vector
    // Its alpha is 0, so a fringe vertex's alpha reduces to the placement's fringe offset. The
    // fringe then fades out beyond the shape's edge.
    int fringeColour[4];  // fringe vector: alpha 0
    // Set per placement; clip layers and blocked fringes draw with false.
    bool fringe;
};

// Red goes in the low byte, matching the file's colours. Each channel is expected to be 0..255, as
// Vector_TransformChannel clamps.
u32 PackColour(const int c[4])
{
    return (u32)c[0] | ((u32)c[1] << 8) | ((u32)c[2] << 16) | ((u32)c[3] << 24);
}

// The placement's transform of a fill colour: the channel times the vector
// for solid fills, the vector alone for textured ones.
u32 TransformColour(u32 fill, bool solid, const int vector[4], const int multiply[4], const int offset[4])
{
    int out[4];
    for (int i = 0; i < 4; ++i) {
        // Textured fills: (multiplier * vector) >> 8, the same steps with the
        // channel left out.
        int channel = solid ? (int)((fill >> (8 * i)) & 0xFF) : 256;
        // For textured fills the channel passed is 256. The result is then the vector and
        // multiplier alone, so the texture supplies the colour.
        out[i] = Vector_TransformChannel(channel, vector[i], multiply[i], offset[i]);
    }
    return PackColour(out);
}

// Column-major 4 × 4 with translation in 12 and 13; only x and y are used.
void Transform(const float* m, float x, float y, float* ox, float* oy)
{
    *ox = x * m[0] + y * m[4] + m[12];
    *oy = x * m[1] + y * m[5] + m[13];
}

// Half the larger on-screen length of the unit steps of shape space.
float ProjectedUnit(const float* mp)
{
    // Normalised coordinates span 2 across the viewport, so cx / cw × vw is twice the pixel
    // distance. The final × 0.5 gives pixels per shape unit.
    const float* wvp = g_Matrices[MK_WorldViewProjection];
    float sx[3], sy[3];
    const float pts[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    int vw = g_GraphicsDevice.glViewport[2], vh = g_GraphicsDevice.glViewport[3];
    for (int i = 0; i < 3; ++i) {
        float wx, wy;
        Transform(mp, pts[i][0], pts[i][1], &wx, &wy);
        // The same depth the queued vertices get, so the projection matches what is drawn.
        float z = GR_GetDepth();
        float cx = wx * wvp[0] + wy * wvp[4] + z * wvp[8] + wvp[12];
        float cy = wx * wvp[1] + wy * wvp[5] + z * wvp[9] + wvp[13];
        float cw = wx * wvp[3] + wy * wvp[7] + z * wvp[11] + wvp[15];
        // Avoids dividing by zero; the point is then treated as unprojected.
        if (cw == 0.0f) cw = 1.0f;
        sx[i] = cx / cw * (float)vw;
        sy[i] = cy / cw * (float)vh;
    }
    float a = std::hypot(sx[1] - sx[0], sy[1] - sy[0]);
    float b = std::hypot(sx[2] - sx[0], sy[2] - sy[0]);
    // The larger axis wins. A shape unit of 0.05 pixels gives 0.05, and DrawPlacement then widens
    // the fringe to 1 / 0.05 = 20 units.
    return std::max(a, b) * 0.5f;
}

// A fill's texture and how its coordinates come from a shape point.
struct FillTexture {
    GLTexture* texture = nullptr;
    // Maps an untransformed shape point to texture coordinates, so the texture moves with the
    // shape.
    float uv[16];  // shape point to texture coordinates
    // False for solid fills and lines; their vertices get uv 0 when the white texture is bound.
    bool textured = false;
};

// Queues the mesh's triangles (and fringe) in requests the batch can take.
void QueueMesh(const float* points, u32 pointCount, const std::vector<u16>& triangles,
               const std::vector<u16>& fringeEdges, const std::vector<float>& fringeOffsets, const float* mp,
               float fringeWidth, bool fringe, u32 inner, u32 outer, const FillTexture& tex, bool whiteShader)
{
    // Points past the cap are never transformed. Indexes that reach them are redirected to point 0
    // below.
    u32 n = std::min(pointCount, (u32)kMaxPoints);
    if (n == 0) return;
    VectorScratch& s = s_scratch;
    // Resized to this mesh, so stale points from a larger mesh are never read within range.
    s.inner.resize((size_t)n * 2);
    for (u32 i = 0; i < n; ++i) Transform(mp, points[2 * i], points[2 * i + 1], &s.inner[2 * i], &s.inner[2 * i + 1]);
    // Fringe offsets are paired per point. They are capped at n so every outer point has an inner
    // partner.
    u32 offsets = std::min(n, (u32)fringeOffsets.size() / 2);
    // Needs edges and at least one offset. Otherwise only the interior is queued even with
    // anti-aliasing on.
    bool withFringe = fringe && !fringeEdges.empty() && offsets > 0;
    if (withFringe) {
        s.outer.resize((size_t)offsets * 2);
        for (u32 i = 0; i < offsets; ++i) {
            // Offsets are scaled to shape units and pushed through the matrix's linear part only,
            // since translation is already in the inner point. Width 20 and offset (0.7, 0.7) move
            // the point 14 units each way before transforming.
            float ox = fringeWidth * fringeOffsets[2 * i], oy = fringeWidth * fringeOffsets[2 * i + 1];
            s.outer[2 * i] = s.inner[2 * i] + ox * mp[0] + oy * mp[4];
            s.outer[2 * i + 1] = s.inner[2 * i + 1] + ox * mp[1] + oy * mp[5];
        }
    }
    float z = GR_GetDepth();
    // With a shader active, untextured meshes still use the textured format, bound to the white
    // texture with uv 0.
    bool textured = tex.textured || whiteShader;
    GLTexture* texture = tex.textured ? tex.texture : whiteShader ? GR_Texture_GetHandle(g_GraphicsDevice.whiteTexture)
                                                                  : nullptr;
    u32 format = textured ? kFormatTextured : kFormatColour;

    // One vertex: index i of the inner or outer points.
    auto write = [&](u8*& at, u32 i, bool outerPoint) {
        float x = outerPoint ? s.outer[2 * i] : s.inner[2 * i];
        float y = outerPoint ? s.outer[2 * i + 1] : s.inner[2 * i + 1];
        // Inner points take the fill colour and outer points the fringe colour. The quad between
        // them blends from one to the other.
        u32 colour = outerPoint ? outer : inner;
        // The colour-only format has no uv, so it is written directly.
        if (!textured) {
            ColourVertex v = {x, y, z, colour};
            std::memcpy(at, &v, sizeof v);
            at += sizeof v;
            return;
        }
        float u = 0.0f, w = 0.0f;
        // The uv comes from the original shape point, not the transformed one, via the fill's
        // texture matrix.
        if (tex.textured) Transform(tex.uv, points[2 * i], points[2 * i + 1], &u, &w);
        TexturedVertex v = {x, y, z, colour, u, w};
        std::memcpy(at, &v, sizeof v);
        at += sizeof v;
    };
    // Groups of triangles: each emits its vertices through emit(k, at).
    auto queue = [&](size_t groups, int verticesPerGroup, auto emit) {
        // 10000 groups become requests of 4096, 4096 and 1808.
        for (size_t first = 0; first < groups; first += kTrianglesPerRequest) {
            size_t count = std::min(groups - first, (size_t)kTrianglesPerRequest);
            auto* at = (u8*)Graphics::AllocVerts(PT_TriangleList, texture, format, (int)count * verticesPerGroup);
            // A refused allocation ends this list. The interior triangles after the fringe are
            // still attempted.
            if (at == nullptr) return;
            for (size_t k = first; k < first + count; ++k) emit(k, at);
        }
    };
    if (withFringe) {
        // Edge (i, j): (A[i], A[j], B[i]) and (B[i], A[j], B[j]).
        queue(fringeEdges.size() / 2, 6, [&](size_t k, u8*& at) {
            // Each edge becomes a quad from the inner edge A to the outer edge B, split into two
            // triangles.
            u32 i = fringeEdges[2 * k], j = fringeEdges[2 * k + 1];
            // An index past the offsets would read outside the outer scratch, so it falls back to
            // point 0.
            if (i >= offsets) i = 0;  // checked when read; kept inside the scratch
            if (j >= offsets) j = 0;
            write(at, i, false);
            write(at, j, false);
            write(at, i, true);
            write(at, i, true);
            write(at, j, false);
            write(at, j, true);
        });
    }
    // Interior triangles are queued after the fringe, so they draw over its inner edge.
    queue(triangles.size() / 3, 3, [&](size_t k, u8*& at) {
        for (int c = 0; c < 3; ++c) {
            u32 i = triangles[3 * k + (size_t)c];
            write(at, i < n ? i : 0, false);
        }
    });
}

void DrawPlacement(const CVectorData& v, const VectorPlacement& p, const PlacementDraw& d)
{
    // Placements that are absent or name no definition draw nothing.
    if (!p.present || p.definition < 0 || (size_t)p.definition >= v.definitions.size()) return;
    const VectorDefinition& def = v.definitions[(size_t)p.definition];
    // Only shapes draw here; bitmap definitions appear only through bitmap fills.
    if (def.kind != VD_SHAPE || def.parts.empty()) return;
    float mp[16];
    // mp takes shape points straight to world space. ProjectedUnit and the fringe offsets both
    // depend on it.
    Matrix_Multiply(mp, p.matrix, d.world);
    float width = 1.0f;
    if (d.fringe) {
        float unit = ProjectedUnit(mp);
        // The fringe width in shape units that spans vectorAALevel pixels on screen. A degenerate
        // projection falls back to 1.
        width = (unit > 0.0f ? 1.0f / unit : 1.0f) * g_Window.vectorAALevel;
    }
    // whiteShader is decided once per placement and applies to every mesh in it.
    bool whiteShader = Shader_GetCurrent() != nullptr && g_GraphicsDevice.whiteTexture >= 0;
    for (const VectorPart& part : def.parts) {
        for (const VectorMesh& mesh : part.meshes) {
            if (mesh.fill >= 0 && !mesh.triangles.empty()) {
                // The fill index was checked against the part's fills when the data were read.
                const VectorFill& fill = part.fills[(size_t)mesh.fill];
                FillTexture tex;
                bool draw = true;
                u32 inner = 0, outer = 0;
                switch (fill.kind) {
                case VF_SOLID:
                    inner = TransformColour(fill.colour, true, d.colour, p.multiply, p.offset);
                    outer = TransformColour(fill.colour, true, d.fringeColour, p.multiply, p.fringeOffset);
                    break;
                case VF_GRADIENT:
                case VF_BITMAP: {
                    inner = TransformColour(0, false, d.colour, p.multiply, p.offset);
                    outer = TransformColour(0, false, d.fringeColour, p.multiply, p.fringeOffset);
                    const float* f = fill.matrix;  // a c tx b d ty
                    // The six words a c tx b d ty laid out column-major, so x' = a·x + c·y + tx
                    // and y' = b·x + d·y + ty.
                    float fm[16] = {f[0], f[3], 0, 0, f[1], f[4], 0, 0, 0, 0, 1, 0, f[2], f[5], 0, 1};
                    u32 address = kSamplerClamp;
                    if (fill.kind == VF_GRADIENT) {
                        tex.texture = fill.texture;
                        // Combining with gradientBase turns gradient space -16384..16384 into 0..1
                        // across the gradient texture.
                        Matrix_Multiply(tex.uv, fm, d.gradientBase);
                    } else {
                        const VectorDefinition* bitmap =
                            fill.bitmap >= 0 ? &v.definitions[(size_t)fill.bitmap] : nullptr;
                        // A bitmap with no usable texture skips this mesh and leaves the others
                        // untouched.
                        if (bitmap == nullptr || bitmap->texture == nullptr || bitmap->textureWidth < 1 ||
                            bitmap->textureHeight < 1) {
                            draw = false;
                            break;
                        }
                        tex.texture = bitmap->texture;
                        float scale[16] = {};
                        Matrix_Identity(scale);
                        // Divides by the texture object's size, not the declared width, so bitmap
                        // pixels map to 0..1.
                        scale[0] = 1.0f / (float)bitmap->textureWidth;
                        scale[5] = 1.0f / (float)bitmap->textureHeight;
                        Matrix_Multiply(tex.uv, fm, scale);
                        // Modes 0 and 2 repeat the bitmap; any other mode clamps.
                        if (fill.mode == 0 || fill.mode == 2) address = kSamplerRepeat;
                    }
                    // A gradient whose texture could not be made is skipped.
                    if (tex.texture == nullptr) {
                        draw = false;
                        break;
                    }
                    tex.textured = true;
                    // Set for each textured mesh before it is queued, so bitmap and gradient
                    // meshes can alternate modes.
                    GR_SamplerState_Set(0, SS_AddressU, address);
                    GR_SamplerState_Set(0, SS_AddressV, address);
                    break;
                }
                // Absent fills and unknown fill kinds draw no interior.
                default:
                    draw = false;
                    break;
                }
                if (draw)
                    QueueMesh(mesh.points.data(), (u32)(mesh.points.size() / 2), mesh.triangles, mesh.fringeEdges,
                              mesh.fringeOffsets, mp, width, d.fringe, inner, outer, tex, whiteShader);
            }
            if (mesh.line >= 0 && !mesh.lineTriangles.empty()) {
                // Line meshes always use a solid colour from the part's table and are never
                // textured.
                u32 colour = part.lineColours[(size_t)mesh.line];
                u32 inner = TransformColour(colour, true, d.colour, p.multiply, p.offset);
                u32 outer = TransformColour(colour, true, d.fringeColour, p.multiply, p.fringeOffset);
                QueueMesh(mesh.linePoints.data(), (u32)(mesh.linePoints.size() / 2), mesh.lineTriangles,
                          mesh.lineFringeEdges, mesh.lineFringeOffsets, mp, width, d.fringe, inner, outer,
                          FillTexture{}, whiteShader);
            }
        }
    }
}

}  // namespace

// Uses only placement matrices, not DrawVector's origin, scale or turn. The box is relative to the
// file's own space, converted to pixels, and ordered x0, y0, x1, y1.
bool CSprite::GetVectorDrawnBox(int frame, double out[4]) const
{
    if (vector == nullptr || vector->frames.empty()) return false;
    const CVectorData& v = *vector;
    int count = (int)v.frames.size();
    // Frames wrap both ways: frame -1 of 5 gives -1 % 5 = -1, then 4.
    int f = frame % count;
    if (f < 0) f += count;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    // The points a mesh's triangles take, placed as DrawPlacement places them.
    auto add = [&](const float* m, const std::vector<float>& points) {
        size_t n = std::min(points.size() / 2, (size_t)kMaxPoints);
        for (size_t i = 0; i < n; ++i) {
            double px = points[2 * i], py = points[2 * i + 1];
            double x = px * m[0] + py * m[4] + m[12], y = px * m[1] + py * m[5] + m[13];
            // Non-finite points are left out so one bad matrix does not make the box infinite.
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    };
    for (const VectorPlacement& p : v.frames[(size_t)f].placements) {
        if (!p.present || p.definition < 0 || (size_t)p.definition >= v.definitions.size()) continue;
        const VectorDefinition& def = v.definitions[(size_t)p.definition];
        if (def.kind != VD_SHAPE) continue;
        for (const VectorPart& part : def.parts)
            for (const VectorMesh& mesh : part.meshes) {
                if (mesh.fill >= 0 && !mesh.triangles.empty()) add(p.matrix, mesh.points);
                if (mesh.line >= 0 && !mesh.lineTriangles.empty()) add(p.matrix, mesh.linePoints);
            }
    }
    // Still infinite, or NaN, when no mesh added a point; that case reports no box.
    if (!(x0 <= x1) || !(y0 <= y1)) return false;
    out[0] = x0 * kTwentieth, out[1] = y0 * kTwentieth, out[2] = x1 * kTwentieth, out[3] = y1 * kTwentieth;
    return true;
}

void CSprite::DrawVector(int frame, u32 colour, float xorigin, float yorigin, float x, float y, float xscale,
                         float yscale, float angle, float alpha)
{
    if (vector == nullptr || vector->frames.empty()) return;
    const CVectorData& v = *vector;

    // The states changed here, as they were.
    const int kSavedStates[] = {RS_StencilRef, RS_StencilEnable, RS_StencilFunc, RS_StencilPass,
                                RS_ColourWriteMask, RS_DepthWrite};
    // Stencil, colour mask and depth writes are all changed by the clip passes below.
    u32 saved[6];
    for (int i = 0; i < 6; ++i) saved[i] = GR_RenderState_Get(kSavedStates[i]);
    u32 savedU = GR_SamplerState_Get(0, SS_AddressU), savedV = GR_SamplerState_Get(0, SS_AddressV);
    // The caller's masks are kept so restoreWrites can reinstate them after each clip pass.
    u32 colourMask = saved[4], depthWrite = saved[5];

    int count = (int)v.frames.size();
    int f = frame % count;
    if (f < 0) f += count;
    const VectorFrame& fr = v.frames[(size_t)f];

    PlacementDraw d;
    // Alpha 0.5 gives 127; values outside 0..1 clamp.
    int a = std::clamp(Math_TruncToInt32(alpha * 255.0f), 0, 255);
    // Red comes from the low byte, the same order as the file's colours.
    d.colour[0] = (int)(colour & 0xFF);
    d.colour[1] = (int)((colour >> 8) & 0xFF);
    d.colour[2] = (int)((colour >> 16) & 0xFF);
    d.colour[3] = a;
    // The fringe shares the tint's RGB but carries alpha 0.
    std::copy(d.colour, d.colour + 3, d.fringeColour);
    d.fringeColour[3] = 0;

    // World: origin out (in file units), scale to pixels, turn, place.
    float world[16], m[16];
    Matrix_Identity(world);
    // The origin is given in pixels and converted to file units: xorigin 10 becomes -200, before
    // the scale to pixels.
    world[12] = -xorigin / kTwentieth;
    world[13] = -yorigin / kTwentieth;
    Matrix_Identity(m);
    m[0] = kTwentieth * xscale;
    m[5] = kTwentieth * yscale;
    Matrix_Multiply(world, world, m);
    Matrix_BuildRotationZ(m, angle);
    Matrix_Multiply(world, world, m);
    Matrix_Identity(m);
    m[12] = x;
    m[13] = y;
    Matrix_Multiply(world, world, m);
    float gradientBase[16];
    Matrix_Identity(gradientBase);
    // Gradient space -16384..16384 maps to 0..1.
    gradientBase[0] = gradientBase[5] = kGradientScale;
    gradientBase[12] = gradientBase[13] = 0.5f;
    d.world = world;
    d.gradientBase = gradientBase;

    bool aa = g_Window.vectorAA;
    // True once a clip layer is added, so later placements draw without a fringe until a clip
    // layer is removed.
    bool fringeBlocked = false;
    // The active clip layers. Their count is the stencil reference, so only pixels inside every
    // active layer pass.
    std::vector<const VectorPlacement*> clips;
    // Stencil test EQUAL against the clip count passes only where all active layers incremented
    // the pixel.
    auto restoreWrites = [&] {
        GR_RenderState_Set(RS_StencilRef, (u32)clips.size());
        GR_RenderState_Set(RS_StencilFunc, kStencilEqual);
        GR_RenderState_Set(RS_StencilPass, kStencilKeep);
        GR_RenderState_Set(RS_ColourWriteMask, colourMask);
        GR_RenderState_Set(RS_DepthWrite, depthWrite);
    };
    // Redrawing the clip shape with decrement undoes its increment. Fringe is turned off so
    // exactly the same pixels are touched.
    auto removeClip = [&](size_t k) {
        GR_RenderState_Set(RS_StencilFunc, kStencilAlways);
        GR_RenderState_Set(RS_StencilPass, kStencilDecrement);
        GR_RenderState_Set(RS_ColourWriteMask, 0);
        GR_RenderState_Set(RS_DepthWrite, 0);
        PlacementDraw plain = d;
        plain.fringe = false;
        DrawPlacement(v, *clips[k], plain);
        clips.erase(clips.begin() + (long)k);
        restoreWrites();
        fringeBlocked = false;
    };

    // Placements run in stored order; clip layers close by depth, not by position.
    for (const VectorPlacement& p : fr.placements) {
        // Clip layers that end below this depth go, newest first.
        for (size_t k = clips.size(); k-- > 0;)
            if (clips[k]->clipDepth < p.depth) removeClip(k);
        // A clip placement writes only the stencil. It is drawn without a fringe so its coverage
        // matches its later removal.
        if (p.clipDepth >= 1) {
            GR_RenderState_Set(RS_StencilEnable, 1);
            GR_RenderState_Set(RS_StencilFunc, kStencilAlways);
            GR_RenderState_Set(RS_StencilPass, kStencilIncrement);
            GR_RenderState_Set(RS_ColourWriteMask, 0);
            GR_RenderState_Set(RS_DepthWrite, 0);
            d.fringe = false;
            DrawPlacement(v, p, d);
            clips.push_back(&p);
            restoreWrites();
            fringeBlocked = true;
            continue;
        }
        // Stencil is switched off only while no clip is active, so unclipped placements are not
        // tested.
        if (clips.empty()) GR_RenderState_Set(RS_StencilEnable, 0);
        // Set again for every ordinary placement, since a clip pass leaves it false.
        d.fringe = aa && !fringeBlocked;
        DrawPlacement(v, p, d);
    }
    while (!clips.empty()) removeClip(clips.size() - 1);

    // Everything changed here, including sampler address modes, goes back to the caller's values.
    for (int i = 0; i < 6; ++i) GR_RenderState_Set(kSavedStates[i], saved[i]);
    GR_SamplerState_Set(0, SS_AddressU, savedU);
    GR_SamplerState_Set(0, SS_AddressV, savedV);
}
