/*
 * Derives a device identifier per machine and user, and gathers the device's descriptive and
 * measured facts. UniqueId prefers an override set through SetUniqueId, then TW_DEVICE_ID, then a
 * SHA-1 digest computed once and cached in g_Host. Identity fills names from uname, DMI, the host
 * name and the locale variables. Facts adds disk, processor, memory and socket-buffer measures
 * read from statvfs, sysconf, /proc and /sys. In both, any value the services file's device
 * section supplies replaces the host's own.
 */
#include "host/HostDevice.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>

#include "Base/Digest.h"
#include "host/HostState.h"

namespace {

// The first line of a small file, without its line end; false when missing
// or empty.
bool ReadFirstLine(const char* path, char* out, size_t size)
{
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return false;
    // fgets stops at size-1 characters, so a longer first line is cut there.
    bool ok = std::fgets(out, (int)size, f) != nullptr;
    std::fclose(f);
    if (!ok) return false;
    // strcspn finds the first CR or LF, and the line ends there.
    out[std::strcspn(out, "\r\n")] = '\0';
    return out[0] != '\0';
}

const char* Derived()
{
    // The digest is computed once per process; later calls reuse the cached text.
    if (g_Host.deviceIdDerived[0] != '\0') return g_Host.deviceIdDerived;
    char machine[256] = "";
    // Falls back from one machine-id file to the other, then to the host name, and to an empty
    // machine text when all fail.
    if (!ReadFirstLine("/etc/machine-id", machine, sizeof machine) &&
        !ReadFirstLine("/var/lib/dbus/machine-id", machine, sizeof machine) &&
        gethostname(machine, sizeof machine - 1) != 0)
        machine[0] = '\0';
    // gethostname need not terminate a name it truncates, so the last byte is forced to a
    // terminator.
    machine[sizeof machine - 1] = '\0';
    char text[400];
    int n = std::snprintf(text, sizeof text, "tarnwick device id\n%s\n%u", machine, (unsigned)getuid());
    if (n < 0) n = 0;
    // snprintf returns the length it would have written, so a truncated text is clamped to the 399
    // bytes actually in the buffer before hashing.
    if (n >= (int)sizeof text) n = (int)sizeof text - 1;
    SHA1Context sha;
    SHA1_Reset(&sha);
    SHA1_Input(&sha, (const u8*)text, (u32)n);
    SHA1_Result(&sha);
    SHA1_DigestText(&sha, g_Host.deviceIdDerived);
    return g_Host.deviceIdDerived;
}

}  // namespace

const char* HostDevice_UniqueId()
{
    if (g_Host.deviceIdOverride[0] != '\0') return g_Host.deviceIdOverride;
    const char* env = std::getenv("TW_DEVICE_ID");
    // A value too long for the buffer is ignored, falling through to the derived identifier.
    if (env != nullptr && env[0] != '\0' && std::strlen(env) < sizeof g_Host.deviceIdCurrent) {
        std::strcpy(g_Host.deviceIdCurrent, env);
        return g_Host.deviceIdCurrent;
    }
    return Derived();
}

bool HostDevice_SetUniqueId(const char* id)
{
    if (id == nullptr) id = "";
    size_t n = std::strlen(id);
    // Refused texts change nothing; an empty one clears the override, since only a non-empty
    // override is returned.
    if (n >= sizeof g_Host.deviceIdOverride) return false;
    std::memcpy(g_Host.deviceIdOverride, id, n + 1);
    return true;
}

// ---- Device facts ----

#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <fstream>

#include "host/HostPaths.h"
#include "host/HostServices.h"

namespace {

std::string FirstLine(const char* path)
{
    char line[256];
    return ReadFirstLine(path, line, sizeof line) ? std::string(line) : std::string();
}

double CpuFrequency()
{
    std::string khz = FirstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    // cpuinfo_max_freq is in kHz: 3600000 gives 3.6e9 Hz.
    if (!khz.empty()) return std::strtod(khz.c_str(), nullptr) * 1000.0;
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
        if (line.compare(0, 7, "cpu MHz") != 0) continue;
        size_t colon = line.find(':');
        // Takes the first "cpu MHz" line only: "cpu MHz : 2400.000" gives 2.4e9 Hz, rounded down.
        if (colon != std::string::npos) return std::floor(std::strtod(line.c_str() + colon + 1, nullptr) * 1e6);
    }
    return 0;
}

double AvailableMemory()
{
    std::ifstream info("/proc/meminfo");
    for (std::string line; std::getline(info, line);)
        if (line.compare(0, 13, "MemAvailable:") == 0) return std::strtod(line.c_str() + 13, nullptr) * 1024.0;
    return (double)sysconf(_SC_AVPHYS_PAGES) * (double)sysconf(_SC_PAGESIZE);
}

