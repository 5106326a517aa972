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
