// The sprite_* built-ins of the resource group: queries, setters, creation
// from files, URLs, the screen and surfaces, copies, merges, deletion and
// saving, over the sprite table.
//
// Conventions: indexes and integer arguments are rounded to the nearest
// integer, ties to even; flags are set from 0.5 up ("at least") or above 0.5
// ("above"), as each built-in says; errors are runtime errors that are not
// fatal; results start as real 0. Byte code decides how many arguments a
// call passes: a position past that count reads as 0 (a flag off, no name).
#include "Function/Function_ResourceSprite.h"

#include <algorithm>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/ErrorReport.h"
#include "Function/Function_GameArgs.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/PNG_Main.h"
#include "Graphics_API/TBitmap.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Room.h"
#include "Object/Object_State.h"
#include "Sprite/Sprite_Main.h"

namespace {

// Each built-in below gets the group's built-in signature, so its body sees result, argc and args
// as used throughout.
#define SPR_BUILTIN(name) GAME_GROUP_BUILTIN(name)

// The argument forms told apart by their count.
constexpr int kAddLaterArgs = 6;
// sprite_replace takes only these two counts (7 or 9) and reports any other count before it reads
// anything.
constexpr int kReplaceLaterArgs = 7;
constexpr int kReplaceOlderArgs = 9;
// sprite_create_from_screen treats exactly 8 arguments as the later form; any other count is read
// as the ten-position older form, with missing positions reading 0.
constexpr int kScreenLaterArgs = 8;
// For sprite_create_from_surface the test runs the other way: only 11 arguments select the older
// form, and every other count is read as the later nine-position form.
constexpr int kSurfaceOlderArgs = 11;
// sprite_save_strip's background.
constexpr u32 kOpaqueBlack = 0xFF000000u;

// All reports in this group go through here, so each is a runtime error that is not fatal and the
// built-in carries on to its return.
void Report(const char* text)
{
    ReportRuntimeError(text, false);
}

// Replaces whatever the result held with a string of its own. A null text still makes a
// string-kind value, but one whose str is null.
void SetText(VMValue* result, const char* text)
{
    // The old contents are freed first, so a string the result already held is not leaked when it
    // is overwritten.
    Value_Free(result);
    result->str = text != nullptr ? MEM_STRDUP(text) : nullptr;
    result->flags = 0;
    result->kind = VALUE_STRING;
}

// Argument readers that stop at the count given.
struct Args {
    // The count byte code passed. Each reader checks against it, so indexes past it read as 0 or
    // null instead of touching args.
    int argc;
    const VMValue* args;

