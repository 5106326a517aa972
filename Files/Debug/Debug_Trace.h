// The debugger's trace: console output gathered while a debugger is attached,
// carried by the next state reply.
#pragma once

// Appends text to the 32768-byte trace (made on first use); a text that would
// take it past 32766 bytes is dropped whole.
void Debug_AppendOutput(const char* text);

// The gathered trace (never null) and its length; Debug_ClearTrace empties it.
const char* Debug_TraceText();
int Debug_TraceLength();
void Debug_ClearTrace();
