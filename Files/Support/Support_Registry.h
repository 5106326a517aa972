// The registry of game code: named texts that last for the run of the
// program (nothing of it is saved on this platform). Names compare without
// regard to ASCII case. Main thread only.
#pragma once

// Sets the value of name (a copy; null stores the empty text), appending a
// new entry when name is not present. A null name does nothing.
void Registry_Write(const char* name, const char* value);
// The value of name, or null when it is missing (or name is null).
const char* Registry_Read(const char* name);
// Frees every entry (tests; the engine keeps the registry for the run).
void Registry_Clear();
