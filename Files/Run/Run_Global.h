// The game globals: score, lives, health and their captions, the cursor
// sprite, the transition kind and the view being drawn. Game_InitGlobals
// sets them once at process start; game start resets score, lives, the cursor
// sprite and the transition kind; saved games store them. (The step counter, the drawing switch and the frame clock belong to
// the frame.)
#pragma once

#include "Base/Types.h"

extern int g_Score;
extern int g_Lives;            // -1 at start
extern double g_Health;        // 100 at start
extern bool g_ShowScore;       // true at start
extern bool g_ShowLives;
extern bool g_ShowHealth;
// Set when a caption action or the show_score setter runs.
extern bool g_CaptionSet;
// Managed texts (never null after Game_InitGlobals).
extern char* g_CaptionScore;   // "Score: "
extern char* g_CaptionLives;   // "Lives: "
extern char* g_CaptionHealth;  // "Health: "
extern int g_TransitionKind;
extern int g_CursorSprite;     // -1: none
extern int g_ViewCurrent;      // the view being drawn

// Sets every global above to its start value and the pending room-change
// code to none.
void Game_InitGlobals();
// Replaces a caption (one of the three above) with a copy of text (null:
// the empty text).
void Game_SetCaption(char** caption, const char* text);
