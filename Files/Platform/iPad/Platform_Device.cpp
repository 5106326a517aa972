#include <cstring>

#include "Base/MemoryManager.h"
#include "host/HostApp.h"
#include "host/HostDevice.h"
#include "host/HostOrientation.h"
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

DeviceTiltReading DeviceTilt = {};

namespace {

// Display orientations (display_landscape ...).
enum DisplayOrientation {
    kDisplayUnknown = -1,
    kDisplayLandscape = 0,
    kDisplayPortrait = 1,
    kDisplayLandscapeFlipped = 2,
    kDisplayPortraitFlipped = 3,
};

}  // namespace

int Display_GetOrientation()
{
    switch (HostOrientation_StatusBar()) {
    case kHostInterfacePortrait: return kDisplayPortrait;
    case kHostInterfacePortraitUpsideDown: return kDisplayPortraitFlipped;
    case kHostInterfaceLandscapeRight: return kDisplayLandscapeFlipped;
    case kHostInterfaceLandscapeLeft: return kDisplayLandscape;
    default: return kDisplayUnknown;
    }
}

namespace {
constexpr float kDesktopDPI = 163.0f;
}  // namespace

float Device_GetDPI()
{
    return kDesktopDPI;
}

float Device_GetDPIY()
{
    return kDesktopDPI;
}

int Device_GetModelClass()
{
    return 2;
}
