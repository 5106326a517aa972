// Whole-file and folder operations of game code, the file search and the
// file-name helpers, over the file layer (Platform/LoadSave.h): names map
// onto the save area and the bundle there, and nothing in the bundle is ever
// changed. Main thread only.
#pragma once

// The path a name is read from: its save-area path when it exists there,
// else its bundle path when it exists there (true for both); otherwise its
// save-area path and false.
bool FileSystem_FindPath(char* out, int size, const char* name);

// Removes a file of the save area. False when it is not a file there.
bool FileSystem_Delete(const char* name);
// Moves a file of the save area to the save-area path of newName. False when
// oldName is not a file there or the move fails.
bool FileSystem_Rename(const char* oldName, const char* newName);
// Copies the file source (save area, else bundle) to the save-area file
// destination, whose folders are created; the new file appears whole or not
// at all. False, with "Unable to open source file %s\n" or "Unable to open
// destination file %s\n" on the console, when it cannot be read or written
// in full.
bool FileSystem_Copy(const char* source, const char* destination);
// The save-area path is a folder, else the bundle path is.
bool FileSystem_DirectoryExists(const char* name);
// Creates the save-area folder and its parents.
bool FileSystem_CreateDirectory(const char* name);

// The file search: one at a time. First forgets the previous search, then
// lists the names (the part after the last '/') that the mask matches in the
// save area and then in the bundle, each name once, "." and ".." left out.
// First and Next give the next name (valid until the search changes), or
// null after the last one and without a search.
const char* FileFind_First(const char* mask);
const char* FileFind_Next();
void FileFind_Close();

// The folder part of path (before its last '\\', else its last '/'). When
// path has none, the folder of the file it names: its save-area path, else
// its bundle path, when it exists (else the result stays empty). With
// trailingSlash a non-empty result ends in '/'; without it a trailing '/' or
// '\\' is removed (from two characters on). A new text; path must not be
// null.
char* FileName_Folder(const char* path, bool trailingSlash);
// path with its extension (from its last '.') replaced by ext as given;
// without a '.', path + "." + ext, or path + ext when ext is empty or starts
// with '.'. A new text; both must not be null.
char* FileName_ChangeExt(const char* path, const char* ext);
