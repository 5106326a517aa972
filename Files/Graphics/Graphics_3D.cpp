/*
 * Stages vertices from the begin/vertex/end calls and from the shape generators in g_D3DBuilder.
 * Each primitive then goes either to the active model recorder or into space allocated from the
 * vertex batch. Add hands the staging on early once it reaches the type's threshold, and
 * HandOnEarly carries over the vertices a strip or fan needs to continue. PrimitiveBegin resolves
 * the texture value to decide whether texture coordinates are remapped into a page entry's
 * rectangle, and HandOn resolves it again for the batch. Shapes wrap their primitives in
 * ShapeScope, which flushes the batch around them and holds texture repeat on, then restores the
 * previous setting.
 */
#include "Graphics/Graphics_3D.h"

#include <cmath>
#include <cstring>

#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GraphicsRecorder.h"

D3DBuilder g_D3DBuilder;

namespace {

constexpr float kPi = 3.14159265358979f;

// Staged vertices at which a primitive is handed on early, by type: whole
// points, lines and triangles, and strips that keep their winding.
constexpr int kThresholds[7] = {0, 1000, 1000, 1000, 999, 1000, 1000};

int ThresholdOf(int type)
{
    // Types outside the range get threshold 0, so every Add hands on first. HandOn ignores such
    // types and HandOnEarly empties the staging, so these vertices are never drawn and the staging
    // cannot fill.
    return (type >= PT_PointList && type <= PT_TriangleFan) ? kThresholds[type] : 0;
}

u32 DrawColourMark()
{
    // Bit 0 cleared marks a draw-colour vertex, in contrast to the bit set by GivenColourMark.
    return GR_GetDrawColour() & ~kExplicitColourMark;
}

u32 GivenColourMark(u32 colour, float alpha)
{
    // The alpha byte goes in the top 8 bits above the 24-bit colour.
    return (colour & 0xFFFFFFu) | kExplicitColourMark | GR_AlphaToByte(alpha) << 24;
}

void HandOn()
{
    D3DBuilder& b = g_D3DBuilder;
    // Does nothing without an open primitive of a known type or with nothing staged.
    if (b.type < PT_PointList || b.type > PT_TriangleFan || b.count < 1) return;
    if (b.recorder != nullptr) {
        b.recorder->AddPrimitives(b.type, b.count, b.staging);
        return;
    }
    // The texture value is resolved again here; if the batch allocation fails, the staged vertices
    // are dropped.
    void* p = Graphics::AllocVerts(b.type, GR_D3D_TextureOf(b.texture), kFormatRecorder, b.count);
    if (p != nullptr) std::memcpy(p, b.staging, (size_t)b.count * sizeof(RecorderVertex));
}

// Hands the staging on and keeps what continues the primitive.
void HandOnEarly()
{
    D3DBuilder& b = g_D3DBuilder;
    HandOn();
    int n = b.count;
    switch (b.type) {
    case PT_TriangleFan:
        // A fan keeps its centre in staging[0] and puts the last rim vertex after it. Example:
        // with n = 1000, staging[1] = staging[999] and count becomes 2.
        b.staging[1] = b.staging[n - 1];
        b.count = 2;
        break;
    case PT_TriangleStrip:
        // A strip keeps its last two vertices; because strip thresholds are even, the next piece
        // keeps the same winding.
        b.staging[0] = b.staging[n - 2];
        b.staging[1] = b.staging[n - 1];
        b.count = 2;
        break;
    case PT_LineStrip:
        b.staging[0] = b.staging[n - 1];
        b.count = 1;
        break;
    default:
        // Point, line and triangle lists restart empty because they were cut on whole primitives.
        b.count = 0;
        break;
    }
}

void Add(float x, float y, float z, float nx, float ny, float nz, u32 colour, float u, float v)
{
    D3DBuilder& b = g_D3DBuilder;
    if (b.count >= b.threshold) HandOnEarly();
    if (b.mapped) {
        // Example: entry x 64, width 32, on a page 256 wide: u 0.5 becomes (64 + 16) / 256 =
        // 0.3125.
        u = (b.entryX + b.entryWidth * u) / b.pageWidth;
        v = (b.entryY + b.entryHeight * v) / b.pageHeight;
    }
    b.staging[b.count++] = RecorderVertex{x, y, z, nx, ny, nz, colour, u, v};
}

// ---- Shapes ----

// Texture repeat on, the batch flushed before and after.
class ShapeScope {
public:
    ShapeScope()
    {
        // Flushing first makes earlier batched vertices draw with the old repeat setting.
        Graphics::Flush();
        m_repeat = GR_GetTextureRepeat();
        GR_SetTextureRepeat(1);
    }
    ~ShapeScope()
    {
        // Flushing again makes the shape draw with repeat on before the old setting is restored.
        Graphics::Flush();
        GR_SetTextureRepeat(m_repeat ? 1 : 0);
    }
    ShapeScope(const ShapeScope&) = delete;
    ShapeScope& operator=(const ShapeScope&) = delete;

private:
    bool m_repeat;
};

struct Vec3 {
    float x, y, z;
};

// A shape vertex in the draw colour.
void ShapeVertex(Vec3 p, Vec3 n, float u, float v)
{
    Add(p.x, p.y, p.z, n.x, n.y, n.z, DrawColourMark(), u, v);
}

// One face of the block: corners a (uv 0, 0), b, c (uv h, v), d as the
// triangles a, b, c and c, d, a.
void BlockFace(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n, float ub, float vb, float ud, float vd, float h, float v)
{
    ShapeVertex(a, n, 0.0f, 0.0f);
    ShapeVertex(b, n, ub, vb);
    ShapeVertex(c, n, h, v);
    ShapeVertex(c, n, h, v);
    ShapeVertex(d, n, ud, vd);
    ShapeVertex(a, n, 0.0f, 0.0f);
}

int ClampSteps(int steps)
{
    // Example: 2 becomes 3 and 500 becomes 128.
    return steps < kShapeStepsMin ? kShapeStepsMin : (steps > kShapeStepsMax ? kShapeStepsMax : steps);
}

// The ring of the round shapes: centre, radii, and point i of s with its
// outward normal.
struct Ring {
    float cx, cy, rx, ry;
    int s;

