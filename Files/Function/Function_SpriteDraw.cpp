// The sprite and background drawing built-ins of the graphics group:
// draw_self, the draw_sprite family and the draw_background family. Each
// reads its arguments, looks the asset up, refuses what its kind cannot do
// and calls one draw of the sprite or background.
#include "Function/Function_SpriteDraw.h"

#include <cmath>
#include <cstdio>

#include "Background/Background_Main.h"
#include "Code/Builtin.h"
#include "Code/ErrorReport.h"
#include "Function/Function_GraphicsArgs.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Object/Instance_Class.h"
#include "Sprite/Sprite_Main.h"

namespace {

constexpr u32 kWhite = 0xFFFFFFu;

// The instance's image_index rounded down.
int ImageOf(const CInstance* self)
{
    // The value is floored and then converted, so 2.7 gives 2 and -0.5 gives -1. A null instance
    // gives 0.
    return self != nullptr ? Math_TruncToInt32(std::floor(self->imageIndex)) : 0;
}

// Sprite arguments: the index toward zero, the subimage in single precision
// and rounded down (a negative one is the caller's image).
struct SpriteArgs : GraphicsArgs {
    // This is the calling instance, which Frame falls back to for negative subimages.
    CInstance* self;

    CSprite* Sprite() const
    {
        CSprite* s = Sprite_Data(T(0));
        // A missing sprite is reported here, so callers only test for null.
        if (s == nullptr) ReportRuntimeError("Trying to draw non-existing sprite.", false);
        return s;
    }
    int Frame() const
    {
        // This floors the argument, so 1.9 gives frame 1 and -0.5 gives -1. The -1 then takes the
        // instance's own image.
        int f = Math_TruncToInt32(std::floor(F(1)));
        return f < 0 ? ImageOf(self) : f;
    }
    // The 64-bit argument is cast to u32, which keeps its low 32 bits.
    u32 Colour(int i) const { return (u32)Rd64(i); }
};

// The sprite for a form that draws only bitmap frames; null (reported) for
// the other kinds.
CSprite* BitmapSprite(const SpriteArgs& a, const char* builtin)
{
    CSprite* s = a.Sprite();
    if (s == nullptr) return nullptr;
    // Vector and skeleton sprites are refused. Any other kind is returned as a bitmap sprite.
    const char* kind = s->kind == SPRITE_KIND_VECTOR     ? "vector sprites"
                       : s->kind == SPRITE_KIND_SKELETON ? "skeleton based sprites"
                                                         : nullptr;
    if (kind == nullptr) return s;
    char message[96];
    // The message is cut to fit the 96-byte buffer. For example, it reads "draw_sprite_part: not
    // supported for vector sprites".
    std::snprintf(message, sizeof message, "%s: not supported for %s", builtin, kind);
    ReportRuntimeError(message, false);
    return nullptr;
}

struct BackgroundArgs : GraphicsArgs {
    CBackground* Background() const
    {
        CBackground* b = Background_Data(Rd(0));
        // The report comes from here, so background callers only test for null.
        if (b == nullptr) ReportRuntimeError("Trying to draw non-existing background.", false);
        return b;
    }
    u32 Colour(int i) const { return (u32)Rd64(i); }
};

// The region tiled draws cover: the current room.
void RoomRegion(float* width, float* height)
{
    // The size is zero-initialised before the query fills it.
    int w = 0, h = 0;
    GR_GetRoomSize(&w, &h);
    *width = (float)w;
    *height = (float)h;
}

// ---- Sprites ----

GRAPHICS_BUILTIN(F_DrawSelf)
{
    // draw_self draws the instance's own sprite, and a null self is reported the same way as a
    // missing sprite.
    CSprite* s = self != nullptr ? Sprite_Data(self->spriteIndex) : nullptr;
    if (s == nullptr) {
        ReportRuntimeError("Trying to draw non-existing sprite.", false);
        return;
    }
    // This object stays alive for the whole Draw call below.
    SpriteDrawnInstance drawn(self);
    // The parameters go in this order: frame, blend colour, x, y, x scale, y scale, angle, alpha.
    // draw_sprite_ext fills the same positions from its arguments.
    s->Draw(ImageOf(self), self->imageBlend, self->x, self->y, self->imageXScale, self->imageYScale,
            self->imageAngle, self->imageAlpha);
}

GRAPHICS_BUILTIN(F_DrawSprite)
{
    SpriteArgs a{{args, argc}, self};
    // The sprite is drawn at argument 2 as x and argument 3 as y with no colour or alpha
    // arguments.
    if (CSprite* s = a.Sprite()) s->DrawSimple(a.Frame(), a.F(2), a.F(3));
}

GRAPHICS_BUILTIN(F_DrawSpriteExt)
{
    SpriteArgs a{{args, argc}, self};
    if (CSprite* s = a.Sprite())
        s->Draw(a.Frame(), a.Colour(7), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(8));
}

// The subimage toward zero, a negative one wrapped by the draw.
GRAPHICS_BUILTIN(F_DrawSpritePos)
{
    SpriteArgs a{{args, argc}, self};
    CSprite* s = BitmapSprite(a, "draw_sprite_pos");
    if (s == nullptr) return;
    // Arguments 2 to 9 are read as four x,y corner pairs. For example, argument 4 is the second x
    // and argument 5 the second y.
    float xs[4] = {a.F(2), a.F(4), a.F(6), a.F(8)}, ys[4] = {a.F(3), a.F(5), a.F(7), a.F(9)};
    // The subimage is truncated rather than floored, and the colour is a fixed 0xFFFFFFFF instead
    // of kWhite.
    s->DrawPos(a.T(1), 0xFFFFFFFFu, xs, ys, a.F(10));
}

GRAPHICS_BUILTIN(F_DrawSpriteStretched)
{
    SpriteArgs a{{args, argc}, self};
    // Without an alpha argument, this uses the current draw alpha.
    if (CSprite* s = a.Sprite())
        s->DrawStretched(a.Frame(), kWhite, a.F(2), a.F(3), a.F(4), a.F(5), GR_GetDrawAlpha());
}

GRAPHICS_BUILTIN(F_DrawSpriteStretchedExt)
{
    SpriteArgs a{{args, argc}, self};
    if (CSprite* s = a.Sprite()) s->DrawStretched(a.Frame(), a.Colour(6), a.F(2), a.F(3), a.F(4), a.F(5), a.F(7));
}

GRAPHICS_BUILTIN(F_DrawSpritePart)
{
    SpriteArgs a{{args, argc}, self};
    // The scales are fixed at 1 and the current draw alpha is used.
    if (CSprite* s = BitmapSprite(a, "draw_sprite_part"))
        s->DrawPart(a.Frame(), kWhite, a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), 1.0f, 1.0f,
                    GR_GetDrawAlpha());
}

