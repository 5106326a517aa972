// The path-following, motion-planning and planning-grid members of the game
// group: path_start and path_end, the linear and potential planners' steps,
// paths and settings (Motion/Motion_Plan.h), and the mp_grid_ members over
// the grid table (Motion/Motion_Grid.h). Integer arguments are rounded to
// the nearest integer, halves to even; flags are true from 0.5.
#include "Code/Builtin.h"
#include "Code/ErrorReport.h"
#include "Code/VMOpcodes.h"
#include "Function/Function_Game.h"
#include "Function/Function_GameArgs.h"
#include "Motion/Motion_Grid.h"
#include "Motion/Motion_Plan.h"
#include "Object/Instance_Class.h"
#include "Path/Path_Main.h"

namespace {

// Gives each built-in below the game-group signature, which supplies the result, self, other and
// args their bodies use.
#define PLAN_BUILTIN(name) GAME_GROUP_BUILTIN(name)

// path_start always hands StartPath this scale and the orientation below, so game code cannot set
// either through this built-in.
constexpr float kPathStartScale = 1.0f;
constexpr float kPathStartOrientation = 0.0f;

// Planner and grid outcomes reach game code as the reals 1 and 0.
void SetFlag(VMValue* result, bool value)
{
    Value_SetReal(result, value ? 1 : 0);
}

// ---- Following a path ----

PLAN_BUILTIN(F_PathStart)
{
    // Without a calling instance nothing starts and result is not written.
    if (self == nullptr) return;
    // Argument 3 is read inverted: below 0.5 asks for relative placement, so 0 gives relative
    // while 0.5 or 1 gives absolute.
    bool relative = GameArg_Float(args, 3) < 0.5f;
    // The arguments are passed out of order: the rounded path index (0), the relative flag,
    // argument 2 rounded, the speed (1) as a float, then the two fixed values above.
    self->StartPath(GameArg_Round(args, 0), relative, GameArg_Round(args, 2), GameArg_Float(args, 1), kPathStartScale,
                    kPathStartOrientation);
}

PLAN_BUILTIN(F_PathEnd)
{
    // Ends following by restarting with path index -1 and every number 0; it reads no arguments
    // and sets no result.
    if (self != nullptr) self->StartPath(-1, false, 0, 0, 0, 0);
}

// ---- Planners ----

PLAN_BUILTIN(F_LinearStep)
{
    if (self == nullptr) return;
    // The target is every instance and argument 3 is the flag; arguments 0 to 2, read as floats,
    // follow in order.
    SetFlag(result, Motion_LinearStep(self, VMTARGET_ALL, GameArg_Flag(args, 3), GameArg_Float(args, 0),
                                      GameArg_Float(args, 1), GameArg_Float(args, 2)));
}

PLAN_BUILTIN(F_LinearStepObject)
{
    if (self == nullptr) return;
    // Slot 3 is read here as a rounded target index instead of a flag, and the flag passed is
    // always false.
    SetFlag(result, Motion_LinearStep(self, GameArg_Round(args, 3), false, GameArg_Float(args, 0),
                                      GameArg_Float(args, 1), GameArg_Float(args, 2)));
}

PLAN_BUILTIN(F_PotentialStep)
{
    if (self == nullptr) return;
    // Mirrors mp_linear_step: every instance as target, argument 3 as the flag.
    SetFlag(result, Motion_PotentialStep(self, VMTARGET_ALL, GameArg_Flag(args, 3), GameArg_Float(args, 0),
                                         GameArg_Float(args, 1), GameArg_Float(args, 2)));
}

PLAN_BUILTIN(F_PotentialStepObject)
{
    if (self == nullptr) return;
    // As in the linear object form, argument 3 becomes the rounded target and the flag is fixed at
    // false.
    SetFlag(result, Motion_PotentialStep(self, GameArg_Round(args, 3), false, GameArg_Float(args, 0),
                                         GameArg_Float(args, 1), GameArg_Float(args, 2)));
}

PLAN_BUILTIN(F_PotentialSettings)
{
    // The settings are not tied to an instance, so this runs even without self and sets no result:
    // three floats, then argument 3 as a flag.
    Motion_SetPotentialSettings(GameArg_Float(args, 0), GameArg_Float(args, 1), GameArg_Float(args, 2),
                                GameArg_Flag(args, 3));
}

// The path argument of the planners' path members; null (reported) when it
// names no path.
CPath* PlannedPath(const VMValue* args, int i)
{
    CPath* path = Path_Data(GameArg_Round(args, i));
    // The report is not fatal; the caller sees null and returns without writing result.
    if (path == nullptr) ReportRuntimeError("Trying to assign to a non-existing path.", false);
    return path;
}

PLAN_BUILTIN(F_LinearPath)
{
    // The path is looked up before self is checked, so a bad path index is reported even when
    // there is no instance.
    CPath* path = PlannedPath(args, 0);
    if (self == nullptr || path == nullptr) return;
    // Argument 0 is the path, 1 to 3 the floats and 4 the flag, with every instance as target.
    SetFlag(result, Motion_LinearPath(self, path, VMTARGET_ALL, GameArg_Flag(args, 4), GameArg_Float(args, 1),
                                      GameArg_Float(args, 2), GameArg_Float(args, 3)));
}

PLAN_BUILTIN(F_LinearPathObject)
{
    CPath* path = PlannedPath(args, 0);
    if (self == nullptr || path == nullptr) return;
    // In the object form slot 4 becomes the rounded target index and the flag is false.
    SetFlag(result, Motion_LinearPath(self, path, GameArg_Round(args, 4), false, GameArg_Float(args, 1),
                                      GameArg_Float(args, 2), GameArg_Float(args, 3)));
}

PLAN_BUILTIN(F_PotentialPath)
{
    CPath* path = PlannedPath(args, 0);
    if (self == nullptr || path == nullptr) return;
    // The potential planner takes one float more (arguments 1 to 4), so the flag moves to slot 5.
    SetFlag(result, Motion_PotentialPath(self, path, VMTARGET_ALL, GameArg_Flag(args, 5), GameArg_Float(args, 1),
                                         GameArg_Float(args, 2), GameArg_Float(args, 3), GameArg_Float(args, 4)));
}

PLAN_BUILTIN(F_PotentialPathObject)
{
    CPath* path = PlannedPath(args, 0);
    if (self == nullptr || path == nullptr) return;
    // Slot 5 holds the rounded target in this form.
    SetFlag(result, Motion_PotentialPath(self, path, GameArg_Round(args, 5), false, GameArg_Float(args, 1),
                                         GameArg_Float(args, 2), GameArg_Float(args, 3), GameArg_Float(args, 4)));
}

// ---- Grids ----

CGrid* GridArg(const VMValue* args)
{
    // Every grid built-in names its grid in argument 0, rounded; a missing grid gives null, and
    // the callers then act on nothing and report nothing.
    return Grid_Data(GameArg_Round(args, 0));
}

PLAN_BUILTIN(F_GridCreate)
{
    // All six arguments are rounded and handed on; the returned grid index becomes the real
    // result.
    Value_SetReal(result, Grid_Create(GameArg_Round(args, 0), GameArg_Round(args, 1), GameArg_Round(args, 2),
                                      GameArg_Round(args, 3), GameArg_Round(args, 4), GameArg_Round(args, 5)));
}

PLAN_BUILTIN(F_GridDestroy)
{
    // The rounded index goes straight to Grid_Destroy with no look-up here.
    Grid_Destroy(GameArg_Round(args, 0));
}

PLAN_BUILTIN(F_GridClearAll)
{
    if (CGrid* g = GridArg(args)) g->ClearAll();
}

PLAN_BUILTIN(F_GridClearCell)
{
    // Cell coordinates are arguments 1 and 2, rounded; clearing writes GRID_CELL_FREE, and the add
    // form below writes GRID_CELL_BLOCKED.
    if (CGrid* g = GridArg(args)) g->SetCell(GameArg_Round(args, 1), GameArg_Round(args, 2), GRID_CELL_FREE);
}

PLAN_BUILTIN(F_GridAddCell)
{
    if (CGrid* g = GridArg(args)) g->SetCell(GameArg_Round(args, 1), GameArg_Round(args, 2), GRID_CELL_BLOCKED);
}

PLAN_BUILTIN(F_GridGetCell)
{
    const CGrid* g = GridArg(args);
    // A missing grid reads as blocked, so probing a grid that is gone shows every cell as taken.
    Value_SetReal(result, g != nullptr ? g->GetCell(GameArg_Round(args, 1), GameArg_Round(args, 2)) : GRID_CELL_BLOCKED);
}

void SetRectangle(const VMValue* args, int value)
{
    // Shared by the clear and add rectangle built-ins, which differ only in the cell value;
    // arguments 1 to 4 are passed rounded and in order.
    if (CGrid* g = GridArg(args))
        g->SetRectangle(GameArg_Round(args, 1), GameArg_Round(args, 2), GameArg_Round(args, 3), GameArg_Round(args, 4),
                        value);
}

PLAN_BUILTIN(F_GridClearRectangle)
{
    SetRectangle(args, GRID_CELL_FREE);
}

PLAN_BUILTIN(F_GridAddRectangle)
{
    SetRectangle(args, GRID_CELL_BLOCKED);
}

PLAN_BUILTIN(F_GridAddInstances)
{
    int target = GameArg_Round(args, 1);
    // The grid index is rounded for self and other, truncated otherwise.
    bool rounded = target == VMTARGET_SELF || target == VMTARGET_OTHER;
    CGrid* g = Grid_Data(rounded ? GameArg_Round(args, 0) : GameArg_Trunc(args, 0));
    // Unlike the other grid built-ins, the looked-up grid goes on without a null check of its own,
    // together with self, other, the target and the flag from argument 2.
    Grid_AddInstances(g, self, other, target, GameArg_Flag(args, 2));
}

PLAN_BUILTIN(F_GridPath)
{
    CGrid* g = GridArg(args);
    // Grid first: a missing grid returns silently before the path is looked up, so only a good
    // grid with a bad path produces a report.
    if (g == nullptr) return;
    CPath* path = PlannedPath(args, 1);
    if (path == nullptr) return;
    // Arguments 2 to 5 are four rounded coordinates and 6 is a flag; the success of FindPath on
    // the looked-up path becomes 1 or 0.
    SetFlag(result, g->FindPath(path, GameArg_Round(args, 2), GameArg_Round(args, 3), GameArg_Round(args, 4),
                                GameArg_Round(args, 5), GameArg_Flag(args, 6)));
}

PLAN_BUILTIN(F_GridDraw)
{
    if (const CGrid* g = GridArg(args)) g->Draw();
}

PLAN_BUILTIN(F_GridToDsGrid)
{
    // Each failure gets its own non-fatal report, a successful copy stays silent, and no result is
    // set in any case.
    switch (Grid_CopyToDsGrid(GameArg_Round(args, 0), GameArg_Round(args, 1))) {
    case GridCopyResult::NoGrid: ReportRuntimeError("Invalid source or destination grid", false); break;
    case GridCopyResult::SizeMismatch:
        ReportRuntimeError("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
        break;
    case GridCopyResult::Copied: break;
    }
}

}  // namespace

// Registers the 23 planning names, each with the count of arguments its body reads (positions 0 up
// to count minus 1); path_end takes none.
void InitPlanningFunctions()
{
    Builtin_Register("path_start", F_PathStart, 4);
    Builtin_Register("path_end", F_PathEnd, 0);
    Builtin_Register("mp_linear_step", F_LinearStep, 4);
    Builtin_Register("mp_linear_step_object", F_LinearStepObject, 4);
    Builtin_Register("mp_potential_step", F_PotentialStep, 4);
    Builtin_Register("mp_potential_step_object", F_PotentialStepObject, 4);
    Builtin_Register("mp_potential_settings", F_PotentialSettings, 4);
    Builtin_Register("mp_linear_path", F_LinearPath, 5);
    Builtin_Register("mp_linear_path_object", F_LinearPathObject, 5);
    Builtin_Register("mp_potential_path", F_PotentialPath, 6);
    Builtin_Register("mp_potential_path_object", F_PotentialPathObject, 6);
    Builtin_Register("mp_grid_create", F_GridCreate, 6);
    Builtin_Register("mp_grid_destroy", F_GridDestroy, 1);
    Builtin_Register("mp_grid_clear_all", F_GridClearAll, 1);
    Builtin_Register("mp_grid_clear_cell", F_GridClearCell, 3);
    Builtin_Register("mp_grid_add_cell", F_GridAddCell, 3);
    Builtin_Register("mp_grid_get_cell", F_GridGetCell, 3);
    Builtin_Register("mp_grid_clear_rectangle", F_GridClearRectangle, 5);
    Builtin_Register("mp_grid_add_rectangle", F_GridAddRectangle, 5);
    Builtin_Register("mp_grid_add_instances", F_GridAddInstances, 3);
    Builtin_Register("mp_grid_path", F_GridPath, 7);
    Builtin_Register("mp_grid_draw", F_GridDraw, 1);
    Builtin_Register("mp_grid_to_ds_grid", F_GridToDsGrid, 2);
}
