// The two file roots of the host: the bundle (read-only: the folder the game
// file came from, or the packaged game's folder) and the save area
// (read-write). The application shell sets both before the engine starts;
// tests set them directly. Roots are kept absolute, standardised and with a
// trailing '/', in fixed 2048-byte texts that stay valid for the whole run.
//
// Set them before any thread that reads files starts: readers take no lock.
#pragma once

constexpr int kHostPathMax = 2048;

// Sets a root. A relative dir is taken from the process's current folder.
// False, leaving the root as it was, for a null, empty or too long dir.
bool HostPaths_SetBundleRoot(const char* dir);
bool HostPaths_SetSaveRoot(const char* dir);

// The roots. Unset, the bundle is the executable's folder and the save area
// HostPaths_DefaultSaveRoot of the bundle folder's name.
const char* HostPaths_BundleRoot();
const char* HostPaths_SaveRoot();

// "<user data dir>/tarnwick/<game>/": the user data dir is $XDG_DATA_HOME when
// that is absolute, else $HOME/.local/share. game becomes one path component
// ('/' and '\\' turn into '_'; empty, "." and ".." become "game"). False when
// the result does not fit in size bytes or there is no home folder.
bool HostPaths_DefaultSaveRoot(const char* game, char* out, int size);

// The game file the application carries: "games/game.ios" in the bundle
// unless the shell names another file (kept standardised). False, leaving it
// as it was, for a null, empty or too long path.
bool HostPaths_SetGameFile(const char* path);
const char* HostPaths_GameFile();

// The absolute path of the running executable (empty when unknown).
const char* HostPaths_ExecutableFile();

// Makes path absolute (relative to the process's current folder), removes
// "." components and empty ones and resolves ".." lexically (no symbolic
// links are followed; ".." at the root stays at the root). A trailing '/' is
// kept. False, with out empty, when the result does not fit in size bytes.
bool HostPaths_Standardise(const char* path, char* out, int size);
