/*
 * Builds the 2D drawing built-ins (points, lines, rectangles, ellipses, rounded rectangles,
 * arrows, buttons, health bars) as vertices in the shared batch. It also gathers a user primitive
 * vertex by vertex, and reads pixels back from the window, from textures and from render-target
 * surfaces. Shapes take their depth and, where no colour is passed, the draw colour from the draw
 * state. Circular shapes read the cosine and sine tables in g_Shapes, which the circle precision
 * rebuilds. Each read-back flushes the batch first so that pending draws reach GL, and returns a
 * 4-bytes-per-pixel block the caller frees with MEM_FREE.
 */
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Base/Console.h"
#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/Graphics_Matrix.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/PNG_Main.h"
#include "Graphics_API/TBitmap.h"

ShapeState g_Shapes;

namespace {

// Added to line and point coordinates so that a whole-number coordinate lands just inside the
// pixel rather than on its edge.
constexpr float kNudge = 0.01f;
// The button and border colours carry no alpha byte; the drawing functions add the draw alpha
// through WithAlpha.
constexpr u32 kWhite = 0xFFFFFF;
constexpr u32 kGrey = 0x808080;
constexpr u32 kBlack = 0x000000;

// Every vertex these helpers build takes the current depth from the draw state.
inline float Depth()
{
    return GR_GetDepth();
}

inline u32 DrawColour()
{
    return GR_GetDrawColour();
}

// A colour argument with the draw alpha.
inline u32 WithAlpha(u32 colour)
{
    return GR_ColourWithAlpha(colour, g_DrawState.alpha);
}

// A whole-number right or bottom edge moves onto the pixel's centre line.
inline float NudgeWhole(float v)
{
    // For example, 10 becomes 10.01 while 10.5 is left as it is.
    return v == std::floor(v) ? v + kNudge : v;
}

// Room for n vertices of a layout; null when the batch refuses.
inline ColourVertex* AllocColour(int type, int n)
{
    return (ColourVertex*)Graphics::AllocVerts(type, nullptr, kFormatColour, n);
}

inline TexturedVertex* AllocTextured(int type, int n)
{
    return (TexturedVertex*)Graphics::AllocVerts(type, nullptr, kFormatTextured, n);
}

// An untextured vertex at the current depth; TV below is the same with texture coordinates of 0,
// 0.
inline ColourVertex CV(float x, float y, u32 colour)
{
    return ColourVertex{x, y, Depth(), colour};
}

inline TexturedVertex TV(float x, float y, u32 colour)
{
    return TexturedVertex{x, y, Depth(), colour, 0.0f, 0.0f};
}

// Fills entries 0 to p inclusive, so entry p repeats angle 0 and a loop over i to i + 1 closes the
// circle without wrapping the index.
void FillCircleTable(int p)
{
    g_Shapes.circlePrecision = p;
    for (int i = 0; i <= p; ++i) {
        double a = (double)i * 2.0 * (double)3.1415927f / (double)p;
        g_Shapes.cosTable[i] = (float)std::cos(a);
        g_Shapes.sinTable[i] = (float)std::sin(a);
    }
}

// Draws a line of the given width as a four-vertex fan. The offset (-ny, nx) is the half-width
// perpendicular to the line. For (0,0)-(10,0) with width 2: nx = 1, ny = 0, giving corners
// (0.01,1.01), (10.01,1.01), (10.01,-0.99), (0.01,-0.99). A zero-length line draws nothing, which
// also keeps the division by length away from zero.
void LineWidth(u32 c1, u32 c2, float x1, float y1, float x2, float y2, float width)
{
    float dx = x2 - x1, dy = y2 - y1;
    float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f) return;
    x1 += kNudge;
    y1 += kNudge;
    x2 += kNudge;
    y2 += kNudge;
    dx = x2 - x1;
    dy = y2 - y1;
    float nx = width * 0.5f * dx / length, ny = width * 0.5f * dy / length;
    ColourVertex* v = AllocColour(PT_TriangleFan, 4);
    if (v == nullptr) return;
    v[0] = CV(x1 - ny, y1 + nx, c1);
    v[1] = CV(x2 - ny, y2 + nx, c2);
    v[2] = CV(x2 + ny, y2 - nx, c2);
    v[3] = CV(x1 + ny, y1 - nx, c1);
}

// An outline is a line strip of four vertices whose last repeats the first to close the triangle;
// a filled triangle is a three-vertex list.
void Triangle(u32 c1, u32 c2, u32 c3, bool outline, float x1, float y1, float x2, float y2, float x3, float y3)
{
    TexturedVertex* v = AllocTextured(outline ? PT_LineStrip : PT_TriangleList, outline ? 4 : 3);
    if (v == nullptr) return;
    v[0] = TV(x1, y1, c1);
    v[1] = TV(x2, y2, c2);
    v[2] = TV(x3, y3, c3);
    if (outline) v[3] = TV(x1, y1, c1);
}

