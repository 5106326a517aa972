// The game options of the OPTN chunk: display switches, the window colour,
// error handling, the audio engine choice and the game's named constants.
//
// OPTN payload, little-endian 32-bit words; texts are offsets from the start
// of the game file to NUL-terminated UTF-8 (0: none). A negative first word
// selects the newer layout:
//    0 marker (< 0)          4 layout version (must be 2)
//    8 u64 flags (bits below; 26-63 unused)
//   16 value 1              20 window colour
//   24, 28, 32 values 2-4   36 value 5       40 value 6
//   44, 48 unused           52 option data (offset into the file)
//   56 value 7 (kept as 0 or 1)              60 constant count N
//   64 N x (name offset, value offset)
// Flag bits: 0 full screen, 1 flag 1, 2 new audio engine, 3 flag 3, 4 show
// cursor, 5-6 flags 5-6, 7 change display, 8 flag 8, 9-14 flags 9-14, 15-18
// flags 15-18, 19 unused, 20 flag 20, 21 errors abort, 22 strict variables,
// 23 flag 23 (header format version 5 and later), 24-25 flags 24-25.
// The older layout (first word 0 or more) gives every flag a whole word
// (true when non-zero):
//    0 full screen   4 flag 1    8 new audio   12 flag 3    16 show cursor
//   20 value 1      24 flag 5   28 flag 6     32 window colour
//   36 change display           40, 44, 48 values 2-4      52 flag 8
//   56 value 5      60-80 flags 9-14          84 value 6    88 flag 15
//   92 flag 16      96, 100 unused            104 option data
//  108 flag 17     112 value 7 (0 or 1)      116 flag 18   120 unused
//  124 flag 20     128 errors abort          132 strict variables
//  136 flag 23 (format version 5 and later)  140 constant count N
//  144 N x (name offset, value offset)
// Flags 24 and 25 are false in the older layout.
//
// Options with an effect elsewhere live in the globals their readers use:
// show errors and errors abort (Code/ErrorReport.h), strict variables
// (Variable/VariableList.h). The
// constants are handed to Constants_SetUserConstants and defined when the
// game is prepared.
#pragma once

#include "Base/Types.h"

struct GameOptions {
    bool fullScreen;         // forced false by "-inawindow"
    bool flag1;
    bool audioEngine;        // the audio engine plays the game's sounds (Sound/Sound_Backend.h)
    bool flag3;
    bool showCursor;         // window cursor at game start: 0 shown, -1 hidden
    int value1;
    bool flag5;
    bool flag6;
    u32 windowColour;        // applied at once with GR_Window_SetColour
    bool changeDisplay;      // graphics start-up applies the display settings
    int value2;
    int value3;
    int value4;
    bool flag8;
    int value5;
    bool flags9to14[6];
    int value6;
    bool flag15;
    bool flag16;
    bool flag17;
    bool flag18;
    bool flag20;
    bool flag23;             // set only by the chunk
    bool flag24;
    bool flag25;
    const u8* data;          // into the game file, or null
    int value7;
    int versionMajor;        // from the constants "VersionMajor" and
    int versionMinor;        // "VersionMinor" (atoi of the value)

    // The game's constants: count entries of managed texts (null for a
    // missing text). The arrays keep their blocks across resets.
    int constantCount;
    int constantCapacity;
    char** constantNames;
    char** constantValues;
};
// The area's one record.
extern GameOptions g_Options;

// The area's reset: every option to its default (show errors on, strict variables and errors
// abort off); the constant count becomes 0, their blocks are kept.
void Option_Reset();

// Reads the OPTN payload (length bytes, inside the loaded game file). False
// for a newer-layout payload whose version is not 2, and for a payload that
// cannot be read: shorter than its layout, a constant list that runs past
// the payload, or a text offset that is not 0 and names no text in the file.
bool Option_Load(u8* payload, u32 length);
