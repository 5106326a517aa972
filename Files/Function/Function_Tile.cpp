// The tile_* and tile_layer_* built-ins: the tiles of the current room.
//
// A tile id argument is rounded to the nearest integer, ties to even (for
// tile_get_x and tile_get_y it is first narrowed to single precision). The
// built-ins of one tile report "Tile does not exist." (not fatal) for an id
// no tile has; getters then give 0. Depths of the layer operations compare as
// single-precision values. Without a current room there are no tiles.
#include "Function/Function_Tile.h"

#include <vector>

#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Code/ErrorReport.h"
#include "Function/Function_GameArgs.h"
#include "Object/Object_Seams.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"

namespace {

// Every built-in below is declared through this macro, which gives each body the result, args and
// argc names it reads.
#define TILE_BUILTIN(name) GAME_GROUP_BUILTIN(name)

using namespace gameargs;

// A value narrowed to single precision, then rounded.
int RoundFloatArg(const VMValue* args, int i)
{
    // The cast back to double keeps the float value exactly, so only the narrowing changes the
    // number: 16777217 narrows to 16777216 before rounding.
    return Math_RoundToInt32((double)FloatArg(args, i));
}

// The index of the tile with the id argument, or -1 after "Tile does not
// exist.".
int TileIndexArg(const VMValue* args, bool narrow)
{
    // Only tile_get_x and tile_get_y pass narrow as true; every other single-tile built-in rounds
    // the full double.
    int id = narrow ? RoundFloatArg(args, 0) : RoundArg(args, 0);
    // With no current room, index is -1 without a lookup, so the message below is reported in that
    // case too.
    int index = g_Room.current != nullptr ? g_Room.current->FindTile(id) : -1;
    // The false argument keeps the error non-fatal, so the caller carries on with -1 and must test
    // for it.
    if (index < 0) ReportRuntimeError("Tile does not exist.", false);
    return index;
}

// An index of 0 or more only comes from a current room's FindTile, so g_Room.current is not null
// whenever the index is used; callers only need the nullptr test.
RoomTile* TileArg(const VMValue* args, bool narrow)
{
    int index = TileIndexArg(args, narrow);
    return index >= 0 ? &g_Room.current->tiles[index] : nullptr;
}

// field picks one member of the found tile as a double; a missing tile gives 0 after the report
// from TileArg.
template <typename F>
void Get(VMValue* result, const VMValue* args, bool narrow, F field)
{
    const RoomTile* t = TileArg(args, narrow);
    Value_SetReal(result, t != nullptr ? field(*t) : 0.0);
}

TILE_BUILTIN(F_TileGetX) { Get(result, args, true, [](const RoomTile& t) { return (double)t.x; }); }
TILE_BUILTIN(F_TileGetY) { Get(result, args, true, [](const RoomTile& t) { return (double)t.y; }); }
TILE_BUILTIN(F_TileGetLeft) { Get(result, args, false, [](const RoomTile& t) { return (double)t.left; }); }
TILE_BUILTIN(F_TileGetTop) { Get(result, args, false, [](const RoomTile& t) { return (double)t.top; }); }
TILE_BUILTIN(F_TileGetWidth) { Get(result, args, false, [](const RoomTile& t) { return (double)t.width; }); }
TILE_BUILTIN(F_TileGetHeight) { Get(result, args, false, [](const RoomTile& t) { return (double)t.height; }); }
TILE_BUILTIN(F_TileGetDepth) { Get(result, args, false, [](const RoomTile& t) { return (double)t.depth; }); }
// Visibility comes back as 1 or 0, not as the stored bool.
TILE_BUILTIN(F_TileGetVisible) { Get(result, args, false, [](const RoomTile& t) { return t.visible ? 1.0 : 0.0; }); }
TILE_BUILTIN(F_TileGetXScale) { Get(result, args, false, [](const RoomTile& t) { return (double)t.xscale; }); }
TILE_BUILTIN(F_TileGetYScale) { Get(result, args, false, [](const RoomTile& t) { return (double)t.yscale; }); }
TILE_BUILTIN(F_TileGetBlend) { Get(result, args, false, [](const RoomTile& t) { return (double)t.blend; }); }
TILE_BUILTIN(F_TileGetAlpha) { Get(result, args, false, [](const RoomTile& t) { return (double)t.alpha; }); }
TILE_BUILTIN(F_TileGetBackground)
{
    Get(result, args, false, [](const RoomTile& t) { return (double)t.background; });
}

TILE_BUILTIN(F_TileSetPosition)
{
    // For an unknown id the report from TileArg is the only effect; setters never write result.
    if (RoomTile* t = TileArg(args, false); t != nullptr) {
        t->x = FloatArg(args, 1);
        t->y = FloatArg(args, 2);
    }
}

TILE_BUILTIN(F_TileSetVisible)
{
    // The threshold is 0.5, so 0.4 hides the tile, 0.5 shows it, and any negative value hides it.
    if (RoomTile* t = TileArg(args, false); t != nullptr) t->visible = FloatArg(args, 1) >= 0.5f;
}

TILE_BUILTIN(F_TileSetBackground)
{
    if (RoomTile* t = TileArg(args, false); t != nullptr) t->background = RoundFloatArg(args, 1);
}

TILE_BUILTIN(F_TileSetRegion)
{
    if (RoomTile* t = TileArg(args, false); t != nullptr) {
        // Each edge is narrowed to single precision and rounded with ties to even, so 2.5 becomes
        // 2 and 3.5 becomes 4.
        t->left = RoundFloatArg(args, 1);
        t->top = RoundFloatArg(args, 2);
        t->width = RoundFloatArg(args, 3);
        t->height = RoundFloatArg(args, 4);
    }
}

TILE_BUILTIN(F_TileSetDepth)
{
    if (RoomTile* t = TileArg(args, false); t != nullptr) t->depth = FloatArg(args, 1);
}

TILE_BUILTIN(F_TileSetScale)
{
    if (RoomTile* t = TileArg(args, false); t != nullptr) {
        t->xscale = FloatArg(args, 1);
        t->yscale = FloatArg(args, 2);
    }
}

TILE_BUILTIN(F_TileSetBlend)
{
    // The rounded int is converted to u32 by wrapping, so -1 is stored as 4294967295.
    if (RoomTile* t = TileArg(args, false); t != nullptr) t->blend = (u32)RoundArg(args, 1);
}

TILE_BUILTIN(F_TileSetAlpha)
{
    if (RoomTile* t = TileArg(args, false); t != nullptr) t->alpha = FloatArg(args, 1);
}

TILE_BUILTIN(F_TileAdd)
{
    // The background is checked before the room, so a bad background is reported even when there
    // is no current room.
    int background = RoundArg(args, 0);
    if (!Background_Exists(background)) {
        ReportRuntimeError("Background does not exist.", false);
        Value_SetReal(result, -1);
        return;
    }
    CRoom* room = g_Room.current;
    if (room == nullptr) {
        Value_SetReal(result, -1);
        return;
    }
    // Fields not set below keep whatever RoomTile's construction gives them.
    RoomTile t;
    t.background = background;
    t.left = RoundArg(args, 1);
    t.top = RoundArg(args, 2);
    t.width = RoundArg(args, 3);
    t.height = RoundArg(args, 4);
    t.x = FloatArg(args, 5);
    t.y = FloatArg(args, 6);
    t.depth = FloatArg(args, 7);
    // AddTile gives the new tile's index, and a negative index means nothing was added.
    int index = room->AddTile(t);
    // The script gets the tile's id, not its index, because the other tile built-ins look tiles up
    // by id.
    Value_SetReal(result, index >= 0 ? room->tiles[index].id : -1);
}

TILE_BUILTIN(F_TileDelete)
{
    int index = TileIndexArg(args, false);
    if (index >= 0) g_Room.current->DeleteTile(index);
}

TILE_BUILTIN(F_TileExists)
{
    CRoom* room = g_Room.current;
    // Unlike the other single-tile built-ins, an unknown id here gives 0 without reporting
    // anything.
    Value_SetReal(result, room != nullptr && room->FindTile(RoundArg(args, 0)) >= 0 ? 1 : 0);
}

TILE_BUILTIN(F_TileLayerHide)
{
    // The layer built-ins do nothing and report nothing when there is no current room.
    if (g_Room.current != nullptr) g_Room.current->HideTileLayer(FloatArg(args, 0));
}

TILE_BUILTIN(F_TileLayerShow)
{
    if (g_Room.current != nullptr) g_Room.current->ShowTileLayer(FloatArg(args, 0));
}

TILE_BUILTIN(F_TileLayerDelete)
{
    if (g_Room.current != nullptr) g_Room.current->DeleteTileLayer(FloatArg(args, 0));
}

TILE_BUILTIN(F_TileLayerShift)
{
    CRoom* room = g_Room.current;
    if (room != nullptr) room->ShiftTileLayer(FloatArg(args, 0), FloatArg(args, 1), FloatArg(args, 2));
}

TILE_BUILTIN(F_TileLayerFind)
{
    CRoom* room = g_Room.current;
    // Because index is -1 whenever room is null, room is only read below when index is 0 or more.
    int index = room != nullptr ? room->FindTileInLayer(FloatArg(args, 0), FloatArg(args, 1), FloatArg(args, 2)) : -1;
    Value_SetReal(result, index >= 0 ? room->tiles[index].id : -1);
}

TILE_BUILTIN(F_TileLayerDeleteAt)
{
    CRoom* room = g_Room.current;
    if (room != nullptr) room->DeleteTileAt(FloatArg(args, 0), FloatArg(args, 1), FloatArg(args, 2));
}

TILE_BUILTIN(F_TileLayerDepth)
{
    if (g_Room.current != nullptr) g_Room.current->ChangeTileLayerDepth(FloatArg(args, 0), FloatArg(args, 1));
}

TILE_BUILTIN(F_TileGetCount)
{
    // Gives 0 when there is no current room.
    Value_SetReal(result, g_Room.current != nullptr ? g_Room.current->tileCount : 0);
}

TILE_BUILTIN(F_TileGetId)
{
    // On a wrong count or a non-number argument the error is reported and result is left unset.
    if (argc != 1 || !Arg_IsNumber(args[0])) {
        ReportRuntimeError("Incorrect argument type", false);
        return;
    }
    // The argument is a position in the room's tile array, truncated rather than rounded, so 2.9
    // reads tile 2; out-of-range positions give -1 without a report.
    int index = Math_TruncToInt32(Arg_GetReal(args, 0));
    CRoom* room = g_Room.current;
    bool inside = room != nullptr && index >= 0 && index < room->tileCount;
    Value_SetReal(result, inside ? room->tiles[index].id : -1);
}

// The result becomes an array of one row holding the ids (the row may be
// empty).
void ResultIds(VMValue* result, const CRoom* room, bool all, float depth)
{
    // With all false, the depth test keeps only tiles whose depth equals the given
    // single-precision depth; with all true, depth is ignored.
    std::vector<double> ids;
    for (int i = 0; i < room->tileCount; ++i)
        if (all || room->tiles[i].depth == depth) ids.push_back(room->tiles[i].id);
    // The row can still be empty here when no tile matches the depth.
    CreateArrayFromReals(result, ids.data(), (int)ids.size());
}

TILE_BUILTIN(F_TileGetIds)
{
    if (argc != 0) {
        ReportRuntimeError("Incorrect argument count", false);
        return;
    }
    // ResultIds is skipped when there is no room or no tiles, so result is not set then, rather
    // than becoming an empty array.
    if (g_Room.current != nullptr && g_Room.current->tileCount > 0) ResultIds(result, g_Room.current, true, 0);
}

TILE_BUILTIN(F_TileGetIdsAtDepth)
{
    if (argc != 1 || !Arg_IsNumber(args[0])) {
        ReportRuntimeError("Incorrect arguments", false);
        return;
    }
    CRoom* room = g_Room.current;
    // The depth is narrowed to float before the comparison, so a depth of 0.1 matches a tile whose
    // depth was stored from 0.1.
    if (room != nullptr && room->tileCount > 0) ResultIds(result, room, false, (float)Arg_GetReal(args, 0));
}

}  // namespace