// Two triangles over (left, top)..(right, bottom), in one colour.
void FilledQuad(u32 colour, float left, float top, float right, float bottom)
{
    auto* v = (TexturedVertex*)Graphics::AllocQuads(nullptr, kFormatTextured, 1);
    if (v == nullptr) return;
    v[0] = TV(left, top, colour);
    v[1] = TV(right, top, colour);
    v[2] = TV(right, bottom, colour);
    v[3] = TV(left, bottom, colour);
}

// Spans the box x1,y1 to x2,y2 in either corner order; the colours blend from the centre colour to
// the edge colour across each triangle.
void EllipseShape(u32 centre, u32 edge, bool outline, float x1, float y1, float x2, float y2)
{
    int p = g_Shapes.circlePrecision;
    float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
    float rx = std::fabs(x1 - x2) * 0.5f, ry = std::fabs(y1 - y2) * 0.5f;
    const float* cs = g_Shapes.cosTable;
    const float* sn = g_Shapes.sinTable;
    if (outline) {
        // The outline is p + 1 points, with the last table entry equal to the first, so the strip
        // closes.
        ColourVertex* v = AllocColour(PT_LineStrip, p + 1);
        if (v == nullptr) return;
        for (int i = 0; i <= p; ++i) v[i] = CV(cx + rx * cs[i], cy + ry * sn[i], edge);
        return;
    }
    // The fill is p separate triangles, each made of the centre and two neighbouring table points.
    ColourVertex* v = AllocColour(PT_TriangleList, 3 * p);
    if (v == nullptr) return;
    for (int i = 0; i < p; ++i) {
        *v++ = CV(cx, cy, centre);
        *v++ = CV(cx + rx * cs[i], cy + ry * sn[i], edge);
        *v++ = CV(cx + rx * cs[i + 1], cy + ry * sn[i + 1], edge);
    }
}

// The corner size is capped at the box size. The four corner arcs sit on centres hx, hy from the
// middle and are joined by straight edges. When p is a multiple of 4, the vertices come to 1
// centre + 4 (p/4 + 1) arc points + 1 closing point = p + 6, which is the count allocated.
void RoundRectShape(u32 centre, u32 edge, bool outline, float x1, float y1, float x2, float y2, float cornerW,
                    float cornerH)
{
    int p = g_Shapes.circlePrecision;
    float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    float cw = std::min(w, cornerW), ch = std::min(h, cornerH);
    float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
    float hx = w * 0.5f - cw * 0.5f, hy = h * 0.5f - ch * 0.5f;
    TexturedVertex* v = AllocTextured(outline ? PT_LineStrip : PT_TriangleFan, p + 6);
    if (v == nullptr) return;
    int n = 0;
    v[n++] = TV(cx, cy, centre);
    // Quarter q runs from i = q p/4 to (q + 1) p/4 about the corner centre
    // (sx hx, sy hy).
    const float signX[4] = {1, -1, -1, 1}, signY[4] = {1, 1, -1, -1};
    int quarter = p / 4;
    for (int q = 0; q < 4; ++q) {
        for (int i = q * quarter; i <= (q + 1) * quarter; ++i) {
            v[n++] = TV(cx + signX[q] * hx + cw * 0.5f * g_Shapes.cosTable[i],
                        cy + signY[q] * hy + ch * 0.5f * g_Shapes.sinTable[i], edge);
        }
    }
    // Repeats the first arc point so that the fan or strip ends where it began.
    v[n++] = v[1];
    // For an outline the centre is replaced by the first arc point, so the strip runs only along
    // the edge.
    if (outline) v[0] = v[1];
}

// Orders a box and moves whole right and bottom edges onto pixel centres.
void OrderedBox(float x1, float y1, float x2, float y2, float* l, float* t, float* r, float* b)
{
    *l = std::min(x1, x2);
    *r = NudgeWhole(std::max(x1, x2));
    *t = std::min(y1, y2);
    *b = NudgeWhole(std::max(y1, y2));
}

}  // namespace

// Clears the user primitive to no kind, no texture and unit UV scale, and rebuilds the circle
// table at the default precision.
void GR_Shapes_Reset()
{
    g_Shapes.primitive.kind = 0;
    g_Shapes.primitive.texture = nullptr;
    g_Shapes.primitive.u0 = g_Shapes.primitive.v0 = 0.0f;
    g_Shapes.primitive.uScale = g_Shapes.primitive.vScale = 1.0f;
    g_Shapes.primitive.count = 0;
    FillCircleTable(kCirclePrecisionDefault);
}

