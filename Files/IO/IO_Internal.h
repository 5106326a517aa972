// Shared inside the input module: how the virtual keys press keys and device
// 0's buttons (flags OR-ed into this step's state).
#pragma once

// Keys outside 0..255 and buttons outside 1..3 are ignored.
void IO_OrKey(int key, bool pressed, bool held, bool released);
void IO_OrButton(int button, bool pressed, bool held, bool released);