    double Real(int i) const { return i < argc ? Arg_GetReal(args, i) : 0.0; }
    // Uses the round-to-nearest, ties-to-even rule from the conventions: 2.5 gives 2, 3.5 gives 4
    // and -0.5 gives 0.
    int Round(int i) const { return Math_RoundToInt32(Real(i)); }
    // AtLeast and Above differ only at exactly 0.5: AtLeast(i) is true for 0.5, while Above(i) is
    // false for it and true for 0.51.
    bool AtLeast(int i) const { return Real(i) >= 0.5; }
    bool Above(int i) const { return Real(i) > 0.5; }
    // A string argument's text; null when absent.
    const char* Text(int i) const { return i < argc ? Arg_GetString(args, i) : nullptr; }
    // A number: a real, or an int64 read as its real.
    bool IsNumber(int i) const { return i < argc && Arg_IsNumber(args[i]); }
    // Only a value whose kind is string passes. A number that could be read as text does not,
    // which is why sprite_replace and the saves use it as a type check.
    bool IsString(int i) const { return i < argc && args[i].Kind() == VALUE_STRING; }
};

// The sprite named by argument i, or null.
CSprite* SpriteArg(const Args& a, int i)
{
    // A missing position gives null without a table lookup. A present one is rounded, so 2.4 names
    // sprite 2 and 2.6 names sprite 3.
    return i < a.argc ? Sprite_Data(a.Round(i)) : nullptr;
}

// Instances of the current room (active and deactivated) showing the sprite
// recompute their boxes at the next read.
void MarkBoxesDirty(int sprite)
{
    // With no current room there are no instances to mark, so the change to the sprite alone
    // stands.
    const CRoomInstances* room = g_Object.room;
    if (room == nullptr) return;
    for (CInstance* i = room->activeHead; i != nullptr; i = i->next)
        if (i->spriteIndex == sprite) i->bboxDirty = true;
    // Deactivated instances are marked too, so they rebuild their boxes when they are next read
    // instead of keeping boxes from the old sprite data.
    for (CInstance* i = room->deactivatedHead; i != nullptr; i = i->next)
        if (i->spriteIndex == sprite) i->bboxDirty = true;
}

// ---- Queries ---------------------------------------------------------------------------------

SPR_BUILTIN(F_SpriteExists)
{
    Args a{argc, args};
    // Only existence is tested: any index that Sprite_Data resolves gives 1, whatever the sprite's
    // kind.
    Value_SetReal(result, SpriteArg(a, 0) != nullptr ? 1 : 0);
}

SPR_BUILTIN(F_SpriteGetName)
{
    Args a{argc, args};
    // With no argument, -1 is passed as the index; whatever Sprite_Name returns for it, null
    // included, is turned into a string result by SetText.
    SetText(result, Sprite_Name(argc >= 1 ? a.Round(0) : -1));
}

// Each field reader below, used as a template argument, gives a distinct built-in. A missing
// sprite gives -1 rather than the field.
template <int (*Field)(const CSprite*)>
SPR_BUILTIN(F_SpriteQuery)
{
    const CSprite* s = SpriteArg(Args{argc, args}, 0);
    Value_SetReal(result, s != nullptr ? Field(s) : -1);
}

int FrameCountOf(const CSprite* s) { return s->frameCount; }
int WidthOf(const CSprite* s) { return s->width; }
int HeightOf(const CSprite* s) { return s->height; }
int XOffsetOf(const CSprite* s) { return s->originX; }
int YOffsetOf(const CSprite* s) { return s->originY; }
// Flags come back as 1 or 0 so that script code receives a real for them.
int TransparentOf(const CSprite* s) { return s->transparent ? 1 : 0; }
int SmoothOf(const CSprite* s) { return s->smooth ? 1 : 0; }
int PreloadOf(const CSprite* s) { return s->preload ? 1 : 0; }
int BBoxModeOf(const CSprite* s) { return s->bboxMode; }
int BBoxLeftOf(const CSprite* s) { return s->bboxLeft; }
int BBoxRightOf(const CSprite* s) { return s->bboxRight; }
int BBoxTopOf(const CSprite* s) { return s->bboxTop; }
int BBoxBottomOf(const CSprite* s) { return s->bboxBottom; }
int PreciseOf(const CSprite* s) { return s->precise ? 1 : 0; }

// ---- Changes ---------------------------------------------------------------------------------

SPR_BUILTIN(F_SpriteSetOffset)
{
    Args a{argc, args};
    CSprite* s = SpriteArg(a, 0);
    if (s == nullptr) return;
    s->originX = a.Round(1);
    s->originY = a.Round(2);
    // Only bitmap sprites get their bounding radius recomputed from the new origin. Other kinds
    // keep their old radius.
    if (s->kind == SPRITE_KIND_BITMAP) s->boundingRadius = Sprite_BoundingRadius(s->width, s->height, s->originX, s->originY);
    // This runs after the sprite changes, so instances that rebuild their boxes see the new
    // origin.
    MarkBoxesDirty(s->index);
}

SPR_BUILTIN(F_SpriteSetBBoxMode)
{
    Args a{argc, args};
    CSprite* s = SpriteArg(a, 0);
    if (s == nullptr) return;
    // The rounded mode is cast to u32, so a negative mode argument becomes a large unsigned value
    // before SetBoundingBoxMode sees it.
    s->SetBoundingBoxMode((u32)a.Round(1));
    MarkBoxesDirty(s->index);
}

SPR_BUILTIN(F_SpriteSetBBox)
{
    Args a{argc, args};
    CSprite* s = SpriteArg(a, 0);
    if (s == nullptr) return;
    // The four rounded values go in argument order 1 to 4, as one box given to SetBoundingBox.
    s->SetBoundingBox({a.Round(1), a.Round(2), a.Round(3), a.Round(4)});
    MarkBoxesDirty(s->index);
}

SPR_BUILTIN(F_SpriteSetPrecise)
{
    Args a{argc, args};
    CSprite* s = SpriteArg(a, 0);
    if (s == nullptr) return;
    bool on = a.AtLeast(1);
    // Turning precision off is always allowed. Turning it on is refused only for a non-bitmap
    // sprite that has no masks, and then nothing changes and no boxes are marked.
    if (on && s->kind != SPRITE_KIND_BITMAP && !s->masksPresent) {
        Report("sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated");
        return;
    }
    s->SetPrecise(on);
    MarkBoxesDirty(s->index);
}

SPR_BUILTIN(F_SpriteSetAlphaFromSprite)
{
    Args a{argc, args};
    CSprite* s = SpriteArg(a, 0);
    const CSprite* source = SpriteArg(a, 1);
    // A missing sprite at either position returns silently with the result left at real 0; only
    // kind problems are reported.
    if (s == nullptr || source == nullptr) return;
    if (s->kind != SPRITE_KIND_BITMAP) {
        Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
        return;
    }
    if (source->kind != SPRITE_KIND_BITMAP) {
        Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from "
               "is a vector sprite");
        return;
    }
    // This call comes last, after both kind checks, so it is reached only when both sprites are
    // bitmap sprites.
    s->SetAlphaFromSprite(source);
}

