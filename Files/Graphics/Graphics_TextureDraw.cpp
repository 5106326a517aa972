// The twelve texture and page-entry drawing members: each turns a texture or
// an entry into textured quads in the vertex batch.
#include <algorithm>
#include <cmath>

#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_TileCover.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/Graphics_Matrix.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"

namespace {

enum Corner { TopLeft = 0, TopRight = 1, BottomRight = 2, BottomLeft = 3 };

// Corner ids in bit 0 (red) and bit 16 (blue) of the vertex colour.
constexpr u32 kCornerMask = 0x10001u;
constexpr u32 kCornerBits[4] = {0, 0x1u, 0x10000u, 0x10001u};
// The tiled page-entry draw numbers its corners bottom-left 0, top-left 1,
// top-right 2, bottom-right 3.
constexpr u32 kTiledCornerBits[4] = {0x1u, 0x10000u, 0x10001u, 0};

constexpr float kRotationThreshold = 0.001f;
constexpr float kGeneralRotationThreshold = 0.01f;
constexpr float kTiledMinScale = 0.0001f;
// The least angle GR_SetView turns a view by.
constexpr float kViewTurnThreshold = 0.001f;
// The largest tile size in pixels a whole-pixel tiled draw takes.
constexpr float kTileSizeLimit = 4611686018427387904.0f;  // 2^62

// The four corners as the batch takes them, and how its two triangles split
// them: (top-left, top-right, bottom-right) and (bottom-right, bottom-left,
// top-left); a part, (top-left, top-right, bottom-left) and (top-right,
// bottom-right, bottom-left); a tile, (bottom-left, top-left, top-right) and
// (top-right, bottom-right, bottom-left).
struct QuadOrder {
    int corners[4];
    QuadSplit split;
};
constexpr QuadOrder kQuadOrder = {{TopLeft, TopRight, BottomRight, BottomLeft}, QS_Fan};
constexpr QuadOrder kPartOrder = {{TopLeft, TopRight, BottomLeft, BottomRight}, QS_Zigzag};
constexpr QuadOrder kTiledOrder = {{BottomLeft, TopLeft, TopRight, BottomRight}, QS_Fan};

struct Quad {
    float x[4], y[4];
    float u[4], v[4];
    u32 colour[4];
};

u32 AlphaTruncated(float alpha)
{
    return GR_AlphaToByte(alpha);
}

u32 AlphaRounded(float alpha)
{
    float v = alpha * 255.0f;
    if (!(v > 0.0f)) return 0;
    if (v > 255.0f) return 255;
    return (u32)std::lround(v);
}

u32 WithAlpha(u32 colour, u32 alpha)
{
    return (colour & 0xFFFFFFu) | alpha << 24;
}

void SetColours(Quad& q, u32 colour)
{
    for (u32& c : q.colour) c = colour;
}

void MarkCorners(Quad& q, const u32 bits[4])
{
    for (int k = 0; k < 4; ++k) q.colour[k] = (q.colour[k] & ~kCornerMask) | bits[k];
}

void MarkCornersIfOn(Quad& q)
{
    if (g_TextureTable.cornerIds) MarkCorners(q, kCornerBits);
}

// Corners from offsets (lx to the right, ly down) around the anchor, turned
// by angle when it is not below the threshold.
void Place(Quad& q, float x, float y, float lx0, float ly0, float lx1, float ly1, float angle, float threshold)
{
    const float lx[4] = {lx0, lx1, lx1, lx0};
    const float ly[4] = {ly0, ly0, ly1, ly1};
    if (std::fabs(angle) < threshold) {
        for (int k = 0; k < 4; ++k) {
            q.x[k] = x + lx[k];
            q.y[k] = y + ly[k];
        }
        return;
    }
    float s = std::sin(angle), c = std::cos(angle);
    for (int k = 0; k < 4; ++k) {
        q.x[k] = x + lx[k] * c + ly[k] * s;
        q.y[k] = y - lx[k] * s + ly[k] * c;
    }
}

void SetUVs(Quad& q, float u0, float v0, float u1, float v1)
{
    q.u[TopLeft] = u0, q.v[TopLeft] = v0;
    q.u[TopRight] = u1, q.v[TopRight] = v0;
    q.u[BottomRight] = u1, q.v[BottomRight] = v1;
    q.u[BottomLeft] = u0, q.v[BottomLeft] = v1;
}

void WriteVertex(TexturedVertex& out, const Quad& q, int k, float z)
{
    out = {q.x[k], q.y[k], z, q.colour[k], q.u[k], q.v[k]};
}

bool Emit(GLTexture* texture, const Quad& q, const QuadOrder& order)
{
    TexturedVertex* v = (TexturedVertex*)Graphics::AllocQuads(texture, kFormatTextured, 1, order.split);
    if (v == nullptr) return false;
    float z = GR_GetDepth();
    for (int i = 0; i < 4; ++i) WriteVertex(v[i], q, order.corners[i], z);
    return true;
}

TextureRecord* RecordOf(const TexturePageEntry* entry)
{
    return entry != nullptr ? GR_Texture_GetRecord(entry->texture) : nullptr;
}

void FixCropSize(TexturePageEntry* entry)
{
    if (entry->cropWidth == 0) entry->cropWidth = 1;
    if (entry->cropHeight == 0) entry->cropHeight = 1;
}

// The source rectangle of an entry in texture coordinates.
void SetEntryUVs(Quad& q, const TexturePageEntry* e, const TextureRecord* r)
{
    SetUVs(q, (float)e->x * r->uScale, (float)e->y * r->vScale, (float)(e->x + e->width) * r->uScale,
           (float)(e->y + e->height) * r->vScale);
}

// A part rectangle of an entry clipped to its cropped image: the moved
// anchor, the size drawn and the first column and row of the image.
struct PartClip {
    float x, y;
    float width, height;
    float column, row;
};

PartClip ClipPart(const TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                  float xScale, float yScale, float angle)
{
    float s = std::sin(angle), c = std::cos(angle);
    PartClip p = {x, y, width, height, 0.0f, 0.0f};
    float x0 = e->xOffset, y0 = e->yOffset;
    if (x0 > left) {
        float d = x0 - left;
        p.x += std::trunc(c * d * xScale);
        p.y -= std::trunc(s * d * yScale);
        p.width -= d;
    } else {
        p.column = left - x0;
    }
    if (y0 > top) {
        float d = y0 - top;
        p.x += std::trunc(s * d * xScale);
        p.y += std::trunc(c * d * yScale);
        p.height -= d;
    } else {
        p.row = top - y0;
    }
    // Never past the cropped image: what lies beside it on the page is
    // another image.
    float maxWidth = (float)e->cropWidth - p.column, maxHeight = (float)e->cropHeight - p.row;
    if (p.width > maxWidth) p.width = maxWidth;
    if (p.height > maxHeight) p.height = maxHeight;
    return p;
}

// ---- Tiled draws ----

// Whether the view's culling box may be short of what it shows: a turned
// view's box, and one under a world transform, are truncated toward zero, up
// to a unit short each side.
bool BoxTruncated()
{
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return !(std::fabs(g_View.angle) < kViewTurnThreshold) ||
           !std::equal(kIdentity, kIdentity + 16, g_Matrices[MK_World]);
}

// Asks the batch for the quads of a grid's tiles in the draw's order: all at
// once when they fit a request, else whole lines (rows, or columns) per
// request while a line fits, else pieces of a line; put(v, i, j) writes the
// four corners of the tile of inner line i and outer line j.
template <typename Put>
bool QueueGrid(GLTexture* texture, const TileLine& inner, const TileLine& outer, Put put)
{
    const s64 limit = kBatchQuadLimit, across = inner.Size(), lines = outer.Size();
    const s64 linesPerRequest = across <= limit ? limit / across : 0;
    TexturedVertex* v = nullptr;
    s64 room = 0;
    for (s64 j = 0; j < lines; ++j) {
        for (s64 i = 0; i < across; ++i) {
            if (room == 0) {
                if (lines * across <= limit) room = lines * across;
                else if (linesPerRequest > 0) room = across * std::min(linesPerRequest, lines - j);
                else room = std::min(limit, across - i);
                v = (TexturedVertex*)Graphics::AllocQuads(texture, kFormatTextured, (int)room, QS_Fan);
                if (v == nullptr) return false;
            }
            put(v, inner[i], outer[j]);
            v += 4;
            room--;
        }
    }
    return true;
}

// The same for cells handed over in the draw's order; put(v, column, row).
template <typename Put>
bool QueueCells(GLTexture* texture, const TileCell* cells, size_t count, Put put)
{
    for (size_t k = 0; k < count;) {
        size_t n = std::min(count - k, (size_t)kBatchQuadLimit);
        TexturedVertex* v = (TexturedVertex*)Graphics::AllocQuads(texture, kFormatTextured, (int)n, QS_Fan);
        if (v == nullptr) return false;
        for (size_t e = k + n; k < e; ++k, v += 4) put(v, cells[k].column, cells[k].row);
    }
    return true;
}

// The number of tiles, tw apart from at, before the first at or past end
// (tw at least 1), none past 2^62.
s64 TilesBefore(s64 at, s64 tw, float end)
{
    // (float)(at + k * tw) < end holds for k below the count: halve the
    // bracket.
    constexpr s64 kFarthest = (s64)1 << 62;
    s64 lo = 0, hi = at <= 0 ? kFarthest / tw : at < kFarthest ? (kFarthest - at) / tw : 0;
    if (!((float)at < end)) return 0;
    if ((float)(at + hi * tw) < end) return hi + 1;
    while (hi - lo > 1) {
        s64 mid = lo + (hi - lo) / 2;
        if ((float)(at + mid * tw) < end) lo = mid;
        else hi = mid;
    }
    return hi;
}

// The count of tiles, size apart from start, raised where it stops short
// of a tile starting at or past end: tiles of less than a unit reach a
// whole tile past the view's box, which a view in perspective shows.
float TilesPast(float start, float size, float count, float end)
{
    double k = std::ceil(((double)end - start) / size);
    if ((double)start + (k - 1) * size >= (double)end) k -= 1;
    if (!((double)start + k * size >= (double)end)) k += 1;
    return std::max(count, (float)(k + 1));
}

}  // namespace

