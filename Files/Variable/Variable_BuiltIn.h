// The built-in variables: the names game code reads and writes that are views
// of engine state. Each is a row of the built-in variable table
// (VariableAccess.h) with a getter GV_<Name> and, when it can be written, a
// setter SV_<Name>; a variable's id is its row.
//
// Registration order (and so the ids): the variables of an instance first
// (x, y, ... the phy_* rows, display_aa, delta_time, webgl_enabled; ids 0 to
// 84), then the global ones (argument_relative, argument, argument0 ..
// argument15, ..., application_surface), then the platform's six (os_type ..
// browser_height). Variable_BuiltIn.cpp lists them.
//
// Value rules of getters and setters:
//   int        the stored integer read as a real
//   float      a single-precision field widened; writes narrow the real
//   int set    the real rounded to the nearest integer, ties to even
//   int set (float)  narrowed to single precision first, then rounded
//   bool set   rounded as int set; true when the result is at least 1
//   text       a fresh string (a string without text for none)
// Setters take numbers as reals; a string given to a number reads as 0 and
// a number given to a text is written as its text.
// Indexed room variables (background_*, view_* but view_enabled and
// view_current) act on record 0..7 of the current room; any other index,
// the no-index value included, acts on record 0.
#pragma once

#include "Base/Types.h"

struct VMValue;
class CInstance;

// Empties the table, then registers the instance rows and the global rows.
void Variable_InitBuiltins();
void Variable_RegisterInstanceVars();
// The global rows; start-up adds the platform's after them
// (OS_RegisterVariables).
void Variable_RegisterGlobals();

// working_directory: once, from the game file's path (the text up to and
// including its last '/', else its last '\\'; empty without one or when the
// only one is the first character); logs it between two rules of '#'.
void Variable_InitWorkingDirectory(const char* gamePath);
// The working directory set above ("" before).
const char* Variable_WorkingDirectory();

// iap_data is g_Variable's (Variable_State.h); argument_relative reads the
// actions' relative flag (g_Object.actionRelative, Object/Object_State.h).

// ---- Helpers of getters and setters (shared with the platform's rows) ------

// The value as a real: reals as they are, integers converted, anything else
// 0.
double BuiltinValue_Real(const VMValue* value);
// Writes a real or a text into a getter's result.
void BuiltinValue_SetReal(VMValue* out, double value);
// A copy of text (a string without text for null); reuses the block out
// already holds when it is large enough.
void BuiltinValue_SetText(VMValue* out, const char* text);