SPR_BUILTIN(F_SpriteCollisionMask)
{
    Args a{argc, args};
    CSprite* s = SpriteArg(a, 0);
    if (s == nullptr) {
        Report("Trying to save non-existing sprite bitmap.");
        return;
    }
    if (s->kind != SPRITE_KIND_BITMAP) {
        Report("sprite_collision_mask: not supported for vector sprites");
        return;
    }
    // The sprite is made precise before the mask is built, for whatever mask shape or mode the
    // later arguments give.
    s->precise = true;
    // Argument 1 is an Above flag, so 0.5 leaves it off. Arguments 3 to 6 form the box, 7 is cast
    // to MaskShape and 8 to u32.
    s->SetCollisionMask(a.Above(1), (u32)a.Round(2), {a.Round(3), a.Round(4), a.Round(5), a.Round(6)},
                        (MaskShape)a.Round(7), (u32)a.Round(8));
    MarkBoxesDirty(s->index);
}

// ---- Creation --------------------------------------------------------------------------------

SPR_BUILTIN(F_SpriteAdd)
{
    Args a{argc, args};
    const char* name = a.Text(0);
    int index;
    // The six-argument form shifts everything down by one and passes false for two of the flags.
    // Every other count reads the eight-position form, so a call with 7 arguments reads position 7
    // as 0.
    if (argc == kAddLaterArgs)
        index = Sprite_Add(name, a.Round(1), false, a.AtLeast(2), a.Above(3), false, a.Round(4), a.Round(5));
    else
        index = Sprite_Add(name, a.Round(1), a.AtLeast(2), a.AtLeast(3), a.Above(4), a.Above(5), a.Round(6),
                           a.Round(7));
    Value_SetReal(result, index);
}