    Ring(int steps, float x1, float y1, float x2, float y2)
        : cx((x1 + x2) / 2.0f), cy((y1 + y2) / 2.0f), rx((x2 - x1) / 2.0f), ry((y2 - y1) / 2.0f),
          s(ClampSteps(steps))
    {
    }
    // Point s falls at 2π, the same position as point 0. It closes the ring with its own U value
    // of h, so the texture does not wrap back to 0 on the last step.
    float Angle(int i) const { return 2.0f * kPi * (float)i / (float)s; }
    Vec3 Point(int i, float z) const { return {cx + rx * std::cos(Angle(i)), cy + ry * std::sin(Angle(i)), z}; }
    Vec3 Normal(int i) const { return {std::cos(Angle(i)), std::sin(Angle(i)), 0.0f}; }
    float U(int i, float h) const { return h * (float)i / (float)s; }
};

void BottomCap(s64 texture, const Ring& r, float z1)
{
    GR_D3D_PrimitiveBegin(PT_TriangleFan, texture);
    const Vec3 down = {0.0f, 0.0f, -1.0f};
    ShapeVertex({r.cx, r.cy, z1}, down, 0.0f, 0.0f);
    // The rim is walked from s down to 0, the opposite order to the top cap, so the bottom fan has
    // the reverse winding.
    for (int i = r.s; i >= 0; --i) ShapeVertex(r.Point(i, z1), down, 0.0f, 0.0f);
    GR_D3D_PrimitiveEnd();
}

}  // namespace

void GR_D3DBuilder_Reset()
{
    // Also clears the recorder pointer and the staged vertices.
    g_D3DBuilder = D3DBuilder{};
}

GLTexture* GR_D3D_TextureOf(s64 texture)
{
    if (texture == kNoTexture) return nullptr;
    TextureRef ref = GR_TextureValue_Resolve(texture);
    if (ref.entry != nullptr) return GR_Texture_GetHandle(ref.entry->texture);
    // A value that resolves to neither an entry nor a non-negative id draws untextured.
    return ref.id >= 0 ? GR_Texture_GetHandle(ref.id) : nullptr;
}

bool GR_D3D_PrimitiveBegin(int type, s64 texture)
{
    D3DBuilder& b = g_D3DBuilder;
    b.count = 0;
    b.type = type;
    b.threshold = ThresholdOf(type);
    b.texture = texture;
    b.mapped = false;
    if (texture == kNoTexture) return false;
    TextureRef ref = GR_TextureValue_Resolve(texture);
    // A plain texture id returns true and uses coordinates unmapped.
    if (ref.entry == nullptr) return ref.id >= 0;
    const GLTexture* page = GR_Texture_GetHandle(ref.entry->texture);
    // Without a page handle, mapped stays false and the entry's coordinates are used raw.
    if (page != nullptr) {
        const TexturePageEntry& e = *ref.entry;
        b.mapped = true;
        b.entryX = (float)e.x;
        b.entryY = (float)e.y;
        b.entryWidth = (float)e.cropWidth;
        b.entryHeight = (float)e.cropHeight;
        b.pageWidth = (float)page->Width();
        b.pageHeight = (float)page->Height();
    }
    // Entries and unresolvable values both return false; only a texture id returns true.
    return false;
}

