// The game globals (score, lives, health and their captions, the cursor
// sprite, the transition kind, the view being drawn; fields of g_Run,
// Run/Run_State.h). Run_Reset sets them at
// process start; game start resets score, lives, the cursor sprite and the
// transition kind; saved games store them. (The step counter, the drawing
// switch and the frame clock belong to the frame.)
#pragma once

#include "Run/Run_State.h"

// The game model's named constants, from the names of the values they
// stand for: the event types and sub-events (ev_*, Object/Events.h) and the
// mouse buttons (mb_*, IO/IO_Main.h). Start-up calls it after the
// platform's constants.
void Game_RegisterConstants();

// Replaces a caption (one of the three of g_Run) with a copy of text (null:
// the empty text).
void Game_SetCaption(char** caption, const char* text);

// Set the lives or the health counter. When lives fall from at least 1 to 0
// or below, every live instance runs No More Lives; when health falls from
// above 0 to 0 or below, No More Health.
void Game_SetLives(int lives);
void Game_SetHealth(double health);

// The other game globals the built-ins and built-in variables set.
void Game_SetScore(int score);
// show_score marks the caption set; show_lives and show_health do not.
void Game_SetShowScore(bool shown);
void Game_SetShowLives(bool shown);
void Game_SetShowHealth(bool shown);
// The caption action: what is shown and the three captions (null: empty),
// the caption then set.
void Game_SetCaptions(bool score, bool lives, bool health, const char* scoreText, const char* livesText,
                      const char* healthText);
void Game_SetCursorSprite(int sprite);
void Game_SetTransitionKind(int kind);
// The video action's window choice, for both of its slots.
void Game_SetVideoWindowed(bool windowed);
// draw_enable_drawevent; display_reset asks the frame for a device reset.
void Game_SetDrawEnabled(bool on);
void Game_RequestDisplayReset();