SPR_BUILTIN(F_SpriteReplace)
{
    Args a{argc, args};
    // The sprite's existence is checked before the argument count, so a missing sprite is reported
    // even when the count is wrong.
    if (SpriteArg(a, 0) == nullptr) {
        Report("Trying to replace non-existing sprite.");
        return;
    }
    if (argc != kReplaceLaterArgs && argc != kReplaceOlderArgs) {
        Report("sprite_replace: illegal argument count");
        return;
    }
    // Position 0 must be a number, position 1 a string and every later position a number. The loop
    // checks all positions, whichever form the count chose.
    bool typesOk = a.IsNumber(0) && a.IsString(1);
    for (int i = 2; i < argc; ++i) typesOk = typesOk && a.IsNumber(i);
    if (!typesOk) {
        Report("sprite_replace: illegal argument type");
        return;
    }
    int index = a.Round(0);
    // The string is read directly because the type check above has already proved position 1 is a
    // string.
    const char* name = args[1].str;
    int answer;
    if (argc == kReplaceLaterArgs)
        answer = Sprite_Replace(index, name, a.Round(2), true, a.Above(3), a.Above(4), true, a.Round(5), a.Round(6));
    else
        answer = Sprite_Replace(index, name, a.Round(2), a.AtLeast(3), a.AtLeast(4), a.Above(5), a.Above(6),
                                a.Round(7), a.Round(8));
    Value_SetReal(result, answer);
}

// The flags of a sprite made from an image.
struct FromImage {
    bool precise, removeBackground, smooth, preload;
    int xorigin, yorigin;
    bool direct;
};

// A new sprite (its index the result even when nothing is read) of the
// image, which is freed.
void CreateFromImage(VMValue* result, IBitmap* image, const FromImage& f)
{
    // The empty sprite is added and its index returned before the image is checked. A failed
    // capture still leaves a new, empty sprite behind.
    int index = Sprite_AddEmpty();
    Value_SetReal(result, index);
    if (image == nullptr) return;
    Sprite_Data(index)->CreateFromBitmap(image, f.precise, f.removeBackground, f.smooth, f.preload, f.xorigin,
                                         f.yorigin, f.direct);
    // The image is deleted only after CreateFromBitmap has used it. A null image never reaches
    // this line.
    delete image;
}

SPR_BUILTIN(F_SpriteCreateFromScreen)
{
    Args a{argc, args};
    // The capture runs before the count is looked at, so both forms read their rectangle from
    // positions 0 to 3.
    IBitmap* image = GR_ScreenToIBitmap(a.Round(0), a.Round(1), a.Round(2), a.Round(3));
    if (argc == kScreenLaterArgs) {
        bool removeBack = a.Above(4);
        // The later form fixes precise and preload to true and sets direct to the opposite of
        // remove-background, so removing the background turns direct off.
        CreateFromImage(result, image, {true, removeBack, a.Above(5), true, a.Round(6), a.Round(7), !removeBack});
    } else {
        // The older form reads all four flags with Above and always passes direct as false.
        CreateFromImage(result, image, {a.Above(4), a.Above(5), a.Above(6), a.Above(7), a.Round(8), a.Round(9), false});
    }
}

SPR_BUILTIN(F_SpriteCreateFromSurface)
{
    Args a{argc, args};
    IBitmap* image = GR_Surface_ToIBitmap(a.Round(0), a.Round(1), a.Round(2), a.Round(3), a.Round(4));
    if (argc == kSurfaceOlderArgs) {
        // Unlike the screen version, the older surface form always passes direct as true.
        CreateFromImage(result, image, {a.Above(5), a.Above(6), a.Above(7), a.Above(8), a.Round(9), a.Round(10), true});
    } else {
        bool removeBack = a.Above(5);
        // The later surface form fixes preload to false, where the later screen form fixes it to
        // true.
        CreateFromImage(result, image, {true, removeBack, a.Above(6), false, a.Round(7), a.Round(8), !removeBack});
    }
}

// The sprite a frame is added to; reported (with the built-in's own words
// for other kinds) when it is missing or not a bitmap sprite.
CSprite* AddTarget(const Args& a, const char* kindMessage)
{
    // The checks run in order: a missing sprite gets the shared message, and only an existing
    // sprite of another kind gets the built-in's own words.
    CSprite* s = SpriteArg(a, 0);
    if (s == nullptr) {
        Report("Trying to add to non-existing sprite.");
        return nullptr;
    }
    if (s->kind != SPRITE_KIND_BITMAP) {
        Report(kindMessage);
        return nullptr;
    }
    return s;
}

