#include "Run/Run_Global.h"

#include "Base/MemoryManager.h"
#include "Code/World.h"
#include "Room/Room_Change.h"
#include "Run/Run_Room.h"
#include "Run/Run_SaveLoad.h"

RunState g_Run;

void RunState_Reset()
{
    Run_FreeGame();
    MEM_FREE(g_Run.captionScore);
    MEM_FREE(g_Run.captionLives);
    MEM_FREE(g_Run.captionHealth);
    RunState::Highscores& h = g_Run.highscore;
    for (HighscoreEntry& e : h.table) MEM_FREE(e.name);
    MEM_FREE(h.caption);
    MEM_FREE(h.nobody);
    MEM_FREE(h.escape);
    MEM_FREE(h.display.fontName);
    Date_Reset();
    g_Run = RunState{};
    Game_SetCaption(&g_Run.captionScore, "Score: ");
    Game_SetCaption(&g_Run.captionLives, "Lives: ");
    Game_SetCaption(&g_Run.captionHealth, "Health: ");
    NewRoomCode = ROOM_CODE_NONE;
    Highscore_Init();
}

void Game_SetCaption(char** caption, const char* text)
{
    MEM_FREE(*caption);
    *caption = MEM_STRDUP(text != nullptr ? text : "");
}