TileTarget Tiles_CurrentTarget()
{
    TileTarget t;
    std::copy(g_Matrices[MK_WorldViewProjection], g_Matrices[MK_WorldViewProjection] + 16, t.matrix);
    t.z = GR_GetDepth();
    const GraphicsDeviceState& d = g_GraphicsDevice;
    s64 x = d.glViewport[0], width = d.glViewport[2], height = d.glViewport[3];
    // In GL's window coordinates, as GR_SetGLViewport places it.
    s64 y = g_RenderTargetFlip == 1 ? (s64)d.windowHeight - ((s64)d.glViewport[1] + height) : d.glViewport[1];
    s64 targetWidth = d.windowWidth, targetHeight = d.windowHeight;
    int surfaceWidth, surfaceHeight, textureWidth, textureHeight;
    if (g_RenderTargetFlip != 1) {
        // A texture: the bound surface's, else as large as the viewport.
        targetWidth = x + width, targetHeight = y + height;
        if (GR_Surface_GetTargetSizes(&surfaceWidth, &surfaceHeight, &textureWidth, &textureHeight))
            targetWidth = textureWidth, targetHeight = textureHeight;
    }
    auto clamp = [](s64 v) { return (int)std::clamp<s64>(v, INT32_MIN, INT32_MAX); };
    t.viewport[0] = clamp(x), t.viewport[1] = clamp(y), t.viewport[2] = clamp(width), t.viewport[3] = clamp(height);
    t.pixels[0] = clamp(std::max<s64>(x, 0));
    t.pixels[1] = clamp(std::max<s64>(y, 0));
    t.pixels[2] = clamp(std::min(x + width, targetWidth));
    t.pixels[3] = clamp(std::min(y + height, targetHeight));
    t.subpixelBits = g_GLCaps.subpixelBits;
    const FillSides& fill = g_RenderTargetFlip == 1 ? g_GLCaps.windowFill : g_GLCaps.textureFill;
    t.fillX = fill.x, t.fillY = fill.y, t.fillSlant = fill.slant;
    return t;
}

