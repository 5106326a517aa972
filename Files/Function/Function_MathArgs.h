// Argument and result helpers shared by the maths and string built-ins.
#pragma once

#include "Base/MathHelpers.h"
#include "Code/Builtin.h"
#include "Code/VMValue.h"

// A number argument: a real as it is, other kinds through the Number reader
// (int32 and int64 converted, anything else reported).
inline double MathArg_Real(const VMValue* args, int i)
{
    return args[i].kind == VALUE_REAL ? args[i].real : Arg_GetReal(args, i);
}

// A number of the string built-ins, which report nothing: reals, int32 and
// int64; false for other kinds.
inline bool MathArg_Number(const VMValue* v, double* out)
{
    switch (v->kind) {
    case VALUE_REAL:
        *out = v->real;
        return true;
    case VALUE_INT32:
        *out = v->v32;
        return true;
    case VALUE_INT64:
        *out = (double)v->v64;
        return true;
    default:
        return false;
    }
}

// A position or count of the string built-ins, rounded to the nearest
// integer (ties to even); false when the value is not a number.
inline bool MathArg_Position(const VMValue* v, int* out)
{
    double d;
    if (!MathArg_Number(v, &d)) return false;
    *out = Math_RoundToInt32(d);
    return true;
}

// The text of a string argument (may be null); false for other kinds.
inline bool MathArg_Text(const VMValue* v, const char** out)
{
    if (v->kind != VALUE_STRING) return false;
    *out = v->str;
    return true;
}

inline void MathResult_Real(VMValue* result, double d)
{
    Value_SetReal(result, d);
}

// The result becomes a string owning text (null: the empty value).
inline void MathResult_Text(VMValue* result, char* text)
{
    Value_Free(result);
    result->str = text;
    result->flags = 0;
    result->kind = VALUE_STRING;
}
