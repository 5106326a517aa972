// The file layer: maps the names game code uses onto the two file areas, the
// read-only bundle and the read-write save area (see host/HostPaths.h for
// where they live), reads and writes whole files and creates folders.
//
// Reading looks in the save area first, then in the bundle (the in-memory
// files of LoadSaveFOpen.h read the bundle first). Writing always goes to the
// save area. Files inside the bundle are stored under mangled names: ASCII
// letters lower-cased and spaces turned into '_'.
//
// Every block handed out comes from the memory manager and belongs to the
// caller. Paths are built in kLoadSavePathMax bytes; a path that does not fit
// is refused (it maps to the empty text, which opens nothing).
//
// The whole-file readers may run on worker threads (audio-group loading): they
// only read the directory texts, which are fixed before any thread starts.
#pragma once

#include "Base/Types.h"

class IniFile;

constexpr int kLoadSavePathMax = 2048;

// The working directory: the folder of the game data file, set by the game
// model at start-up before any file access. It is kept absolute and
// standardised with a trailing '/'; null (or an empty or too long text)
// unsets it. Null while unset.
void LoadSave_SetWorkingDirectory(const char* dir);
const char* LoadSave_GetWorkingDirectory();

// The save-area path of name, into out (size bytes):
//  - a name not beginning with '/' or '\\' is appended to the save directory;
//  - an absolute name beginning with the working directory has that prefix
//    replaced by the save directory;
//  - any other absolute name stays as it is;
// then every '\\' becomes '/'. A null name gives the empty text.
void LoadSave_SaveFileName(char* out, int size, const char* name);
// The same with the working directory work (standardised, with its
// trailing '/'; null: none) in place of the one set: the save-area path a
// name will have once the game sets work (the start-up's own checks).
void LoadSave_SaveFileNameIn(char* out, int size, const char* name, const char* work);

// The bundle path of name, or the empty text when name cannot lie in the
// bundle. Every '\\' in name becomes '/'; the name is then resolved
// (Path_ResolveBundle) against the working directory W (the bundle directory
// B while W is unset); for the result p:
//  - p under B and W unset: B + mangled rest of p after B;
//  - p under B but not under W: W + mangled rest of p after B;
//  - p under W: W + mangled rest of p after W.
void LoadSave_BundleFileName(char* out, int size, const char* name);
// A name as the bundle stores it, in place: ASCII letters lower-cased,
// spaces turned into '_'.
void LoadSave_MangleBundleName(char* text);

// New texts: the part up to (not including) the last '\\' (without one, the
// last '/'), empty when there is none or it is the first character; the part
// after it, or the whole path; the part from the last '.' of the whole path
// on, or empty.
char* ExtractFilePath(const char* path);
char* ExtractFileName(const char* path);
char* ExtractFileExt(const char* path);

// Creates the folder and its missing parents (mode 0775). True when the
// folder exists afterwards; paths shorter than 3 characters count as present.
bool ForceDirectories(const char* path);
// Creates the folder part of a file path (cut at its last '\\', else its last
// '/'); false when there is no separator.
bool ForceFileDirectories(const char* path);

// The program-directory text is never set on this platform: null.
char* File_CopyWorkingDirectory();
// There is no drive part on this platform: returns path itself.
const char* File_ExtractDrive(const char* path);
void File_Init();
void File_DestroyDirectory(const char* path);

// Reads a regular file by its full path into a new zero-filled block of
// max(size, 1) bytes; *size receives the file's size. Null (and *size 0) when
// it cannot be opened or is too large for one block.
u8* LoadSave_ReadFile(const char* path, int* size);
u8* LoadSave_ReadSaveFile(const char* name, int* size);
u8* LoadSave_ReadBundleFile(const char* name, int* size);

// Writes size bytes to the save-area path of name, creating its folders
// first. The bytes go to a temporary file in the same folder that is flushed
// to disk and renamed over the old file, so a failed or interrupted write
// leaves the old file whole. True only when every byte was written and the
// file closed without error. Paths inside the bundle (and not inside the save
// area) are refused. The first write into a folder removes the temporary
// files that interrupted writes of ended processes left there.
bool LoadSave_WriteSaveFile(const char* name, const void* data, int size);

// Whether the save-area or bundle path of name opens for reading (folders do
// not count).
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_BundleFileExists(const char* name);
// In the save area, else in the bundle.
bool File_Exists(const char* name);

// Folder play: folder (with or without its trailing '/') is the game folder
// the running game was packed from, shown as shown in messages; null or
// empty: none (a packed game). A name that game code looks for (a read or a
// test of its existence) and that is found neither in the save area nor in
// the bundle, but lies in that folder as a regular file, is named once on
// the console as a warning: the packed game will not have it either
// ("<name> is not among the game's files; it lies in the game folder
// <shown>: add it to "included_files" in game.json"). Only its status is
// looked at; names with "..", and absolute names outside the bundle, are
// never looked for there. The manifest, game.json, is not named.
void LoadSave_SetSourceFolder(const char* folder, const char* shown);

// Whether a full path lies in the bundle and not in the save area: such
// paths are never written, removed or created.
bool LoadSave_PathInBundle(const char* path);

// Called after "options.ini" is read; nothing to do on this platform.
void LoadSave_ReadOptionsIni(IniFile* ini);
