// C entry points of the platform layer that the engine calls.
#pragma once

// Writes text to the system log as one entry (the log adds the line end).
void Debug_OutputString(const char* text);
