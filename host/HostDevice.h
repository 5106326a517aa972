// The device identifier of the host, standing in for the phone's identifier
// of this application's vendor on this device.
//
// On Linux it is 40 lower-case hex digits: the SHA-1 of a fixed label, the
// machine id (/etc/machine-id, else /var/lib/dbus/machine-id, else the host
// name) and the user's numeric id. So it is stable per machine and user,
// never empty, and does not give the machine id away.
//
// Settings: the environment variable TW_DEVICE_ID, when set and not empty,
// replaces it; HostDevice_SetUniqueId replaces both (tests).
#pragma once

constexpr int kHostDeviceIdMax = 256;

// The identifier; the text stays valid until the next call of either
// function. Main thread only.
const char* HostDevice_UniqueId();

// Sets the identifier; null or empty goes back to TW_DEVICE_ID or the
// derived one. False, changing nothing, for a text of kHostDeviceIdMax bytes
// or more.
bool HostDevice_SetUniqueId(const char* id);

// ---- Device facts (os_get_info, os_device, os_version, the locale) ----
// The host's own, with the services file's "device" section over them
// (host/HostServices.h): machine `uname -m`, the board's model (DMI product
// name, else the machine), the host name, "Linux" and the kernel release,
// model "PC", the phone idiom at content scale 1, the languages and region
// of the locale variables (LC_ALL, LC_MESSAGES, LANG; "en" and "US" when
// unset or "C"), the free and total bytes of the save area's file system,
// the CPU's frequency and count, the physical and available memory and the
// largest socket receive buffer (bus frequency 0: Linux does not say).
#include <string>
#include <vector>

struct HostDeviceFacts {
    std::string machine;
    std::string hwModel;
    std::string name;
    std::string systemName;
    std::string systemVersion;
    std::string model;
    std::string localisedModel;
    int idiom = 0;  // 0 phone, 1 tablet
    double scale = 1;
    std::vector<std::string> languages;  // "fr-CA", ...; never empty
    std::string region;
    double freeDiskSpace = 0;
    double totalDiskSpace = 0;
    double cpuFrequency = 0;
    double busFrequency = 0;
    double cpuCount = 0;
    double totalMemory = 0;
    double userMemory = 0;
    double maxSocketBufferSize = 0;
};

HostDeviceFacts HostDevice_Facts();
// The facts without the measures (disk space, processor, memory, socket
// buffer: zero), which read the system's files each time.
HostDeviceFacts HostDevice_Identity();
// The language and region of a locale text ("fr_CA.UTF-8" gives "fr-CA"
// and "CA"); false for none, "C" or "POSIX".
bool HostDevice_ParseLocale(const std::string& locale, std::string* language, std::string* region);