GRAPHICS_BUILTIN(F_DrawSpritePartExt)
{
    SpriteArgs a{{args, argc}, self};
    if (CSprite* s = BitmapSprite(a, "draw_sprite_part_ext"))
        s->DrawPart(a.Frame(), a.Colour(10), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.F(9),
                    a.F(11));
}

GRAPHICS_BUILTIN(F_DrawSpriteGeneral)
{
    SpriteArgs a{{args, argc}, self};
    CSprite* s = BitmapSprite(a, "draw_sprite_general");
    if (s == nullptr) return;
    // Arguments 11 to 14 supply the four corner colours.
    u32 colours[4] = {a.Colour(11), a.Colour(12), a.Colour(13), a.Colour(14)};
    s->DrawGeneral(a.Frame(), colours, a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.F(9), a.F(10),
                   a.F(15));
}

GRAPHICS_BUILTIN(F_DrawSpriteTiled)
{
    SpriteArgs a{{args, argc}, self};
    CSprite* s = a.Sprite();
    if (s == nullptr) return;
    float w, h;
    RoomRegion(&w, &h);
    // The sprite is tiled in both directions across the whole room from argument 2 and argument 3,
    // with scale 1, kWhite and the current draw alpha.
    s->DrawTiled(a.Frame(), true, true, kWhite, a.F(2), a.F(3), 1.0f, 1.0f, 0.0f, 0.0f, w, h, GR_GetDrawAlpha());
}

GRAPHICS_BUILTIN(F_DrawSpriteTiledExt)
{
    SpriteArgs a{{args, argc}, self};
    CSprite* s = a.Sprite();
    if (s == nullptr) return;
    float w, h;
    RoomRegion(&w, &h);
    // The ext form adds scales from arguments 4 and 5, a colour from argument 6 and an alpha from
    // argument 7.
    s->DrawTiled(a.Frame(), true, true, a.Colour(6), a.F(2), a.F(3), a.F(4), a.F(5), 0.0f, 0.0f, w, h, a.F(7));
}

// ---- Backgrounds ----

GRAPHICS_BUILTIN(F_DrawBackground)
{
    BackgroundArgs a{{args, argc}};
    if (CBackground* b = a.Background()) b->Draw(a.F(1), a.F(2));
}

GRAPHICS_BUILTIN(F_DrawBackgroundExt)
{
    BackgroundArgs a{{args, argc}};
    // The colour is argument 6 and the alpha argument 7, while arguments 1 to 5 go on in order.
    if (CBackground* b = a.Background()) b->DrawExt(a.Colour(6), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(7));
}