void GR_D3D_Vertex(float x, float y, float z)
{
    Add(x, y, z, 0.0f, 0.0f, 0.0f, DrawColourMark(), 0.0f, 0.0f);
}

void GR_D3D_VertexColour(u32 colour, float x, float y, float z, float alpha)
{
    Add(x, y, z, 0.0f, 0.0f, 0.0f, GivenColourMark(colour, alpha), 0.0f, 0.0f);
}

void GR_D3D_VertexTexture(float x, float y, float z, float u, float v)
{
    Add(x, y, z, 0.0f, 0.0f, 0.0f, DrawColourMark(), u, v);
}

void GR_D3D_VertexTextureColour(u32 colour, float x, float y, float z, float u, float v, float alpha)
{
    Add(x, y, z, 0.0f, 0.0f, 0.0f, GivenColourMark(colour, alpha), u, v);
}

void GR_D3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz)
{
    Add(x, y, z, nx, ny, nz, DrawColourMark(), 0.0f, 0.0f);
}

void GR_D3D_VertexNormalColour(u32 colour, float x, float y, float z, float nx, float ny, float nz, float alpha)
{
    Add(x, y, z, nx, ny, nz, GivenColourMark(colour, alpha), 0.0f, 0.0f);
}

void GR_D3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    Add(x, y, z, nx, ny, nz, DrawColourMark(), u, v);
}

void GR_D3D_VertexNormalTextureColour(u32 colour, float x, float y, float z, float nx, float ny, float nz, float u,
                                      float v, float alpha)
{
    Add(x, y, z, nx, ny, nz, GivenColourMark(colour, alpha), u, v);
}

void GR_D3D_PrimitiveEnd()
{
    HandOn();
}

// ---- Shapes ----

void GR_D3D_DrawBlock(s64 texture, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v)
{
    // One triangle list of six faces × 6 vertices = 36 vertices, far under the threshold.
    ShapeScope scope;
    GR_D3D_PrimitiveBegin(PT_TriangleList, texture);
    BlockFace({x1, y1, z1}, {x1, y2, z1}, {x2, y2, z1}, {x2, y1, z1}, {0, 0, -1}, 0, v, h, 0, h, v);
    BlockFace({x1, y1, z2}, {x2, y1, z2}, {x2, y2, z2}, {x1, y2, z2}, {0, 0, 1}, h, 0, 0, v, h, v);
    BlockFace({x1, y2, z1}, {x1, y2, z2}, {x2, y2, z2}, {x2, y2, z1}, {0, 1, 0}, 0, v, h, 0, h, v);
    BlockFace({x2, y2, z1}, {x2, y2, z2}, {x2, y1, z2}, {x2, y1, z1}, {1, 0, 0}, 0, v, h, 0, h, v);
    BlockFace({x2, y1, z1}, {x2, y1, z2}, {x1, y1, z2}, {x1, y1, z1}, {0, -1, 0}, 0, v, h, 0, h, v);
    BlockFace({x1, y1, z1}, {x1, y1, z2}, {x1, y2, z2}, {x1, y2, z1}, {-1, 0, 0}, 0, v, h, 0, h, v);
    GR_D3D_PrimitiveEnd();
}

void GR_D3D_DrawCylinder(s64 texture, bool closed, int steps, float x1, float y1, float z1, float x2, float y2,
                         float z2, float h, float v)
{
    ShapeScope scope;
    Ring r(steps, x1, y1, x2, y2);
    // A closed cylinder draws a top fan at z2 facing up, then the side strip, then the bottom cap.
    if (closed) {
        GR_D3D_PrimitiveBegin(PT_TriangleFan, texture);
        const Vec3 up = {0.0f, 0.0f, 1.0f};
        ShapeVertex({r.cx, r.cy, z2}, up, 0.0f, v);
        for (int i = 0; i <= r.s; ++i) ShapeVertex(r.Point(i, z2), up, 0.0f, v);
        GR_D3D_PrimitiveEnd();
    }
    GR_D3D_PrimitiveBegin(PT_TriangleStrip, texture);
    for (int i = 0; i <= r.s; ++i) {
        // Each step adds a top and a bottom point sharing the outward normal; V is v at the top
        // and 0 at the bottom.
        ShapeVertex(r.Point(i, z2), r.Normal(i), r.U(i, h), v);
        ShapeVertex(r.Point(i, z1), r.Normal(i), r.U(i, h), 0.0f);
    }
    GR_D3D_PrimitiveEnd();
    if (closed) BottomCap(texture, r, z1);
}

