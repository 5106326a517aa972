// Saved games: a small game with persistent rooms, instances, tiles and
// globals runs; each input is queued as a saved game's record and applied
// at the next step as game_load_buffer applies it, then the game plays on.
// TW_FUZZ_WRITE_SEEDS=DIR writes the game's own record as a seed.
#include "FixedGame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Run/Run_SaveLoad.h"

namespace {

const char kGame[] = R"({
  "name": "fuzz_saves",
  "objects": {
    "obj_ctl": {
      "persistent": true,
      "events": {
        "create": "global.g = 5; global.s = \"text\"; a[3] = 2; a[1, 2] = \"x\"; alarm[0] = 2;",
        "step": "n += 1; x += 1; if (n == 1) room_goto(rm_b);",
        "alarm0": "instance_create(4, 4, obj_k);"
      }
    },
    "obj_k": {"events": {"create": "v = 7; speed = 1; direction = 45;"}}
  },
  "rooms": {
    "rm_a": {
      "persistent": true,
      "instances": [{"object": "obj_ctl"}, {"object": "obj_k", "x": 8}],
      "tiles": [{"x": 8, "depth": 10, "id": 10000007}, {"x": 24, "depth": 20, "id": 10000012}]
    },
    "rm_b": {"instances": [{"object": "obj_k", "x": 30, "y": 2}]}
  }
})";

std::vector<uint8_t>& Game()
{
    static std::vector<uint8_t> game;
    return game;
}

void StartFixedGame()
{
    const std::vector<uint8_t>& g = Game();
    u8* copy = (u8*)MEM_ALLOC(g.size());
    std::memcpy(copy, g.data(), g.size());
    fuzz::Require(fuzz::LoadGame(copy, (u32)g.size()), "the fixed game does not load");
    fuzz::PlayGame(2);
}

void WriteSeed(const char* dir)
{
    StartFixedGame();
    int handle = Buffer_Create(1024, eBufferKind_Grow, 1);
    fuzz::Require(Game_Save(handle), "the fixed game does not save");
    IBuffer* b = Buffer_Get(handle);
    int used = b->Seek(eBufferSeek_Relative, 0);
    std::string path = std::string(dir) + "/record";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(b->Data(), 1, used, f);
        std::fclose(f);
    }
    Buffer_Free(handle);
    fuzz::ResetGame();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartEngine();
    // Compiled, so that no input spends its time compiling the game's code.
    Game() = fuzz::PackFixedGame(kGame, twpack::CodeMode::Compiled).data;
    fuzz::WriteSeedsIfAsked(WriteSeed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return -1;
    StartFixedGame();
    int handle = Buffer_Create((int)size, eBufferKind_Fixed, 1);
    if (IBuffer* b = Buffer_Get(handle)) {
        if (size > 0) std::memcpy(b->Data(), data, size);
        if (Game_QueueLoadBuffer(handle)) fuzz::PlayGame(2, false);
    }
    Game_ClearQueuedLoad();
    Buffer_Free(handle);
    fuzz::ResetGame();
    fuzz::ClearSaveFolder();
    return 0;
}
