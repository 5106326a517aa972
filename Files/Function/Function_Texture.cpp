// The texture built-ins of the graphics group: the textures behind sprites,
// backgrounds and fonts and the texture coordinates of their images on the
// texture pages, texture queries by id, and the sampling switches. Texture
// values are of the pointer kind: a texture id or a page entry's address
// (Graphics_Texture.h); coordinates come back as an array of reals. Missing
// assets are runtime errors that do not end the game.
#include "Function/Function_Texture.h"

#include <cmath>

#include "Background/Background_Main.h"
#include "Code/ErrorReport.h"
#include "Font/Font_Main.h"
#include "Function/Function_GraphicsArgs.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Object/Instance_Class.h"
#include "Sprite/Sprite_Main.h"

namespace {

constexpr const char* kNoSprite = "Trying to get texture from non-existing sprite.";
constexpr const char* kNoBackground = "Trying to get texture from non-existing background.";
constexpr const char* kNoFont = "trying to get texture from non-existing font";

void Report(const char* message)
{
    ReportRuntimeError(message, false);
}

void SetTextureValue(VMValue* result, s64 value)
{
    Value_Free(result);
    result->v64 = value;
    result->kind = VALUE_PTR;
}

// A frame argument: negative takes the calling instance's frame.
int FrameOf(float subimage, const CInstance* self, bool nearest)
{
    float f = nearest ? std::nearbyint(subimage) : std::floor(subimage);
    if (f < 0.0f) return self != nullptr ? Math_TruncToInt32(std::floor(self->imageIndex)) : 0;
    return Math_TruncToInt32(f);
}

// The coordinates of an entry's image on its page: left, top, right, bottom
// (0, 0, 1, 1 for a value that is no entry), then for sprites the crop
// offset and the share of the frame the image covers (0, 0, 1, 1).
void SetUvs(VMValue* result, s64 texture, bool sprite)
{
    double uvs[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    const TexturePageEntry* e = GR_TextureValue_Resolve(texture).entry;
    const GLTexture* page = e != nullptr ? GR_Texture_GetHandle(e->texture) : nullptr;
    if (page != nullptr) {
        const float us = 1.0f / (float)page->Width(), vs = 1.0f / (float)page->Height();
        uvs[0] = e->x * us;
        uvs[1] = e->y * vs;
        uvs[2] = (e->x + e->cropWidth) * us;
        uvs[3] = (e->y + e->cropHeight) * vs;
        uvs[4] = e->xOffset;
        uvs[5] = e->yOffset;
        uvs[6] = e->frameWidth != 0 ? (double)e->width / e->frameWidth : 1.0;
        uvs[7] = e->frameHeight != 0 ? (double)e->height / e->frameHeight : 1.0;
    }
    CreateArrayFromReals(result, uvs, sprite ? 8 : 4);
}

// The texture value of a background or font of a game value's index
// (rounded down); false (reported) when there is none.
bool BackgroundTexture(const VMValue* args, int argc, s64* out)
{
    const CBackground* b = Background_Data(Math_TruncToInt32(std::floor(GraphicsArgs{args, argc}.Real(0))));
    if (b == nullptr) {
        Report(kNoBackground);
        return false;
    }
    *out = Background_GetTexture(b);
    return true;
}

bool FontTexture(const VMValue* args, int argc, s64* out)
{
    const CFontTW* f = Font_Get(Math_TruncToInt32(std::floor(GraphicsArgs{args, argc}.Real(0))));
    if (f == nullptr) {
        Report(kNoFont);
        return false;
    }
    *out = f->GetTexture();
    return true;
}

GRAPHICS_BUILTIN(F_SpriteGetUvs)
{
    GraphicsArgs a{args, argc};
    const CSprite* s = Sprite_Data(Math_TruncToInt32(std::floor(a.Real(0))));
    if (s == nullptr) return Report(kNoSprite);
    if (s->kind != SPRITE_KIND_BITMAP) return Report("sprite_get_uvs: not supported for vector sprites");
    SetUvs(result, s->GetTexture(FrameOf(a.F(1), self, false)), true);
}

GRAPHICS_BUILTIN(F_BackgroundGetUvs)
{
    s64 texture;
    if (BackgroundTexture(args, argc, &texture)) SetUvs(result, texture, false);
}

GRAPHICS_BUILTIN(F_FontGetUvs)
{
    s64 texture;
    if (FontTexture(args, argc, &texture)) SetUvs(result, texture, false);
}

GRAPHICS_BUILTIN(F_SpriteGetTexture)
{
    GraphicsArgs a{args, argc};
    const CSprite* s = Sprite_Data(a.Rd(0));
    if (s == nullptr) return Report(kNoSprite);
    if (s->kind == SPRITE_KIND_VECTOR) {
        Value_SetReal(result, -1);
        return Report("sprite_get_texture: not supported for vector sprites");
    }
    if (s->kind == SPRITE_KIND_SKELETON) {
        Value_SetReal(result, -1);
        return Report("sprite_get_texture: not supported for skeleton based sprites");
    }
    SetTextureValue(result, s->GetTexture(FrameOf(a.F(1), self, true)));
}

GRAPHICS_BUILTIN(F_BackgroundGetTexture)
{
    s64 texture;
    if (BackgroundTexture(args, argc, &texture)) SetTextureValue(result, texture);
}

GRAPHICS_BUILTIN(F_FontGetTexture)
{
    s64 texture;
    if (FontTexture(args, argc, &texture)) SetTextureValue(result, texture);
}

// A texture id argument: read as a 64-bit integer, through single precision
// rounded down, saturating (an entry's address names no id).
int TextureId(const VMValue* args, int argc, int i)
{
    if (i >= argc) return -1;
    s64 value = Arg_GetInt64(args, i);
    return Math_TruncToInt32(std::floor((double)(float)value));
}

GRAPHICS_BUILTIN(F_TextureExists)
{
    Value_SetReal(result, GR_Texture_Exists(TextureId(args, argc, 0)));
}

GRAPHICS_BUILTIN(F_TextureGetWidth)
{
    Value_SetReal(result, GR_Texture_GetWidth(TextureId(args, argc, 0)));
}

GRAPHICS_BUILTIN(F_TextureGetHeight)
{
    Value_SetReal(result, GR_Texture_GetHeight(TextureId(args, argc, 0)));
}

GRAPHICS_BUILTIN(F_TexturePreload)
{
    GR_Texture_Preload(TextureId(args, argc, 0));
}

GRAPHICS_BUILTIN(F_TextureSetPriority)
{
    GR_Texture_SetPriority(TextureId(args, argc, 0), TextureId(args, argc, 1));
}

// On from 0.5 up, in single precision.
GRAPHICS_BUILTIN(F_TextureSetInterpolation)
{
    GR_SetTextureInterpolation(GraphicsArgs{args, argc}.B(0) ? 1 : 0);
}

GRAPHICS_BUILTIN(F_TextureSetInterpolationExt)
{
    GraphicsArgs a{args, argc};
    GR_SetTextureInterpolationExt(Math_TruncToInt32(std::floor(a.Real(0))), a.B(1) ? 1 : 0);
}

GRAPHICS_BUILTIN(F_TextureSetBlending)
{
    GR_SetTextureBlending(GraphicsArgs{args, argc}.B(0));
}

GRAPHICS_BUILTIN(F_TextureSetRepeat)
{
    GR_SetTextureRepeat(GraphicsArgs{args, argc}.B(0) ? 1 : 0);
}

GRAPHICS_BUILTIN(F_TextureSetRepeatExt)
{
    GraphicsArgs a{args, argc};
    GR_SetTextureRepeatExt(Math_TruncToInt32(std::floor(a.Real(0))), a.B(1) ? 1 : 0);
}

}  // namespace

void InitTextureFunctions()
{
    const BuiltinRegistration rows[] = {
        {"sprite_get_uvs", F_SpriteGetUvs, 2},
        {"background_get_uvs", F_BackgroundGetUvs, 2},
        {"font_get_uvs", F_FontGetUvs, 2},
        {"sprite_get_texture", F_SpriteGetTexture, 2},
        {"background_get_texture", F_BackgroundGetTexture, 1},
        {"font_get_texture", F_FontGetTexture, 1},
        {"texture_exists", F_TextureExists, 1},
        {"texture_set_interpolation", F_TextureSetInterpolation, 1},
        {"texture_set_interpolation_ext", F_TextureSetInterpolationExt, 2},
        {"texture_set_blending", F_TextureSetBlending, 1},
        {"texture_set_repeat", F_TextureSetRepeat, 1},
        {"texture_set_repeat_ext", F_TextureSetRepeatExt, 2},
        {"texture_get_width", F_TextureGetWidth, 1},
        {"texture_get_height", F_TextureGetHeight, 1},
        {"texture_preload", F_TexturePreload, 1},
        {"texture_set_priority", F_TextureSetPriority, 2},
    };
    for (const BuiltinRegistration& r : rows) Builtin_Register(r.name, r.function, r.argCount, true);
}
