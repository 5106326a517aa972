#include "host/HostDevice.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Digest.h"
#include "host/HostState.h"

namespace {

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
    if (g_Host.deviceIdDerived[0] != '\0') return g_Host.deviceIdDerived;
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
    SHA1_DigestText(&sha, g_Host.deviceIdDerived);
    return g_Host.deviceIdDerived;
}

}  // namespace

const char* HostDevice_UniqueId()
{
    if (g_Host.deviceIdOverride[0] != '\0') return g_Host.deviceIdOverride;
    const char* env = std::getenv("TW_DEVICE_ID");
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
    if (n >= sizeof g_Host.deviceIdOverride) return false;
    std::memcpy(g_Host.deviceIdOverride, id, n + 1);
    return true;
}
