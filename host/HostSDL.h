// SDL2, opened when first needed (host/HostLibrary.h): by the window, its
// events, and the game controllers once the machine has input devices. An
// offscreen run on a machine without them never loads it, nor the forty-odd
// libraries it brings (X11, Wayland, D-Bus, ...).
#pragma once

#include <SDL2/SDL.h>

#include "host/HostLibrary.h"

constexpr const char* kHostSdlFile = "libSDL2-2.0.so.0";

#define HOST_SDL_FUNCTIONS(X)                                                                                      \
    X(SDL_GetError) X(SDL_SetHint) X(SDL_WasInit) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_PollEvent)       \
    X(SDL_DisableScreenSaver) X(SDL_EnableScreenSaver)                                                             \
    X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_GetWindowSize) X(SDL_SetWindowSize) X(SDL_SetWindowTitle)       \
    X(SDL_GL_LoadLibrary) X(SDL_GL_ResetAttributes) X(SDL_GL_SetAttribute) X(SDL_GL_CreateContext)                 \
    X(SDL_GL_DeleteContext) X(SDL_GL_MakeCurrent) X(SDL_GL_SetSwapInterval) X(SDL_GL_SwapWindow)                   \
    X(SDL_GL_GetDrawableSize) X(SDL_GL_ExtensionSupported) X(SDL_GL_GetProcAddress)                                \
    X(SDL_GameControllerEventState) X(SDL_JoystickEventState) X(SDL_GameControllerUpdate) X(SDL_NumJoysticks)      \
    X(SDL_IsGameController) X(SDL_GameControllerOpen) X(SDL_GameControllerClose) X(SDL_GameControllerGetJoystick) \
    X(SDL_GameControllerGetButton) X(SDL_GameControllerGetAxis) X(SDL_JoystickOpen) X(SDL_JoystickClose)          \
    X(SDL_JoystickGetAttached) X(SDL_JoystickGetDeviceInstanceID)
HOST_LIBRARY(HostSdlApi, HOST_SDL_FUNCTIONS, kHostSdlFile)

// Opens SDL2 if need be: false (logged once) when it cannot be had.
bool HostSDL_Load();
// True when SDL2 is in the process already (opened here, or by the program
// itself), its functions then found; nothing is loaded.
bool HostSDL_Present();
// SDL2's functions: only after HostSDL_Load or HostSDL_Present said true.
const HostSdlApi& HostSDL();
