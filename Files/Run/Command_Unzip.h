// The archive command: expands a ZIP archive into a folder of the save area.
// zip_unzip and the development download (LoadSave_Unzip) use it.
#pragma once

// Opens the archive at archivePath and writes every entry as the save-area
// file "<folder>/<entry name>" (folder may be a name or a save-area path),
// creating folders on the way. Entry i below nameSlots also gets its
// "<folder>/<entry name>" copied into names + i * nameSize (cut to nameSize -
// 1 bytes; the empty text for a refused entry).
//
// An entry whose name is absolute or holds a ".." component (after '\\'
// became '/') is refused, so nothing lands outside the folder. An entry that
// cannot be read whole, or whose file cannot be written whole, is not
// written. Entries of size 0 are empty files, or folders when their name ends
// in '/'.
//
// Returns the number of entries written (folders included); 0 with "Unable
// to open %s for decompression" on the console when the archive does not
// open.
int Command_Unzip(const char* archivePath, const char* folder, int nameSlots, int nameSize, char* names);

// The development download's form: expands the archive at archivePath into
// folder of the save area (Command_Unzip, with the same name list); the
// number of entries written, below 1 when nothing could be expanded.
int LoadSave_Unzip(const char* folder, const char* archivePath, int nameSlots, int nameSize, char* names);