// The table exists before start-up makes it again.
static const bool s_shapesStarted = (GR_Shapes_Reset(), true);

// ---- Shapes ----

void GR_InitCircleTable()
{
    FillCircleTable(kCirclePrecisionDefault);
}

void GR_SetCirclePrecision(int n)
{
    // Values inside the range are rounded down to a multiple of 4, so that RoundRectShape's
    // quarters divide evenly; for example, 30 becomes 28.
    int p = n < kCirclePrecisionMin ? kCirclePrecisionMin : n > kCirclePrecisionMax ? kCirclePrecisionMax : n & ~3;
    FillCircleTable(p);
}

void GR_Draw_Point(float x, float y)
{
    GR_Draw_PointColour(DrawColour(), x, y);
}

void GR_Draw_PointColour(u32 colour, float x, float y)
{
    ColourVertex* v = AllocColour(PT_PointList, 1);
    // The point is nudged so that a whole-number position lights the pixel it names.
    if (v != nullptr) v[0] = CV(x + kNudge, y + kNudge, WithAlpha(colour));
}

void GR_Draw_Line(float x1, float y1, float x2, float y2)
{
    u32 c = DrawColour();
    GR_Draw_LineColour(c, c, x1, y1, x2, y2);
}

// A two-vertex line list; each end may take its own colour, which GL blends along the line.
void GR_Draw_LineColour(u32 colour1, u32 colour2, float x1, float y1, float x2, float y2)
{
    ColourVertex* v = AllocColour(PT_LineList, 2);
    if (v == nullptr) return;
    v[0] = CV(x1 + kNudge, y1 + kNudge, WithAlpha(colour1));
    v[1] = CV(x2 + kNudge, y2 + kNudge, WithAlpha(colour2));
}

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width)
{
    u32 c = DrawColour();
    LineWidth(c, c, x1, y1, x2, y2, width);
}

void GR_Draw_LineWidthColour(u32 colour1, u32 colour2, float x1, float y1, float x2, float y2, float width)
{
    // The colour arguments get the draw alpha here, whereas the draw-colour variants pass
    // DrawColour unchanged.
    LineWidth(WithAlpha(colour1), WithAlpha(colour2), x1, y1, x2, y2, width);
}

void GR_Draw_Triangle(bool outline, float x1, float y1, float x2, float y2, float x3, float y3)
{
    u32 c = DrawColour();
    Triangle(c, c, c, outline, x1, y1, x2, y2, x3, y3);
}

void GR_Draw_TriangleColour(u32 colour1, u32 colour2, u32 colour3, bool outline, float x1, float y1, float x2,
                            float y2, float x3, float y3)
{
    Triangle(WithAlpha(colour1), WithAlpha(colour2), WithAlpha(colour3), outline, x1, y1, x2, y2, x3, y3);
}

// The corners are ordered first, so any two opposite corners can be given.
void GR_Draw_Rectangle(bool outline, float x1, float y1, float x2, float y2)
{
    u32 c = DrawColour();
    float left = std::min(x1, x2), right = std::max(x1, x2);
    float top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (!outline) {
        // The fill reaches right + 1 and bottom + 1 so that both edge pixels are covered:
        // (0,0)-(9,9) fills 0..10, which is 10 pixels each way.
        FilledQuad(c, left, top, right + 1.0f, bottom + 1.0f);
        return;
    }
    left += kNudge;
    right += kNudge;
    top += kNudge;
    bottom += kNudge;
    // The closed five-vertex strip traces the border; the points added afterwards make sure GL's
    // line rules leave no corner pixel unlit.
    TexturedVertex* v = AllocTextured(PT_LineStrip, 5);
    if (v == nullptr) return;
    v[0] = TV(left, top, c);
    v[1] = TV(right, top, c);
    v[2] = TV(right, bottom, c);
    v[3] = TV(left, bottom, c);
    v[4] = TV(left, top, c);
    // The corner pixels themselves.
    v = AllocTextured(PT_PointList, 4);
    if (v == nullptr) return;
    v[0] = TV(left, top, c);
    v[1] = TV(right, top, c);
    v[2] = TV(right, bottom, c);
    v[3] = TV(left, bottom, c);
}

