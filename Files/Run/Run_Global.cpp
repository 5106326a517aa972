#include "Run/Run_Global.h"

#include "Base/MemoryManager.h"
#include "Code/World.h"
#include "Room/Room_Change.h"

int g_Score = 0;
int g_Lives = -1;
double g_Health = 100.0;
bool g_ShowScore = true;
bool g_ShowLives = false;
bool g_ShowHealth = false;
bool g_CaptionSet = false;
char* g_CaptionScore = nullptr;
char* g_CaptionLives = nullptr;
char* g_CaptionHealth = nullptr;
int g_TransitionKind = 0;
int g_CursorSprite = -1;
int g_ViewCurrent = 0;

void Game_SetCaption(char** caption, const char* text)
{
    MEM_FREE(*caption);
    *caption = MEM_STRDUP(text != nullptr ? text : "");
}

void Game_InitGlobals()
{
    g_Score = 0;
    g_Lives = -1;
    g_Health = 100.0;
    g_ShowScore = true;
    g_ShowLives = false;
    g_ShowHealth = false;
    g_CaptionSet = false;
    Game_SetCaption(&g_CaptionScore, "Score: ");
    Game_SetCaption(&g_CaptionLives, "Lives: ");
    Game_SetCaption(&g_CaptionHealth, "Health: ");
    g_TransitionKind = 0;
    g_CursorSprite = -1;
    g_ViewCurrent = 0;
    NewRoomCode = ROOM_CODE_NONE;
}
