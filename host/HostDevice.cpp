#include "host/HostDevice.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Digest.h"

namespace {

char g_override[kHostDeviceIdMax];
char g_derived[41];
char g_current[kHostDeviceIdMax];

// The first line of a small file, without its line end; false when missing
// or empty.
bool ReadFirstLine(const char* path, char* out, size_t size)
{
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return false;
    bool ok = std::fgets(out, (int)size, f) != nullptr;
    std::fclose(f);
    if (!ok) return false;
    out[std::strcspn(out, "\r\n")] = '\0';
    return out[0] != '\0';
}

const char* Derived()
{
    if (g_derived[0] != '\0') return g_derived;
    char machine[256] = "";
    if (!ReadFirstLine("/etc/machine-id", machine, sizeof machine) &&
        !ReadFirstLine("/var/lib/dbus/machine-id", machine, sizeof machine) &&
        gethostname(machine, sizeof machine - 1) != 0)
        machine[0] = '\0';
    machine[sizeof machine - 1] = '\0';
    char text[400];
    int n = std::snprintf(text, sizeof text, "tarnwick device id\n%s\n%u", machine, (unsigned)getuid());
    if (n < 0) n = 0;
    if (n >= (int)sizeof text) n = (int)sizeof text - 1;
    SHA1Context sha;
    SHA1_Reset(&sha);
    SHA1_Input(&sha, (const u8*)text, (u32)n);
    SHA1_Result(&sha);
    SHA1_DigestText(&sha, g_derived);
    return g_derived;
}

}  // namespace

const char* HostDevice_UniqueId()
{
    if (g_override[0] != '\0') return g_override;
    const char* env = std::getenv("TW_DEVICE_ID");
    if (env != nullptr && env[0] != '\0' && std::strlen(env) < sizeof g_current) {
        std::strcpy(g_current, env);
        return g_current;
    }
    return Derived();
}

bool HostDevice_SetUniqueId(const char* id)
{
    if (id == nullptr) id = "";
    size_t n = std::strlen(id);
    if (n >= sizeof g_override) return false;
    std::memcpy(g_override, id, n + 1);
    return true;
}
