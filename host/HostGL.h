// The GL view of the host: the OpenGL ES 2 context the engine draws with, the
// framebuffer it draws into, and presenting. Every host supplies these
// functions; two do here:
//   offscreen  EGL on Mesa's surfaceless platform (no display or GPU needed),
//              drawing into a framebuffer object of RGBA8 colour and packed
//              24-bit depth / 8-bit stencil of the window size, the depth and
//              stencil made when first needed (HostGL_NeedDepthStencil);
//   windowed   an SDL2 window with an OpenGL ES 2 context, drawing into the
//              window's own framebuffer (name 0).
// All calls are made on the thread that owns the context (the main thread).
// The driver stays loaded from the first open to the end of the process, so
// closing and opening again is cheap.
#pragma once

enum class HostGLMode {
    Offscreen,
    Windowed,
};

struct HostGLConfig {
    HostGLMode mode;
    int width;             // drawable size in pixels (windowed: in points
    int height;            //   before any high-density scaling)
    const char* title;     // window caption (windowed only)
};

// Creates the context and its framebuffer and makes the context current; the
// viewport and scissor box cover the framebuffer. An open view is closed
// first. False (with a line on the system log) when it cannot be made.
bool HostGL_Open(const HostGLConfig& config);
void HostGL_Close();
// The process ends once the view is closed: an offscreen context is then left
// for the exit to free instead of destroyed (destroying it costs the driver
// more than its own exit handler does); a window is closed as before.
void HostGL_LeaveToExit();
bool HostGL_IsOpen();
HostGLMode HostGL_Mode();

// Makes the view's context current on this thread.
bool HostGL_MakeCurrent();
// The framebuffer the engine draws into, handed to the graphics layer as its
// window framebuffer.
unsigned HostGL_Framebuffer();
// The drawable's size in pixels.
void HostGL_GetSize(int* width, int* height);

// Asks for a drawable of width x height (windowed: the window's size in
// points). The offscreen framebuffer is made again at the new size (its name
// may change: read HostGL_Framebuffer again). False when the view cannot
// take the size; HostGL_GetSize gives what it has.
bool HostGL_Resize(int width, int height);
// Drawable pixels per point of the window (1 offscreen).
float HostGL_ContentScale();
// The window's title (windowed; nothing offscreen).
void HostGL_SetTitle(const char* title);
// Tells GL that the framebuffer's colour, depth and stencil need not be kept
// (windowed, after presenting; offscreen the frame is kept).
void HostGL_DiscardFrame();

// Offscreen, the framebuffer's depth and stencil buffers are made when first
// needed, holding what they would have held had they been made with it (the
// driver's depth 0 and stencil 0, or what a clear of the whole framebuffer to
// depth 1 and stencil 0 left). Before a draw that tests or writes depth or
// stencil into the framebuffer: makes them if it is bound without them.
// Nothing windowed (the window has its own).
void HostGL_NeedDepthStencil();
// Before a glClear (of mask's bits) into the bound framebuffer: a clear of
// depth and stencil to depth 1 and stencil 0 over the whole framebuffer, every
// bit writable, is remembered; any other clear of depth or stencil makes them.
void HostGL_ClearingDepthStencil(unsigned mask);

// Shows the frame drawn into the framebuffer. Windowed: swaps the window's
// buffers, after which the old frame is gone. Offscreen: finishes GL's work;
// the frame stays in the framebuffer until it is drawn over.
void HostGL_Present();

// Reads the frame in the framebuffer as RGBA bytes, rows top first, into
// width * height * 4 bytes. Windowed, read before HostGL_Present.
bool HostGL_ReadFrame(unsigned char* rgba);
// HostGL_ReadFrame into a PNG file (8-bit RGBA).
bool HostGL_SaveFramePNG(const char* path);
// Writes RGBA rows (top first) as an 8-bit RGBA PNG file; a path that is
// there and is not a regular file is not written (Base/OutputFile.h).
bool HostGL_WritePNG(const char* path, const unsigned char* rgba, int width, int height);
