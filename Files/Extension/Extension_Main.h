// The extension layer: the packages of the game data's EXTN chunk, their
// preparation into per-id tables, the lookups of the compiler and the
// interpreter (which the game world, Run/Run_World.h, answers with), the
// init and final functions, the calls (Extension_Call.h) and the
// extension objects (Extension_Objects.h). Its state is one record with one
// reset.
//
// EXTN payload: u32 count, then count u32 offsets of package records (0: an
// empty slot). Offsets and texts are from the start of the game file (0:
// none).
//   package  {tag, name, class name, s32 file count F, F file offsets}
//   file     {file name, final name, init name, kind, s32 function count K,
//             K function offsets}
//   function {name, id, kind, return kind, external name, s32 argument
//             count A, min(A, 16) argument kinds}
// Counts below 1 mean none; record offsets of 0 leave default records.
#pragma once

#include <memory>
#include <vector>

#include "Base/Types.h"
#include "Extension/Extension_Class.h"
#include "host/HostClasses.h"

struct VMValue;

struct ExtensionState {
    // Packages in chunk order; null: an empty slot (or the maker's package
    // once prepared).
    std::vector<std::unique_ptr<CExtensionPackage>> packages;
    // The highest id among the kept packages' functions (0 when none) and
    // the tables by id, 0 to the highest id, once prepared.
    int highestId = 0;
    std::vector<CExtensionFunction*> functionById;
    std::vector<int> callKinds;     // ExtensionCallKind
    std::vector<int> nativeIndex;   // DLL_Define's answer, -1 for none

    // The extension objects: the list exists only when extension classes
    // are configured; it is built once at start-up.
    bool hasObjectList = false;
    std::vector<HostObject> objects;
};
// Never destroyed: the objects have no destructor and live for the process.
extern ExtensionState& g_Extension;

// Everything back to the start: packages, tables, hooks, objects (which,
// lacking a destructor, are kept aside for the process) and the ads' state
// (Extension_Ads.h). Tests.
void Extension_Reset();
// The packages and tables only (a new game file is read).
void Extension_FreePackages();
// No object list (its objects are kept aside).
void Extension_ClearObjects();

// The EXTN reader (the loader's second walk). False for a payload it cannot
// read: a count, record or text outside the file. Logs each function whose
// id lies outside 0..65535 (it can never be called).
bool Extension_Load(u8* payload, u32 length);
// Drops the maker's package and fills the per-id tables; true.
bool Extension_Prepare();

// The init and final functions of every file of the kept packages, in order
// (StartGame, EndGame): a game script of that name, else the package's own
// function. False after an aborting error report (a failing script, or a
// name that is neither).
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();

// The lookups behind Builtin_Find and Builtin_GetArgCount: the id of the
// first kept package's function of that name (-1 when none), and the
// declared argument count of an id (-1 any, -100 unknown).
int Extension_FindFunction(const char* name);
int Extension_GetArgCount(int id);

// A call of game code (id without the 500000): false, result untouched, for
// an id outside the tables; otherwise a platform-native call or the external
// library call by the id's call kind.
bool Extension_Call(int id, int argc, VMValue* args, VMValue* result);
