// The main loop: one frame per call of the platform (Run_Frame), the game
// step inside it (DoAStep), the deferred changes applied after every stage,
// and the frame clock.
//
// A frame: the frame clock and frames per second, the sound tick, the display
// reset, the graphics frame around one game step (skipped while the debugger
// holds the game or without a current room), the virtual keys, then the
// pending room-change code NewRoomCode (Game/Room_Change.h) is acted on:
//   none            nothing
//   a room index    EndRoom(false), StartRoom(code, false)  (Run_Room.h)
//   restart         EndGame, StartGame
//   end, abort      the game-running flag is cleared, nothing else
// A frame that ends with a room index pending is not presented.
//
// A step: the queued game load (Run_SaveLoad.h), input, the per-instance pass
// (previous positions, animation), then the stages Begin Step, network poll,
// timelines, alarms, keyboard, mouse, Step, motion, boundaries, asynchronous
// events, collisions and End Step (Run_Events.h); after each stage the
// deferred changes are applied and the step ends as soon as a room change is
// pending. Then particles, removal of destroyed instances, the room draw and
// the background scroll.
#pragma once

#include "Run/Run_State.h"

class CInstance;

// The frame's state (running flag, drawing switch, step count, frames per
// second, step time, display reset, the frame clock) is in g_Run
// (Run/Run_State.h).

// Starts the game unless it is running (StartGame), resets the frame clock
// and logs "Entering main loop." between two rules.
void Run_Start();
// One frame; returns the room speed (a speed below 1 becomes 1 in the room
// itself), 60 without a room and after the game has ended or been aborted.
int Run_Frame();
// One game step; nothing without a current room.
void DoAStep();
// The end of a frame: acts on the pending room-change code; false when the
// game ended or was aborted (the game-running flag is then clear).
bool Run_ActOnRoomCode();
// The queued object changes, depth changes and re-activations, applied to
// the current room (after every stage); each queue is emptied.
void ApplyDeferredChanges();
// Advances the animation frame; Animation End (Other 7) when it wrapped.
void Run_AdvanceImage(CInstance* instance);