void GR_Draw_RectangleColour(u32 colour1, u32 colour2, u32 colour3, u32 colour4, bool outline, float x1, float y1,
                             float x2, float y2)
{
    // An outline is nudged onto pixel centres; a fill grows its second corner by 1 so that the
    // edge pixels are covered. OrderedBox then also nudges any whole-number right or bottom edge.
    if (outline) {
        x1 += kNudge;
        y1 += kNudge;
        x2 += kNudge;
        y2 += kNudge;
    } else {
        x2 += 1.0f;
        y2 += 1.0f;
    }
    float left, top, right, bottom;
    OrderedBox(x1, y1, x2, y2, &left, &top, &right, &bottom);
    TexturedVertex* v = AllocTextured(outline ? PT_LineStrip : PT_TriangleFan, 5);
    if (v == nullptr) return;
    v[0] = TV(left, top, WithAlpha(colour1));
    v[1] = TV(right, top, WithAlpha(colour2));
    v[2] = TV(right, bottom, WithAlpha(colour3));
    v[3] = TV(left, bottom, WithAlpha(colour4));
    // The fifth vertex closes the outline strip; in the fan it only adds a triangle of no area.
    v[4] = v[0];
}

void GR_Draw_Circle(bool outline, float x, float y, float r)
{
    u32 c = DrawColour();
    EllipseShape(c, c, outline, x - r, y - r, x + r, y + r);
}

void GR_Draw_CircleColour(u32 centre, u32 edge, bool outline, float x, float y, float r)
{
    EllipseShape(WithAlpha(centre), WithAlpha(edge), outline, x - r, y - r, x + r, y + r);
}

void GR_Draw_Ellipse(bool outline, float x1, float y1, float x2, float y2)
{
    u32 c = DrawColour();
    EllipseShape(c, c, outline, x1, y1, x2, y2);
}

void GR_Draw_EllipseColour(u32 centre, u32 edge, bool outline, float x1, float y1, float x2, float y2)
{
    EllipseShape(WithAlpha(centre), WithAlpha(edge), outline, x1, y1, x2, y2);
}

void GR_Draw_RoundRect(bool outline, float x1, float y1, float x2, float y2, float cornerW, float cornerH)
{
    float l, t, r, b;
    OrderedBox(x1, y1, x2, y2, &l, &t, &r, &b);
    u32 c = DrawColour();
    RoundRectShape(c, c, outline, l, t, r, b, cornerW, cornerH);
}

void GR_Draw_RoundRectColour(u32 centre, u32 edge, bool outline, float x1, float y1, float x2, float y2,
                             float cornerW, float cornerH)
{
    float l, t, r, b;
    OrderedBox(x1, y1, x2, y2, &l, &t, &r, &b);
    RoundRectShape(WithAlpha(centre), WithAlpha(edge), outline, l, t, r, b, cornerW, cornerH);
}

// The head length is the size capped at the line's length; a zero-length arrow draws nothing.
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size)
{
    float dx = x2 - x1, dy = y2 - y1;
    float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f) return;
    float s = std::min(length, size);
    float ax = dx * s / length, ay = dy * s / length;
    u32 c = DrawColour();
    ColourVertex* shaft = AllocColour(PT_LineList, 2);
    if (shaft != nullptr) {
        shaft[0] = CV(x1 + kNudge, y1 + kNudge, c);
        shaft[1] = CV(x2 + kNudge, y2 + kNudge, c);
    }
    TexturedVertex* head = AllocTextured(PT_TriangleList, 3);
    if (head == nullptr) return;
    // The head's base is s back along the line, and its half-width is a third of s across it. For
    // (0,0)-(10,0) with size 6, ax = 6 and ay = 0, giving the head (4,2), (10,0), (4,-2).
    head[0] = TV(x2 - ax - ay / 3.0f, y2 - ay + ax / 3.0f, c);
    head[1] = TV(x2, y2, c);
    head[2] = TV(x2 - ax + ay / 3.0f, y2 - ay - ax / 3.0f, c);
}

// A raised button has a white upper-left triangle and a grey lower-right triangle; a pressed
// button swaps the two. The face is then filled in the draw colour.
void GR_Draw_Button(bool up, float x1, float y1, float x2, float y2)
{
    u32 light = WithAlpha(up ? kWhite : kGrey), dark = WithAlpha(up ? kGrey : kWhite);
    TexturedVertex* v = AllocTextured(PT_TriangleList, 3);
    if (v != nullptr) {
        v[0] = TV(x1, y1, light);
        v[1] = TV(x2, y1, light);
        v[2] = TV(x1, y2, light);
    }
    v = AllocTextured(PT_TriangleList, 3);
    if (v != nullptr) {
        v[0] = TV(x1, y2, dark);
        v[1] = TV(x2, y1, dark);
        v[2] = TV(x2, y2, dark);
    }
    // The face is inset by 2 pixels on each side and grown by 1 at its right and bottom, as a
    // filled rectangle is.
    float left = std::min(x1 + 2.0f, x2 - 2.0f), right = std::max(x1 + 2.0f, x2 - 2.0f) + 1.0f;
    float top = std::min(y1 + 2.0f, y2 - 2.0f), bottom = std::max(y1 + 2.0f, y2 - 2.0f) + 1.0f;
    FilledQuad(DrawColour(), left, top, right, bottom);
}

