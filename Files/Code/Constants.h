// The named constants of game code: the built-in ones (colours, key codes,
// event numbers, scopes, ...), the game's own and those of extensions.
//
// One process-wide table of names and values; additions never check for an
// existing name and every lookup finds the newest definition. Resolving a
// name for the compiler tries the game's resource names first
// (Code/ResourceNames.h).
#pragma once

#include "Code/VMValue.h"

// Appends an entry: a copy of the name (null gives an entry without a name)
// and a copy of the value (texts duplicated, arrays shared and owned by the
// table when they had no owner).
void Constant_Add(const char* name, const VMValue* value);
void Constant_AddReal(const char* name, double value);

// out (an initialised value) is released and set to real -1; then the name
// is looked up as a resource name (objects, sprites, sounds, audio assets,
// backgrounds, paths, fonts, timelines, scripts, rooms, shaders: the index as
// a real) and then as a constant (exact case, newest first; a copy of the
// value). False when neither finds it.
bool Constant_Resolve(const char* name, VMValue* out);

// The table in order of addition (a name added twice has two entries; the
// newest is the one found). The name may be null.
int Constant_Count();
const char* Constant_NameAt(int entry);
const VMValue* Constant_ValueAt(int entry);

// The newest constant whose name equals name ignoring ASCII case, or null.
// Resource names are not consulted.
const VMValue* Constant_FindNoCase(const char* name);

// Defines one game or extension constant. The name is trimmed of blank bytes
// and must be a letter or '_' followed by letters, digits and '_'; otherwise
// the message box shows "Constant name <name>  is not valid." and the result
// is false. The value is what the text gives, compiled as a constant
// expression: a number, a quoted text, or an expression of constants (null or
// empty text: real 0). A text that does not evaluate to one constant shows
// "Constant <name> has a value that cannot be evaluated: <text>" and gives
// false.
bool Constant_DefineUser(const char* name, const char* valueText);

// The game's own constants, in order, as the game options hold them. The
// options reader installs them (the texts must stay valid for the run).
void Constants_SetUserConstants(int count, const char* const* names, const char* const* values);

// Defines the installed game constants in order with Constant_DefineUser;
// false at the first that fails. True when all (or none) are defined.
bool Constants_DefineUserConstants();

// Adds the built-in constants; dll_cdecl and dll_stdcall only while
// g_Code.externalLibrarySwitch is off. The platform and the game model add their
// own after them at start-up (OS_RegisterConstants, Game_RegisterConstants).
void Constants_RegisterBuiltins();

// The external-library switch is g_Code.externalLibrarySwitch (Code_State.h).