void AddImage(CSprite* s, IBitmap* image, bool removeBack, bool smooth)
{
    if (image == nullptr) return;
    // Direct is again the opposite of remove-background. The image is deleted only after
    // AddFromBitmap has used it.
    s->AddFromBitmap(image, removeBack, smooth, !removeBack);
    delete image;
}

SPR_BUILTIN(F_SpriteAddFromScreen)
{
    Args a{argc, args};
    CSprite* s = AddTarget(a, "sprite_add_from_screen: not supported with vector sprites");
    if (s == nullptr) return;
    // The rectangle comes from positions 1 to 4, one place later than in the create form because
    // position 0 names the sprite.
    AddImage(s, GR_ScreenToIBitmap(a.Round(1), a.Round(2), a.Round(3), a.Round(4)), a.Above(5), a.Above(6));
}

SPR_BUILTIN(F_SpriteAddFromSurface)
{
    Args a{argc, args};
    CSprite* s = AddTarget(a, "sprite_add_from_surface: not supported with vector sprites");
    if (s == nullptr) return;
    // Position 1 is the surface and positions 2 to 5 its rectangle, so the flags move to 6 and 7.
    AddImage(s, GR_Surface_ToIBitmap(a.Round(1), a.Round(2), a.Round(3), a.Round(4), a.Round(5)), a.Above(6),
             a.Above(7));
}

SPR_BUILTIN(F_SpriteUnsupported)
{
    WarningConsole->Output("unsupported function\n");
    // The warning is written to the console, not reported as a runtime error, and scripts get -1
    // back.
    Value_SetReal(result, -1);
}

SPR_BUILTIN(F_SpriteDuplicate)
{
    Args a{argc, args};
    const CSprite* s = SpriteArg(a, 0);
    if (s == nullptr) return Report("Trying to duplicate non-existing sprite.");
    // Vector and skeleton kinds get separate messages. Any other kind reaches Sprite_Duplicate,
    // whose index becomes the result.
    if (s->kind == SPRITE_KIND_VECTOR) return Report("sprite_duplicate: not supported for vector sprites");
    if (s->kind == SPRITE_KIND_SKELETON) return Report("sprite_duplicate: not supported for skeleton based sprites");
    Value_SetReal(result, Sprite_Duplicate(s->index));
}

// The checks of sprite_assign and sprite_merge, in their order; false after
// a report.
bool PairUsable(const CSprite* to, const CSprite* from, const char* const messages[6])
{
    // The first test that matches picks the message. If both sprites are missing, messages[0] is
    // used; if the destination is a vector sprite and the source is missing, messages[1] is used.
    const char* failed = to == nullptr                             ? messages[0]
                         : from == nullptr                         ? messages[1]
                         : to->kind == SPRITE_KIND_VECTOR          ? messages[2]
                         : from->kind == SPRITE_KIND_VECTOR        ? messages[3]
                         : to->kind == SPRITE_KIND_SKELETON        ? messages[4]
                         : from->kind == SPRITE_KIND_SKELETON      ? messages[5]
                                                                   : nullptr;
    if (failed != nullptr) Report(failed);
    return failed == nullptr;
}

SPR_BUILTIN(F_SpriteAssign)
{
    static const char* const kMessages[6] = {
        "Cannot assign to non-existing sprite",
        "Cannot assign from non-existing sprite",
        "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite",
        "sprite_assign: not supported for vector sprites - source sprite is a vector sprite",
        "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
        "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite",
    };
    Args a{argc, args};
    CSprite* to = SpriteArg(a, 0);
    const CSprite* from = SpriteArg(a, 1);
    if (!PairUsable(to, from, kMessages)) return;
    // A failed assign is reported but changes nothing in the result, which stays real 0 either
    // way.
    if (!Sprite_Assign(to->index, from->index)) Report("Error assigning a sprite.");
}

