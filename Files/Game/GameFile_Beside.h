// The record of the files beside the game: a chunk the packer puts after the
// others, listing the files it wrote beside the game file (names relative to
// its folder). The packer reads it to know which files there are its own;
// the runner, which passes over the chunk when loading, to know what the run
// may read beside the game.
//
// Payload: u32 count, then per name u32 length and its bytes; zero bytes to
// a multiple of 4.
#pragma once

#include <string>
#include <vector>

#include "Game/GameFile.h"

constexpr u32 TAG_DAFL = ChunkTag("DAFL");
// The most read of a record, the chunks looked through for it (a game file
// the packer wrote holds a few dozen: a file of more records nothing, so
// whatever lies at the game file's place costs little to read) and the
// longest name.
constexpr u64 kBesideRecordMaxBytes = u64(16) << 20;
constexpr int kBesideRecordChunks = 1024;
constexpr u32 kBesideNameMax = 4096;

// A name a record may hold: a relative name inside the game file's folder
// (no empty, "." or ".." part, no NUL, at most kBesideNameMax bytes).
bool BesideRecord_PlainName(const std::string& name);

// The record's payload in the container of the open file fd (size bytes);
// false when it is no well-formed container ("FORM" or "MROF", its length
// word size - 8), has no record among its first chunks or the record is too
// large.
bool BesideRecord_Find(int fd, u64 size, std::vector<u8>* payload);

// The names a payload lists; false when it is damaged: a length past its
// end, more than padding left over, or a name that is not plain.
bool BesideRecord_Parse(const std::vector<u8>& payload, std::vector<std::string>* names);

// The names the record of the game file at path lists (sound files, audio
// group files, included files, options.ini, extension libraries, debug
// symbols). Only the chunk headers and the record are read, through a
// descriptor of a regular file; none when path is no such game file or its
// record is damaged, too large or past the chunks looked through.
std::vector<std::string> BesideRecord_Names(const char* path);

// The files a run of the game file at game reads or may read, as named: the
// game file, options.ini (GameFile_OptionsPath), the debug symbols
// (GameFile_DebugSymbolsPath) and every file its record lists, in its
// folder; none for "". The one list of them: the shell lists these, and the
// inputs only it knows, before the engine starts, and the engine lists them
// for the game it loaded (Base/OutputFile.h: no output writes them).
std::vector<std::string> GameFile_ReadFiles(const std::string& game);
