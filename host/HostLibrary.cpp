/*
 * Wraps dlopen and dlsym so that each failure logs a warning naming the file and the reason; the
 * HOST_LIBRARY loader uses them.
 */
#include "host/HostLibrary.h"

#include <dlfcn.h>

#include <string>

#include "host/HostLog.h"

void* HostLibrary_Open(const char* file)
{
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        HostLog_WriteAt(ConsoleLevel::Warning,
                        (std::string("HostLibrary: cannot open ") + file + ": " + (why ? why : "unknown")).c_str());
    }
    return handle;
}

void* HostLibrary_Symbol(void* handle, const char* file, const char* name)
{
    void* f = dlsym(handle, name);
    if (f == nullptr)
        HostLog_WriteAt(ConsoleLevel::Warning, (std::string("HostLibrary: ") + file + " has no " + name).c_str());
    return f;
}

bool HostLibrary_IsOpen(const char* file)
{
    // With RTLD_NOLOAD, dlopen returns a handle only for a library already loaded, and that handle
    // adds a reference, so it is closed again at once.
    void* handle = dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}
