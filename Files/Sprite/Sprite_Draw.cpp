// The draw family of CSprite: frame selection, culling against the view box,
// and the hand-over to the page-entry and texture draws (bitmap frames), the
// vector renderer and the skeleton draw.
#include <cmath>

#include "Base/Console.h"
#include "Base/Profile.h"
#include "Graphics_API/CommonOpenGL/Graphics_D3D.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_TileCover.h"
#include "Graphics_API/CommonOpenGL/Graphics_Matrix.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Sprite/Sprite_Skeleton.h"

namespace {

constexpr u32 kWhite = 0xFFFFFFFFu;
// The indexes a float holds exactly.
constexpr s64 kFloatExactIndices = (s64)1 << 24;

float Radians(float degrees)
{
    return degrees * 3.1415927f / 180.0f;
}

// Culling is off while the orthographic projection of the 3D built-ins is
// set, and for the simple forms while a surface is the target.
bool SurfaceIsTarget()
{
    int w, h, tw, th;
    return GR_Surface_GetTargetSizes(&w, &h, &tw, &th);
}

}  // namespace

// True when a point drawn at (x, y) with reaches rx and ry lies wholly
// outside the view box.
bool CSprite::Culled(float x, float y, float rx, float ry) const
{
    const ViewState& v = g_View;
    if (g_Sprites.noCull) return false;
    return ((float)v.cullTop - y) > ry || (y - (float)v.cullBottom) > ry || ((float)v.cullLeft - x) > rx ||
           (x - (float)v.cullRight) > rx;
}

template <typename EntryDraw, typename TextureDraw>
void CSprite::DrawFrame(int frame, EntryDraw entryDraw, TextureDraw textureDraw)
{
    size_t f = (size_t)frame;
    bool drawn;
    if (!entries.empty()) drawn = f < entries.size() && entryDraw(entries[f]);
    else drawn = f < textureIds.size() && textureDraw(textureIds[f]);
    if (!drawn) WarningConsole->Output("Error attempting to draw sprite %s\n", name != nullptr ? name : "");
}

void CSprite::Draw(int frame, u32 colour, float x, float y, float xscale, float yscale, float angle, float alpha)
{
    if (!HasFrames()) return;
    ProfileZone zone(eZone_SpriteDraw);
    GR_UpdateViewBounds();
    frame = SelectFrame(frame);
    if (!GR_Is3DMode() && !GR_D3D_IsProjectionOrtho() && kind != SPRITE_KIND_SKELETON) {
        float r = std::fmax(std::fabs((float)boundingRadius * xscale), std::fabs((float)boundingRadius * yscale));
        if (Culled(x, y, r, r)) return;
    }
    switch (kind) {
    case SPRITE_KIND_SKELETON:
        SkeletonSprite_Draw(this, frame, colour, x, y, xscale, yscale, angle, alpha);
        return;
    case SPRITE_KIND_VECTOR:
        DrawVector(frame, colour, (float)originX, (float)originY, x, y, xscale, yscale, angle, alpha);
        return;
    case SPRITE_KIND_BITMAP:
        break;
    default:
        return;
    }
    float a = Radians(angle), ox = (float)originX, oy = (float)originY;
    DrawFrame(
        frame,
        [&](TexturePageEntry* e) { return GR_TPE_DrawExt(e, colour, ox, oy, x, y, xscale, yscale, a, alpha); },
        [&](int id) { return GR_Texture_DrawExt(id, colour, ox, oy, x, y, xscale, yscale, a, alpha); });
}

void CSprite::DrawSimple(int frame, float x, float y)
{
    ProfileZone zone(eZone_SpriteDrawSimple);
    if (!HasFrames()) return;
    GR_UpdateViewBounds();
    frame = SelectFrame(frame);
    if (kind != SPRITE_KIND_SKELETON && !SurfaceIsTarget() && !GR_D3D_IsProjectionOrtho()) {
        float r = (float)boundingRadius;
        if (Culled(x, y, r, r)) return;
    }
    switch (kind) {
    case SPRITE_KIND_SKELETON:
        SkeletonSprite_Draw(this, frame, kWhite, x, y, 1.0f, 1.0f, 0.0f, 1.0f);
        return;
    case SPRITE_KIND_VECTOR:
        DrawVector(frame, kWhite, (float)originX, (float)originY, x, y, 1.0f, 1.0f, 0.0f, 1.0f);
        return;
    case SPRITE_KIND_BITMAP:
        break;
    default:
        return;
    }
    float left = x - (float)originX, top = y - (float)originY;
    DrawFrame(
        frame, [&](TexturePageEntry* e) { return GR_TPE_Draw(e, left, top); },
        [&](int id) { return GR_Texture_Draw(id, left, top); });
}

