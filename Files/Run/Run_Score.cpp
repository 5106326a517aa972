/*
 * Keeps the ten-entry highscore table in g_Run.highscore and reads and writes it as "hiscore.dat".
 * Highscore_Clear fills every entry with a copy of the nobody text. Highscore_Add keeps the table
 * sorted best first and sets the changed flag. Highscore_Save writes only when that flag is set
 * and clears it on success; Highscore_Load clears it too. The display texts get their defaults
 * lazily, through EnsureStrings, the first time clearing, the setter or the nobody getter needs
 * them.
 */
#include "Run/Run_Score.h"

#include <cstring>

#include "Base/MemoryManager.h"
#include "Platform/LoadSave.h"
#include "Run/Run_State.h"

namespace {

constexpr char kFileName[] = "hiscore.dat";

// Frees the old text and stores a copy; a null text leaves the slot null.
void SetText(char** slot, const char* text)
{
    MEM_FREE(*slot);
    *slot = text != nullptr ? MEM_STRDUP(text) : nullptr;
}

void EnsureStrings()
{
    // Runs once only. Texts that Highscore_SetStrings later sets to null are not refilled with the
    // defaults.
    if (g_Run.highscore.stringsSet) return;
    g_Run.highscore.stringsSet = true;
    SetText(&g_Run.highscore.caption, "Top Ten Players");
    SetText(&g_Run.highscore.nobody, "<nobody>");
    SetText(&g_Run.highscore.escape, "press <Escape> to close");
}

// Little-endian, matching the file format; PutU32 is its inverse.
u32 ReadU32(const u8* p)
{
    return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}

void PutU32(u8* p, u32 v)
{
    for (int i = 0; i < 4; ++i) p[i] = (u8)(v >> (8 * i));
}

// Bytes of name that fit the file (cut at a character boundary).
int SavedLength(const char* name)
{
    if (name == nullptr) return 0;
    int n = (int)std::strlen(name);
    if (n <= kHighscoreNameMax) return n;
    n = kHighscoreNameMax;
    while (n > 0 && ((u8)name[n] & 0xC0) == 0x80) --n;
    return n;
}

int Padded(int n)
{
    // Rounds up to a multiple of 4: 0 stays 0, 5 becomes 8, 8 stays 8.
    return (n + 3) & ~3;
}

}  // namespace

void Highscore_Clear()
{
    EnsureStrings();
    for (HighscoreEntry& e : g_Run.highscore.table) {
        // The nobody text can be null after Highscore_SetStrings; the entry then gets an empty
        // text.
        SetText(&e.name, g_Run.highscore.nobody != nullptr ? g_Run.highscore.nobody : "");
        e.score = 0;
    }
    // Clearing counts as a change, so the next save rewrites the file. Highscore_Init resets the
    // flag straight after.
    g_Run.highscore.changed = true;
}

void Highscore_Init()
{
    Highscore_Clear();
    g_Run.highscore.changed = false;
}

void Highscore_Add(const char* name, int score)
{
    int place = 0;
    while (place < kHighscoreEntries && g_Run.highscore.table[place].score >= score) ++place;
    if (place == kHighscoreEntries) return;
    g_Run.highscore.lastPlace = place;
    // The shift below moves name pointers down one slot. Only the last entry's name drops out, so
    // it is freed first; the old pointer at place now lives one slot lower and is simply
    // overwritten.
    MEM_FREE(g_Run.highscore.table[kHighscoreEntries - 1].name);
    for (int i = kHighscoreEntries - 1; i > place; --i) g_Run.highscore.table[i] = g_Run.highscore.table[i - 1];
    g_Run.highscore.table[place].name = name != nullptr ? MEM_STRDUP(name) : nullptr;
    g_Run.highscore.table[place].score = score;
    g_Run.highscore.changed = true;
}

int Highscore_Value(int place)
{
    return place >= 1 && place <= kHighscoreEntries ? g_Run.highscore.table[place - 1].score : 0;
}

const char* Highscore_Name(int place)
{
    return place >= 1 && place <= kHighscoreEntries ? g_Run.highscore.table[place - 1].name : nullptr;
}

int Highscore_LastPlace()
{
    return g_Run.highscore.lastPlace;
}

bool Highscore_Changed()
{
    return g_Run.highscore.changed;
}