// ---- Whole textures ----

bool GR_Texture_Draw(int id, float x, float y)
{
    TextureRecord* r = GR_Texture_GetRecord(id);
    if (r == nullptr) return false;
    Quad q;
    Place(q, x, y, 0.0f, 0.0f, (float)r->width, (float)r->height, 0.0f, kRotationThreshold);
    SetUVs(q, 0.0f, 0.0f, (float)r->width * r->uScale, (float)r->height * r->vScale);
    SetColours(q, WithAlpha(0xFFFFFFu, g_DrawState.alpha));
    MarkCornersIfOn(q);
    return Emit(r->texture, q, kQuadOrder);
}

bool GR_Texture_DrawExt(int id, u32 colour, float xOrigin, float yOrigin, float x, float y, float xScale,
                        float yScale, float angle, float alpha)
{
    TextureRecord* r = GR_Texture_GetRecord(id);
    if (r == nullptr) return false;
    if (r->width == 0 || r->height == 0) {
        r->width = 8;
        r->height = 8;
        r->uScale = 0.125f;
        r->vScale = 0.125f;
    }
    Quad q;
    Place(q, x, y, -xOrigin * xScale, -yOrigin * yScale, ((float)r->width - xOrigin) * xScale,
          ((float)r->height - yOrigin) * yScale, angle, kRotationThreshold);
    SetUVs(q, 0.0f, 0.0f, (float)r->width * r->uScale, (float)r->height * r->vScale);
    SetColours(q, WithAlpha(colour, AlphaTruncated(alpha)));
    return Emit(r->texture, q, kQuadOrder);
}

