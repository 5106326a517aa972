// The skeleton built-ins of the graphics group: animation, track, mix, skin
// and attachment control of the calling instance's skeleton, its bones
// through ds_maps, the draws of a skeleton sprite with an explicit
// animation, skin, frame or time, and the lists of a skeleton sprite's
// animations, skins and slots.
//
// The control built-ins do nothing without a skeleton on the caller and
// give their preset result: -1 for reals, "" for names (0 for a duration).
// Where a count or kinds are required, another count or kind reports
// "<name>: Illegal argument count" / "<name>: Illegal argument type" (not
// fatal) and nothing more happens. A name that is not a string is no name:
// the draws then take the first animation and the default skin, the other
// operations do nothing.
#include "Function/Function_Skeleton.h"

#include <cstdio>

#include "Animation/SkeletonAnimation_Class.h"
#include "Base/MemoryManager.h"
#include "Code/ErrorReport.h"
#include "Function/Function_GraphicsArgs.h"
#include "Object/Instance_Class.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Support/Support_DS.h"

namespace {

struct SkeletonArgs : GraphicsArgs {
    const char* builtin;

    void Report(const char* what) const
    {
        char message[128];
        std::snprintf(message, sizeof message, "%s: %s", builtin, what);
        ReportRuntimeError(message, false);
    }
    // False (reported) for another count.
    bool Count(int n) const
    {
        if (argc == n) return true;
        Report("Illegal argument count");
        return false;
    }
    bool IsString(int i) const { return Has(i) && args[i].Kind() == VALUE_STRING; }
    bool IsNumber(int i) const
    {
        if (!Has(i)) return false;
        const u32 k = args[i].Kind();
        return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
    }
    // False (reported) when the argument is not of the kind.
    bool StringAt(int i) const { return IsString(i) || (Report("Illegal argument type"), false); }
    bool NumberAt(int i) const { return IsNumber(i) || (Report("Illegal argument type"), false); }
    // The text of a string argument; null for another kind.
    const char* Name(int i) const { return IsString(i) ? (args[i].str != nullptr ? args[i].str : "") : nullptr; }
    // Handles and tracks: to the nearest integer, halves to even.
    int Index(int i) const { return Rd(i); }
    // Frames: toward zero.
    int Frame(int i) const { return T(i); }
    u32 Colour(int i) const { return (u32)Rd64(i); }
};

SkeletonArgs ArgsOf(const char* builtin, VMValue* args, int argc)
{
    return SkeletonArgs{{args, argc}, builtin};
}

CSkeletonInstance* SkeletonOf(CInstance* self)
{
    return self != nullptr ? self->GetSkeleton() : nullptr;
}

// The skeleton data of a skeleton sprite; null for another sprite or none.
const CSkeletonSprite* SkeletonSprite(int index)
{
    const CSprite* s = Sprite_Data(index);
    return s != nullptr && s->kind == SPRITE_KIND_SKELETON ? s->skeleton : nullptr;
}

void SetReal(VMValue* result, double value)
{
    Value_SetReal(result, value);
}

void SetText(VMValue* result, const std::string& text)
{
    Value_Free(result);
    result->str = MEM_STRDUP(text.c_str());
    result->flags = 0;
    result->kind = VALUE_STRING;
}

// ---- Animations ----

GRAPHICS_BUILTIN(F_SkeletonAnimationSet)
{
    SetReal(result, -1);
    const SkeletonArgs a = ArgsOf("skeleton_animation_set", args, argc);
    if (!a.Count(1) || !a.StringAt(0)) return;
    CSkeletonInstance* sk = SkeletonOf(self);
    if (sk == nullptr) return;
    sk->SetAnimation(a.Name(0));
    self->imageIndex = 0;
    SetReal(result, 1);
}

// skeleton_animation_get() and skeleton_animation_get_ext(track): the
// track when exactly one is given, else track 0.
GRAPHICS_BUILTIN(F_SkeletonAnimationGet)
{
    const SkeletonArgs a = ArgsOf("skeleton_animation_get", args, argc);
    CSkeletonInstance* sk = SkeletonOf(self);
    SetText(result, sk != nullptr ? sk->GetAnimationName(argc == 1 ? a.Index(0) : 0) : "");
}

GRAPHICS_BUILTIN(F_SkeletonAnimationGetDuration)
{
    SetReal(result, 0);
    const SkeletonArgs a = ArgsOf("skeleton_animation_get_duration", args, argc);
    CSkeletonInstance* sk = SkeletonOf(self);
    const char* name = a.Name(0);
    if (sk != nullptr && name != nullptr) SetReal(result, sk->GetAnimationDuration(name));
}

GRAPHICS_BUILTIN(F_SkeletonAnimationClear)
{
    SetReal(result, -1);
    const SkeletonArgs a = ArgsOf("skeleton_animation_clear", args, argc);
    CSkeletonInstance* sk = SkeletonOf(self);
    if (sk == nullptr) return;
    sk->ClearTrack(a.Index(0));
    SetReal(result, 0);
}

GRAPHICS_BUILTIN(F_SkeletonAnimationMix)
{
    SetReal(result, -1);
    const SkeletonArgs a = ArgsOf("skeleton_animation_mix", args, argc);
    if (!a.Count(3)) return;
    CSkeletonInstance* sk = SkeletonOf(self);
    const char *from = a.Name(0), *to = a.Name(1);
    if (sk == nullptr || from == nullptr || to == nullptr) return;
    sk->SetMix(from, to, a.F(2));
    SetReal(result, 1);
}

GRAPHICS_BUILTIN(F_SkeletonAnimationSetExt)
{
    SetReal(result, -1);
    const SkeletonArgs a = ArgsOf("skeleton_animation_set_ext", args, argc);
    if (!a.Count(2) || !a.StringAt(0) || !a.NumberAt(1)) return;
    CSkeletonInstance* sk = SkeletonOf(self);
    if (sk == nullptr) return;
    sk->SetAnimationOnTrack(a.Name(0), a.Index(1));
    SetReal(result, 1);
}

// ---- Skins and attachments ----

GRAPHICS_BUILTIN(F_SkeletonSkinSet)
{
    SetReal(result, -1);
    const SkeletonArgs a = ArgsOf("skeleton_skin_set", args, argc);
    if (!a.Count(1) || !a.StringAt(0)) return;
    CSkeletonInstance* sk = SkeletonOf(self);
    if (sk == nullptr) return;
    sk->SetSkin(a.Name(0));
    SetReal(result, 1);
}

GRAPHICS_BUILTIN(F_SkeletonSkinGet)
{
    CSkeletonInstance* sk = SkeletonOf(self);
    SetText(result, sk != nullptr ? sk->GetSkinName() : "");
}

// The attachment is named by a string, or by a sprite index whose sprite's
// name it takes (an index naming no sprite empties the slot).
GRAPHICS_BUILTIN(F_SkeletonAttachmentSet)
{
    SetReal(result, -1);
    const SkeletonArgs a = ArgsOf("skeleton_attachment_set", args, argc);
    if (!a.Count(2) || !a.StringAt(0)) return;
    CSkeletonInstance* sk = SkeletonOf(self);
    if (sk == nullptr) return;
    const char* name = a.Name(1);
    if (name == nullptr) {
        if (!a.IsNumber(1)) return;
        const CSprite* s = Sprite_Data(a.Index(1));
        name = s != nullptr ? s->name : nullptr;
    }
    sk->SetAttachment(a.Name(0), name);
    SetReal(result, 1);
}

GRAPHICS_BUILTIN(F_SkeletonAttachmentGet)
{
    const SkeletonArgs a = ArgsOf("skeleton_attachment_get", args, argc);
    CSkeletonInstance* sk = SkeletonOf(self);
    const char* slot = a.Name(0);
    SetText(result, sk != nullptr && slot != nullptr ? sk->GetAttachmentName(slot) : "");
}

// skeleton_attachment_create(name, sprite, frame, x, y, xscale, yscale,
// angle): a region over the sprite frame's page entry.
GRAPHICS_BUILTIN(F_SkeletonAttachmentCreate)
{
    SetReal(result, -1);
    const SkeletonArgs a = ArgsOf("skeleton_attachment_create", args, argc);
    if (!a.Count(8)) return;
    CSkeletonInstance* sk = SkeletonOf(self);
    const char* name = a.Name(0);
    const CSprite* s = Sprite_Data(a.Index(1));
    const int frame = a.Frame(2);
    if (sk == nullptr || name == nullptr || s == nullptr || frame < 0) return;
    const TexturePageEntry* entry =
        s->HasFrames() && !s->entries.empty() ? s->entries[(size_t)(frame % s->frameCount) % s->entries.size()]
                                              : nullptr;
    sk->CreateAttachmentFromSprite(name, s->name, entry, s->width, s->height, a.F(3), a.F(4), a.F(5), a.F(6),
                                   a.F(7));
    SetReal(result, 1);
}

GRAPHICS_BUILTIN(F_SkeletonCollisionDrawSet)
{
    SetReal(result, -1);
    const SkeletonArgs a = ArgsOf("skeleton_collision_draw_set", args, argc);
    if (!a.Count(1) || !a.NumberAt(0)) return;
    CSkeletonInstance* sk = SkeletonOf(self);
    if (sk == nullptr) return;
    sk->drawCollision = a.F(0) > 0.5f;
    SetReal(result, 1);
}

// ---- Bones ----

using BoneOperation = bool (*)(CSkeletonInstance* sk, const char* bone, int map);

// (bone name, ds_map): 1 when the bone and the map exist, else 0.
void BoneBuiltin(VMValue* result, CInstance* self, int argc, VMValue* args, const char* builtin, BoneOperation op)
{
    SetReal(result, -1);
    const SkeletonArgs a = ArgsOf(builtin, args, argc);
    if (!a.Count(2)) return;
    CSkeletonInstance* sk = SkeletonOf(self);
    const char* bone = a.Name(0);
    if (sk == nullptr || bone == nullptr || !a.IsNumber(1)) return;
    SetReal(result, op(sk, bone, a.Index(1)) ? 1 : 0);
}

GRAPHICS_BUILTIN(F_SkeletonBoneDataGet)
{
    BoneBuiltin(result, self, argc, args, "skeleton_bone_data_get",
                [](CSkeletonInstance* sk, const char* bone, int map) { return sk->GetBoneData(bone, map); });
}

GRAPHICS_BUILTIN(F_SkeletonBoneDataSet)
{
    BoneBuiltin(result, self, argc, args, "skeleton_bone_data_set",
                [](CSkeletonInstance* sk, const char* bone, int map) { return sk->SetBoneData(bone, map); });
}

GRAPHICS_BUILTIN(F_SkeletonBoneStateGet)
{
    BoneBuiltin(result, self, argc, args, "skeleton_bone_state_get",
                [](CSkeletonInstance* sk, const char* bone, int map) { return sk->GetBoneState(bone, map); });
}

GRAPHICS_BUILTIN(F_SkeletonBoneStateSet)
{
    BoneBuiltin(result, self, argc, args, "skeleton_bone_state_set",
                [](CSkeletonInstance* sk, const char* bone, int map) { return sk->SetBoneState(bone, map); });
}

// ---- Draws ----

// draw_skeleton(sprite, animation, skin, frame, x, y, xscale, yscale, angle,
// colour, alpha).
GRAPHICS_BUILTIN(F_DrawSkeleton)
{
    SetReal(result, -1);
    const SkeletonArgs a = ArgsOf("draw_skeleton", args, argc);
    if (!a.Count(11)) return;
    if (const CSkeletonSprite* s = SkeletonSprite(a.Index(0)))
        s->DrawAnimation(a.Name(1), a.Name(2), a.Frame(3), a.Colour(9), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8),
                         a.F(10));
}

