// The seams: every place where a lower layer calls up through a pointer or
// an interface that a higher layer supplies. Engine_Wire installs all of
// them from one table (Engine_Wire.cpp, one row a seam, named), the shell's
// from what the shell hands over; start-up (Runner_EarlyInit) refuses to run
// while a seam is empty. Seams are wiring, not state: the areas' resets keep
// what was installed. Unit tests of a lower layer install stand-ins of their
// own; tests and tools that build a world without the shell wire the rest
// with Engine_Wire(nullptr).
//
// Not seams in this sense: registrations (built-ins, constants, variables,
// resource finders), callbacks handed over with one call (threads, HTTP
// transfers, dialogs, the shell's delegates of the host's services) and
// hooks within one area.
#pragma once

#include <string>

// What the shell supplies (iPad/RunnerShell.cpp).
struct ShellSeams {
    // Start-up: sets up the extension objects while the platform options
    // are read; answers once the game data and options are read.
    void (*setupExtensions)() = nullptr;
    void (*gameLoaded)() = nullptr;
    // The platform's option of a key (a managed text, or null): the ads'
    // provider options.
    char* (*option)(const char* key) = nullptr;
    // The GL view: a drawable of width x height pixels; the window's caption.
    void (*requestViewSize)(int width, int height) = nullptr;
    void (*setViewCaption)(const char* text, bool force) = nullptr;
    // The picture picker for a source.
    void (*showPicker)(int source) = nullptr;
    // The game service's views over the root view ("achievements",
    // "leaderboards", "sign-in"); the application delegate becomes the
    // challenge events' delegate.
    void (*presentGameService)(const char* kind) = nullptr;
    void (*installChallengeHandler)() = nullptr;
    // Called by the handler of SIGINT and SIGTERM (signal-safe work only):
    // asks running game code to end.
    void (*stopSignal)() = nullptr;
};

// Installs every seam: the engine's own, and the shell's from shell (null: a
// world without the shell; those seams stay as they are). False when a seam
// is left empty; *missing then names the empty ones ("a, b").
bool Engine_Wire(const ShellSeams* shell, std::string* missing = nullptr);

// Whether Engine_Wire has installed every seam, the shell's too; else false
// with the empty ones named in *missing (every seam before any wiring).
bool Engine_Wired(std::string* missing);
