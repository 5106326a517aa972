// The dialogs' panels in the window (host/HostDialog.h): the shell presents
// them while the game runs. A queued panel is drawn over each finished frame
// while game frames go on beneath it; a modal one waits inside the game step,
// drawn over a dimmed window, while scripted input of the next frame is
// handed over (it may answer the panel) and an attached debugger's link is
// served. Panels are drawn in window pixels
// with the debug font: a title, the text, the fields (a password as stars,
// the focused field marked), the buttons right-aligned; the host hears where
// the fields and buttons are for its clicks. Offscreen nothing is drawn.
#pragma once

// Installs the presenter (the game has started) or removes it.
void ShellDialog_Install();
void ShellDialog_Remove();
// Draws the panel on screen over the finished frame, when the window shows
// one; called before the frame is presented.
void ShellDialog_DrawOverFrame();