bool GR_Texture_DrawPart(int id, u32 colour, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, float alpha)
{
    TextureRecord* r = GR_Texture_GetRecord(id);
    if (r == nullptr) return false;
    Quad q;
    Place(q, x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, kRotationThreshold);
    SetUVs(q, left * r->uScale, top * r->vScale, (left + width) * r->uScale, (top + height) * r->vScale);
    SetColours(q, WithAlpha(colour, AlphaTruncated(alpha)));
    return Emit(r->texture, q, kQuadOrder);
}

bool GR_Texture_DrawGeneral(int id, const u32 colours[4], float left, float top, float width, float height,
                            float x, float y, float xScale, float yScale, float angle, float alpha)
{
    TextureRecord* r = GR_Texture_GetRecord(id);
    if (r == nullptr) return false;
    Quad q;
    Place(q, x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, kGeneralRotationThreshold);
    SetUVs(q, left * r->uScale, top * r->vScale, (left + width) * r->uScale, (top + height) * r->vScale);
    u32 a = AlphaTruncated(alpha);
    for (int k = 0; k < 4; ++k) q.colour[k] = WithAlpha(colours[k], a);
    return Emit(r->texture, q, kQuadOrder);
}

bool GR_Texture_DrawQuad(GLTexture* texture, const u32 colours[4], const QuadCorners& corners, float leftU,
                         float topV, float rightU, float bottomV)
{
    Quad q;
    for (int k = 0; k < 4; ++k) {
        q.x[k] = corners.x[k];
        q.y[k] = corners.y[k];
        q.colour[k] = colours[k];
    }
    SetUVs(q, leftU, topV, rightU, bottomV);
    return Emit(texture, q, kQuadOrder);
}

