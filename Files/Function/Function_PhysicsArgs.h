// Argument readers and shared texts of the physics group (Function_Physics.h).
#pragma once

#include "Base/MathHelpers.h"
#include "Code/Builtin.h"
#include "Code/ErrorReport.h"
#include "Variable/Variable_BuiltIn.h"

#define PHYSICS_BUILTIN(name)                                                                           \
    void name([[maybe_unused]] VMValue* result, [[maybe_unused]] CInstance* self,                         \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] VMValue* args)

namespace physicsargs {

constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoRoom = "No room is available to create a physics world for";

inline double Real(const VMValue* args, int i)
{
    return BuiltinValue_Real(&args[i]);
}
inline float Float(const VMValue* args, int i)
{
    return (float)Real(args, i);
}
// Nearest integer, halves to even.
inline int Round(const VMValue* args, int i)
{
    return Math_RoundToInt32(Real(args, i));
}
// Toward zero.
inline int Trunc(const VMValue* args, int i)
{
    return Math_TruncToInt32(Real(args, i));
}
// A flag word: truncated to unsigned 32 bits.
inline u32 Flags(const VMValue* args, int i)
{
    return (u32)Math_TruncToInt64(Real(args, i));
}
// A switch: above 0.5.
inline bool On(const VMValue* args, int i)
{
    return Real(args, i) > 0.5;
}
// The joints' switch: rounded first.
inline bool RoundedOn(const VMValue* args, int i)
{
    return Round(args, i) > 0;
}

inline void Report(const char* text)
{
    ReportRuntimeError(text, false);
}

}  // namespace physicsargs