void GR_D3D_DrawCone(s64 texture, bool closed, int steps, float x1, float y1, float z1, float x2, float y2, float z2,
                     float h, float v)
{
    ShapeScope scope;
    Ring r(steps, x1, y1, x2, y2);
    GR_D3D_PrimitiveBegin(PT_TriangleStrip, texture);
    for (int i = 0; i <= r.s; ++i) {
        // The apex is repeated at every step so each side triangle carries its own U and ring
        // normal at the base.
        ShapeVertex({r.cx, r.cy, z2}, {0.0f, 0.0f, 1.0f}, r.U(i, h), v);
        ShapeVertex(r.Point(i, z1), r.Normal(i), r.U(i, h), 0.0f);
    }
    GR_D3D_PrimitiveEnd();
    if (closed) BottomCap(texture, r, z1);
}

void GR_D3D_DrawEllipsoid(s64 texture, int steps, float x1, float y1, float z1, float x2, float y2, float z2, float h,
                          float v)
{
    ShapeScope scope;
    Ring r(steps, x1, y1, x2, y2);
    // Example: 8 steps give (9) / 2 = 4 bands, and 3 steps give 2 bands.
    int bands = (r.s + 1) / 2;
    float cz = (z1 + z2) / 2.0f, rz = (z2 - z1) / 2.0f;
    // Point i of ring k: ring 0 is the top (z2), ring `bands` the bottom.
    auto point = [&](int k, int i) {
        // phi runs from 90° at ring 0 (z = cz + rz, the top) to −90° at ring `bands` (the bottom).
        float phi = (90.0f - 180.0f * (float)k / (float)bands) * kPi / 180.0f;
        float cp = std::cos(phi), sp = std::sin(phi);
        float ca = std::cos(r.Angle(i)), sa = std::sin(r.Angle(i));
        ShapeVertex({r.cx + r.rx * cp * ca, r.cy + r.ry * cp * sa, cz + rz * sp}, {cp * ca, cp * sa, sp}, r.U(i, h),
                    v * (float)k / (float)bands);
    };
    // One strip per band, each of 2(s + 1) vertices, at most 258.
    for (int j = 0; j < bands; ++j) {
        GR_D3D_PrimitiveBegin(PT_TriangleStrip, texture);
        for (int i = 0; i <= r.s; ++i) {
            point(j, i);
            point(j + 1, i);
        }
        GR_D3D_PrimitiveEnd();
    }
}

void GR_D3D_DrawWall(s64 texture, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v)
{
    float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // A zero length would divide by zero when the normal is formed.
    if (length == 0.0f) return;
    ShapeScope scope;
    // Example: from (0, 0) to (10, 0) the normal is (0, −1, 0), perpendicular to the wall in the
    // xy plane.
    const Vec3 n = {(y2 - y1) / length, -(x2 - x1) / length, 0.0f};
    GR_D3D_PrimitiveBegin(PT_TriangleFan, texture);
    ShapeVertex({x1, y1, z1}, n, 0.0f, 0.0f);
    ShapeVertex({x2, y2, z1}, n, h, 0.0f);
    ShapeVertex({x2, y2, z2}, n, h, v);
    ShapeVertex({x1, y1, z2}, n, 0.0f, v);
    GR_D3D_PrimitiveEnd();
}

void GR_D3D_DrawFloor(s64 texture, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v)
{
    float length = std::sqrt((x2 - x1) * (x2 - x1) + (z2 - z1) * (z2 - z1));
    if (length == 0.0f) return;
    ShapeScope scope;
    // Example: x 0 to 10 at equal z gives normal (0, 0, 1); a slope in z tilts it.
    const Vec3 n = {-(z2 - z1) / length, 0.0f, (x2 - x1) / length};
    GR_D3D_PrimitiveBegin(PT_TriangleFan, texture);
    ShapeVertex({x1, y1, z1}, n, 0.0f, 0.0f);
    ShapeVertex({x1, y2, z1}, n, 0.0f, v);
    ShapeVertex({x2, y2, z2}, n, h, v);
    ShapeVertex({x2, y1, z2}, n, h, 0.0f);
    GR_D3D_PrimitiveEnd();
}
