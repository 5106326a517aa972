// The files game code holds open: binary files and text files, each kind in
// a table of 32 entries whose ids 1 to 31 are handed out (0 is never used),
// and the one older text file, a C library file kept in entry 0 of the text
// table. Binary and text files are in-memory files (Platform/LoadSaveFOpen.h):
// read whole on opening, written to the save area on closing when opened for
// writing. Main thread only.
#pragma once

#include <cstdio>

struct LoadSaveFile;

constexpr int kFileTableSize = 32;

// Results of the open functions besides an id.
constexpr int kFileOpenFailed = -1;
constexpr int kFileTableFull = -2;

// Modes of binary files.
enum BinFileMode { eBinFile_Read = 0, eBinFile_Write = 1, eBinFile_ReadWrite = 2 };

// States of text files.
enum TextFileState { eTextFile_Closed = 0, eTextFile_Reading = 1, eTextFile_Writing = 2 };

struct BinFileEntry {
    char* name;      // the path the file was read from
    char* saveName;  // the name it is written back under (in the save area)
    int mode;        // BinFileMode
    LoadSaveFile* handle;
};

// Empties both tables and closes the older file, writing nothing.
void FileTable_Reset();

// ---- Binary files ----
// name is read from the save area, else from the bundle; mode 0 reads (the
// file must exist), 1 starts empty, any other value reads what exists; modes
// other than 0 write everything back to the save area on close. The new id,
// kFileTableFull, or kFileOpenFailed with "Error opening binary file %s\n"
// on the console.
int BinFile_Open(const char* name, int mode);
// The open entry of id, or null.
BinFileEntry* BinFile_Get(int id);
// Closes (writing back when open for writing) and reopens the file empty in
// mode 1 at position 0. False when id is not open.
bool BinFile_Rewrite(int id);
// Closes (writing back when open for writing) and frees the id. False when
// id is not open.
bool BinFile_Close(int id);
// The byte at the position (0..255), moving on; -1 at the end or in mode 1.
int BinFile_ReadByte(BinFileEntry* entry);
// Writes the low 8 bits of value at the position (the file grows); nothing in
// mode 0.
void BinFile_WriteByte(BinFileEntry* entry, int value);

// ---- Text files ----
// Each gives the new id, kFileTableFull or kFileOpenFailed.
// Reading from a copy of text, named "FileFromString".
int TextFile_OpenFromString(const char* text);
// Reading name from the save area, else the bundle; a UTF-8 byte-order mark
// is skipped. "ERROR!!! :: Failed to open file: %s\n" when it is in neither.
int TextFile_OpenRead(const char* name);
// Writing the save-area file name from empty.
int TextFile_OpenWrite(const char* name);
// Writing the save-area file name after its content (a file only in the
// bundle is first copied there), at the end.
int TextFile_OpenAppend(const char* name);
// The handle of id when it is open in state, else null.
LoadSaveFile* TextFile_Get(int id, int state);
// Closes (writing back when open for writing). False for an id outside 1..31;
// a closed id in range is accepted.
bool TextFile_Close(int id);
// The bytes up to the next CR or LF (left unread) or the end, as a new text;
// null when there are none.
char* TextFile_ReadString(LoadSaveFile* f);
// The bytes up to and including the next LF, or to the end; null when there
// are none.
char* TextFile_ReadLine(LoadSaveFile* f);
// Writes x printed with "%g " (a blank follows the number).
void TextFile_WriteReal(LoadSaveFile* f, double x);

// ---- The older text file ----
// The name goes to the C library as it is. Each open closes the open older
// file first. Read: nothing opens unless File_Exists finds the name. Write
// and append: false for a null name.
void OldFile_OpenRead(const char* name);
bool OldFile_OpenWrite(const char* name);
bool OldFile_OpenAppend(const char* name);
void OldFile_Close();
int OldFile_State();  // TextFileState
// The C library's end-of-file flag.
bool OldFile_Eof();
// Up to 1024 characters before the next CR or LF, which is consumed; null
// when there are none.
char* OldFile_ReadString();
// Up to 1024 characters up to and including the next LF; null when none.
char* OldFile_ReadLine();
// A number read with "%lf"; 0 when none follows.
double OldFile_ReadReal();
void OldFile_WriteString(const char* text);
// x printed with "%10.4f".
void OldFile_WriteReal(double x);
// A single LF.
void OldFile_WriteLine();

// Prints x with a printf format that takes one double into out, always with
// '.' as the decimal point.
void File_FormatReal(char* out, int size, const char* format, double x);
// The number text begins with, as atof reads it with '.' as the decimal
// point; 0 when there is none (or text is null).
double File_ParseReal(const char* text);
