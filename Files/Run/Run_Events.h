// The event stages of the game step. Each stage that raises events takes the
// event-pass counter's value as its stamp and increments it; instances made
// after the stamp (during the stage) are skipped by it.
//
// Walk rule: a stage walks the handler list of its event (the objects that
// answer it, Object_EventList) and, per object, the object's own instances
// in list order, reading the next node before handling the current one and
// skipping instances that are deleted, deactivated or made after the stamp.
#pragma once

// Step events: 0 Step, 1 Begin Step, 2 End Step.
void HandleStep(int sub);
// Alarms 0..11: an alarm of 0 or more counts down; reaching exactly 0 raises
// it. Only instances of the objects answering an alarm count it down.
void HandleAlarms();
// Keyboard, Key Press and Key Release per key 8..255, then the any-key and
// no-key events.
void HandleKeyboard();
// Mouse buttons, presses, releases (under the mouse and global), enter and
// leave, the wheel.
void HandleMouse();
// Outside Room, Intersect Boundary, Outside View and Boundary View.
void HandleBoundary();
// The collision pairs: solid instances are moved back around the events.
void HandleCollisions();
// The moments passed by each running timeline.
void HandleTimelines();
// Friction, gravity, paths (End Of Path) and speed, or the room's physics
// world. True when the physics world stepped.
bool UpdateMotion(bool anyPath);
