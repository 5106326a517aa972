// The room and game control built-ins: room changes, restart and end, saved
// games, sleep and the transition stubs. None acts at once: the room and game
// requests set the pending room-change code (Run/Command_Room.h) and saves and
// loads go to the saved-game layer (Run/Run_SaveLoad.h). Integer arguments
// are rounded to the nearest integer, ties to even.
#include "Function/Function_Game.h"

#include <cmath>

#include "Base/MathHelpers.h"
#include "Code/Builtin.h"
#include "Function/Function_GameArgs.h"
#include "Platform/Timing.h"
#include "Room/Room_Main.h"
#include "Run/Command_Room.h"
#include "Run/Run_SaveLoad.h"

namespace {

#define GAME_BUILTIN(name) GAME_GROUP_BUILTIN(name)

using namespace gameargs;

// The saved-game members act only on exactly one argument of the right kind.
bool OneArgOfKind(int argc, const VMValue* args, u32 kind)
{
    return argc == 1 && args[0].Kind() == kind;
}

GAME_BUILTIN(F_RoomGoto)
{
    Command_RoomGoto(RoundArg(args, 0));
}

GAME_BUILTIN(F_RoomGotoPrevious)
{
    Command_RoomPrevious();
}

GAME_BUILTIN(F_RoomGotoNext)
{
    Command_RoomNext();
}

GAME_BUILTIN(F_RoomRestart)
{
    Command_RoomRestart();
}

GAME_BUILTIN(F_RoomPrevious)
{
    int room = RoundArg(args, 0);
    int previous = Room_Exists(room) && room != Room_First() ? Room_Previous(room) : -1;
    Value_SetReal(result, previous);
}

GAME_BUILTIN(F_RoomNext)
{
    int room = RoundArg(args, 0);
    int next = Room_Exists(room) && room != Room_Last() ? Room_Next(room) : -1;
    Value_SetReal(result, next);
}

GAME_BUILTIN(F_GameEnd)
{
    Command_EndGame();
}

GAME_BUILTIN(F_GameRestart)
{
    Command_RestartGame();
}

GAME_BUILTIN(F_GameSave)
{
    if (OneArgOfKind(argc, args, VALUE_STRING)) Game_SaveToFile(args[0].str);
    Value_SetReal(result, -1);
}

GAME_BUILTIN(F_GameLoad)
{
    if (OneArgOfKind(argc, args, VALUE_STRING)) Game_LoadFromFile(args[0].str);
    Value_SetReal(result, -1);
}

GAME_BUILTIN(F_GameSaveBuffer)
{
    if (OneArgOfKind(argc, args, VALUE_REAL)) Game_Save(Math_RoundToInt32(args[0].real));
    Value_SetReal(result, -1);
}

GAME_BUILTIN(F_GameLoadBuffer)
{
    if (OneArgOfKind(argc, args, VALUE_REAL)) Game_QueueLoadBuffer(Math_RoundToInt32(args[0].real));
    Value_SetReal(result, -1);
}

GAME_BUILTIN(F_TransitionStub)
{
    Value_SetReal(result, -1);
}

GAME_BUILTIN(F_Sleep)
{
    double micro = Arg_GetReal(args, 0) * 1000.0;
    if (micro >= 1.0 && micro < 9.2e18) Timing_Sleep((int64)std::llrint(micro));
}

}  // namespace

void InitGameFunctions()
{
    InitMotionFunctions();
    InitPlanningFunctions();
    InitInstanceFunctions();
    Builtin_Register("room_goto", F_RoomGoto, 1);
    Builtin_Register("room_goto_previous", F_RoomGotoPrevious, 0);
    Builtin_Register("room_goto_next", F_RoomGotoNext, 0);
    Builtin_Register("room_restart", F_RoomRestart, 0);
    Builtin_Register("room_previous", F_RoomPrevious, 1);
    Builtin_Register("room_next", F_RoomNext, 1);
    Builtin_Register("game_end", F_GameEnd, 0);
    Builtin_Register("game_restart", F_GameRestart, 0);
    Builtin_Register("game_save", F_GameSave, 1);
    Builtin_Register("game_load", F_GameLoad, 1);
    Builtin_Register("game_save_buffer", F_GameSaveBuffer, 1);
    Builtin_Register("game_load_buffer", F_GameLoadBuffer, 1);
    Builtin_Register("transition_define", F_TransitionStub, 2);
    Builtin_Register("transition_exists", F_TransitionStub, 1);
    Builtin_Register("sleep", F_Sleep, 1);
}
