// The SOND entry as both sound layers read it: nine 32-bit words, at an
// offset from the start of the game data file.
#pragma once

#include "Base/Types.h"
#include "Game/GameFile.h"

constexpr u32 kSondEntryBytes = 36;
enum SondWord : u32 {
    kSondName = 0,       // text reference
    kSondKind = 1,       // s32
    kSondExtension = 2,  // text reference (older layer)
    kSondFileName = 3,   // text reference
    kSondEffects = 4,    // older layer
    kSondVolume = 5,     // f32
    kSondPan = 6,        // f32, older layer
    kSondPreload = 7,    // the older layer's preload flag; the audio engine's audio group
    kSondAudoIndex = 8,  // s32
};

// A word of an entry already checked to lie inside the file.
inline u32 Sond_Word(u32 entryOffset, SondWord word)
{
    return Read_U32(g_GameFile.data + entryOffset + 4 * word);
}
inline s32 Sond_Int(u32 entryOffset, SondWord word)
{
    return Read_S32(g_GameFile.data + entryOffset + 4 * word);
}
inline float Sond_Real(u32 entryOffset, SondWord word)
{
    return Read_F32(g_GameFile.data + entryOffset + 4 * word);
}
