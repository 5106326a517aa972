/*
 * Answers the runner's device and OS queries from the host layer. These cover the device id, power
 * saving, display orientation, DPI and device class from a model table, the OS version packed into
 * one number, language and region. The file also holds the rating alert and the
 * allowed-orientation mask kept in g_PlatformService. Model, version, language and region all come
 * from HostDevice_Identity, and language and region are cached once non-empty. Analytics calls are
 * ignored, and URL_Open only logs.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "host/HostApp.h"
#include "host/HostDevice.h"
#include "host/HostOrientation.h"
#include "host/HostServices.h"
#include "Platform/iPad/NetAvailability.h"
#include "Platform/iPad/Platform_Service.h"
#include "Platform/iPad/iPad_Platform.h"

// Reuses *dest's block through the realloc and copies the id with its terminator, so *dest must be
// null or a managed block on entry. An empty or missing id, or a failed realloc, frees *dest and
// leaves it null.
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
    // Power save on keeps the idle timer enabled; off disables it.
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

// Interface landscape right counts as flipped landscape and landscape left as plain landscape; any
// other host value gives -1.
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

// One hardware model's dots per inch and the class number Device_GetModelClass returns for it.
struct ModelRow {
    const char* model;
    int dpi;
    int deviceClass;
};

// The phone OS's hardware models; the host's machine is looked up here.
const ModelRow kModels[] = {
    {"iPhone1,1", 163, 0},  {"iPhone1,2", 163, 0},  {"iPhone2,1", 163, 0},  {"iPhone3,1", 326, 1},
    {"iPhone3,2", 326, 1},  {"iPhone3,3", 326, 1},  {"iPhone4,1", 326, 1},  {"iPhone5,1", 326, 4},
    {"iPhone5,2", 326, 4},  {"iPhone5,3", 326, 4},  {"iPhone5,4", 326, 4},  {"iPhone6,1", 326, 4},
    {"iPhone6,2", 326, 4},  {"iPhone7,2", 401, 5},  {"iPhone7,1", 401, 6},  {"iPod1,1", 163, 0},
    {"iPod2,1", 163, 0},    {"iPod3,1", 163, 0},    {"iPod4,1", 326, 1},    {"iPod5,1", 326, 1},
    {"iPad1,1", 132, 2},    {"iPad2,1", 132, 2},    {"iPad2,2", 132, 2},    {"iPad2,3", 132, 2},
    {"iPad2,4", 132, 2},    {"iPad3,1", 264, 3},    {"iPad3,2", 264, 3},    {"iPad3,3", 264, 3},
    {"iPad3,4", 264, 3},    {"iPad3,5", 264, 3},    {"iPad3,6", 264, 3},    {"iPad3,6", 264, 3},
    {"iPad4,1", 264, 3},    {"iPad4,2", 264, 3},    {"iPad4,3", 264, 3},    {"iPad5,3", 264, 3},
    {"iPad5,4", 264, 3},    {"iPad2,5", 163, 2},    {"iPad2,6", 163, 2},    {"iPad2,7", 163, 2},
    {"iPad4,4", 264, 3},    {"iPad4,5", 264, 3},    {"iPad4,6", 264, 3},    {"iPad4,7", 264, 3},
    {"iPad4,8", 264, 3},    {"iPad4,9", 264, 3},    {"AppleTV2,1", 163, 2}, {"AppleTV3,1", 163, 2},
    {"AppleTV3,2", 163, 2}, {"i386", 163, 7},       {"x86_64", 163, 7},
};

// The class given to a machine that is not in the table.
constexpr int kUnlistedClass = 1;
constexpr float kDPIOddClass = 326.0f;
constexpr float kDPIEvenClass = 163.0f;

// Compares the whole machine string, and the first matching row wins, so the repeated iPad3,6 row
// changes nothing.
const ModelRow* FindModel(const std::string& machine)
{
    for (const ModelRow& row : kModels)
        if (machine == row.model) return &row;
    return nullptr;
}

// The leading whole number of text (0 for none); *end moves past it and one
// '.' after it.
long VersionPart(const char** text)
{
    // strtol skips leading white space and accepts a sign. With no digits the pointer stays put,
    // so the later parts also read 0. Example: "8.4.1" gives 8, then 4, then 1.
    char* end = nullptr;
    long n = std::strtol(*text, &end, 10);
    if (end == *text) return 0;
    *text = *end == '.' ? end + 1 : end;
    return n;
}

}  // namespace

double OS_PlatformId()
{
    return 3;
}

int Device_ModelCount()
{
    // The count includes the repeated row.
    return (int)(sizeof kModels / sizeof kModels[0]);
}

int Device_GetModelClass()
{
    // The machine is looked up again on every call; nothing is cached.
    const ModelRow* row = FindModel(HostDevice_Identity().machine);
    return row != nullptr ? row->deviceClass : kUnlistedClass;
}

float Device_GetDPI()
{
    const ModelRow* row = FindModel(HostDevice_Identity().machine);
    if (row != nullptr) return (float)row->dpi;
    // Reached only for an unlisted machine, whose class is kUnlistedClass (1, odd), so this gives
    // 326.
    return (Device_GetModelClass() & 1) != 0 ? kDPIOddClass : kDPIEvenClass;
}

float Device_GetDPIY()
{
    return Device_GetDPI();
}

double OS_GetVersionNumber()
{
    std::string version = HostDevice_Identity().systemVersion;
    const char* p = version.c_str();
    long major = VersionPart(&p);
    long minor = VersionPart(&p);
    long patch = VersionPart(&p);
    // Example: "8.4.1" gives 8<<24 | 4<<12 | 1 = 134234113; the patch keeps only its low 12 bits.
    return (double)(((u32)major << 24) | (((u32)minor << 12) & 0xFFFF000u) | ((u32)patch & 0xFFFu));
}

// Keeps the first two characters of the first preferred language. While the result is empty, each
// call asks the host again.
const char* OS_GetLanguage()
{
    static std::string language;
    if (language.empty()) {
        std::vector<std::string> languages = HostDevice_Identity().languages;
        language = languages.empty() ? std::string() : languages[0].substr(0, 2);
    }
    return language.c_str();
}

const char* OS_GetRegion()
{
    static std::string region;
    // An empty region is fetched again on each call.
    if (region.empty()) region = HostDevice_Identity().region;
    return region.c_str();
}

bool OS_IsNetworkConnected()
{
    return NetAvailability::isInternetAvailable();
}

// Analytics calls are accepted and ignored.
void Analytics_Event(const char*) {}
void Analytics_EventExt(const char*, int, const char* const*, const double*) {}

// Opens nothing: it logs the URL (empty for null) through the host and returns 0.
int URL_Open(const char* url)
{
    HostServices_Log(std::string("open-url ") + (url != nullptr ? url : ""));
    return 0;
}

// ---- The rating prompt ----

namespace {
// Set by Shop_LeaveRating for the alert's answer; a later prompt replaces it.
std::string g_RatingURL;
}  // namespace

// Rewrites each '#' in message to a newline in place, so message must be writable. Decline becomes
// the cancel button and accept the other button, and RatingAlert_Answer opens the URL only for an
// answer of 1.
int Shop_LeaveRating(char* message, const char* accept, const char* decline, const char* url)
{
    if (message != nullptr)
        for (char* c = message; *c != '\0'; ++c)
            if (*c == '#') *c = '\n';
    g_RatingURL = url != nullptr ? url : "";
    Platform_ShowAlert(message, decline, accept, RatingAlert_Answer);
    return 0;
}

void RatingAlert_Answer(int button)
{
    if (button == 1) URL_Open(g_RatingURL.c_str());
}

// ---- Allowed orientations ----

void Display_SetAllowedOrientations(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped)
{
    // Each flag adds its host bit; flipped landscape maps to landscape right and plain landscape
    // to landscape left, as in Display_GetOrientation.
    u32 mask = (landscape ? kRunnerLandscapeLeft : 0u) | (portrait ? kRunnerPortrait : 0u) |
               (landscapeFlipped ? kRunnerLandscapeRight : 0u) | (portraitFlipped ? kRunnerPortraitUpsideDown : 0u);
    // No flag set means every orientation is allowed, not none.
    g_PlatformService.allowedOrientations = mask == 0 ? kRunnerAllOrientations : mask;
    g_PlatformService.rootViewRefreshPending = true;
}

void Display_SetOptionOrientations(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped)
{
    // Stores the flags in the order landscape, portrait, flipped landscape, flipped portrait, so
    // Display_AllowOptionOrientations can restore this set later.
    bool* flags = g_PlatformService.optionOrientations;
    flags[0] = landscape;
    flags[1] = portrait;
    flags[2] = landscapeFlipped;
    flags[3] = portraitFlipped;
    Display_SetAllowedOrientations(landscape, portrait, landscapeFlipped, portraitFlipped);
}

void Display_AllowOptionOrientations()
{
    const bool* f = g_PlatformService.optionOrientations;
    Display_SetAllowedOrientations(f[0], f[1], f[2], f[3]);
}
