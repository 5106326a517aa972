// The file built-ins: binary and text files and the older single text file,
// whole files and folders, the file search, file names, program execution,
// command-line parameters and environment variables, INI files and the
// registry, JSON encoding and decoding, archive expansion and HTTP requests.
#pragma once

// Empties the open-file tables, then registers the group.
void InitFileFunctions();
// The INI group's state, the open INI: deleted without being written.
void IniFunctions_Reset();
