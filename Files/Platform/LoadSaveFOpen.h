// In-memory files with a C-like interface. Opening reads the whole file into
// a byte buffer (the bundle first, then the save area); closing writes the
// buffer back to the save area when the file was opened for writing. The
// file built-ins and other engine code use these instead of C files. Main
// thread only.
#pragma once

#include "Base/Types.h"

// The byte store behind an in-memory file: a growing block with a position
// and a used size, shaped like the engine's byte buffer of kind grow with
// alignment 1 (the same operation names and results), so that buffer can
// take its place. Size is the file size: writes past the end grow the block
// to exactly the end of the written bytes.
class LoadSaveBuffer {
public:
    LoadSaveBuffer() = default;
    ~LoadSaveBuffer();
    LoadSaveBuffer(const LoadSaveBuffer&) = delete;
    LoadSaveBuffer& operator=(const LoadSaveBuffer&) = delete;

    // Takes over a managed block holding size bytes (used size = size).
    static LoadSaveBuffer* CreateFromMemory(u8* block, int size);

    // base 0: from the start (negative gives 0); 1: relative (clamped at 0);
    // 2: counted back from the end (offset clamped to 0..size); any other
    // base changes nothing. No clamping above the size. Returns the position.
    int Seek(int base, int offset);
    // Untyped copies of size x count bytes at the position; return the number
    // of bytes copied. Reads stop at the end; writes grow the block.
    int ReadBytes(void* out, int size, int count);
    int WriteBytes(const void* data, int size, int count);
    // Writes size bytes from offset (clamped to the block) to the save-area
    // file name (LoadSave_WriteSaveFile); an empty range makes an empty file.
    bool Save(const char* name, int offset, int size);

    u8* m_Data = nullptr;
    int m_Size = 0;
    int m_Position = 0;
    int m_UsedSize = 0;

private:
    bool Resize(int size);
};

// The in-memory file handle. It owns its buffer and its save name.
struct LoadSaveFile {
    LoadSaveBuffer* data;  // the whole file; position = file position
    int textMode;          // the mode had 't'
    char* saveName;        // where to write back (mode had 'w', 'a' or '+')
    int writeBack;         // 1: written to the save area on close
};

// Opens name; the letters of mode are looked for anywhere in it:
//  'r' or 'a': the whole file is read, from the bundle or, when not there,
//     from the save area; with 't' a leading UTF-8 byte-order mark is skipped;
//  'w', 'a' or '+': the file is written back on close; without a file read
//     it starts empty; 'a' starts at the end.
// Null when the file is needed ('r' alone) and not found.
LoadSaveFile* LoadSave_fopen(const char* name, const char* mode);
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