// The back and its border are drawn at the full size before the bar, so the bar lies over them.
void GR_Draw_HealthBar(u32 back, u32 minColour, u32 midColour, u32 maxColour, int direction, bool showBack,
                       bool showBorder, float x1, float y1, float x2, float y2, float amount)
{
    if (showBack) {
        GR_Draw_RectangleColour(back, back, back, back, false, x1, y1, x2, y2);
        if (showBorder) GR_Draw_RectangleColour(kBlack, kBlack, kBlack, kBlack, true, x1, y1, x2, y2);
    }
    // After the clamp, an amount of 0 leaves only the back showing.
    amount = std::clamp(amount, 0.0f, 100.0f);
    if (amount == 0.0f) return;
    // Direction 1 fills from the right edge, 2 from the top down, 3 from the bottom up, and
    // anything else from the left edge.
    switch (direction) {
    case 1: x1 = x2 - (x2 - x1) * amount / 100.0f; break;
    case 2: y2 = y1 + (y2 - y1) * amount / 100.0f; break;
    case 3: y1 = y2 - (y2 - y1) * amount / 100.0f; break;
    default: x2 = x1 + (x2 - x1) * amount / 100.0f; break;
    }
    // The colour blends min to mid over 0..50 and mid to max over 50..100. For example, 75 gives
    // an even mix of mid and max.
    u32 bar = amount > 50.0f ? GR_MergeColour(midColour, maxColour, (amount - 50.0f) / 50.0f)
                             : GR_MergeColour(minColour, midColour, amount / 50.0f);
    GR_Draw_RectangleColour(bar, bar, bar, bar, false, x1, y1, x2, y2);
    if (showBorder) GR_Draw_RectangleColour(kBlack, kBlack, kBlack, kBlack, true, x1, y1, x2, y2);
}

// ---- The user primitive ----

void GR_Primitive_Begin(int kind, GLTexture* texture, float u0, float v0, float uScale, float vScale)
{
    // Starts a new primitive: it sets the kind, texture and UV mapping and drops any vertices
    // gathered before.
    UserPrimitive& p = g_Shapes.primitive;
    p.kind = kind;
    p.texture = texture;
    p.u0 = u0;
    p.v0 = v0;
    p.uScale = uScale;
    p.vScale = vScale;
    p.count = 0;
}

namespace {

void AddVertex(float x, float y, u32 colour, float u, float v)
{
    UserPrimitive& p = g_Shapes.primitive;
    // Vertices beyond kPrimitiveMaxVertices are dropped without notice.
    if (p.count >= kPrimitiveMaxVertices) return;
    // The UV given is mapped through the stored offset and scale, for example u0 = 0.5, uScale =
    // 0.25, u = 1 gives 0.75.
    p.vertices[p.count++] = TexturedVertex{x, y, Depth(), colour, p.u0 + p.uScale * u, p.v0 + p.vScale * v};
}

inline u32 VertexColour(u32 colour, float alpha)
{
    // Keeps the colour's low 24 bits and puts the alpha, turned into a byte, in the top byte.
    return (colour & 0xFFFFFF) | GR_AlphaToByte(alpha) << 24;
}

}  // namespace

void GR_Primitive_Vertex(float x, float y)
{
    AddVertex(x, y, DrawColour(), 0.0f, 0.0f);
}

void GR_Primitive_VertexColour(u32 colour, float x, float y, float alpha)
{
    AddVertex(x, y, VertexColour(colour, alpha), 0.0f, 0.0f);
}

void GR_Primitive_VertexTexture(float x, float y, float u, float v)
{
    AddVertex(x, y, DrawColour(), u, v);
}

void GR_Primitive_VertexTextureColour(u32 colour, float x, float y, float u, float v, float alpha)
{
    AddVertex(x, y, VertexColour(colour, alpha), u, v);
}

// Trims the count to what the kind can draw whole. For example, 7 vertices give 6 for a triangle
// list and 6 for a line list, while 2 for a fan gives 0.
int GR_Primitive_SubmitCount(int kind, int count)
{
    switch (kind) {
    case PT_PointList: return count;
    case PT_LineList: return count / 2 * 2;
    case PT_TriangleList: return count / 3 * 3;
    case PT_LineStrip: return count >= 2 ? count : 0;
    case PT_TriangleStrip:
    case PT_TriangleFan: return count >= 3 ? count : 0;
    default: return 0;
    }
}