// The last number in each call equals the count of arguments that built-in's body reads; tile_add,
// for example, reads eight.
void InitTileFunctions()
{
    Builtin_Register("tile_get_x", F_TileGetX, 1);
    Builtin_Register("tile_get_y", F_TileGetY, 1);
    Builtin_Register("tile_get_left", F_TileGetLeft, 1);
    Builtin_Register("tile_get_top", F_TileGetTop, 1);
    Builtin_Register("tile_get_width", F_TileGetWidth, 1);
    Builtin_Register("tile_get_height", F_TileGetHeight, 1);
    Builtin_Register("tile_get_depth", F_TileGetDepth, 1);
    Builtin_Register("tile_get_visible", F_TileGetVisible, 1);
    Builtin_Register("tile_get_xscale", F_TileGetXScale, 1);
    Builtin_Register("tile_get_yscale", F_TileGetYScale, 1);
    Builtin_Register("tile_get_blend", F_TileGetBlend, 1);
    Builtin_Register("tile_get_alpha", F_TileGetAlpha, 1);
    Builtin_Register("tile_get_background", F_TileGetBackground, 1);
    Builtin_Register("tile_set_position", F_TileSetPosition, 3);
    Builtin_Register("tile_set_visible", F_TileSetVisible, 2);
    Builtin_Register("tile_set_background", F_TileSetBackground, 2);
    Builtin_Register("tile_set_region", F_TileSetRegion, 5);
    Builtin_Register("tile_set_depth", F_TileSetDepth, 2);
    Builtin_Register("tile_set_scale", F_TileSetScale, 3);
    Builtin_Register("tile_set_blend", F_TileSetBlend, 2);
    Builtin_Register("tile_set_alpha", F_TileSetAlpha, 2);
    Builtin_Register("tile_add", F_TileAdd, 8);
    Builtin_Register("tile_delete", F_TileDelete, 1);
    Builtin_Register("tile_exists", F_TileExists, 1);
    Builtin_Register("tile_layer_hide", F_TileLayerHide, 1);
    Builtin_Register("tile_layer_show", F_TileLayerShow, 1);
    Builtin_Register("tile_layer_delete", F_TileLayerDelete, 1);
    Builtin_Register("tile_layer_shift", F_TileLayerShift, 3);
    Builtin_Register("tile_layer_find", F_TileLayerFind, 3);
    Builtin_Register("tile_layer_delete_at", F_TileLayerDeleteAt, 3);
    Builtin_Register("tile_layer_depth", F_TileLayerDepth, 2);
    Builtin_Register("tile_get_count", F_TileGetCount, 0);
    Builtin_Register("tile_get_id", F_TileGetId, 1);
    Builtin_Register("tile_get_ids", F_TileGetIds, 0);
    Builtin_Register("tile_get_ids_at_depth", F_TileGetIdsAtDepth, 1);
}