SPR_BUILTIN(F_SpriteMerge)
{
    static const char* const kMessages[6] = {
        "Trying to merge to non-existing sprite.",
        "Trying to merge from non-existing sprite.",
        "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite",
        "sprite_merge: not supported for vector sprites - source sprite is a vector sprite",
        "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
        "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite",
    };
    Args a{argc, args};
    CSprite* to = SpriteArg(a, 0);
    const CSprite* from = SpriteArg(a, 1);
    if (!PairUsable(to, from, kMessages)) return;
    // Merge gives no result and reports nothing; the result stays real 0.
    to->Merge(from);
}

SPR_BUILTIN(F_SpriteDelete)
{
    Args a{argc, args};
    const CSprite* s = SpriteArg(a, 0);
    if (s == nullptr) return Report("Trying to delete non-existing sprite.");
    // Sprite_Delete's success becomes 1 or 0. A missing sprite is reported and leaves the result
    // at real 0.
    Value_SetReal(result, Sprite_Delete(s->index) ? 1 : 0);
}

// The sprite of a save, with its checks; null after a report.
const CSprite* SaveTarget(const Args& a, int nameAt, const char* kindMessage)
{
    const CSprite* s = SpriteArg(a, 0);
    if (s == nullptr) {
        Report("Trying to save non-existing sprite bitmap.");
        return nullptr;
    }
    // A number in the name position counts as no name, so it is reported the same way as an empty
    // string.
    const char* name = a.IsString(nameAt) ? a.args[nameAt].str : nullptr;
    if (name == nullptr || name[0] == 0) {
        Report("Trying to save sprite bitmap to empty image file name.");
        return nullptr;
    }
    // The kind is checked last, so a bad name on a vector sprite gets the name message rather than
    // the kind message.
    if (s->kind != SPRITE_KIND_BITMAP) {
        Report(kindMessage);
        return nullptr;
    }
    return s;
}