// draw_skeleton_time(sprite, animation, skin, seconds, x, y, xscale, yscale,
// angle, colour, alpha).
GRAPHICS_BUILTIN(F_DrawSkeletonTime)
{
    SetReal(result, -1);
    const SkeletonArgs a = ArgsOf("draw_skeleton_time", args, argc);
    if (!a.Count(11)) return;
    if (const CSkeletonSprite* s = SkeletonSprite(a.Index(0)))
        s->DrawTime(a.Name(1), a.Name(2), a.Colour(9), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.F(10));
}

// draw_skeleton_collision(sprite, animation, frame, x, y, xscale, yscale,
// angle, colour): the lines take the drawing colour.
GRAPHICS_BUILTIN(F_DrawSkeletonCollision)
{
    SetReal(result, -1);
    const SkeletonArgs a = ArgsOf("draw_skeleton_collision", args, argc);
    if (!a.Count(9)) return;
    if (const CSkeletonSprite* s = SkeletonSprite(a.Index(0)))
        s->DrawCollision(a.Name(1), a.Frame(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7));
}

// ---- Lists ----

using ListOperation = bool (CSkeletonSprite::*)(int list) const;

// (sprite, ds_list): the sprite must be a skeleton and the list exist.
void ListBuiltin(VMValue* result, int argc, VMValue* args, const char* builtin, ListOperation op)
{
    SetReal(result, -1);
    const SkeletonArgs a = ArgsOf(builtin, args, argc);
    if (!a.Count(2)) return;
    const CSkeletonSprite* s = SkeletonSprite(a.Index(0));
    if (s == nullptr) {
        a.Report("Sprite is not a Skeleton");
        return;
    }
    if (!a.IsNumber(1)) return;
    if (!(s->*op)(a.Index(1))) ReportRuntimeError(DS_NoSuchStructure, false);
}