bool GR_Texture_DrawTiled(int id, bool tileAcross, bool tileDown, u32 colour, float xOrigin, float yOrigin, float x,
                          float y, float xScale, float yScale, float regionLeft, float regionTop, float regionWidth,
                          float regionHeight, float alpha)
{
    TextureRecord* r = GR_Texture_GetRecord(id);
    if (r == nullptr) return false;
    // Whole pixels; a size past 2^62 (or NaN) draws nothing, as below 1.
    float twf = std::trunc((float)r->width * xScale), thf = std::trunc((float)r->height * yScale);
    if (!(twf >= 1.0f && twf < kTileSizeLimit) || !(thf >= 1.0f && thf < kTileSizeLimit)) return false;
    s64 tw = (s64)twf, th = (s64)thf;
    u32 vertexColour = WithAlpha(colour, AlphaRounded(alpha));
    float u1 = (float)r->width * r->uScale, v1 = (float)r->height * r->vScale;
    float drawnWidth = (float)r->width * xScale, drawnHeight = (float)r->height * yScale;

    // The first tile, tiles size apart from at: the one before the first
    // that starts at or after the region's start, or, for a start left of
    // the tile through 0, the one at or before it; false when that lies
    // 2^62 or more away (or the start is NaN).
    auto firstTile = [](s64 at, s64 size, float regionStart, s64* first) {
        s64 rest = at % size;
        if (rest > 0) rest -= size;
        rest += size;
        bool ahead = (float)rest < regionStart;
        double from = (double)(ahead ? rest : rest - size), k = ((double)regionStart - from) / (double)size;
        k = ahead ? std::ceil(k) : std::min(std::floor(k), 0.0);
        if (!(std::fabs(k) < (double)kTileSizeLimit / (double)size)) return false;
        s64 tile = (ahead ? rest : rest - size) + (s64)k * size;
        if (ahead) {
            while ((float)(tile - size) >= regionStart) tile -= size;
            while ((float)tile < regionStart) tile += size;
            tile -= size;
        } else {
            while ((float)tile > regionStart) tile -= size;
        }
        *first = tile;
        return true;
    };
    // Tiles from there while they start before the region's end: column by
    // column, each from the top.
    float right = regionLeft + regionWidth, bottom = regionTop + regionHeight;
    s64 X = (s64)std::lrint(x), Y = (s64)std::lrint(y);
    if ((tileAcross && !firstTile(X, tw, regionLeft, &X)) || (tileDown && !firstTile(Y, th, regionTop, &Y)))
        return true;
    s64 columns = tileAcross ? TilesBefore(X, tw, right) : (float)X < right;
    s64 rows = tileDown ? TilesBefore(Y, th, bottom) : (float)Y < bottom;
    float xOffset = xOrigin * xScale, yOffset = yOrigin * yScale;
    // A corner: the tile's place as a float, the size added (its far side),
    // the origin taken off.
    TileAxis across = {(double)X - xOffset, (double)tw, (double)drawnWidth, columns, 3, std::fabs(xOffset)};
    TileAxis down = {(double)Y - yOffset, (double)th, (double)drawnHeight, rows, 3, std::fabs(yOffset)};
    float z = GR_GetDepth();
    auto put = [&](TexturedVertex* v, s64 i, s64 j) {
        float l = (float)(X + i * tw) - xOffset, rt = (float)(X + i * tw) + drawnWidth - xOffset;
        float t = (float)(Y + j * th) - yOffset, b = (float)(Y + j * th) + drawnHeight - yOffset;
        v[0] = {l, t, z, vertexColour, 0.0f, 0.0f};
        v[1] = {rt, t, z, vertexColour, u1, 0.0f};
        v[2] = {rt, b, z, vertexColour, u1, v1};
        v[3] = {l, b, z, vertexColour, 0.0f, v1};
    };
    auto putDown = [&](TexturedVertex* v, s64 j, s64 i) { put(v, i, j); };
    TileDraw draw;
    draw.grid = [&](const TileLine& cs, const TileLine& rs) { return QueueGrid(r->texture, rs, cs, putDown); };
    draw.cells = [&](const TileCell* cells, size_t n) { return QueueCells(r->texture, cells, n, put); };
    draw.quads = true;
    return Tiles_Cover(across, down, Tiles_CurrentTarget(), false, draw);
}

// ---- Page entries ----

bool GR_TPE_Draw(TexturePageEntry* e, float x, float y)
{
    TextureRecord* r = RecordOf(e);
    if (r == nullptr) return false;
    FixCropSize(e);
    float left = x + e->xOffset, top = y + e->yOffset;
    Quad q;
    Place(q, left, top, 0.0f, 0.0f, (float)e->cropWidth, (float)e->cropHeight, 0.0f, kRotationThreshold);
    SetEntryUVs(q, e, r);
    SetColours(q, WithAlpha(0xFFFFFFu, g_DrawState.alpha));
    MarkCornersIfOn(q);
    return Emit(r->texture, q, kQuadOrder);
}