void GR_Primitive_End()
{
    const UserPrimitive& p = g_Shapes.primitive;
    int n = GR_Primitive_SubmitCount(p.kind, p.count);
    // Nothing is submitted when no whole primitive was gathered.
    if (n < 1) return;
    Graphics::SubmitVerts(p.kind, p.texture, kFormatTextured, p.vertices, n);
}

// ---- Read-back ----

namespace {

// The texture being drawn into: the store's object whose framebuffer is the
// current one.
const GLTexture* CurrentTarget()
{
    // Walks the store's texture list for the uploaded texture that owns the bound framebuffer;
    // null when there is none.
    u32 framebuffer = g_TextureStore.currentFramebuffer;
    for (const GLTexture* t = g_TextureStore.head; t != nullptr; t = t->next)
        if (t->framebuffer == framebuffer && t->Uploaded()) return t;
    return nullptr;
}

inline bool InsideTexture(int width, int height, int x, int y, int w, int h)
{
    // The sums are done in 64 bits so that an x or y near int's limit cannot wrap past the bounds
    // check.
    return x >= 0 && y >= 0 && w >= 1 && h >= 1 && (s64)x + w <= width && (s64)y + h <= height;
}

u8* NewPixelBlock(int width, int height)
{
    // Four bytes per pixel, matching the RGBA, unsigned byte reads below.
    return (u8*)MEM_ALLOC((size_t)width * (size_t)height * 4);
}

void ClearGLErrors()
{
    // Empties GL's error queue so that the checks after the next calls report only their own
    // errors.
    while (glGetError() != GL_NO_ERROR) {
    }
}

}  // namespace

u8* GR_ReadScreenPixels(int targetWidth, int targetHeight, int x, int y, int width, int height, int* readWidth,
                        int* readHeight)
{
    // While a texture is the target, its rows run top first in GL's order
    // and the area maps onto its size; the window's rows run bottom first.
    int pixelsW = g_GraphicsDevice.windowWidth, pixelsH = g_GraphicsDevice.windowHeight;
    // Without a current target texture nothing is read.
    bool intoTexture = g_RenderTargetFlip == -1;
    if (intoTexture) {
        const GLTexture* target = CurrentTarget();
        if (target == nullptr) return nullptr;
        pixelsW = target->glWidth;
        pixelsH = target->glHeight;
    }
    int roomW, roomH;
    int sx = x, sy = y;
    // Positions are in room units and are scaled to pixels with rounding. With a room 640 wide and
    // a window 1280 wide, x = 100 becomes 200.
    if (GR_GetRoomSize(&roomW, &roomH) && roomW > 0 && roomH > 0) {
        sx = Math_TruncToInt32((double)x * pixelsW / roomW + 0.5);
        sy = Math_TruncToInt32((double)y * pixelsH / roomH + 0.5);
    }
    // The size is cut so that the area ends at the target's edge; an area starting past the edge
    // leaves a size below 1 and returns null.
    if ((s64)sx + width > targetWidth) width = targetWidth - (sx < 0 ? 0 : sx);
    if ((s64)sy + height > targetHeight) height = targetHeight - (sy < 0 ? 0 : sy);
    if (width < 1 || height < 1) return nullptr;
    // The window's rows count from the bottom: an area that far above it has
    // no row GL can name.
    s64 glY = (s64)pixelsH - ((s64)sy + height);
    if (!intoTexture && glY > INT_MAX) return nullptr;
    // The sizes actually read are reported only once the read is certain to go ahead.
    if (readWidth != nullptr) *readWidth = width;
    if (readHeight != nullptr) *readHeight = height;

    size_t rowBytes = (size_t)width * 4;
    u8* result = NewPixelBlock(width, height);
    if (result == nullptr) return nullptr;
    // Pending batched draws must reach GL before its pixels are read.
    Graphics::Flush();
    // RGBA rows are always a multiple of 4 bytes, so alignment 4 adds no padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (intoTexture) {
        glReadPixels(sx, sy, width, height, GL_RGBA, GL_UNSIGNED_BYTE, result);
        return result;
    }
    u8* scratch = NewPixelBlock(width, height);
    if (scratch == nullptr) {
        MEM_FREE(result);
        return nullptr;
    }
    glReadPixels(sx, (int)glY, width, height, GL_RGBA, GL_UNSIGNED_BYTE, scratch);
    // GL returns the window's rows bottom first; copying them in reverse gives top-first rows.
    for (int row = 0; row < height; ++row)
        std::memcpy(result + (size_t)row * rowBytes, scratch + (size_t)(height - 1 - row) * rowBytes, rowBytes);
    MEM_FREE(scratch);
    return result;
}