SPR_BUILTIN(F_SpriteSave)
{
    Args a{argc, args};
    const CSprite* s = SaveTarget(a, 2, "sprite_save: not supported for vector sprites");
    if (s == nullptr) return;
    // The frame index is rounded and passed unchecked; a null image back from GetFrameImage is
    // taken as failure.
    IBitmap* image = s->GetFrameImage(a.Round(1));
    if (image == nullptr) {
        WarningConsole->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    int stride = 0;
    // Unlock runs even when Lock gives null rows, and the image is deleted afterwards.
    const u8* rows = image->Lock(0, nullptr, &stride);
    if (rows != nullptr) write_png_file(args[2].str, rows, image->GetWidth(), image->GetHeight());
    image->Unlock();
    delete image;
}

SPR_BUILTIN(F_SpriteSaveStrip)
{
    Args a{argc, args};
    const CSprite* s = SaveTarget(a, 1, "sprite_save_strip: not supported for vector sprites");
    // A sprite with no frames returns quietly, with no warning and no file written.
    if (s == nullptr || !s->HasFrames()) return;
    int w = s->width, h = s->height, frames = s->frameCount;
    for (int f = 0; f < frames; ++f) {
        // Every frame is checked before the strip is allocated, so one missing or invalid bitmap
        // stops the save without a partial file.
        if ((size_t)f >= s->bitmaps.size() || !s->bitmaps[(size_t)f]->IsValid()) {
            WarningConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
    }
    // The strip is frames times w wide. Any pixel not covered by a frame, such as one past a
    // narrower frame's edge, keeps the opaque background.
    CBitmap32 strip(frames * w, h, kOpaqueBlack);
    if (!strip.IsValid()) return;
    u32* out = strip.GetBits();
    for (int f = 0; f < frames; ++f) {
        const CBitmap32* b = s->bitmaps[(size_t)f];
        // Frames larger than the sprite are clipped to w by h, and smaller ones copy only their
        // own size.
        int cols = std::min(w, b->GetWidth()), rows = std::min(h, b->GetHeight());
        for (int y = 0; y < rows; ++y)
            std::memcpy(out + (size_t)y * frames * w + (size_t)f * w, b->GetBits() + (size_t)y * b->GetWidth(),
                        (size_t)cols * 4);
    }
    write_png_file(args[1].str, (const u8*)out, frames * w, h);
}

// Scripts calling these names get the default real 0 and nothing else happens.
SPR_BUILTIN(F_SpriteNoEffect) {}

}  // namespace

void InitSpriteResourceFunctions()
{
    struct Row {
        const char* name;
        BuiltinFunction function;
        int argCount;
        bool changes;
    };
    // Each row's name, function, count and flag go to Builtin_Register unchanged. Several names
    // share one function, such as sprite_get_name and sprite_name.
    static const Row rows[] = {
        // Queries.
        {"sprite_exists", F_SpriteExists, 1, false},
        {"sprite_get_name", F_SpriteGetName, 1, false},
        {"sprite_name", F_SpriteGetName, 1, false},
        {"sprite_get_number", F_SpriteQuery<FrameCountOf>, 1, false},
        {"sprite_get_width", F_SpriteQuery<WidthOf>, 1, false},
        {"sprite_get_height", F_SpriteQuery<HeightOf>, 1, false},
        {"sprite_get_xoffset", F_SpriteQuery<XOffsetOf>, 1, false},
        {"sprite_get_yoffset", F_SpriteQuery<YOffsetOf>, 1, false},
        {"sprite_get_transparent", F_SpriteQuery<TransparentOf>, 1, false},
        {"sprite_get_smooth", F_SpriteQuery<SmoothOf>, 1, false},
        {"sprite_get_preload", F_SpriteQuery<PreloadOf>, 1, false},
        {"sprite_get_bbox_mode", F_SpriteQuery<BBoxModeOf>, 1, false},
        {"sprite_get_bbox_left", F_SpriteQuery<BBoxLeftOf>, 1, false},
        {"sprite_get_bbox_right", F_SpriteQuery<BBoxRightOf>, 1, false},
        {"sprite_get_bbox_top", F_SpriteQuery<BBoxTopOf>, 1, false},
        {"sprite_get_bbox_bottom", F_SpriteQuery<BBoxBottomOf>, 1, false},
        {"sprite_get_precise", F_SpriteQuery<PreciseOf>, 1, false},
        // Setters.
        {"sprite_set_offset", F_SpriteSetOffset, 3, true},
        {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2, true},
        {"sprite_set_bbox", F_SpriteSetBBox, 5, true},
        {"sprite_set_precise", F_SpriteSetPrecise, 2, true},
        {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2, true},
        {"sprite_collision_mask", F_SpriteCollisionMask, 9, true},
        // Creation and copies.
        {"sprite_add", F_SpriteAdd, 6, true},
        {"sprite_replace", F_SpriteReplace, 7, true},
        {"sprite_create_from_screen", F_SpriteCreateFromScreen, 8, true},
        {"sprite_add_from_screen", F_SpriteAddFromScreen, 7, true},
        {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9, true},
        {"sprite_add_from_surface", F_SpriteAddFromSurface, 8, true},
        {"sprite_add_sprite", F_SpriteUnsupported, 1, true},
        {"sprite_replace_sprite", F_SpriteUnsupported, 2, true},
        {"sprite_duplicate", F_SpriteDuplicate, 1, true},
        {"sprite_assign", F_SpriteAssign, 2, true},
        {"sprite_merge", F_SpriteMerge, 2, true},
        {"sprite_delete", F_SpriteDelete, 1, true},
        {"sprite_save", F_SpriteSave, 3, true},
        {"sprite_save_strip", F_SpriteSaveStrip, 2, true},
        {"sprite_set_cache_size", F_SpriteNoEffect, 2, true},
        {"sprite_set_cache_size_ext", F_SpriteNoEffect, 3, true},
        {"sprite_get_tpe", F_SpriteNoEffect, 2, true},
    };
    // The rows are registered in table order, each through its own Builtin_Register call.
    for (const Row& r : rows) Builtin_Register(r.name, r.function, r.argCount, r.changes);
}
