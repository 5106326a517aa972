// The code, variable, function and string chunks of a game with compiled
// code. Offsets are from the start of the file; all words little-endian.
//
// CODE payload: u32 entry count, then that many u32 offsets of code entries.
//   Code entry: u32 name offset (0: none), u32 byte-code length in bytes (a
//   multiple of 4), then the byte code. Entries lie inside the CODE payload,
//   4-byte aligned.
// STRG payload: u32 string count, then that many u32 offsets; each points at
//   a u32 length, the text bytes and a terminating zero. A string constant of
//   the byte code is an index into this table.
// VARI and FUNC payloads: 12-byte records, as many as the length / 12:
//   +0 u32 offset of the name, +4 u32 number of references, +8 u32 offset of
//   the instruction of the first reference.
// Chained references: the operand word of a reference is the u32 at its
// instruction + 4. Before patching it holds the distance in bytes from this
// instruction to the next reference of the same name: for a variable the low
// 29 bits as a signed 29-bit number (the top 3 bits carry the operand's kind
// and are kept); for a function the whole word as a signed number. Patching
// writes the run-time id in its place: Variable_FindOrAddId for variables
// (into the low 29 bits), Builtin_Find for functions (the whole word).
#pragma once

#include "Base/Types.h"

struct GameChunk;

// First walk: checks and keeps the CODE and STRG payloads in g_GameFile.
// A malformed payload is a load error (Runner_LoadError).
void Code_ReadCodeChunk(const GameChunk& chunk);
void Code_ReadStringChunk(const GameChunk& chunk);

// Resolves every record's name and patches its reference chain in place.
// Every reference must lie inside the CODE payload kept in g_GameFile. An
// unknown name, a chain that leaves the CODE payload, a count that cannot
// fit in it, a bad name offset or a length that is not a multiple of 12 is a
// load error: "Error on load\nUnable to find variable %s\n" (or function)
// and the like, then the process ends with status 1. Returns true.
bool Code_PatchVariables(u8* payload, u32 length);
bool Code_PatchFunctions(u8* payload, u32 length);

// Hands the code tables and the debug symbols to the code objects and the
// string table (after the first walk).
void Code_PublishGameData();

// Checks the byte code of every entry (after the second walk has patched the
// function ids): a refused entry is a load error naming the entry, its name,
// the offset in its code and the fault.
void Code_CheckEntries();
