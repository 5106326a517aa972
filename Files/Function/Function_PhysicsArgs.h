// Argument readers and shared texts of the physics group (Function_Physics.h).
#pragma once

#include "Base/MathHelpers.h"
#include "Code/ErrorReport.h"
#include "Function/Function_GameArgs.h"

// The shared readers are the game groups' (GameArg_Real, GameArg_Float,
// GameArg_Round, GameArg_Trunc: every argument a real whatever its kind).
#define PHYSICS_BUILTIN(name) GAME_GROUP_BUILTIN(name)

namespace physicsargs {

constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoRoom = "No room is available to create a physics world for";

// A flag word: truncated to unsigned 32 bits.
inline u32 Flags(const VMValue* args, int i)
{
    return (u32)Math_TruncToInt64(GameArg_Real(args, i));
}
// A switch: above 0.5.
inline bool On(const VMValue* args, int i)
{
    return GameArg_Real(args, i) > 0.5;
}
// The joints' switch: rounded first.
inline bool RoundedOn(const VMValue* args, int i)
{
    return GameArg_Round(args, i) > 0;
}

inline void Report(const char* text)
{
    ReportRuntimeError(text, false);
}

}  // namespace physicsargs
