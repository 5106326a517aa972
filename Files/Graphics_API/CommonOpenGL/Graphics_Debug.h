// Frame timing, the debug overlay and debug text.
//
// During a frame the graphics layer and the main loop open and close named,
// coloured timing markers ("Total" from frame begin, "Clear" around clears,
// the step's stages). At frame end GR_Debug_DrawOverlay closes the frame,
// computes the frame rate (fps_real) and advances the frame counter, then
// draws over the finished frame in window pixels, as the debug flags select:
// the timing bars and the frame-rate line (show_debug_overlay), the hidden
// debug menu, and the audio layer's views.
//
// Debug text is drawn with the built-in debug font (DebugFont/DebugFont.h):
// GR_DebugPrintf draws outlined text, GR_Debug_DrawText plain text,
// GR_Draw_QuadColour a flat box; other areas' debug views (the audio views)
// draw with them while the overlay is open, in window pixels. Texts are UTF-8;
// a character is a code point: space and the characters 33 to 136 have
// glyphs, a tab moves the pen to the next multiple of 64, characters above
// 136 advance by the space's width, other control characters draw nothing.
//
// What the overlay needs of higher layers comes through hooks: the debug
// menu's tap, the game's name and version, the audio views, whether the
// debugger holds the game. The state is one
// record, g_Timing, reset by GR_Timing_Reset. Main thread only.
#pragma once

#include "Base/Types.h"

struct GLTexture;

constexpr int kMaxTimingMarkers = 1024;
constexpr float kTimingBarScale = 66666.664f;  // microseconds across the whole bar
constexpr int kDebugTextMax = 2047;            // characters of a formatted text

// The debug flags: which parts of the overlay are drawn.
enum DebugFlag : u32 {
    DF_MenuOpen = 1,       // the debug menu
    DF_FrameRate = 2,      // timing bars and the frame-rate line (show_debug_overlay)
    DF_MenuItems = 8,      // the menu's switches are shown
    DF_AudioSources = 16,  // the audio source view ("-audiodebug")
    DF_AudioSync = 32,     // the audio sync-group view
};

struct TimingMarker {
    s64 start;         // microseconds
    s64 end;           // the start while the marker is open
    u32 colour;
    const char* name;  // not copied
};

struct TimingState {
    TimingMarker markers[kMaxTimingMarkers] = {};  // this frame's, in opening order
    int markerCount = 0;
    TimingMarker* open[kMaxTimingMarkers] = {};    // opened and not yet closed
    int depth = 0;
    bool frameBegun = false;
    s64 frameStart = 0;
    float barScale = kTimingBarScale;
    float fps = 0.0f;              // frames per second at the last overlay (fps_real)
    u32 frameCounter = 0;          // grows by one at each overlay
    u32 debugFlags = 0;            // DebugFlag bits
    int gestureStep = 0;           // progress in the current tap sequence
    float debugLineHeight = 15.0f; // height of "@" + 2
};
extern TimingState g_Timing;

// Every field back to its start value (the debug font lives in the texture
// store, which owns it; the hooks stay).
void GR_Timing_Reset();

// ---- Timing ----

// Graphics initialisation: bar scale, no open marker, the debug font, the
// debug line height.
void GR_Debug_Init();
// Frame begin: no markers, the frame's flush and texture-bind counts 0, then
// a marker "Total" is opened.
void GR_Timing_BeginFrame();
// Opens a marker (the frame begins first when it has not); more than
// kMaxTimingMarkers in a frame are not recorded.
void GR_Timing_Mark(u32 colour, const char* name);
// Closes the innermost open marker.
void GR_Timing_EndMarker();
// The frame rate the last overlay measured (fps_real).
float GR_Timing_GetFPS();
// The frame counter (the glyph cache stamps cells with it).
u32 GR_Timing_FrameCounter();

// ---- The overlay ----

// Frame end (DisplayM_FrameEnd): closes the frame, measures it, handles the
// debug menu's tap and draws what the debug flags select.
void GR_Debug_DrawOverlay();
// Bracket drawing in window pixels (w x h): states, matrices and viewport
// for the overlay, put back by GR_Debug_EndOverlay (the world matrix stays
// the identity).
void GR_Debug_BeginOverlay(int w, int h);
void GR_Debug_EndOverlay();

u32 GR_Debug_GetFlags();
// Sets the whole flags word (the audio layer's switches set it this way).
void GR_Debug_SetFlags(u32 flags);
void GR_Debug_SetFlag(u32 flag, bool on);

// The debug menu's tap at (x, y) in game coordinates: opening sequence,
// close box, the switches' sequence and the switches (DebugMenu_* below).
void GR_Debug_MenuTap(float x, float y);

// Hooks of higher layers (null: none).
// A release of device 0's button 1 this frame, with its position scaled to
// the current room (or view 0's port); false when there was none.
using DebugTapSource = bool (*)(float* x, float* y);
// The game's name and version for the menu; false before the game's header.
using DebugGameInfo = bool (*)(const char** name, int* major, int* minor);
void GR_Debug_SetTapSource(DebugTapSource source);
void GR_Debug_SetGameInfo(DebugGameInfo info);
// The audio layer's views, drawn while DF_AudioSources and DF_AudioSync are
// set.
void GR_Debug_SetAudioViews(void (*drawSources)(), void (*drawSync)());
// Whether the debugger holds the game (the timing bars are not drawn then).
void GR_Debug_SetGameHeld(bool (*held)());

// ---- Debug text ----

// The debug font's texture object (made on first use; the texture store owns
// it).
GLTexture* GR_Debug_Font();
// The debug line height (15).
float GR_Debug_LineHeight();
// Draws at most max characters of text at (x, y) (truncated to whole
// pixels), scaled; returns the width drawn (whole pixels).
int GR_Debug_DrawText(u32 colour, const char* text, int max, float x, float y, float xScale, float yScale);
// Formatted (at most kDebugTextMax characters), scale 1, no limit.
int GR_Debug_DrawTextAt(u32 colour, const char* format, float x, float y, ...)
    __attribute__((format(printf, 2, 5)));
// Formatted and drawn with its left edge at trunc(((width + 1) - text width) / 2).
void GR_Debug_DrawTextCentred(float y, int width, u32 colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The text four times in the outline colour one pixel off diagonally, then
// in the text colour; returns the text width + 2, 0 for a null format.
int GR_DebugPrintf(u32 outline, u32 colour, const char* format, float x, float y, ...)
    __attribute__((format(printf, 3, 6)));
// The sum of the widths of the first max characters; 0 for an empty text or
// max below 1.
int GR_Debug_TextWidth(const char* text, int max);
// A flat box (an untextured strip at z 0).
void GR_Draw_QuadColour(u32 colour, float x, float y, float w, float h);
