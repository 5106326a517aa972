/*
 * Keeps the one SDL2 function table, filled on demand by HostSDL_Load or, when SDL2 is already
 * loaded, by HostSDL_Present.
 */
#include "host/HostSDL.h"

namespace {

HostSdlApi s_sdl;

}  // namespace

bool HostSDL_Load()
{
    return HostSdlApi_Load(s_sdl);
}

bool HostSDL_Present()
{
    return (s_sdl.state != 0 || HostLibrary_IsOpen(kHostSdlFile)) && HostSDL_Load();
}

const HostSdlApi& HostSDL()
{
    return s_sdl;
}
