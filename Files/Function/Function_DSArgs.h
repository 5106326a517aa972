// Argument helpers of the data-structure built-ins: numbers read without a
// kind check, handles and coordinates rounded or truncated, and the report
// of a bad handle.
#pragma once

#include <climits>
#include <cmath>

#include "Code/ErrorReport.h"
#include "Code/VMValue.h"
#include "Function/Function_DS.h"
#include "Support/Support_DS.h"

namespace dsargs {

// The number a value holds; NaN for anything that is not a number.
inline double NumberOf(const VMValue* v)
{
    switch (v->kind) {
    case VALUE_REAL: return v->real;
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return (double)v->v64;
    default: return NAN;
    }
}

// -1 for NaN and numbers outside the int range (no table reaches them).
inline int ToHandle(double d)
{
    return (d > -2147483649.0 && d < 2147483648.0) ? (int)d : -1;
}

// Nearest, ties to even.
inline int RoundArg(const VMValue* args, int i)
{
    return ToHandle(std::nearbyint(NumberOf(&args[i])));
}

inline int TruncArg(const VMValue* args, int i)
{
    return ToHandle(std::trunc(NumberOf(&args[i])));
}

// A coordinate rounded to nearest (ties to even) and saturated to the int
// range; NaN gives INT_MIN, which lies outside every grid.
inline int CoordArg(const VMValue* args, int i)
{
    double d = std::nearbyint(NumberOf(&args[i]));
    if (!(d > (double)INT_MIN)) return INT_MIN;
    if (d >= (double)INT_MAX) return INT_MAX;
    return (int)d;
}

inline void BadHandle()
{
    ReportRuntimeError(DS_NoSuchStructure, false);
}

}  // namespace dsargs
