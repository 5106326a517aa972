// The game globals (score, lives, health and their captions, the cursor
// sprite, the transition kind, the view being drawn; fields of g_Run,
// Run/Run_State.h). RunState_Reset sets them at
// process start; game start resets score, lives, the cursor sprite and the
// transition kind; saved games store them. (The step counter, the drawing
// switch and the frame clock belong to the frame.)
#pragma once

#include "Run/Run_State.h"

// Replaces a caption (one of the three of g_Run) with a copy of text (null:
// the empty text).
void Game_SetCaption(char** caption, const char* text);