GRAPHICS_BUILTIN(F_DrawBackgroundStretched)
{
    BackgroundArgs a{{args, argc}};
    // The stretched draw goes through a free function rather than a member of the background.
    if (CBackground* b = a.Background())
        Background_DrawStretched(b, kWhite, a.F(1), a.F(2), a.F(3), a.F(4), GR_GetDrawAlpha());
}

GRAPHICS_BUILTIN(F_DrawBackgroundStretchedExt)
{
    BackgroundArgs a{{args, argc}};
    if (CBackground* b = a.Background())
        Background_DrawStretched(b, a.Colour(5), a.F(1), a.F(2), a.F(3), a.F(4), a.F(6));
}

GRAPHICS_BUILTIN(F_DrawBackgroundPart)
{
    BackgroundArgs a{{args, argc}};
    // The source rectangle comes from arguments 1 to 4 and the position from arguments 5 and 6,
    // with unit scale, kWhite and the current draw alpha.
    if (CBackground* b = a.Background())
        b->DrawPart(a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), 1.0f, 1.0f, kWhite, GR_GetDrawAlpha());
}

GRAPHICS_BUILTIN(F_DrawBackgroundPartExt)
{
    BackgroundArgs a{{args, argc}};
    if (CBackground* b = a.Background())
        b->DrawPart(a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.Colour(9), a.F(10));
}

GRAPHICS_BUILTIN(F_DrawBackgroundGeneral)
{
    BackgroundArgs a{{args, argc}};
    CBackground* b = a.Background();
    if (b == nullptr) return;
    // Arguments 10 to 13 supply the four corner colours.
    u32 colours[4] = {a.Colour(10), a.Colour(11), a.Colour(12), a.Colour(13)};
    b->DrawGeneral(a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.F(9), colours, a.F(14));
}

GRAPHICS_BUILTIN(F_DrawBackgroundTiled)
{
    BackgroundArgs a{{args, argc}};
    CBackground* b = a.Background();
    if (b == nullptr) return;
    float w, h;
    RoomRegion(&w, &h);
    // As with sprites, the background is tiled in both directions across the whole room size.
    b->DrawTiled(a.F(1), a.F(2), 1.0f, 1.0f, true, true, 0.0f, 0.0f, w, h, kWhite, GR_GetDrawAlpha());
}

GRAPHICS_BUILTIN(F_DrawBackgroundTiledExt)
{
    BackgroundArgs a{{args, argc}};
    CBackground* b = a.Background();
    if (b == nullptr) return;
    float w, h;
    RoomRegion(&w, &h);
    // The ext form adds scales from arguments 3 and 4, a colour from argument 5 and an alpha from
    // argument 6.
    b->DrawTiled(a.F(1), a.F(2), a.F(3), a.F(4), true, true, 0.0f, 0.0f, w, h, a.Colour(5), a.F(6));
}

}  // namespace

void InitSpriteDrawFunctions()
{
    // Each count must cover the highest argument index its built-in reads. draw_sprite_general
    // reads up to index 15, so it registers 16.
    Builtin_Register("draw_self", F_DrawSelf, 0);
    Builtin_Register("draw_sprite", F_DrawSprite, 4);
    Builtin_Register("draw_sprite_ext", F_DrawSpriteExt, 9, true);
    Builtin_Register("draw_sprite_pos", F_DrawSpritePos, 11);
    Builtin_Register("draw_sprite_stretched", F_DrawSpriteStretched, 6);
    Builtin_Register("draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8, true);
    Builtin_Register("draw_sprite_part", F_DrawSpritePart, 8);
    Builtin_Register("draw_sprite_part_ext", F_DrawSpritePartExt, 12, true);
    Builtin_Register("draw_sprite_general", F_DrawSpriteGeneral, 16, true);
    Builtin_Register("draw_sprite_tiled", F_DrawSpriteTiled, 4);
    Builtin_Register("draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8, true);
    Builtin_Register("draw_background", F_DrawBackground, 3);
    Builtin_Register("draw_background_ext", F_DrawBackgroundExt, 8, true);
    Builtin_Register("draw_background_stretched", F_DrawBackgroundStretched, 5);
    Builtin_Register("draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7, true);
    Builtin_Register("draw_background_part", F_DrawBackgroundPart, 7);
    Builtin_Register("draw_background_part_ext", F_DrawBackgroundPartExt, 11, true);
    Builtin_Register("draw_background_general", F_DrawBackgroundGeneral, 15, true);
    Builtin_Register("draw_background_tiled", F_DrawBackgroundTiled, 3);
    Builtin_Register("draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7, true);
}