bool GR_TPE_DrawExt(TexturePageEntry* e, u32 colour, float xOrigin, float yOrigin, float x, float y, float xScale,
                    float yScale, float angle, float alpha)
{
    TextureRecord* r = RecordOf(e);
    if (r == nullptr) return false;
    FixCropSize(e);
    float lx0 = -(xOrigin - (float)e->xOffset) * xScale, ly0 = -(yOrigin - (float)e->yOffset) * yScale;
    Quad q;
    Place(q, x, y, lx0, ly0, lx0 + (float)e->cropWidth * xScale, ly0 + (float)e->cropHeight * yScale, angle,
          kRotationThreshold);
    SetEntryUVs(q, e, r);
    SetColours(q, WithAlpha(colour, AlphaTruncated(alpha)));
    MarkCornersIfOn(q);
    return Emit(r->texture, q, kQuadOrder);
}

bool GR_TPE_DrawPart(TexturePageEntry* e, u32 colour, float left, float top, float width, float height, float x,
                     float y, float xScale, float yScale, float angle, float alpha)
{
    TextureRecord* r = RecordOf(e);
    if (r == nullptr || e->cropWidth == 0 || e->cropHeight == 0) return false;
    PartClip p = ClipPart(e, left, top, width, height, x, y, xScale, yScale, angle);
    if (p.width <= 0.0f || p.height <= 0.0f) return false;
    float xRatio = (float)e->width / (float)e->cropWidth, yRatio = (float)e->height / (float)e->cropHeight;
    float u0 = (float)e->x + p.column * xRatio, v0 = (float)e->y + p.row * yRatio;
    Quad q;
    Place(q, p.x, p.y, 0.0f, 0.0f, p.width * xScale, p.height * yScale, angle, kRotationThreshold);
    SetUVs(q, u0 * r->uScale, v0 * r->vScale, (u0 + p.width * xRatio) * r->uScale, (v0 + p.height * yRatio) * r->vScale);
    SetColours(q, WithAlpha(colour, AlphaTruncated(alpha)));
    MarkCornersIfOn(q);
    return Emit(r->texture, q, kPartOrder);
}

bool GR_TPE_DrawGeneral(TexturePageEntry* e, const u32 colours[4], float left, float top, float width, float height,
                        float x, float y, float xScale, float yScale, float angle, float alpha)
{
    TextureRecord* r = RecordOf(e);
    if (r == nullptr) return false;
    PartClip p = ClipPart(e, left, top, width, height, x, y, xScale, yScale, angle);
    if (p.width <= 0.0f || p.height <= 0.0f) return false;
    float u0 = (float)e->x + p.column, v0 = (float)e->y + p.row;
    Quad q;
    Place(q, p.x, p.y, 0.0f, 0.0f, p.width * xScale, p.height * yScale, angle, kGeneralRotationThreshold);
    SetUVs(q, u0 * r->uScale, v0 * r->vScale, (u0 + p.width) * r->uScale, (v0 + p.height) * r->vScale);
    u32 a = AlphaRounded(alpha);
    for (int k = 0; k < 4; ++k) q.colour[k] = WithAlpha(colours[k], a);
    MarkCornersIfOn(q);
    return Emit(r->texture, q, kQuadOrder);
}

bool GR_TPE_DrawPos(TexturePageEntry* e, u32 colour, const QuadCorners& corners, float alpha)
{
    TextureRecord* r = RecordOf(e);
    if (r == nullptr) return false;
    Quad q;
    for (int k = 0; k < 4; ++k) {
        q.x[k] = corners.x[k];
        q.y[k] = corners.y[k];
    }
    SetEntryUVs(q, e, r);
    SetColours(q, WithAlpha(colour, AlphaTruncated(alpha)));
    MarkCornersIfOn(q);
    return Emit(r->texture, q, kQuadOrder);
}