GRAPHICS_BUILTIN(F_SkeletonAnimationList)
{
    ListBuiltin(result, argc, args, "skeleton_animation_list", &CSkeletonSprite::ListAnimations);
}

GRAPHICS_BUILTIN(F_SkeletonSkinList)
{
    ListBuiltin(result, argc, args, "skeleton_skin_list", &CSkeletonSprite::ListSkins);
}

GRAPHICS_BUILTIN(F_SkeletonSlotData)
{
    ListBuiltin(result, argc, args, "skeleton_slot_data", &CSkeletonSprite::ListSlots);
}

}  // namespace

void InitSkeletonFunctions()
{
    static const BuiltinRegistration kRows[] = {
        {"skeleton_animation_set", F_SkeletonAnimationSet, 1},
        {"skeleton_animation_get", F_SkeletonAnimationGet, 0},
        {"skeleton_animation_mix", F_SkeletonAnimationMix, 3},
        {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2},
        {"skeleton_animation_get_ext", F_SkeletonAnimationGet, 1},
        {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1},
        {"skeleton_animation_clear", F_SkeletonAnimationClear, 1},
        {"skeleton_skin_set", F_SkeletonSkinSet, 1},
        {"skeleton_skin_get", F_SkeletonSkinGet, 0},
        {"skeleton_attachment_set", F_SkeletonAttachmentSet, 2},
        {"skeleton_attachment_get", F_SkeletonAttachmentGet, 1},
        {"skeleton_attachment_create", F_SkeletonAttachmentCreate, 8},
        {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1},
        {"skeleton_bone_data_get", F_SkeletonBoneDataGet, 2},
        {"skeleton_bone_data_set", F_SkeletonBoneDataSet, 2},
        {"skeleton_bone_state_get", F_SkeletonBoneStateGet, 2},
        {"skeleton_bone_state_set", F_SkeletonBoneStateSet, 2},
        {"draw_skeleton", F_DrawSkeleton, 11},
        {"draw_skeleton_time", F_DrawSkeletonTime, 11},
        {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
        {"skeleton_animation_list", F_SkeletonAnimationList, 2},
        {"skeleton_skin_list", F_SkeletonSkinList, 2},
        {"skeleton_slot_data", F_SkeletonSlotData, 2},
    };
    Builtin_RegisterAll(kRows);
}