void CSprite::DrawStretched(int frame, u32 colour, float x, float y, float w, float h, float alpha)
{
    if (!HasFrames() || !(w > 0.0f) || !(h > 0.0f) || width < 1 || height < 1) return;
    if (kind != SPRITE_KIND_BITMAP && kind != SPRITE_KIND_VECTOR) return;
    frame = SelectFrame(frame);
    float xscale = w / (float)width, yscale = h / (float)height;
    if (kind == SPRITE_KIND_VECTOR) {
        DrawVector(frame, colour, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, alpha);
        return;
    }
    DrawFrame(
        frame,
        [&](TexturePageEntry* e) { return GR_TPE_DrawExt(e, colour, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, alpha); },
        [&](int id) { return GR_Texture_DrawExt(id, colour, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, alpha); });
}

void CSprite::DrawPart(int frame, u32 colour, float left, float top, float w, float h, float x, float y,
                       float xscale, float yscale, float alpha)
{
    if (!HasFrames() || kind != SPRITE_KIND_BITMAP) return;
    frame = SelectFrame(frame);
    DrawFrame(
        frame,
        [&](TexturePageEntry* e) {
            return GR_TPE_DrawPart(e, colour, left, top, w, h, x, y, xscale, yscale, 0.0f, alpha);
        },
        [&](int id) { return GR_Texture_DrawPart(id, colour, left, top, w, h, x, y, xscale, yscale, 0.0f, alpha); });
}

void CSprite::DrawGeneral(int frame, const u32 colours[4], float left, float top, float w, float h, float x,
                          float y, float xscale, float yscale, float angle, float alpha)
{
    if (!HasFrames() || kind != SPRITE_KIND_BITMAP) return;
    GR_UpdateViewBounds();
    frame = SelectFrame(frame);
    if (!SurfaceIsTarget() && !GR_D3D_IsProjectionOrtho()) {
        float r = (float)boundingRadius;
        if (Culled(x, y, std::fabs(r * xscale), std::fabs(r * yscale))) return;
    }
    float a = Radians(angle);
    DrawFrame(
        frame,
        [&](TexturePageEntry* e) {
            return GR_TPE_DrawGeneral(e, colours, left, top, w, h, x, y, xscale, yscale, a, alpha);
        },
        [&](int id) { return GR_Texture_DrawGeneral(id, colours, left, top, w, h, x, y, xscale, yscale, a, alpha); });
}

void CSprite::DrawTiled(int frame, bool tileAcross, bool tileDown, u32 colour, float x, float y, float xscale,
                        float yscale, float regionLeft, float regionTop, float regionWidth, float regionHeight,
                        float alpha)
{
    if (!HasFrames()) return;
    frame = SelectFrame(frame);
    if (kind == SPRITE_KIND_VECTOR) {
        // Vector frames tile both ways whatever the flags.
        DrawVectorTiled(frame, colour, x, y, xscale, yscale, regionLeft, regionTop, regionWidth, regionHeight, alpha);
        return;
    }
    if (kind != SPRITE_KIND_BITMAP) return;
    float ox = (float)originX, oy = (float)originY;
    DrawFrame(
        frame,
        [&](TexturePageEntry* e) {
            return GR_TPE_DrawTiled(e, tileAcross, tileDown, colour, ox, oy, x, y, xscale, yscale, regionLeft,
                                    regionTop, regionWidth, regionHeight, alpha);
        },
        [&](int id) {
            return GR_Texture_DrawTiled(id, tileAcross, tileDown, colour, ox, oy, x, y, xscale, yscale, regionLeft,
                                        regionTop, regionWidth, regionHeight, alpha);
        });
}

