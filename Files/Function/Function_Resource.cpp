// The background_*, script_*, path_*, timeline_*, object_* and room_*
// built-ins of the resource group and the asset look-ups, over the asset
// tables.
//
// Conventions: indexes and integer arguments are rounded to the nearest
// integer, ties to even, unless a built-in says truncated; a flag is set from
// 0.5 up (or above 0.5 where a built-in says so); errors are runtime errors
// that are not fatal; results start as real 0. Queries of a missing
// background, path or object give -1.
#include "Function/Function_Resource.h"

#include "Function/Function_ResourceSprite.h"
#include "Function/Function_SoundFont.h"

#include <cmath>
#include <cstring>

#include "Background/Background_Class.h"
#include "Background/Background_Main.h"
#include "Base/Console.h"
#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Code/ErrorReport.h"
#include "Code/ResourceNames.h"
#include "Code/VM.h"
#include "Function/Function_FileArgs.h"
#include "Function/Function_GameArgs.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/PNG_Main.h"
#include "Graphics_API/TBitmap.h"
#include "Object/Object_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Object/Object_Seams.h"
#include "Path/Path_Class.h"
#include "Path/Path_Main.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Script/Script_Main.h"
#include "TimeLine/TimeLine_Main.h"

namespace {

// Every built-in below gets the game-group signature and reads its arguments only through the
// guarded readers that follow.
#define RES_BUILTIN(name) GAME_GROUP_BUILTIN(name)

// Argument readers. Every argument is read with the Number reader (a wrong
// kind is reported); a position past the count the call carries reads as 0,
// a flag as off: a built-in never reads beyond its arguments.
double Real(const VMValue* args, int argc, int i)
{
    // Both ends are checked, so a negative position also reads as 0 instead of reaching before
    // args.
    return i >= 0 && i < argc ? Arg_GetReal(args, i) : 0.0;
}

// Nearest integer, halves to even.
int Round(const VMValue* args, int argc, int i)
{
    // E.g. 2.5 gives 2 and 3.5 gives 4.
    return Math_RoundToInt32(Real(args, argc, i));
}

// Narrowed to single precision first, then rounded.
int RoundF(const VMValue* args, int argc, int i)
{
    // Narrowing can land a value on a half and change the answer: 3.4999999999 becomes 3.5f and
    // rounds to 4, where Round gives 3. Only the point numbers of the path point edits use this.
    return Math_RoundToInt32((double)(float)Real(args, argc, i));
}

int Trunc(const VMValue* args, int argc, int i)
{
    // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    return Math_TruncToInt32(Real(args, argc, i));
}

float Float(const VMValue* args, int argc, int i)
{
    return (float)Real(args, argc, i);
}

// Set from 0.5 up.
bool Flag(const VMValue* args, int argc, int i)
{
    // 0.5 counts as set here but not in Above below, so in background_add a 0.5 turns removeback
    // on but leaves preload off.
    return Real(args, argc, i) >= 0.5;
}

// Set above 0.5.
bool Above(const VMValue* args, int argc, int i)
{
    return Real(args, argc, i) > 0.5;
}

// A string argument's text (a wrong kind is reported); null past the count.
const char* Text(const VMValue* args, int argc, int i)
{
    // Past the count the text is null, and each callee receives it as it is.
    return i >= 0 && i < argc ? Arg_GetString(args, i) : nullptr;
}

void SetReal(VMValue* result, double d)
{
    Value_SetReal(result, d);
}

// A string result holding a copy of text (null: a string without text).
void SetText(VMValue* result, const char* text)
{
    // The old value is freed first, so replacing an earlier string result leaves no block behind;
    // the new copy is managed memory held by result.
    Value_Free(result);
    result->str = text != nullptr ? MEM_STRDUP(text) : nullptr;
    result->flags = 0;
    result->kind = VALUE_STRING;
}

void Report(const char* text)
{
    ReportRuntimeError(text, false);
}

// ---- Backgrounds ------------------------------------------------------------------------

// The queries of one field: -1 for a missing background.
template <int (*Field)(const CBackground*)>
RES_BUILTIN(F_BackgroundQuery)
{
    const CBackground* b = Background_Data(Round(args, argc, 0));
    SetReal(result, b != nullptr ? Field(b) : -1);
}

int BackgroundWidth(const CBackground* b) { return b->GetWidth(); }
int BackgroundHeight(const CBackground* b) { return b->GetHeight(); }
// The boolean getters give 1 or 0.
int BackgroundTransparent(const CBackground* b) { return b->GetTransparent() ? 1 : 0; }
int BackgroundSmooth(const CBackground* b) { return b->GetSmooth() ? 1 : 0; }
int BackgroundPreload(const CBackground* b) { return b->GetPreload() ? 1 : 0; }

RES_BUILTIN(F_BackgroundExists)
{
    SetReal(result, Background_Exists(Round(args, argc, 0)) ? 1 : 0);
}

RES_BUILTIN(F_BackgroundGetName)
{
    // The name is copied into a fresh string result; a null name gives a string without text.
    SetText(result, Background_GetName(Round(args, argc, 0)));
}

RES_BUILTIN(F_BackgroundSetAlphaFromBackground)
{
    CBackground* b = Background_Data(Round(args, argc, 0));
    const CBackground* source = Background_Data(Round(args, argc, 1));
    // Both backgrounds must exist; otherwise nothing happens and nothing is reported.
    if (b != nullptr && source != nullptr) Background_SetAlphaFromBackground(b, source);
}

// The flags a background made from an image takes.
struct ImageFlags {
    // The four values go to Background_CreateFromBitmap in this order; the callers set direct
    // opposite to transparent, except in the seven-argument screen form, where direct is off.
    bool transparent, smooth, preload, direct;
};

// A new empty background, then the image read from the screen (surface -1)
// or a surface, when any of the area could be read; its index.
int BackgroundFromImage(int surface, int x, int y, int w, int h, const ImageFlags* flags)
{
    // The background is created before the image is read, so a failed read still returns the index
    // of a new, empty background.
    int index = Background_CreateNew();
    IBitmap* image = surface < 0 ? GR_ScreenToIBitmap(x, y, w, h) : GR_Surface_ToIBitmap(surface, x, y, w, h);
    if (image == nullptr) return index;
    // Without flags the image is still read and then dropped, leaving the new background empty.
    if (flags != nullptr)
        Background_CreateFromBitmap(Background_Data(index), image, flags->transparent, flags->smooth, flags->preload,
                                    flags->direct);
    // The bitmap is deleted here, after the background has been made from it.
    delete image;
    return index;
}

// (x, y, w, h, transparent, smooth, preload) or (x, y, w, h, removeback,
// smooth); with another count the background stays empty.
RES_BUILTIN(F_BackgroundCreateFromScreen)
{
    ImageFlags flags{};
    const ImageFlags* use = nullptr;
    // Seven arguments: transparent, smooth and preload from arguments 4 to 6, direct off.
    if (argc == 7) {
        flags = {Above(args, argc, 4), Above(args, argc, 5), Above(args, argc, 6), false};
        use = &flags;
    } else if (argc == 6) {
        // Six arguments: removeback doubles as transparency and its opposite becomes direct, with
        // preload off; removeback 1 gives transparent and not direct, 0 the reverse.
        bool removeBack = Above(args, argc, 4);
        flags = {removeBack, Above(args, argc, 5), false, !removeBack};
        use = &flags;
    }
    SetReal(result, BackgroundFromImage(-1, Round(args, argc, 0), Round(args, argc, 1), Round(args, argc, 2),
                                        Round(args, argc, 3), use));
}

// (id, x, y, w, h, transparent, smooth[, preload]).
RES_BUILTIN(F_BackgroundCreateFromSurface)
{
    bool transparent = Above(args, argc, 5);
    // Preload (argument 7) counts only when an eighth argument is passed; with seven it reads as 0
    // and stays off. Direct is again the opposite of transparent.
    ImageFlags flags{transparent, Above(args, argc, 6), Above(args, argc, 7), !transparent};
    SetReal(result, BackgroundFromImage(Round(args, argc, 0), Round(args, argc, 1), Round(args, argc, 2),
                                        Round(args, argc, 3), Round(args, argc, 4), &flags));
}

// (w, h, colour[, preload]): preloaded unless told otherwise.
RES_BUILTIN(F_BackgroundCreateColour)
{
    int index = Background_CreateNew();
    // With three arguments preload is on; a fourth must be above 0.5, so 0.5 itself turns it off.
    bool preload = argc > 3 ? Above(args, argc, 3) : true;
    Background_CreateColour(Background_Data(index), Round(args, argc, 0), Round(args, argc, 1),
                            (u32)Round(args, argc, 2), preload);
    SetReal(result, index);
}

// (w, h, col1, col2, kind[, preload]).
RES_BUILTIN(F_BackgroundCreateGradient)
{
    int index = Background_CreateNew();
    Background_CreateGradient(Background_Data(index), Round(args, argc, 0), Round(args, argc, 1),
                              (u32)Round(args, argc, 2), (u32)Round(args, argc, 3), Round(args, argc, 4),
                              Above(args, argc, 5));
    SetReal(result, index);
}

// (fname, removeback, smooth[, preload]).
RES_BUILTIN(F_BackgroundAdd)
{
    // removeback and smooth are set from 0.5, preload only above it, and a call with three
    // arguments leaves preload off.
    SetReal(result, Background_Add(Text(args, argc, 0), Flag(args, argc, 1), Flag(args, argc, 2),
                                   Above(args, argc, 3)));
}

// (ind, fname, removeback, smooth[, preload]): preloaded unless told
// otherwise.
RES_BUILTIN(F_BackgroundReplace)
{
    int index = Round(args, argc, 0);
    // Existence is checked and reported here before the call; delete and duplicate below follow
    // the same pattern, and each leaves result 0 on failure.
    if (!Background_Exists(index)) {
        Report("Trying to replace non-existing background.");
        return;
    }
    // As with create_colour, a call with four arguments means preload is on.
    bool preload = argc > 4 ? Above(args, argc, 4) : true;
    SetReal(result, Background_Replace(index, Text(args, argc, 1), Flag(args, argc, 2), Flag(args, argc, 3), preload)
                        ? 1
                        : 0);
}

RES_BUILTIN(F_Unsupported)
{
    // Serves background_add_background and background_replace_background: result -1 and a console
    // warning, with no runtime error.
    SetReal(result, -1);
    WarningConsole->Output("unsupported function\n");
}

RES_BUILTIN(F_BackgroundDelete)
{
    int index = Round(args, argc, 0);
    if (!Background_Exists(index)) {
        Report("Trying to delete non-existing background.");
        return;
    }
    SetReal(result, Background_Delete(index) ? 1 : 0);
}

RES_BUILTIN(F_BackgroundDuplicate)
{
    int index = Round(args, argc, 0);
    if (!Background_Exists(index)) {
        Report("Trying to duplicate non-existing background.");
        return;
    }
    SetReal(result, Background_Duplicate(index));
}

RES_BUILTIN(F_BackgroundAssign)
{
    // Arguments 0 and 1 go to Background_Assign in that order; only a false return is reported,
    // and no result is set.
    if (!Background_Assign(Round(args, argc, 0), Round(args, argc, 1))) Report("Error assigning a background.");
}

// A name that is not a string counts as empty.
const char* FileNameArg(const VMValue* args, int argc, int i)
{
    // Past the count, a non-string, a string without text and the empty string all give null, so
    // one check at the caller covers them all.
    if (i >= argc || args[i].Kind() != VALUE_STRING || args[i].str == nullptr || args[i].str[0] == '\0')
        return nullptr;
    return args[i].str;
}

RES_BUILTIN(F_BackgroundSave)
{
    const CBackground* b = Background_Data(Round(args, argc, 0));
    if (b == nullptr) {
        Report("Trying to save non-existing background bitmap.");
        return;
    }
    const char* name = FileNameArg(args, argc, 1);
    if (name == nullptr) {
        Report("Trying to save background bitmap to empty image file name.");
        return;
    }
    // Backgrounds of the game data show a page entry: no image of their own.
    const CBitmap32* bitmap = b->bitmap;
    // A missing or invalid bitmap produces only a console warning, not a runtime error.
    if (bitmap == nullptr || !bitmap->IsValid()) {
        WarningConsole->Output("background_save() failed - no bitmap data available\n");
        return;
    }
    // The image is written from the bitmap's own bits, width and height; this built-in never sets
    // result.
    write_png_file(name, (const u8*)bitmap->GetBits(), bitmap->GetWidth(), bitmap->GetHeight());
}

// ---- Scripts --------------------------------------------------------------------------

// A script's index argument, rounded or truncated; -1 (no script) for NaN
// and the infinities, which no index is (NaN would read as 0).
int ScriptArg(const VMValue* args, int argc, int i, bool round)
{
    double d = Real(args, argc, i);
    if (!std::isfinite(d)) return -1;
    // E.g. 2.6 gives 3 when rounded and 2 when truncated.
    return round ? Math_RoundToInt32(d) : Math_TruncToInt32(d);
}

RES_BUILTIN(F_ScriptExists)
{
    // script_exists truncates while the name, text and execute built-ins round, so for 2.6
    // script_exists asks about script 2 but script_get_name names script 3.
    SetReal(result, Script_Exists(ScriptArg(args, argc, 0, false)) ? 1 : 0);
}

RES_BUILTIN(F_ScriptGetName)
{
    SetText(result, Script_Name(ScriptArg(args, argc, 0, true)));
}

RES_BUILTIN(F_ScriptGetText)
{
    CScript* s = Script_Data(ScriptArg(args, argc, 0, true));
    // A script without text gives a string result without text.
    SetText(result, s != nullptr && s->text != nullptr ? s->GetText() : nullptr);
}

RES_BUILTIN(F_ScriptExecute)
{
    // Any number, an int64 read as its real.
    int index = FileArg_IsNumber(args, argc, 0) ? ScriptArg(args, argc, 0, true) : -1;
    if (!Script_Exists(index)) {
        Report("Trying to execute non-existing script.");
        return;
    }
    // Argument 0, the script index, is not passed on, and the count is capped so n never goes
    // above VM_ARGUMENT_SLOTS minus one; three arguments pass n = 2, starting at args[1].
    int n = (argc > VM_ARGUMENT_SLOTS ? VM_ARGUMENT_SLOTS : argc) - 1;
    // The script writes into this local, which is copied into result only after the run.
    VMValue local{};
    try {
        Script_Run(index, self, other, n, &local, args + 1);
    } catch (...) {
        // If the run throws, the local value is freed before the exception goes on.
        Value_Free(&local);
        throw;
    }
    // An error flagged during the run is reported with the last compile error text, or with empty
    // text, and the script's value is still returned.
    if (g_Code.errorFlag) Report(g_Code.lastCompileError != nullptr ? g_Code.lastCompileError : "");
    Value_Copy(result, &local);
    Value_Free(&local);
}

// ---- Paths ------------------------------------------------------------------------------

CPath* PathArg(const VMValue* args, int argc, int i)
{
    // A rounded index; null for a missing path, which the callers below treat as a silent no-op or
    // -1.
    return Path_Data(Round(args, argc, i));
}

// The queries of the whole path: -1 for a missing path.
template <double (*Field)(const CPath*)>
RES_BUILTIN(F_PathQuery)
{
    const CPath* p = PathArg(args, argc, 0);
    SetReal(result, p != nullptr ? Field(p) : -1);
}

double PathLength(const CPath* p) { return p->GetLength(); }
double PathKind(const CPath* p) { return p->GetKind(); }
double PathClosed(const CPath* p) { return p->GetClosed() ? 1 : 0; }
double PathPrecision(const CPath* p) { return p->GetPrecision(); }
double PathNumber(const CPath* p) { return p->GetNumber(); }

// (ind, n): a field of control point n.
template <float PathPoint::*Field>
RES_BUILTIN(F_PathPointQuery)
{
    const CPath* p = PathArg(args, argc, 0);
    SetReal(result, p != nullptr ? p->GetPoint(Round(args, argc, 1)).*Field : -1);
}

// (ind, pos): the point at a fraction of the length.
template <float (CPath::*Field)(float) const>
RES_BUILTIN(F_PathPositionQuery)
{
    const CPath* p = PathArg(args, argc, 0);
    SetReal(result, p != nullptr ? (p->*Field)(Float(args, argc, 1)) : -1);
}

RES_BUILTIN(F_PathExists)
{
    SetReal(result, Path_Exists(Round(args, argc, 0)) ? 1 : 0);
}

RES_BUILTIN(F_PathGetName)
{
    SetText(result, Path_Name(Round(args, argc, 0)));
}

RES_BUILTIN(F_PathSetKind)
{
    // The setters do nothing and report nothing when the path is missing; the kind is rounded and
    // closed is set from 0.5.
    if (CPath* p = PathArg(args, argc, 0); p != nullptr) p->SetKind(Round(args, argc, 1));
}

RES_BUILTIN(F_PathSetClosed)
{
    if (CPath* p = PathArg(args, argc, 0); p != nullptr) p->SetClosed(Flag(args, argc, 1));
}

RES_BUILTIN(F_PathSetPrecision)
{
    if (CPath* p = PathArg(args, argc, 0); p != nullptr) p->SetPrecision(Round(args, argc, 1));
}

RES_BUILTIN(F_PathAdd)
{
    // The result is the new path's index.
    SetReal(result, Path_Add());
}

RES_BUILTIN(F_PathDuplicate)
{
    int index = Round(args, argc, 0);
    if (!Path_Exists(index)) {
        Report("Trying to duplicate non-existing path.");
        return;
    }
    SetReal(result, Path_Duplicate(index));
}

RES_BUILTIN(F_PathAssign)
{
    if (!Path_Assign(Round(args, argc, 0), Round(args, argc, 1))) Report("Error assigning a path.");
}

RES_BUILTIN(F_PathAppend)
{
    // The destination is checked first, each with its own report, so two bad indices report only
    // the destination.
    CPath* p = PathArg(args, argc, 0);
    if (p == nullptr) {
        Report("Appending to non-existing path.");
        return;
    }
    const CPath* source = PathArg(args, argc, 1);
    if (source == nullptr) {
        Report("Appending a non-existing path.");
        return;
    }
    p->Append(source);
}

RES_BUILTIN(F_PathDelete)
{
    int index = Round(args, argc, 0);
    if (!Path_Exists(index)) {
        Report("Trying to delete non-existing path.");
        return;
    }
    SetReal(result, Path_Delete(index) ? 1 : 0);
}

RES_BUILTIN(F_PathAddPoint)
{
    if (CPath* p = PathArg(args, argc, 0); p != nullptr)
        p->AddPoint(Float(args, argc, 1), Float(args, argc, 2), Float(args, argc, 3));
}

RES_BUILTIN(F_PathInsertPoint)
{
    // The point number uses RoundF, narrowing to float before rounding, while the path index uses
    // Round; the three floats follow in order.
    if (CPath* p = PathArg(args, argc, 0); p != nullptr)
        p->InsertPoint(RoundF(args, argc, 1), Float(args, argc, 2), Float(args, argc, 3), Float(args, argc, 4));
}

RES_BUILTIN(F_PathChangePoint)
{
    if (CPath* p = PathArg(args, argc, 0); p != nullptr)
        p->ChangePoint(RoundF(args, argc, 1), Float(args, argc, 2), Float(args, argc, 3), Float(args, argc, 4));
}

RES_BUILTIN(F_PathDeletePoint)
{
    if (CPath* p = PathArg(args, argc, 0); p != nullptr) p->DeletePoint(RoundF(args, argc, 1));
}

// The edits of the whole path without arguments of their own.
template <void (CPath::*Edit)()>
RES_BUILTIN(F_PathEdit)
{
    if (CPath* p = PathArg(args, argc, 0); p != nullptr) (p->*Edit)();
}

RES_BUILTIN(F_PathRotate)
{
    if (CPath* p = PathArg(args, argc, 0); p != nullptr) p->Rotate(Float(args, argc, 1));
}

RES_BUILTIN(F_PathRescale)
{
    // Arguments 1 and 2 are the two scale factors, in that order.
    if (CPath* p = PathArg(args, argc, 0); p != nullptr) p->Scale(Float(args, argc, 1), Float(args, argc, 2));
}

RES_BUILTIN(F_PathShift)
{
    if (CPath* p = PathArg(args, argc, 0); p != nullptr) p->Shift(Float(args, argc, 1), Float(args, argc, 2));
}

// ---- Timelines ------------------------------------------------------------------------

RES_BUILTIN(F_TimelineExists)
{
    SetReal(result, TimeLine_Exists(Round(args, argc, 0)) ? 1 : 0);
}

RES_BUILTIN(F_TimelineGetName)
{
    SetText(result, TimeLine_Name(Round(args, argc, 0)));
}

RES_BUILTIN(F_TimelineAdd)
{
    SetReal(result, TimeLine_Add());
}

RES_BUILTIN(F_TimelineDelete)
{
    int index = Round(args, argc, 0);
    if (!TimeLine_Exists(index)) {
        Report("Trying to delete non-existing timeline.");
        return;
    }
    SetReal(result, TimeLine_Delete(index) ? 1 : 0);
}

RES_BUILTIN(F_TimelineMomentClear)
{
    CTimeLine* t = TimeLine_Data(Round(args, argc, 0));
    // A missing timeline makes the moment edits do nothing, with no report.
    if (t != nullptr) t->ClearMoment(Round(args, argc, 1));
}

RES_BUILTIN(F_TimelineClear)
{
    CTimeLine* t = TimeLine_Data(Round(args, argc, 0));
    if (t != nullptr) t->Clear();
}

RES_BUILTIN(F_TimelineMomentAddScript)
{
    CTimeLine* t = TimeLine_Data(Round(args, argc, 0));
    if (t != nullptr) t->AddScriptMoment(Round(args, argc, 1), Round(args, argc, 2));
}

RES_BUILTIN(F_TimelineMomentAdd)
{
    // Only a console message; the arguments are not read and result is not written.
    ErrorConsole->Output("timeline_moment_add :: deprecated function\n");
}

RES_BUILTIN(F_TimelineSize)
{
    CTimeLine* t = TimeLine_Data(Round(args, argc, 0));
    // A missing timeline gives 0 here, not -1.
    SetReal(result, t != nullptr ? t->GetCount() : 0);
}

RES_BUILTIN(F_TimelineMaxMoment)
{
    CTimeLine* t = TimeLine_Data(Round(args, argc, 0));
    // The time of the last entry by position; three moments give GetTime(2), and a missing or
    // empty timeline gives 0.
    SetReal(result, t != nullptr && t->GetCount() > 0 ? t->GetTime(t->GetCount() - 1) : 0);
}

// ---- Objects ----------------------------------------------------------------------------

CObject* ObjectArg(const VMValue* args, int argc, int i)
{
    return Object_Data(Round(args, argc, i));
}

RES_BUILTIN(F_ObjectExists)
{
    // Existence is judged by the data look-up returning non-null.
    SetReal(result, ObjectArg(args, argc, 0) != nullptr ? 1 : 0);
}

RES_BUILTIN(F_ObjectGetName)
{
    SetText(result, Object_Name(Round(args, argc, 0)));
}

// The queries of one field: -1 for a missing object.
template <int (*Field)(const CObject*)>
RES_BUILTIN(F_ObjectQuery)
{
    const CObject* o = ObjectArg(args, argc, 0);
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
    const CObject* o = ObjectArg(args, argc, 0);
    int ancestor = Round(args, argc, 1);
    // A missing object gives -1 before any walk.
    if (o == nullptr) {
        SetReal(result, -1);
        return;
    }
    int answer = 0;
    // Walks the parent chain upward, comparing each parentIndex with the ancestor, and stops when
    // a parent names no object. The guard allows one step more than the object count, so a cycle
    // ends with 0 instead of looping. The object itself is never compared, so asking (A, A) gives
    // 0 unless A is in its own chain. E.g. with A's parent B and B's parent C, asking (A, C)
    // checks B, moves to B, finds C and gives 1.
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
    // The sprite index, and the mask index below, are stored as given, without a check against any
    // table.
    if (CObject* o = ObjectArg(args, argc, 0); o != nullptr) o->spriteIndex = Round(args, argc, 1);
}

RES_BUILTIN(F_ObjectSetMask)
{
    if (CObject* o = ObjectArg(args, argc, 0); o != nullptr) o->maskIndex = Round(args, argc, 1);
}

template <u32 Bit>
RES_BUILTIN(F_ObjectSetFlag)
{
    // One instantiation per flag bit; the value is set from 0.5.
    if (CObject* o = ObjectArg(args, argc, 0); o != nullptr) o->SetFlag(Bit, Flag(args, argc, 1));
}

RES_BUILTIN(F_ObjectSetDepth)
{
    // Depth is truncated, not rounded: 3.7 stores 3.
    if (CObject* o = ObjectArg(args, argc, 0); o != nullptr) o->depth = Trunc(args, argc, 1);
}

RES_BUILTIN(F_ObjectSetParent)
{
    // Both indices are truncated here, unlike the rounded object arguments elsewhere.
    int index = Trunc(args, argc, 0), parent = Trunc(args, argc, 1);
    CObject* o = Object_Data(index);
    // Making an object its own parent, or naming a missing object, is ignored without a report.
    if (index == parent || o == nullptr) return;
    // Any negative parent clears both the index and the pointer.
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
    // If the new parent already descends from this object, linking them would close a loop, so the
    // change is refused with a report.
    if (p->IsDescendantOf(index)) {
        Report("Creating a cycle in the parent relation.");
        return;
    }
    o->parentIndex = parent;
    if (parent <= 999999) o->parent = p;
    // The event lists are rebuilt after each accepted change of parent, the clearing above
    // included, and never after a refused one.
    Object_PrepareEventLists();
}

RES_BUILTIN(F_ObjectAdd)
{
    SetReal(result, Object_Add());
}

RES_BUILTIN(F_ObjectDelete)
{
    int index = Round(args, argc, 0);
    if (!Object_Exists(index)) {
        Report("Trying to delete non-existing object.");
        return;
    }
    SetReal(result, Object_Delete(index) ? 1 : 0);
}

RES_BUILTIN(F_ObjectEventClear)
{
    CObject* o = ObjectArg(args, argc, 0);
    if (o == nullptr) return;
    // Clearing an event keeps it in this runner; the lists are rebuilt.
    if (o->GetEvent(Round(args, argc, 1), Round(args, argc, 2)) != nullptr) Object_PrepareEventLists();
}

RES_BUILTIN(F_ObjectEventAdd)
{
    ErrorConsole->Output("object_event_add :: deprecated function\n");
}

// ---- Rooms --------------------------------------------------------------------------------

CRoom* RoomArg(const VMValue* args, int argc, int i)
{
    int index = Round(args, argc, i);
    // Existence is checked before Room_Data, so a missing room gives null.
    return Room_Exists(index) ? Room_Data(index) : nullptr;
}

// The text of a string argument; other kinds give their text form (a
// managed block the caller frees in *owned).
const char* TextArg(const VMValue* args, int argc, int i, char** owned)
{
    *owned = nullptr;
    // *owned is cleared before any return, so the caller's MEM_FREE always gets a set value; past
    // the count the text is null.
    if (i >= argc) return nullptr;
    if (args[i].Kind() == VALUE_STRING) return args[i].str;
    *owned = Value_ToNewString(&args[i]);
    // Strings are used in place; any other kind becomes a new string whose block the caller frees.
    return *owned;
}

RES_BUILTIN(F_RoomExists)
{
    SetReal(result, Room_Exists(Round(args, argc, 0)) ? 1 : 0);
}

RES_BUILTIN(F_RoomGetName)
{
    SetText(result, Room_Name(Round(args, argc, 0)));
}

RES_BUILTIN(F_RoomSetWidth)
{
    if (CRoom* r = RoomArg(args, argc, 0); r != nullptr) r->width = Round(args, argc, 1);
}

RES_BUILTIN(F_RoomSetHeight)
{
    if (CRoom* r = RoomArg(args, argc, 0); r != nullptr) r->height = Round(args, argc, 1);
}

RES_BUILTIN(F_RoomSetCaption)
{
    CRoom* r = RoomArg(args, argc, 0);
    if (r == nullptr) return;
    char* owned;
    r->SetCaption(TextArg(args, argc, 1, &owned));
    // The converted text lives only until this free, once SetCaption has returned.
    MEM_FREE(owned);
}

RES_BUILTIN(F_RoomSetPersistent)
{
    if (CRoom* r = RoomArg(args, argc, 0); r != nullptr) r->persistent = Flag(args, argc, 1);
}

RES_BUILTIN(F_RoomSetCode)
{
    CRoom* r = RoomArg(args, argc, 0);
    if (r == nullptr) return;
    char* owned;
    r->SetCode(TextArg(args, argc, 1, &owned));
    MEM_FREE(owned);
}

RES_BUILTIN(F_RoomSetBackgroundColour)
{
    CRoom* r = RoomArg(args, argc, 0);
    if (r == nullptr) return;
    // The colour is rounded, then reinterpreted as unsigned; whether it is shown comes from
    // argument 2.
    r->colour = (u32)Round(args, argc, 1);
    r->showColour = Flag(args, argc, 2);
}

RES_BUILTIN(F_RoomSetBackground)
{
    CRoom* r = RoomArg(args, argc, 0);
    int n = Round(args, argc, 1);
    // A slot outside 0 to ROOM_BACKGROUNDS - 1, or a missing room, is ignored without a report.
    if (r == nullptr || n < 0 || n >= ROOM_BACKGROUNDS) return;
    RoomBackground& b = r->backgrounds[n];
    b.visible = Flag(args, argc, 2);
    b.foreground = Flag(args, argc, 3);
    b.background = Round(args, argc, 4);
    b.x = Float(args, argc, 5);
    b.y = Float(args, argc, 6);
    b.tileH = Flag(args, argc, 7);
    b.tileV = Flag(args, argc, 8);
    // The scales are not among the arguments and are reset to 1 on every call.
    b.xscale = b.yscale = 1.0f;
    b.hspeed = Float(args, argc, 9);
    b.vspeed = Float(args, argc, 10);
    b.alpha = Float(args, argc, 11);
}

RES_BUILTIN(F_RoomSetView)
{
    CRoom* r = RoomArg(args, argc, 0);
    int n = Round(args, argc, 1);
    // As with backgrounds, a view slot outside 0 to ROOM_VIEWS - 1 is ignored.
    if (r == nullptr || n < 0 || n >= ROOM_VIEWS) return;
    RoomView& v = r->views[n];
    v.visible = Flag(args, argc, 2);
    // The view rectangle is rounded first, then stored as float, so 10.5 becomes 10.0; the port,
    // border, speed and object fields stay integers.
    v.viewX = (float)Round(args, argc, 3);
    v.viewY = (float)Round(args, argc, 4);
    v.viewW = (float)Round(args, argc, 5);
    v.viewH = (float)Round(args, argc, 6);
    v.portX = Round(args, argc, 7);
    v.portY = Round(args, argc, 8);
    v.portW = Round(args, argc, 9);
    v.portH = Round(args, argc, 10);
    v.borderH = Round(args, argc, 11);
    v.borderV = Round(args, argc, 12);
    v.speedH = Round(args, argc, 13);
    v.speedV = Round(args, argc, 14);
    v.object = Round(args, argc, 15);
}

RES_BUILTIN(F_RoomSetViewEnabled)
{
    if (CRoom* r = RoomArg(args, argc, 0); r != nullptr) r->viewsEnabled = Flag(args, argc, 1);
}

RES_BUILTIN(F_RoomAdd)
{
    SetReal(result, Room_Add());
}

RES_BUILTIN(F_RoomDuplicate)
{
    int index = Round(args, argc, 0);
    if (!Room_Exists(index)) {
        Report("Trying to duplicate non-existing room.");
        return;
    }
    SetReal(result, Room_Duplicate(index));
}

RES_BUILTIN(F_RoomAssign)
{
    if (!Room_Assign(Round(args, argc, 0), Round(args, argc, 1))) Report("Error assigning a room.");
}

RES_BUILTIN(F_RoomInstanceAdd)
{
    // The room index is truncated and a missing room gives -1; argument 3, also truncated, goes to
    // RoomData_AddInstance before the two floats from arguments 1 and 2.
    int index = Trunc(args, argc, 0);
    if (!Room_Exists(index)) {
        SetReal(result, -1);
        return;
    }
    SetReal(result, RoomData_AddInstance(Room_Data(index), Trunc(args, argc, 3), Float(args, argc, 1), Float(args, argc, 2)));
}

RES_BUILTIN(F_RoomInstanceClear)
{
    RoomData_ClearInstances(RoomArg(args, argc, 0));
}

// room_tile_add and room_tile_add_ext: a tile record in the stored room.
void AddStoredTile(VMValue* result, const VMValue* args, int argc, bool extended)
{
    // The background is checked before the room and is the only failure reported; both failures
    // give -1.
    int background = Round(args, argc, 1);
    if (!Background_Exists(background)) {
        Report("Background does not exist.");
        SetReal(result, -1);
        return;
    }
    CRoom* r = RoomArg(args, argc, 0);
    if (r == nullptr) {
        SetReal(result, -1);
        return;
    }
    // Without the ext arguments the tile colour has every bit set and both scales are 1.
    u32 colour = 0xFFFFFFFFu;
    float xscale = 1, yscale = 1;
    if (extended) {
        xscale = Float(args, argc, 9);
        yscale = Float(args, argc, 10);
        double a = Real(args, argc, 11);
        // Alpha is clamped to 0..1; NaN fails the first test and becomes 0, and 2.0 becomes 1.
        a = !(a > 0) ? 0 : a > 1 ? 1 : a;  // NaN as 0
        // Alpha becomes the top byte over a low 24 bits that are all set: 0.5 gives (int)127.5 =
        // 127, so 0x7FFFFFFF, while 1 gives 0xFFFFFFFF, the same as the plain form.
        colour = 0x00FFFFFFu | ((u32)(int)(a * 255.0) << 24);
    }
    // Arguments 2 to 8 are seven rounded integers passed in order; the result is what
    // RoomData_AddTile returns.
    SetReal(result, RoomData_AddTile(r, background, Round(args, argc, 2), Round(args, argc, 3), Round(args, argc, 4),
                                     Round(args, argc, 5), Round(args, argc, 6), Round(args, argc, 7), Round(args, argc, 8),
                                     colour, xscale, yscale));
}

RES_BUILTIN(F_RoomTileAdd)
{
    AddStoredTile(result, args, argc, false);
}

RES_BUILTIN(F_RoomTileAddExt)
{
    AddStoredTile(result, args, argc, true);
}

RES_BUILTIN(F_RoomTileClear)
{
    RoomData_ClearTiles(RoomArg(args, argc, 0));
}

// ---- Assets -----------------------------------------------------------------------------------

const char* NameArg(int argc, const VMValue* args)
{
    // Exactly one non-empty string argument; anything else makes both asset built-ins give -1.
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
    // A resolved constant is moved into result whole, so the index keeps whatever kind the
    // constant has; on failure the temporary is freed and the result is -1.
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
    // Rows are tried in this order and the first table holding the name wins, so a name that is
    // both an object and a room gives the object's type; sound and audio share one type.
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

// Registers every resource name. Alias pairs such as background_name and background_get_name share
// one body. script_execute is registered with -1 and reads as many arguments as argc reports. The
// sprite, sound and font groups register from their own files at these points.
void InitResourceFunctions()
{
    // Sprites.
    InitSpriteResourceFunctions();
    // Backgrounds.
    Builtin_Register("background_exists", F_BackgroundExists, 1, false);
    Builtin_Register("background_get_name", F_BackgroundGetName, 1, false);
    Builtin_Register("background_name", F_BackgroundGetName, 1, false);
    Builtin_Register("background_get_width", F_BackgroundQuery<BackgroundWidth>, 1, false);
    Builtin_Register("background_get_height", F_BackgroundQuery<BackgroundHeight>, 1, false);
    Builtin_Register("background_get_transparent", F_BackgroundQuery<BackgroundTransparent>, 1, false);
    Builtin_Register("background_get_smooth", F_BackgroundQuery<BackgroundSmooth>, 1, false);
    Builtin_Register("background_get_preload", F_BackgroundQuery<BackgroundPreload>, 1, false);
    Builtin_Register("background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2, true);
    // The count given here is six, yet the body also takes a seventh argument by argc;
    // create_from_surface, create_colour and replace likewise read their extra arguments only when
    // argc carries them.
    Builtin_Register("background_create_from_screen", F_BackgroundCreateFromScreen, 6, true);
    Builtin_Register("background_create_from_surface", F_BackgroundCreateFromSurface, 7, true);
    Builtin_Register("background_create_color", F_BackgroundCreateColour, 3, true);
    Builtin_Register("background_create_colour", F_BackgroundCreateColour, 3, true);
    Builtin_Register("background_create_gradient", F_BackgroundCreateGradient, 5, true);
    Builtin_Register("background_add", F_BackgroundAdd, 3, true);
    Builtin_Register("background_replace", F_BackgroundReplace, 4, true);
    Builtin_Register("background_add_background", F_Unsupported, 1, true);
    Builtin_Register("background_replace_background", F_Unsupported, 2, true);
    Builtin_Register("background_delete", F_BackgroundDelete, 1, true);
    Builtin_Register("background_duplicate", F_BackgroundDuplicate, 1, true);
    Builtin_Register("background_assign", F_BackgroundAssign, 2, true);
    Builtin_Register("background_save", F_BackgroundSave, 2, true);
    InitSoundResourceFunctions();
    InitFontResourceFunctions();
    // Scripts.
    Builtin_Register("script_exists", F_ScriptExists, 1, false);
    Builtin_Register("script_get_name", F_ScriptGetName, 1, false);
    Builtin_Register("script_name", F_ScriptGetName, 1, false);
    Builtin_Register("script_get_text", F_ScriptGetText, 1, false);
    Builtin_Register("script_execute", F_ScriptExecute, -1, false);
    // Paths.
    Builtin_Register("path_exists", F_PathExists, 1, false);
    Builtin_Register("path_get_name", F_PathGetName, 1, false);
    Builtin_Register("path_name", F_PathGetName, 1, false);
    Builtin_Register("path_get_length", F_PathQuery<PathLength>, 1, false);
    Builtin_Register("path_get_kind", F_PathQuery<PathKind>, 1, false);
    Builtin_Register("path_get_closed", F_PathQuery<PathClosed>, 1, false);
    Builtin_Register("path_get_precision", F_PathQuery<PathPrecision>, 1, false);
    Builtin_Register("path_get_number", F_PathQuery<PathNumber>, 1, false);
    Builtin_Register("path_get_point_x", F_PathPointQuery<&PathPoint::x>, 2, false);
    Builtin_Register("path_get_point_y", F_PathPointQuery<&PathPoint::y>, 2, false);
    Builtin_Register("path_get_point_speed", F_PathPointQuery<&PathPoint::speed>, 2, false);
    Builtin_Register("path_get_x", F_PathPositionQuery<&CPath::GetX>, 2, false);
    Builtin_Register("path_get_y", F_PathPositionQuery<&CPath::GetY>, 2, false);
    Builtin_Register("path_get_speed", F_PathPositionQuery<&CPath::GetSpeed>, 2, false);
    Builtin_Register("path_set_kind", F_PathSetKind, 2, true);
    Builtin_Register("path_set_closed", F_PathSetClosed, 2, true);
    Builtin_Register("path_set_precision", F_PathSetPrecision, 2, true);
    Builtin_Register("path_add", F_PathAdd, 0, true);
    Builtin_Register("path_duplicate", F_PathDuplicate, 1, true);
    Builtin_Register("path_assign", F_PathAssign, 2, true);
    Builtin_Register("path_append", F_PathAppend, 2, true);
    Builtin_Register("path_delete", F_PathDelete, 1, true);
    Builtin_Register("path_add_point", F_PathAddPoint, 4, true);
    Builtin_Register("path_insert_point", F_PathInsertPoint, 5, true);
    Builtin_Register("path_change_point", F_PathChangePoint, 5, true);
    Builtin_Register("path_delete_point", F_PathDeletePoint, 2, true);
    Builtin_Register("path_clear_points", F_PathEdit<&CPath::Clear>, 1, true);
    Builtin_Register("path_reverse", F_PathEdit<&CPath::Reverse>, 1, true);
    Builtin_Register("path_mirror", F_PathEdit<&CPath::Mirror>, 1, true);
    Builtin_Register("path_flip", F_PathEdit<&CPath::Flip>, 1, true);
    Builtin_Register("path_rotate", F_PathRotate, 2, true);
    Builtin_Register("path_rescale", F_PathRescale, 3, true);
    Builtin_Register("path_shift", F_PathShift, 3, true);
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
