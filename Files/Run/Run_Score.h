// The highscore table: ten entries {name, score}, best first, with the texts
// of its display, and its file "hiscore.dat" in the save area.
//
// "hiscore.dat", little-endian:
//   0  "HISC"
//   4  u32 length: the file is taken only when this is not above its size
//   8  ten entries: i32 name length n (0: no name), n bytes of name padded
//      with zeros to a multiple of 4, i32 score
// Reading stops at a name length that is negative, above 256, or whose name
// and score would run past the data read: that entry loses its name and it
// and the entries after it keep their scores. The file is rewritten whole
// (temporary file and rename) whenever game code changes the table, so the
// scores survive a restart; names longer than 256 bytes are cut there.
#pragma once

constexpr int kHighscoreEntries = 10;
constexpr int kHighscoreNameMax = 256;

// Every entry: a copy of the nobody text (empty when there is none), score 0.
void Highscore_Clear();
// At process start: Highscore_Clear.
void Highscore_Init();
// Inserts before the first entry whose score is strictly lower (equal scores
// stay ahead); the tenth drops out; nothing when none is lower. A null name
// gives an entry without a name.
void Highscore_Add(const char* name, int score);
// Places 1..10; 0 and null (no name) outside them.
int Highscore_Value(int place);
const char* Highscore_Name(int place);
// The 0-based place of the last insertion (-1 before any), and whether the
// table changed since it was last read or written.
int Highscore_LastPlace();
bool Highscore_Changed();
// Reads "hiscore.dat" when present and well formed; clears the changed flag.
void Highscore_Load();
// Writes the table to "hiscore.dat" when it changed; false when the write
// failed (the flag then stays set).
bool Highscore_Save();
// highscore_show: nothing is shown on this platform.
void Highscore_Show();

// The display's texts ("Top Ten Players", "<nobody>", "press <Escape> to
// close" at start); null for none. Only the nobody text is used.
void Highscore_SetStrings(const char* caption, const char* nobody, const char* escape);
const char* Highscore_NobodyText();

// Display settings the built-ins store (g_Run.highscore.display); nothing on
// this platform reads them.
// The table's look (highscore_set_*, highscore_show_ext); the font takes a
// managed name (the old one is freed).
void Highscore_SetBackground(int background);
void Highscore_SetBorder(bool border);
void Highscore_SetColourBack(int colour);
void Highscore_SetColourNew(int colour);
void Highscore_SetColourOther(int colour);
void Highscore_SetFont(char* name, int size);

struct HighscoreDisplay {
    int background = -1;
    bool border = true;
    int colourBack = 0, colourNew = 0, colourOther = 0;
    char* fontName = nullptr;  // managed
    int fontSize = 0;
};