void Highscore_Load()
{
    g_Run.highscore.changed = false;
    int size = 0;
    u8* data = LoadSave_ReadSaveFile(kFileName, &size);
    if (data == nullptr) return;
    // Rejects a file shorter than its header, with the wrong tag, or whose stored length exceeds
    // its size. A smaller stored length is accepted, and entries are read up to the real size.
    if (size < 8 || std::memcmp(data, "HISC", 4) != 0 || ReadU32(data + 4) > (u32)size) {
        MEM_FREE(data);
        return;
    }
    int at = 8;
    for (HighscoreEntry& e : g_Run.highscore.table) {
        // With fewer than 4 bytes left, this entry and the rest keep their current names and
        // scores.
        if (size - at < 4) break;
        int n = (int)ReadU32(data + at);
        // The length field, the padded name and the score must all fit. For example, n = 5 needs
        // at least 4 + 8 + 4 = 16 bytes left.
        if (n < 0 || n > kHighscoreNameMax || size - at - 4 < Padded(n) + 4) {
            MEM_FREE(e.name);
            e.name = nullptr;
            break;
        }
        at += 4;
        MEM_FREE(e.name);
        e.name = nullptr;
        // A length of 0 gives an entry with no name (null), not the nobody text.
        if (n > 0) {
            e.name = (char*)MEM_ALLOC((size_t)n + 1);
            std::memcpy(e.name, data + at, (size_t)n);
            e.name[n] = '\0';
        }
        at += Padded(n);
        e.score = (int)ReadU32(data + at);
        at += 4;
    }
    MEM_FREE(data);
}

bool Highscore_Save()
{
    if (!g_Run.highscore.changed) return true;
    int size = 8;
    // Each entry takes 8 bytes for its length and score plus its padded name, so ten empty names
    // make 8 + 80 = 88 bytes.
    for (const HighscoreEntry& e : g_Run.highscore.table) size += 8 + Padded(SavedLength(e.name));
    u8* data = (u8*)MEM_ALLOC((size_t)size);  // zero-filled
    if (data == nullptr) return false;
    std::memcpy(data, "HISC", 4);
    PutU32(data + 4, (u32)size);
    int at = 8;
    for (const HighscoreEntry& e : g_Run.highscore.table) {
        int n = SavedLength(e.name);
        PutU32(data + at, (u32)n);
        if (n > 0) std::memcpy(data + at + 4, e.name, (size_t)n);
        at += 4 + Padded(n);
        PutU32(data + at, (u32)e.score);
        at += 4;
    }
    // On failure the changed flag stays set, so a later save tries again.
    bool ok = LoadSave_WriteSaveFile(kFileName, data, size);
    MEM_FREE(data);
    if (ok) g_Run.highscore.changed = false;
    return ok;
}

void Highscore_Show() {}

void Highscore_SetBackground(int background)
{
    g_Run.highscore.display.background = background;
}

void Highscore_SetBorder(bool border)
{
    g_Run.highscore.display.border = border;
}

void Highscore_SetColourBack(int colour)
{
    g_Run.highscore.display.colourBack = colour;
}

void Highscore_SetColourNew(int colour)
{
    g_Run.highscore.display.colourNew = colour;
}

void Highscore_SetColourOther(int colour)
{
    g_Run.highscore.display.colourOther = colour;
}

// Takes ownership of name and frees the previous font name.
void Highscore_SetFont(char* name, int size)
{
    HighscoreDisplay& d = g_Run.highscore.display;
    MEM_FREE(d.fontName);
    d.fontName = name;
    d.fontSize = size;
}

void Highscore_SetStrings(const char* caption, const char* nobody, const char* escape)
{
    EnsureStrings();
    // Empty texts are stored as null. EnsureStrings runs first, so the defaults never overwrite
    // these values later.
    SetText(&g_Run.highscore.caption, caption != nullptr && caption[0] != '\0' ? caption : nullptr);
    SetText(&g_Run.highscore.nobody, nobody != nullptr && nobody[0] != '\0' ? nobody : nullptr);
    SetText(&g_Run.highscore.escape, escape != nullptr && escape[0] != '\0' ? escape : nullptr);
}

const char* Highscore_NobodyText()
{
    EnsureStrings();
    return g_Run.highscore.nobody;
}
