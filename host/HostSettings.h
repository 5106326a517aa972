// The application's settings store: what the phone OS keeps as the
// application's user settings (texts by key, kept across runs). Main thread
// only.
//
// Two backends: a file (the shell opens "<save area>/.settings" at start-up)
// and memory only (the start, and tests), which keeps nothing across runs.
// Changes are held in memory until HostSettings_Save writes the file.
//
// The file holds one "key=value" line per setting, sorted by key; in keys
// and values '\\', '=', CR and LF are written as "\\\\", "\\=", "\\r" and
// "\\n". Lines that do not read back are skipped.
#pragma once

#include <string>

// Uses the file at path: its settings replace the store's. A missing file
// gives an empty store, and so does a file larger than 1 MiB (logged). False,
// with why, when the file exists but cannot be read or is not a file (the
// store is then empty and Save still writes path).
bool HostSettings_Open(const char* path, std::string* why = nullptr);
// Memory only: empties the store and forgets the file.
void HostSettings_Reset();

// The text of key, or null when it has none. The text stays valid until the
// key changes or the store is reset or reopened.
const char* HostSettings_String(const char* key);
// Copies the text of key into *out; false when it has none.
bool HostSettings_Get(const char* key, std::string* out);
// Sets key to value (null removes it).
void HostSettings_SetString(const char* key, const char* value);

// Writes the store to its file (through a temporary file and a rename);
// true when written, and always in memory only.
bool HostSettings_Save();