u32 GR_GetPixel(int x, int y)
{
    // Returns the pixel's RGBA bytes as one word in memory order, and 0 when nothing could be
    // read.
    u8* pixels = GR_ReadScreenPixels(g_GraphicsDevice.backbufferWidth, g_GraphicsDevice.backbufferHeight, x, y, 1, 1);
    if (pixels == nullptr) return 0;
    u32 word;
    std::memcpy(&word, pixels, 4);
    MEM_FREE(pixels);
    return word;
}

IBitmap* GR_ScreenToIBitmap(int x, int y, int width, int height)
{
    // The area is clamped to the visible view box. The bitmap is made at the clamped size even if
    // the read then fails, and the caller owns it.
    int boxW = g_View.visibleRight - g_View.visibleLeft, boxH = g_View.visibleBottom - g_View.visibleTop;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if ((s64)x + width > boxW) width = boxW - x;
    if ((s64)y + height > boxH) height = boxH - y;
    if (width < 1 || height < 1) return nullptr;
    auto* bitmap = new TBitmap();
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    bitmap->SetFormat(BF_32);
    int readW = 0, readH = 0;
    u8* pixels = GR_ReadScreenPixels(boxW, boxH, x, y, width, height, &readW, &readH);
    // A failed read still returns the bitmap, with its pixels unwritten.
    if (pixels == nullptr) return bitmap;
    int stride = 0;
    u8* rows = bitmap->Lock(0, nullptr, &stride);
    for (int r = 0; r < readH && rows != nullptr; ++r)
        std::memcpy(rows + (size_t)r * stride, pixels + (size_t)r * readW * 4, (size_t)std::min(readW, width) * 4);
    bitmap->Unlock();
    MEM_FREE(pixels);
    return bitmap;
}

u8* GR_Texture_ReadPixels(GLTexture* texture, int x, int y, int width, int height)
{
    if (texture == nullptr || !InsideTexture(texture->Width(), texture->Height(), x, y, width, height)) return nullptr;
    bool renderTarget = texture->framebuffer != kNoGLName;
    // Textures that are not render targets are read from their stored image when the texture scale
    // is not 2 or the texture has not been uploaded. The GL read below is used only if no image
    // comes back.
    if (!renderTarget && (GR_Texture_GetScale() != 2 || !texture->Uploaded())) {
        bool decoded = false;
        const u8* image = GetTexturePixels(texture, &decoded);
        if (image != nullptr) {
            u8* block = NewPixelBlock(width, height);
            size_t stride = (size_t)texture->Width() * 4;
            for (int row = 0; block != nullptr && row < height; ++row)
                std::memcpy(block + (size_t)row * width * 4, image + (size_t)(y + row) * stride + (size_t)x * 4,
                            (size_t)width * 4);
            // The image came from a fresh PNG decode, whose decoder has to be released once the
            // rows are copied.
            if (decoded) PNG_FreeDecoder();
            return block;
        }
    }
    // The GL path needs the texture on the GPU.
    if (!texture->Uploaded()) return nullptr;

    Graphics::Flush();
    ClearGLErrors();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glFlush();
    GLuint framebuffer = 0;
    // A temporary framebuffer holding the texture as its colour attachment lets glReadPixels read
    // the texture.
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->texture, 0);
    u8* block = nullptr;
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        WarningConsole->Output("OpenGL Error: glFramebufferTexture2DOES(2): 0x%04X\n", (unsigned)error);
    } else {
        glFlush();
        block = NewPixelBlock(width, height);
        if (block != nullptr) glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, block);
        error = glGetError();
        if (error != GL_NO_ERROR) {
            WarningConsole->Output("OpenGL Error: glReadPixels(2): 0x%04X\n", (unsigned)error);
            MEM_FREE(block);
            block = nullptr;
        }
    }
    // The engine's current framebuffer is bound again before the temporary one is deleted, on both
    // the success and the error path.
    BindFrameBuffer(g_TextureStore.currentFramebuffer);
    glDeleteFramebuffers(1, &framebuffer);
    return block;
}

