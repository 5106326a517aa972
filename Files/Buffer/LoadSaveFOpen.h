// In-memory files with a C-like interface. Opening reads the whole file into
// a byte buffer (Buffer/IBuffer.h), from the bundle first, then the save
// area; closing writes the buffer back to the save area when the file was
// opened for writing. The file built-ins and other engine code use these
// instead of C files. Main thread only.
#pragma once

#include "Base/Types.h"

class IBuffer;

// The in-memory file handle. It owns its buffer and its save name.
struct LoadSaveFile {
    IBuffer* data;   // the whole file, kind grow with alignment 1; its
                     // position is the file position, its size the file size
    int textMode;    // the mode had 't'
    char* saveName;  // where to write back (mode had 'w', 'a' or '+')
    int writeBack;   // 1: written to the save area on close
};

// Opens name; the letters of mode are looked for anywhere in it:
//  'r' or 'a': the whole file is read, from the bundle or, when not there,
//     from the save area; with 't' a leading UTF-8 byte-order mark is skipped;
//  'w', 'a' or '+': the file is written back on close; without a file read
//     it starts empty; 'a' starts at the end.
// Null when the file is needed ('r' alone) and not found.
LoadSaveFile* LoadSave_fopen(const char* name, const char* mode);
// An in-memory file over bytes, a managed block of size bytes that it takes
// over (null: an empty file); with text a leading UTF-8 byte-order mark is
// skipped. A non-null saveName makes it written back under that name (mapped
// into the save area then) on close.
LoadSaveFile* LoadSave_fopenMemory(u8* bytes, int size, bool text, const char* saveName);
// Writes back when asked and frees the handle. True unless the write-back
// failed.
bool LoadSave_fclose(LoadSaveFile* f);
int LoadSave_ftell(LoadSaveFile* f);
// origin 0 from the start, 1 from the position, 2 back from the end; returns
// the new position.
int LoadSave_fseek(LoadSaveFile* f, int offset, int origin);
bool LoadSave_feof(LoadSaveFile* f);
// True at the end or on a CR or LF; the position does not move.
bool LoadSave_feoln(LoadSaveFile* f);
// The byte at the position as a signed 8-bit value (so 0xFF gives -1), or -1
// at the end; the position moves one on in both cases.
int LoadSave_fgetc(LoadSaveFile* f);
// Skips white space, parses a number as strtod does and moves past it.
// Returns the number of bytes the number took (0, *out = 0, when none).
int LoadSave_freadreal(LoadSaveFile* f, double* out);
// Return the number of bytes (not items) copied.
int LoadSave_fread(void* dst, int size, int count, LoadSaveFile* f);
int LoadSave_fwrite(const void* src, int size, int count, LoadSaveFile* f);
// Writes text with every LF that does not follow a CR written as CR LF;
// returns the number of bytes written.
int LoadSave_fputs(LoadSaveFile* f, const char* text);
