// The script_*, timeline_*, object_* and room_* built-ins of the resource
// group and the asset look-ups, over the tables of the game model.
//
// Conventions: indexes and integer arguments are rounded to the nearest
// integer, ties to even, unless a built-in says truncated; a flag is set from
// 0.5 up; errors are runtime errors that are not fatal; results start as real
// 0. Queries of objects give -1 for a missing object.
#include "Function/Function_Resource.h"

#include "Function/Function_SoundFont.h"

#include <cstring>

#include "Base/Console.h"
#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Code/ErrorReport.h"
#include "Code/ResourceNames.h"
#include "Code/VM.h"
#include "Function/Function_GameArgs.h"
#include "Object/Object_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Object/Object_Seams.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Script/Script_Main.h"
#include "TimeLine/TimeLine_Main.h"

namespace {

#define RES_BUILTIN(name) GAME_GROUP_BUILTIN(name)

using namespace gameargs;

int TruncArg(const VMValue* args, int i)
{
    return Math_TruncToInt32(Arg_GetReal(args, i));
}

bool FlagArg(const VMValue* args, int i)
{
    return Arg_GetReal(args, i) >= 0.5;
}

void SetReal(VMValue* result, double d)
{
    Value_SetReal(result, d);
}

// A string result holding a copy of text (null: a string without text).
void SetText(VMValue* result, const char* text)
{
    Value_Free(result);
    result->str = text != nullptr ? MEM_STRDUP(text) : nullptr;
    result->flags = 0;
    result->kind = VALUE_STRING;
}

void Report(const char* text)
{
    ReportRuntimeError(text, false);
}

// ---- Scripts --------------------------------------------------------------------------

RES_BUILTIN(F_ScriptExists)
{
    SetReal(result, Script_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}

RES_BUILTIN(F_ScriptGetName)
{
    SetText(result, Script_Name(RoundArg(args, 0)));
}

RES_BUILTIN(F_ScriptGetText)
{
    CScript* s = Script_Data(RoundArg(args, 0));
    SetText(result, s != nullptr && s->text != nullptr ? s->GetText() : nullptr);
}

RES_BUILTIN(F_ScriptExecute)
{
    if (argc < 1 || args[0].Kind() != VALUE_REAL || !Script_Exists(Math_RoundToInt32(args[0].real))) {
        Report("Trying to execute non-existing script.");
        return;
    }
    int index = Math_RoundToInt32(args[0].real);
    int n = (argc > VM_ARGUMENT_SLOTS ? VM_ARGUMENT_SLOTS : argc) - 1;
    VMValue local{};
    try {
        Script_Run(index, self, other, n, &local, args + 1);
    } catch (...) {
        Value_Free(&local);
        throw;
    }
    if (g_Code.errorFlag) Report(g_Code.lastCompileError != nullptr ? g_Code.lastCompileError : "");
    Value_Copy(result, &local);
    Value_Free(&local);
}

// ---- Timelines ------------------------------------------------------------------------

RES_BUILTIN(F_TimelineExists)
{
    SetReal(result, TimeLine_Exists(RoundArg(args, 0)) ? 1 : 0);
}

RES_BUILTIN(F_TimelineGetName)
{
    SetText(result, TimeLine_Name(RoundArg(args, 0)));
}

RES_BUILTIN(F_TimelineAdd)
{
    SetReal(result, TimeLine_Add());
}

RES_BUILTIN(F_TimelineDelete)
{
    int index = RoundArg(args, 0);
    if (!TimeLine_Exists(index)) {
        Report("Trying to delete non-existing timeline.");
        return;
    }
    SetReal(result, TimeLine_Delete(index) ? 1 : 0);
}

RES_BUILTIN(F_TimelineMomentClear)
{
    CTimeLine* t = TimeLine_Data(RoundArg(args, 0));
    if (t != nullptr) t->ClearMoment(RoundArg(args, 1));
}

RES_BUILTIN(F_TimelineClear)
{
    CTimeLine* t = TimeLine_Data(RoundArg(args, 0));
    if (t != nullptr) t->Clear();
}

RES_BUILTIN(F_TimelineMomentAddScript)
{
    CTimeLine* t = TimeLine_Data(RoundArg(args, 0));
    if (t != nullptr) t->AddScriptMoment(RoundArg(args, 1), RoundArg(args, 2));
}

RES_BUILTIN(F_TimelineMomentAdd)
{
    ErrorConsole->Output("timeline_moment_add :: deprecated function\n");
}

RES_BUILTIN(F_TimelineSize)
{
    CTimeLine* t = TimeLine_Data(RoundArg(args, 0));
    SetReal(result, t != nullptr ? t->GetCount() : 0);
}

RES_BUILTIN(F_TimelineMaxMoment)
{
    CTimeLine* t = TimeLine_Data(RoundArg(args, 0));
    SetReal(result, t != nullptr && t->GetCount() > 0 ? t->GetTime(t->GetCount() - 1) : 0);
}

// ---- Objects ----------------------------------------------------------------------------

CObject* ObjectArg(const VMValue* args, int i)
{
    return Object_Data(RoundArg(args, i));
}

RES_BUILTIN(F_ObjectExists)
{
    SetReal(result, ObjectArg(args, 0) != nullptr ? 1 : 0);
}

RES_BUILTIN(F_ObjectGetName)
{
    SetText(result, Object_Name(RoundArg(args, 0)));
}

// The queries of one field: -1 for a missing object.
template <int (*Field)(const CObject*)>
RES_BUILTIN(F_ObjectQuery)
{
    const CObject* o = ObjectArg(args, 0);
    SetReal(result, o != nullptr ? Field(o) : -1);
}

int FieldSprite(const CObject* o) { return o->spriteIndex; }
int FieldDepth(const CObject* o) { return o->depth; }
int FieldMask(const CObject* o) { return o->maskIndex; }
int FieldParent(const CObject* o) { return o->parentIndex; }
int FieldSolid(const CObject* o) { return o->IsSolid() ? 1 : 0; }
int FieldVisible(const CObject* o) { return o->IsVisible() ? 1 : 0; }
int FieldPersistent(const CObject* o) { return o->IsPersistent() ? 1 : 0; }
int FieldPhysics(const CObject* o) { return o->physics.uses ? 1 : 0; }

RES_BUILTIN(F_ObjectIsAncestor)
{
    const CObject* o = ObjectArg(args, 0);
    int ancestor = RoundArg(args, 1);
    if (o == nullptr) {
        SetReal(result, -1);
        return;
    }
    int answer = 0;
    for (int guard = Object_Count() + 1; guard > 0; --guard) {
        int parent = o->parentIndex;
        if (parent == ancestor) {
            answer = 1;
            break;
        }
        o = Object_Data(parent);
        if (o == nullptr) break;
    }
    SetReal(result, answer);
}

RES_BUILTIN(F_ObjectSetSprite)
{
    if (CObject* o = ObjectArg(args, 0); o != nullptr) o->spriteIndex = RoundArg(args, 1);
}

RES_BUILTIN(F_ObjectSetMask)
{
    if (CObject* o = ObjectArg(args, 0); o != nullptr) o->maskIndex = RoundArg(args, 1);
}

template <u32 Flag>
RES_BUILTIN(F_ObjectSetFlag)
{
    if (CObject* o = ObjectArg(args, 0); o != nullptr) o->SetFlag(Flag, FlagArg(args, 1));
}

RES_BUILTIN(F_ObjectSetDepth)
{
    if (CObject* o = ObjectArg(args, 0); o != nullptr) o->depth = TruncArg(args, 1);
}

RES_BUILTIN(F_ObjectSetParent)
{
    int index = TruncArg(args, 0), parent = TruncArg(args, 1);
    CObject* o = Object_Data(index);
    if (index == parent || o == nullptr) return;
    if (parent < 0) {
        o->parentIndex = -1;
        o->parent = nullptr;
        Object_PrepareEventLists();
        return;
    }
    CObject* p = Object_Data(parent);
    if (p == nullptr) {
        Report("Setting a non-existing parent.");
        return;
    }
    if (p->IsDescendantOf(index)) {
        Report("Creating a cycle in the parent relation.");
        return;
    }
    o->parentIndex = parent;
    if (parent <= 999999) o->parent = p;
    Object_PrepareEventLists();
}

RES_BUILTIN(F_ObjectAdd)
{
    SetReal(result, Object_Add());
}

RES_BUILTIN(F_ObjectDelete)
{
    int index = RoundArg(args, 0);
    if (!Object_Exists(index)) {
        Report("Trying to delete non-existing object.");
        return;
    }
    SetReal(result, Object_Delete(index) ? 1 : 0);
}

RES_BUILTIN(F_ObjectEventClear)
{
    CObject* o = ObjectArg(args, 0);
    if (o == nullptr) return;
    // Clearing an event keeps it in this runner; the lists are rebuilt.
    if (o->GetEvent(RoundArg(args, 1), RoundArg(args, 2)) != nullptr) Object_PrepareEventLists();
}

RES_BUILTIN(F_ObjectEventAdd)
{
    ErrorConsole->Output("object_event_add :: deprecated function\n");
}

// ---- Rooms --------------------------------------------------------------------------------

CRoom* RoomArg(const VMValue* args, int i)
{
    int index = RoundArg(args, i);
    return Room_Exists(index) ? Room_Data(index) : nullptr;
}

// The text of a string argument; other kinds give their text form (a
// managed block the caller frees in *owned).
const char* TextArg(const VMValue* args, int i, char** owned)
{
    *owned = nullptr;
    if (args[i].Kind() == VALUE_STRING) return args[i].str;
    *owned = Value_ToNewString(&args[i]);
    return *owned;
}

RES_BUILTIN(F_RoomExists)
{
    SetReal(result, Room_Exists(RoundArg(args, 0)) ? 1 : 0);
}

RES_BUILTIN(F_RoomGetName)
{
    SetText(result, Room_Name(RoundArg(args, 0)));
}

RES_BUILTIN(F_RoomSetWidth)
{
    if (CRoom* r = RoomArg(args, 0); r != nullptr) r->width = RoundArg(args, 1);
}

RES_BUILTIN(F_RoomSetHeight)
{
    if (CRoom* r = RoomArg(args, 0); r != nullptr) r->height = RoundArg(args, 1);
}

RES_BUILTIN(F_RoomSetCaption)
{
    CRoom* r = RoomArg(args, 0);
    if (r == nullptr) return;
    char* owned;
    r->SetCaption(TextArg(args, 1, &owned));
    MEM_FREE(owned);
}

RES_BUILTIN(F_RoomSetPersistent)
{
    if (CRoom* r = RoomArg(args, 0); r != nullptr) r->persistent = FlagArg(args, 1);
}

RES_BUILTIN(F_RoomSetCode)
{
    CRoom* r = RoomArg(args, 0);
    if (r == nullptr) return;
    char* owned;
    r->SetCode(TextArg(args, 1, &owned));
    MEM_FREE(owned);
}

RES_BUILTIN(F_RoomSetBackgroundColour)
{
    CRoom* r = RoomArg(args, 0);
    if (r == nullptr) return;
    r->colour = (u32)RoundArg(args, 1);
    r->showColour = FlagArg(args, 2);
}

RES_BUILTIN(F_RoomSetBackground)
{
    CRoom* r = RoomArg(args, 0);
    int n = RoundArg(args, 1);
    if (r == nullptr || n < 0 || n >= ROOM_BACKGROUNDS) return;
    RoomBackground& b = r->backgrounds[n];
    b.visible = FlagArg(args, 2);
    b.foreground = FlagArg(args, 3);
    b.background = RoundArg(args, 4);
    b.x = FloatArg(args, 5);
    b.y = FloatArg(args, 6);
    b.tileH = FlagArg(args, 7);
    b.tileV = FlagArg(args, 8);
    b.xscale = b.yscale = 1.0f;
    b.hspeed = FloatArg(args, 9);
    b.vspeed = FloatArg(args, 10);
    b.alpha = FloatArg(args, 11);
}

RES_BUILTIN(F_RoomSetView)
{
    CRoom* r = RoomArg(args, 0);
    int n = RoundArg(args, 1);
    if (r == nullptr || n < 0 || n >= ROOM_VIEWS) return;
    RoomView& v = r->views[n];
    v.visible = FlagArg(args, 2);
    v.viewX = (float)RoundArg(args, 3);
    v.viewY = (float)RoundArg(args, 4);
    v.viewW = (float)RoundArg(args, 5);
    v.viewH = (float)RoundArg(args, 6);
    v.portX = RoundArg(args, 7);
    v.portY = RoundArg(args, 8);
    v.portW = RoundArg(args, 9);
    v.portH = RoundArg(args, 10);
    v.borderH = RoundArg(args, 11);
    v.borderV = RoundArg(args, 12);
    v.speedH = RoundArg(args, 13);
    v.speedV = RoundArg(args, 14);
    v.object = RoundArg(args, 15);
}

RES_BUILTIN(F_RoomSetViewEnabled)
{
    if (CRoom* r = RoomArg(args, 0); r != nullptr) r->viewsEnabled = FlagArg(args, 1);
}

RES_BUILTIN(F_RoomAdd)
{
    SetReal(result, Room_Add());
}

RES_BUILTIN(F_RoomDuplicate)
{
    int index = RoundArg(args, 0);
    if (!Room_Exists(index)) {
        Report("Trying to duplicate non-existing room.");
        return;
    }
    SetReal(result, Room_Duplicate(index));
}

RES_BUILTIN(F_RoomAssign)
{
    if (!Room_Assign(RoundArg(args, 0), RoundArg(args, 1))) Report("Error assigning a room.");
}

RES_BUILTIN(F_RoomInstanceAdd)
{
    int index = TruncArg(args, 0);
    if (!Room_Exists(index)) {
        SetReal(result, -1);
        return;
    }
    SetReal(result, RoomData_AddInstance(Room_Data(index), TruncArg(args, 3), FloatArg(args, 1), FloatArg(args, 2)));
}

RES_BUILTIN(F_RoomInstanceClear)
{
    RoomData_ClearInstances(RoomArg(args, 0));
}

// room_tile_add and room_tile_add_ext: a tile record in the stored room.
void AddStoredTile(VMValue* result, const VMValue* args, bool extended)
{
    int background = RoundArg(args, 1);
    if (!Background_Exists(background)) {
        Report("Background does not exist.");
        SetReal(result, -1);
        return;
    }
    CRoom* r = RoomArg(args, 0);
    if (r == nullptr) {
        SetReal(result, -1);
        return;
    }
    u32 colour = 0xFFFFFFFFu;
    float xscale = 1, yscale = 1;
    if (extended) {
        xscale = FloatArg(args, 9);
        yscale = FloatArg(args, 10);
        double a = Arg_GetReal(args, 11);
        a = a < 0 ? 0 : a > 1 ? 1 : a;
        colour = 0x00FFFFFFu | ((u32)(int)(a * 255.0) << 24);
    }
    SetReal(result, RoomData_AddTile(r, background, RoundArg(args, 2), RoundArg(args, 3), RoundArg(args, 4),
                                     RoundArg(args, 5), RoundArg(args, 6), RoundArg(args, 7), RoundArg(args, 8),
                                     colour, xscale, yscale));
}

RES_BUILTIN(F_RoomTileAdd)
{
    AddStoredTile(result, args, false);
}

RES_BUILTIN(F_RoomTileAddExt)
{
    AddStoredTile(result, args, true);
}

RES_BUILTIN(F_RoomTileClear)
{
    RoomData_ClearTiles(RoomArg(args, 0));
}

// ---- Assets -----------------------------------------------------------------------------------

const char* NameArg(int argc, const VMValue* args)
{
    if (argc != 1 || args[0].Kind() != VALUE_STRING || args[0].str == nullptr || args[0].str[0] == 0) return nullptr;
    return args[0].str;
}

RES_BUILTIN(F_AssetGetIndex)
{
    const char* name = NameArg(argc, args);
    if (name == nullptr) {
        SetReal(result, -1);
        return;
    }
    VMValue v{};
    if (Constant_Resolve(name, &v)) {
        Value_Free(result);
        Value_Move(result, &v);
    } else {
        Value_Free(&v);
        SetReal(result, -1);
    }
}

RES_BUILTIN(F_AssetGetType)
{
    const char* name = NameArg(argc, args);
    SetReal(result, -1);
    if (name == nullptr) return;
    struct Kind {
        ResourceKind kind;
        int type;
    };
    static const Kind kOrder[] = {{RESOURCE_OBJECT, 0},     {RESOURCE_SPRITE, 1}, {RESOURCE_SOUND, 2},
                                  {RESOURCE_AUDIO, 2},      {RESOURCE_BACKGROUND, 4}, {RESOURCE_PATH, 5},
                                  {RESOURCE_FONT, 7},       {RESOURCE_TIMELINE, 8}, {RESOURCE_SCRIPT, 6},
                                  {RESOURCE_ROOM, 3}};
    for (const Kind& k : kOrder) {
        if (Resource_Find(k.kind, name) >= 0) {
            SetReal(result, k.type);
            return;
        }
    }
}

}  // namespace

void InitResourceFunctions()
{
    InitSoundResourceFunctions();
    InitFontResourceFunctions();
    // Scripts.
    Builtin_Register("script_exists", F_ScriptExists, 1, false);
    Builtin_Register("script_get_name", F_ScriptGetName, 1, false);
    Builtin_Register("script_name", F_ScriptGetName, 1, false);
    Builtin_Register("script_get_text", F_ScriptGetText, 1, false);
    Builtin_Register("script_execute", F_ScriptExecute, -1, false);
    // Timelines.
    Builtin_Register("timeline_exists", F_TimelineExists, 1, false);
    Builtin_Register("timeline_get_name", F_TimelineGetName, 1, false);
    Builtin_Register("timeline_name", F_TimelineGetName, 1, false);
    Builtin_Register("timeline_add", F_TimelineAdd, 0, true);
    Builtin_Register("timeline_delete", F_TimelineDelete, 1, true);
    Builtin_Register("timeline_moment_clear", F_TimelineMomentClear, 2, true);
    Builtin_Register("timeline_clear", F_TimelineClear, 1, true);
    Builtin_Register("timeline_moment_add_script", F_TimelineMomentAddScript, 3, true);
    Builtin_Register("timeline_moment_add", F_TimelineMomentAdd, 3, true);
    Builtin_Register("timeline_size", F_TimelineSize, 1, false);
    Builtin_Register("timeline_max_moment", F_TimelineMaxMoment, 1, false);
    // Objects.
    Builtin_Register("object_exists", F_ObjectExists, 1, false);
    Builtin_Register("object_get_name", F_ObjectGetName, 1, false);
    Builtin_Register("object_name", F_ObjectGetName, 1, false);
    Builtin_Register("object_get_sprite", F_ObjectQuery<FieldSprite>, 1, false);
    Builtin_Register("object_get_depth", F_ObjectQuery<FieldDepth>, 1, false);
    Builtin_Register("object_get_mask", F_ObjectQuery<FieldMask>, 1, false);
    Builtin_Register("object_get_parent", F_ObjectQuery<FieldParent>, 1, false);
    Builtin_Register("object_get_solid", F_ObjectQuery<FieldSolid>, 1, false);
    Builtin_Register("object_get_visible", F_ObjectQuery<FieldVisible>, 1, false);
    Builtin_Register("object_get_persistent", F_ObjectQuery<FieldPersistent>, 1, false);
    Builtin_Register("object_get_physics", F_ObjectQuery<FieldPhysics>, 1, false);
    Builtin_Register("object_is_ancestor", F_ObjectIsAncestor, 2, false);
    Builtin_Register("object_set_sprite", F_ObjectSetSprite, 2, true);
    Builtin_Register("object_set_mask", F_ObjectSetMask, 2, true);
    Builtin_Register("object_set_solid", F_ObjectSetFlag<OBJECT_SOLID>, 2, true);
    Builtin_Register("object_set_visible", F_ObjectSetFlag<OBJECT_VISIBLE>, 2, true);
    Builtin_Register("object_set_persistent", F_ObjectSetFlag<OBJECT_PERSISTENT>, 2, true);
    Builtin_Register("object_set_depth", F_ObjectSetDepth, 2, true);
    Builtin_Register("object_set_parent", F_ObjectSetParent, 2, true);
    Builtin_Register("object_add", F_ObjectAdd, 0, true);
    Builtin_Register("object_delete", F_ObjectDelete, 1, true);
    Builtin_Register("object_event_clear", F_ObjectEventClear, 3, true);
    Builtin_Register("object_event_add", F_ObjectEventAdd, 4, true);
    // Rooms.
    Builtin_Register("room_exists", F_RoomExists, 1, false);
    Builtin_Register("room_get_name", F_RoomGetName, 1, false);
    Builtin_Register("room_name", F_RoomGetName, 1, false);
    Builtin_Register("room_set_width", F_RoomSetWidth, 2, true);
    Builtin_Register("room_set_height", F_RoomSetHeight, 2, true);
    Builtin_Register("room_set_caption", F_RoomSetCaption, 2, true);
    Builtin_Register("room_set_persistent", F_RoomSetPersistent, 2, true);
    Builtin_Register("room_set_code", F_RoomSetCode, 2, true);
    Builtin_Register("room_set_background_color", F_RoomSetBackgroundColour, 3, true);
    Builtin_Register("room_set_background_colour", F_RoomSetBackgroundColour, 3, true);
    Builtin_Register("room_set_background", F_RoomSetBackground, 12, true);
    Builtin_Register("room_set_view", F_RoomSetView, 16, true);
    Builtin_Register("room_set_view_enabled", F_RoomSetViewEnabled, 2, true);
    Builtin_Register("room_add", F_RoomAdd, 0, true);
    Builtin_Register("room_duplicate", F_RoomDuplicate, 1, true);
    Builtin_Register("room_assign", F_RoomAssign, 2, true);
    Builtin_Register("room_instance_add", F_RoomInstanceAdd, 4, true);
    Builtin_Register("room_instance_clear", F_RoomInstanceClear, 1, true);
    Builtin_Register("room_tile_add", F_RoomTileAdd, 9, true);
    Builtin_Register("room_tile_add_ext", F_RoomTileAddExt, 12, true);
    Builtin_Register("room_tile_clear", F_RoomTileClear, 1, true);
    // Assets.
    Builtin_Register("asset_get_index", F_AssetGetIndex, 1, false);
    Builtin_Register("asset_get_type", F_AssetGetType, 1, false);
}
