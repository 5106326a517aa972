// The two GL hosts behind host/HostGL.h.
#pragma once

#include "host/HostGL.h"

// One GL host as a table of functions, one for each HostGL call; HostGL_Open picks a table by
// HostGLMode and HostGL.cpp calls through it.
struct HostGLBackend {
    bool (*open)(const HostGLConfig& config);
    void (*close)();
    bool (*makeCurrent)();
    unsigned (*framebuffer)();
    void (*getSize)(int* width, int* height);
    void (*present)();
    bool (*resize)(int width, int height);
    float (*contentScale)();
    void (*discard)();
    void (*setTitle)(const char* title);
    void (*needDepthStencil)();
    void (*clearingDepthStencil)(unsigned mask);
};

// The tables for HostGLMode Offscreen and Windowed.
extern const HostGLBackend g_HostGLOffscreen;
extern const HostGLBackend g_HostGLWindowed;
