// Services of areas not built yet that the frame, the game step, game start
// and end, room changes and saved games call. Each has a stand-in body in
// Run_StepSeams.cpp. The area that builds the real service moves the
// declaration to its own header, includes that header here in its place and
// deletes the stand-in body.
//
// What the stand-ins do: the input state reads no key, button or wheel and
// the mouse sits at the raw position of touch device 0; the virtual-key table
// is empty (its save section is "851, 0"); no instance collides with a point
// or another instance; no instance follows a path; no particle system,
// effect, sound, socket, debugger, extension or library initialisation code
// exists; the room draw runs the Draw event of every visible instance from
// the greatest depth down (nothing is drawn); the game globals are plain
// variables with their start values.
#pragma once

#include "Base/Types.h"

class IBuffer;

// ---- Input state (the input area) -------------------------------------------

// The per-step input update (keys, buttons, touches, recording, playback).
void IO_Update();
// Clears key, mouse button and wheel state.
void IO_Clear();
// Key code 0..255 down, pressed or released in this step.
bool IO_Key_Down(int key);
bool IO_Key_Pressed(int key);
bool IO_Key_Released(int key);
// Button 1..3 of device 0..9.
bool IO_Button_Down(int button, int device);
bool IO_Button_Pressed(int button, int device);
bool IO_Button_Released(int button, int device);
bool IO_WheelUp(int device);
bool IO_WheelDown(int device);
// Virtual keys: emptied when a room ends, drawn after the step, and their
// saved-game section (s32 851, s32 count, per key two s16 and ten s32).
void IO_VirtualButton_ClearAll();
void IO_VirtualButton_DrawAll();
bool IO_VirtualButton_Save(IBuffer* buffer);
bool IO_VirtualButton_Load(IBuffer* buffer);

// ---- Window coordinates (the window module) ------------------------------------

// The position of touch device 0..9 in room coordinates.
int GR_Window_DeviceMouseX(int device);
int GR_Window_DeviceMouseY(int device);
// The window cursor: no effect on this platform.
void GR_Window_SetCursor(int cursor);

// ---- Particles ------------------------------------------------------------------

// The per-step update of every particle system.
void ParticleSystem_UpdateAll();
// Clears the particles of the effect systems (every room start).
void Effect_Clear();

// ---- Audio, networking, debugger, platform ---------------------------------------

// The per-frame sound update; runs also while the debugger holds the game.
void Sound_Tick();
void Audio_StopAll(bool flag);
// The per-frame socket work; raises the networking events itself.
void Network_Update();
// The per-frame service of the remote debugger.
void Debugger_Poll();
// The per-frame platform service (achievement queue, picture capture, the
// one-frame pause event).
void Platform_Update();
// Whether the platform was asked to run another game (the next frame then
// aborts this one).
bool Platform_OtherGameRequested();
// The extensions' init and final functions; false stops game start and end.
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();
// Compiles and runs the library initialisation codes.
void Library_RunInitCodes();

// ---- Game globals (the built-in variables area) -----------------------------------

extern int g_Score;
extern int g_Lives;
extern double g_Health;
extern bool g_ShowScore;
extern bool g_ShowLives;
extern bool g_ShowHealth;
extern bool g_CaptionSet;       // a caption action or the show_score setter ran
extern char* g_CaptionScore;    // managed texts; null: no text
extern char* g_CaptionLives;
extern char* g_CaptionHealth;
extern int g_TransitionKind;
extern int g_CursorSprite;
