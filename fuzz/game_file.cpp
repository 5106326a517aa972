// A whole game file: both chunk walks, the preparation of scripts, timelines,
// objects and rooms, then the start and the first frames, the game code held
// to an instruction budget.
#include "FuzzSupport.h"

#include <cstring>

#include "Base/MemoryManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (64u << 20)) return -1;
    fuzz::StartEngine();
    u8* copy = (u8*)MEM_ALLOC(size + 1);
    if (size > 0) std::memcpy(copy, data, size);
    if (fuzz::LoadGame(copy, (u32)size)) fuzz::PlayGame(fuzz::kGameFrames);
    fuzz::ResetGame();
    fuzz::ClearSaveFolder();
    return 0;
}
