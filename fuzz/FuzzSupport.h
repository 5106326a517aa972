// What the fuzz targets share: the engine started once per process with a
// private bundle and save area, the game-level state put back after each
// input, and the game loader and main loop driven in-process under an
// instruction budget.
//
// Every target defines LLVMFuzzerTestOneInput (and may define
// LLVMFuzzerInitialize). The same source builds against libFuzzer
// (-DTW_FUZZ=ON, clang) or against Replay.cpp, which feeds it the files of a
// seed corpus (the ctest cases).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Base/Types.h"

namespace fuzz {

// Instructions one input's game code may run (all its frames together):
// enough for every seed game's first frames, and few enough that code doing
// quadratic work (a text appended to thousands of times) ends in time.
constexpr u64 kInstructionBudget = 50000;
// Bytes one input's game code may have allocated (all its frames together):
// built-ins do work no instruction counts, such as an array nested in itself
// turned into a 1 MB text each pass of a loop.
constexpr s64 kByteBudget = 32 << 20;
// The largest block the engine may take: a text doubled in a loop, or a
// vast buffer, fails early instead of copying gigabytes within the budget.
constexpr int kBlockLimit = 16 << 20;
// Frames a whole game plays after its start.
constexpr int kGameFrames = 3;

// The budget of the game code run while it lives: kInstructionBudget
// instructions and kByteBudget bytes allocated (counted by the address
// sanitizer's allocation hook; without the sanitizer, instructions only).
// Spending either ends the run as an interrupt does (EngineExit).
class CodeBudget {
public:
    CodeBudget();
    ~CodeBudget();
    CodeBudget(const CodeBudget&) = delete;
    CodeBudget& operator=(const CodeBudget&) = delete;
};

// Once per process: the memory manager (blocks held to kBlockLimit), the
// game world, every built-in and constant, the interpreter, a private folder
// holding the bundle and save areas (under $TMPDIR), the consoles muted
// unless TW_FUZZ_VERBOSE is set.
void StartEngine();

// When TW_FUZZ_WRITE_SEEDS names a folder: write(folder), then exit.
void WriteSeedsIfAsked(void (*write)(const char* dir));
// StartEngine, then WriteSeedsIfAsked: the LLVMFuzzerInitialize of a target
// that writes its seeds and needs nothing more.
int StartEngineOrWriteSeeds(void (*write)(const char* dir));

// A seed file dir/name: the byte first, unless it is negative, then size
// bytes.
void WriteSeedFile(const char* dir, const std::string& name, int first, const void* bytes, size_t size);

// The private folder's bundle and save areas, each ending in '/'.
const std::string& BundleFolder();
const std::string& SaveFolder();

// Writes size bytes as the save-area file name; false when it cannot.
bool WriteSaveFile(const char* name, const uint8_t* data, size_t size);
// Writes size bytes as the bundle's file name (beside the game file); a
// finding when it cannot.
void WriteBundleFile(const char* name, const uint8_t* data, size_t size);
// Empties the save area.
void ClearSaveFolder();

// A NUL-terminated copy of the input in a managed block (the readers take
// texts); freed with MEM_FREE.
char* TextCopy(const uint8_t* data, size_t size);

// Loads game data (a managed block the loader takes) through both chunk
// walks and the preparation of scripts, timelines, objects and rooms; false
// when it was refused (a load error unwinds to here).
bool LoadGame(u8* data, u32 size);
// Starts the loaded game (unless start is false: it runs already) and plays
// frames of it under the instruction budget; an error or the spent budget
// ends the play.
void PlayGame(int frames, bool start = true);
// Puts back every game-level area (rooms, instances, objects, scripts,
// timelines, code, containers, buffers, files, the loaded game).
void ResetGame();

// Aborts (a finding) when cond is false: for properties a target checks.
void Require(bool cond, const char* what);

}  // namespace fuzz