void CSprite::DrawPos(int frame, u32 colour, const float xs[4], const float ys[4], float alpha)
{
    if (!HasFrames() || kind != SPRITE_KIND_BITMAP || entries.empty()) return;
    frame = SelectFrame(frame);
    QuadCorners corners;
    for (int k = 0; k < 4; ++k) {
        corners.x[k] = xs[k];
        corners.y[k] = ys[k];
    }
    DrawFrame(
        frame, [&](TexturePageEntry* e) { return GR_TPE_DrawPos(e, colour, corners, alpha); },
        [](int) { return false; });
}

void CSprite::DrawVectorTiled(int frame, u32 colour, float x, float y, float xscale, float yscale, float regionLeft,
                              float regionTop, float regionWidth, float regionHeight, float alpha)
{
    if (xscale == 0.0f || yscale == 0.0f) return;
    float tw = (float)width * std::fabs(xscale), th = (float)height * std::fabs(yscale);
    float ox = (float)originX * xscale, oy = (float)originY * yscale;
    if (ox < 0.0f) ox += tw;
    if (oy < 0.0f) oy += th;
    auto start = [](float from, float tile) {
        if (tile > 0.0f) from = tile * (from / tile - std::floor(from / tile));
        return from > 0.0f ? from - tile : from;
    };
    float sx = start(x - regionLeft - ox, tw), sy = start(y - regionTop - oy, th);
    // Tiles 0..columns across and 0..rows down from the anchor (left, top).
    float columns = std::ceil(regionWidth / tw), rows = std::ceil(regionHeight / th);
    if (!(columns >= 0.0f && columns < kTilesAlongMost) || !(rows >= 0.0f && rows < kTilesAlongMost)) return;
    double box[4];
    if (!GetVectorDrawnBox(frame, box)) return;
    float left = ox + regionLeft + sx, top = oy + regionTop + sy;
    // A tile's shapes lie in its box: the frame's, scaled from the origin.
    // Only tiles whose box can cover a pixel's centre are drawn (Tiles_Cover).
    // The fringe reaches up to about a pixel past the box: tiles of a pixel
    // or more are taken a pixel past the target, but of smaller ones only
    // those covering a centre bring theirs.
    double bx0 = (box[0] - originX) * xscale, bx1 = (box[2] - originX) * xscale;
    double by0 = (box[1] - originY) * yscale, by1 = (box[3] - originY) * yscale;
    // A shape's point: the anchor from the first one and the step (two
    // roundings), then placed by the frame's matrix about the origin.
    TileAxis across = {(double)left + std::min(bx0, bx1), (double)tw, std::fabs(bx1 - bx0), (s64)columns + 1, 6,
                       std::fabs(left) + std::max(std::fabs(bx0), std::fabs(bx1)) + std::fabs(ox)};
    TileAxis down = {(double)top + std::min(by0, by1), (double)th, std::fabs(by1 - by0), (s64)rows + 1, 6,
                     std::fabs(top) + std::max(std::fabs(by0), std::fabs(by1)) + std::fabs(oy)};
    // Tile i's anchor: in floats while they hold every index, as the walk
    // always took it; past that in doubles (float indexes would put tiles
    // far along a region at int32's bounds hundreds apart).
    auto at = [](float first, float step, s64 i) {
        return i < kFloatExactIndices ? first + (float)i * step : (float)((double)first + (double)i * step);
    };
    auto put = [&](s64 c, s64 r) {
        DrawVector(frame, colour, (float)originX, (float)originY, at(left, tw, c), at(top, th, r), xscale, yscale,
                   0.0f, alpha);
    };
    // Row by row, each from the left.
    TileDraw draw;
    draw.grid = [&](const TileLine& cs, const TileLine& rs) {
        for (s64 j = 0; j < rs.Size(); ++j)
            for (s64 i = 0; i < cs.Size(); ++i) put(cs[i], rs[j]);
        return true;
    };
    draw.cells = [&](const TileCell* cells, size_t n) {
        for (size_t k = 0; k < n; ++k) put(cells[k].column, cells[k].row);
        return true;
    };
    Tiles_Cover(across, down, Tiles_CurrentTarget(), true, draw);
}