u8* GR_Surface_ReadPixels(GLTexture* texture, int x, int y, int width, int height)
{
    // Only uploaded render-target textures have a framebuffer to read from.
    if (texture == nullptr || texture->framebuffer == kNoGLName || !texture->Uploaded()) return nullptr;
    if (!InsideTexture(texture->glWidth, texture->glHeight, x, y, width, height)) return nullptr;
    Graphics::Flush();
    ClearGLErrors();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glFlush();
    u8* block = NewPixelBlock(width, height);
    if (block == nullptr) return nullptr;
    // The surface's own framebuffer is bound for the read.
    glBindFramebuffer(GL_FRAMEBUFFER, texture->framebuffer);
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        WarningConsole->Output("OpenGL Error: glBindFramebufferOES(1): 0x%04X\n", (unsigned)error);
        MEM_FREE(block);
        return nullptr;
    }
    glFlush();
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, block);
    GLenum readError = glGetError();
    // The current framebuffer is restored before the errors are judged, so it is restored whether
    // or not the read failed.
    glBindFramebuffer(GL_FRAMEBUFFER, g_TextureStore.currentFramebuffer);
    GLenum bindError = glGetError();
    // Any failure frees the block and returns null; a read error is reported in preference to a
    // bind error.
    if (readError != GL_NO_ERROR || bindError != GL_NO_ERROR) {
        if (readError != GL_NO_ERROR)
            WarningConsole->Output("OpenGL Error: glReadPixels: 0x%04X\n", (unsigned)readError);
        else WarningConsole->Output("OpenGL Error: glBindFramebufferOES(2): 0x%04X\n", (unsigned)bindError);
        MEM_FREE(block);
        return nullptr;
    }
    return block;
}

void GR_Surface_WritePixels(GLTexture*, const u8*) {}

// Draws the source's sx,sy width x height area into the destination surface at x,y. Everything the
// draw changes (matrices, view, GL viewport and framebuffer) is saved first and restored
// afterwards.
void GR_Surface_Copy(GLTexture* destination, int x, int y, GLTexture* source, int sx, int sy, int width, int height)
{
    if (destination == nullptr || source == nullptr || destination->framebuffer == kNoGLName ||
        !destination->Uploaded())
        return;
    Graphics::Flush();
    // Matrices, view and viewport are saved because GR_SetView and the viewport calls below
    // replace them.
    float view[16], projection[16], world[16];
    GR_Matrix_Get(MK_View, view);
    GR_Matrix_Get(MK_Projection, projection);
    GR_Matrix_Get(MK_World, world);
    ViewState savedView = g_View;
    int savedFlip = g_RenderTargetFlip;
    const int* vp = g_GraphicsDevice.glViewport;
    int savedViewport[4] = {vp[0], vp[1], vp[2], vp[3]};

    int dw = destination->glWidth, dh = destination->glHeight;
    BindFrameBuffer(destination->framebuffer);
    // The flip is set to -1 only while GR_SetView builds the view over the destination, then
    // restored straight away.
    g_RenderTargetFlip = -1;
    GR_SetView(0.0f, 0.0f, (float)dw, (float)dh, 0.0f);
    // GL's viewport and scissor are set directly, so the stored glViewport keeps the caller's
    // rectangle for the restore below.
    glViewport(0, 0, dw, dh);
    glScissor(0, 0, dw, dh);
    g_RenderTargetFlip = savedFlip;

    float su = (float)source->Width(), sv = (float)source->Height();
    // Corners as reals: a place near int's bound has no int corner past it.
    float l = (float)x, t = (float)y, r = (float)((double)x + width), b = (float)((double)y + height);
    // UVs are pixel positions over the source's size. For example, sx = 16 with width 32 on a
    // source 64 wide gives u0 = 0.25 and u1 = 0.75.
    float u0 = (float)sx / su, v0 = (float)sy / sv;
    float u1 = (float)((double)sx + width) / su, v1 = (float)((double)sy + height) / sv;
    auto* v = (TexturedVertex*)Graphics::AllocQuads(source, kFormatTextured, 1);
    if (v != nullptr) {
        float z = GR_GetDepth();
        // Opaque white leaves the source's colours unchanged.
        v[0] = TexturedVertex{l, t, z, 0xFFFFFFFFu, u0, v0};
        v[1] = TexturedVertex{r, t, z, 0xFFFFFFFFu, u1, v0};
        v[2] = TexturedVertex{r, b, z, 0xFFFFFFFFu, u1, v1};
        v[3] = TexturedVertex{l, b, z, 0xFFFFFFFFu, u0, v1};
    }
    // The quad must be drawn while the destination is bound, before anything is restored.
    Graphics::Flush();

    GR_Matrix_Set(MK_View, view);
    GR_Matrix_Set(MK_Projection, projection);
    GR_Matrix_Set(MK_World, world);
    g_View = savedView;
    // GR_SetGLViewport restores both the stored rectangle and GL's viewport and scissor.
    GR_SetGLViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    BindFrameBuffer(g_TextureStore.currentFramebuffer);
}