const char* LocaleText()
{
    // Checked in POSIX order of precedence, first non-empty wins.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && v[0] != '\0') return v;
    }
    return "";
}

}  // namespace

bool HostDevice_ParseLocale(const std::string& locale, std::string* language, std::string* region)
{
    // Drops the codeset and modifier: "fr_CA.UTF-8" becomes "fr_CA" and "de_DE@euro" becomes
    // "de_DE".
    std::string s = locale.substr(0, locale.find_first_of(".@"));
    if (s.empty() || s == "C" || s == "POSIX") return false;
    size_t sep = s.find_first_of("_-");
    std::string lang = s.substr(0, sep);
    // A language part shorter than two characters is refused.
    if (lang.size() < 2) return false;
    *region = sep == std::string::npos ? std::string() : s.substr(sep + 1);
    *language = region->empty() ? lang : lang + "-" + *region;
    return true;
}

HostDeviceFacts HostDevice_Identity()
{
    HostDeviceFacts f;
    struct utsname u;
    if (uname(&u) == 0) {
        f.machine = u.machine;
        f.systemVersion = u.release;
    }
    f.hwModel = FirstLine("/sys/devices/virtual/dmi/id/product_name");
    if (f.hwModel.empty()) f.hwModel = f.machine;
    char host[256] = "";
    // Reading one byte short leaves the buffer's zeroed last byte as a terminator.
    if (gethostname(host, sizeof host - 1) == 0) f.name = host;
    f.systemName = "Linux";
    f.model = "PC";
    f.localisedModel = "PC";
    std::string language, region;
    if (HostDevice_ParseLocale(LocaleText(), &language, &region)) {
        f.languages = {language};
        // A locale with no region, such as "fr", gives languages {"fr"} and region "US".
        f.region = region.empty() ? "US" : region;
    } else {
        f.languages = {"en"};
        f.region = "US";
    }
    const HostServicesDevice& d = g_HostServices.device;
    // Each field the services file sets replaces the host's value; unset ones keep it.
    if (d.machine) f.machine = *d.machine;
    if (d.hwModel) f.hwModel = *d.hwModel;
    if (d.name) f.name = *d.name;
    if (d.systemName) f.systemName = *d.systemName;
    if (d.systemVersion) f.systemVersion = *d.systemVersion;
    if (d.model) f.model = *d.model;
    if (d.localisedModel) f.localisedModel = *d.localisedModel;
    if (d.region) f.region = *d.region;
    if (d.idiom) f.idiom = *d.idiom;
    if (d.scale) f.scale = *d.scale;
    if (d.languages) f.languages = *d.languages;
    return f;
}

HostDeviceFacts HostDevice_Facts()
{
    HostDeviceFacts f = HostDevice_Identity();
    struct statvfs fs;
    if (statvfs(HostPaths_SaveRoot(), &fs) == 0) {
        // Measured on the file system holding the save root: f_bavail counts blocks free to
        // unprivileged users, in units of f_frsize.
        f.freeDiskSpace = (double)fs.f_bavail * (double)fs.f_frsize;
        f.totalDiskSpace = (double)fs.f_blocks * (double)fs.f_frsize;
    }
    f.cpuFrequency = CpuFrequency();
    f.cpuCount = (double)sysconf(_SC_NPROCESSORS_ONLN);
    f.totalMemory = (double)sysconf(_SC_PHYS_PAGES) * (double)sysconf(_SC_PAGESIZE);
    f.userMemory = AvailableMemory();
    std::string rmem = FirstLine("/proc/sys/net/core/rmem_max");
    // rmem_max is already in bytes; an unreadable file gives 0.
    f.maxSocketBufferSize = rmem.empty() ? 0 : std::strtod(rmem.c_str(), nullptr);

    const HostServicesDevice& d = g_HostServices.device;
    struct NumberFact {
        const char* key;
        double HostDeviceFacts::*field;
    };
    // Maps the services file's number keys to fields by member pointer, so one loop applies every
    // override.
    const NumberFact numbers[] = {
        {"free_disk_space", &HostDeviceFacts::freeDiskSpace}, {"total_disk_space", &HostDeviceFacts::totalDiskSpace},
        {"cpu_frequency", &HostDeviceFacts::cpuFrequency},   {"bus_frequency", &HostDeviceFacts::busFrequency},
        {"cpu_count", &HostDeviceFacts::cpuCount},           {"total_memory", &HostDeviceFacts::totalMemory},
        {"user_memory", &HostDeviceFacts::userMemory},       {"max_socket_buffer_size", &HostDeviceFacts::maxSocketBufferSize},
    };
    for (const NumberFact& n : numbers) {
        auto it = d.numbers.find(n.key);
        // Only keys present replace a measure; bus frequency gets a value only this way.
        if (it != d.numbers.end()) f.*n.field = it->second;
    }
    return f;
}
