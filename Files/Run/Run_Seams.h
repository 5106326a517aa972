// Stand-ins for the main loop until the frame and game-start area builds it:
// Run_Start (the first room, "Entering main loop.") and Run_Frame (one
// frame: the game step, the pending room-change code). The area that builds
// them moves these declarations to its own header, includes it here in their
// place and deletes Run_Seams.cpp.
//
// What the stand-ins do now: Run_Start sets the game-running flag and logs
// the main-loop banner; Run_Frame opens and closes the graphics frame (no
// game step: there is no room yet), presents it, and acts on the pending
// room-change code as the frame does: -100 (end) and -400 (abort) clear the
// game-running flag. It returns 60.
#pragma once

// Set by Run_Start; cleared when the frame acts on an end (-100) or abort
// (-400) code. The platform shell ends the process once it clears.
extern bool g_GameRunning;

// Starts the game and the main loop (the start-up step "Run_Start").
void Run_Start();
// One frame; returns the room speed (at least 1), 60 without a room and
// after the game has ended or been aborted.
int Run_Frame();