bool GR_TPE_DrawTiled(TexturePageEntry* e, bool tileAcross, bool tileDown, u32 colour, float xOrigin, float yOrigin,
                      float x, float y, float xScale, float yScale, float, float, float, float, float alpha)
{
    TextureRecord* r = RecordOf(e);
    if (r == nullptr || xScale < kTiledMinScale || yScale < kTiledMinScale) return false;
    if (!tileAcross && !tileDown)
        return GR_TPE_DrawExt(e, colour, xOrigin, yOrigin, x, y, xScale, yScale, 0.0f, alpha);

    GR_UpdateViewBounds();
    float L = (float)g_View.cullLeft, T = (float)g_View.cullTop;
    float R = (float)g_View.cullRight, B = (float)g_View.cullBottom;
    if (BoxTruncated()) L -= 1.0f, T -= 1.0f, R += 1.0f, B += 1.0f;
    float tw = (float)e->frameWidth * xScale, th = (float)e->frameHeight * yScale;
    if (!(tw > 0.0f) || !(th > 0.0f)) return false;
    // From the tile at or before the box's start; tiles of less than a unit
    // reach past its end too.
    float x0 = x, y0 = y;
    float columnsF = 1, rowsF = 1;
    if (tileAcross) {
        x0 = L + std::fmod(x - L, tw) - tw;
        columnsF = std::trunc((std::max(tw, 1.0f) - 1.0f + (R - L)) / tw + 2.0f);
    }
    if (tileDown) {
        y0 = T + std::fmod(y - T, th) - th;
        rowsF = std::trunc((std::max(th, 1.0f) - 1.0f + (B - T)) / th + 2.0f);
    }
    if (tileAcross && tw < 1.0f) columnsF = TilesPast(x0, tw, columnsF, R);
    if (tileDown && th < 1.0f) rowsF = TilesPast(y0, th, rowsF, B);
    if (!(columnsF >= 1.0f && columnsF < kTilesAlongMost) || !(rowsF >= 1.0f && rowsF < kTilesAlongMost)) return true;

    Quad q;
    SetEntryUVs(q, e, r);
    SetColours(q, WithAlpha(colour, AlphaTruncated(alpha)));
    if (g_TextureTable.cornerIds) MarkCorners(q, kTiledCornerBits);
    float z = GR_GetDepth();
    float cropW = (float)e->cropWidth * xScale, cropH = (float)e->cropHeight * yScale;
    // The image within its frame: from this far after the frame's start to
    // this far before the next frame's, so that frames the image fills
    // share their edges exactly (no pixel shows between them).
    double before = (double)e->xOffset * xScale, after = (double)tw - before - cropW;
    double above = (double)e->yOffset * yScale, below = (double)th - above - cropH;
    auto frame = [](float start, float size, s64 i) { return (double)start + (double)i * (double)size; };
    auto put = [&](TexturedVertex* v, s64 i, s64 j) {
        float l = (float)(frame(x0, tw, i) + before), rt = (float)(frame(x0, tw, i + 1) - after);
        float t = (float)(frame(y0, th, j) + above), b = (float)(frame(y0, th, j + 1) - below);
        q.x[TopLeft] = q.x[BottomLeft] = l;
        q.x[TopRight] = q.x[BottomRight] = rt;
        q.y[TopLeft] = q.y[TopRight] = t;
        q.y[BottomLeft] = q.y[BottomRight] = b;
        for (int k = 0; k < 4; ++k) WriteVertex(v[k], q, kTiledOrder.corners[k], z);
    };
    // Row by row, each from the left.
    TileAxis across = {(double)x0 + before, (double)tw, (double)cropW, (s64)columnsF};
    TileAxis down = {(double)y0 + above, (double)th, (double)cropH, (s64)rowsF};
    TileDraw draw;
    draw.grid = [&](const TileLine& cs, const TileLine& rs) { return QueueGrid(r->texture, cs, rs, put); };
    draw.cells = [&](const TileCell* cells, size_t n) { return QueueCells(r->texture, cells, n, put); };
    draw.quads = true;
    return Tiles_Cover(across, down, Tiles_CurrentTarget(), true, draw);
}
