#include <cstring>

#include "Base/MemoryManager.h"
#include "host/HostApp.h"
#include "host/HostDevice.h"
#include "Platform/iPad/iPad_Platform.h"

void Device_GetUniqueId(char** dest)
{
    const char* id = HostDevice_UniqueId();
    if (id == nullptr || id[0] == '\0') {
        MEM_FREE(*dest);
        *dest = nullptr;
        return;
    }
    size_t n = std::strlen(id) + 1;
    // The manager keeps a block that is already large enough.
    char* block = (char*)MEM_REALLOC(*dest, n);
    if (block == nullptr) {
        MEM_FREE(*dest);
        *dest = nullptr;
        return;
    }
    std::memcpy(block, id, n);
    *dest = block;
}

void OS_SetPowerSave(bool enable)
{
    HostApp_SetIdleTimerDisabled(!enable);
}
