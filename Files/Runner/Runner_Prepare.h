// The last start-up steps of the game model: the graphics start
// ("Init Graphics") and the preparation of the game ("PrepareGame()").
#pragma once

// Applies the display settings when the game options ask for it, logs
// "GR_D3D_Init()\n" and starts the graphics device with the header's window
// size and flags, then makes the background, sprite and font textures. False
// when the device does not start (start-up then stops).
bool Runner_InitGraphics();

// Prepares, in order and each logged: extensions, the game's constants,
// scripts, timelines, objects, rooms, the sound hardware and sounds, the
// newer audio engine. The first failure shows its message in the message
// box and gives false.
bool PrepareGame();
