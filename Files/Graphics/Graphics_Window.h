// The window as the game sees it: its caption and colour, the table of view
// rectangles that the room's drawing fills every frame, the conversions
// between window pixels and room coordinates (touches, the mouse built-ins
// and variables), the letterbox of the application surface, and the GUI and
// application-surface settings that the room's drawing applies.
//
// The window is the platform's GL view: it keeps its size, so moving,
// sizing, full screen, size limits and the cursor keep a value or do
// nothing. All of this module's state is one record, g_Window, with one
// reset, GR_Window_Reset. The touch positions it converts belong to the
// input state (GR_Window_SetTouchSource, a seam that Engine_Wire installs).
#pragma once

#include "Base/Types.h"

constexpr int kViewRectCount = 32;
constexpr int kWindowTouchDevices = 10;
// A GUI offset that was not given (the GUI transform then uses 0).
constexpr float kGUIOffsetUnset = 2147483648.0f;
// The surface id of a view that draws to the screen.
constexpr int kViewToScreen = -1;

struct ViewRectEntry {
    bool used = false;
    float viewX = 0, viewY = 0, viewW = 0, viewH = 0;  // room coordinates
    float portX = 0, portY = 0, portW = 0, portH = 0;  // window pixels
    float angle = 0;                                   // degrees
    int surface = kViewToScreen;                       // the view's surface, kViewToScreen for the screen
};

// The GUI space of the GUI pass (display_set_gui_size and
// display_set_gui_maximise).
struct GUISettings {
    int width = -1;         // -1: the window's width
    int height = -1;        // -1: the window's height
    bool maximise = false;
    float xScale = 1.0f, yScale = 1.0f;
    float xOffset = kGUIOffsetUnset, yOffset = kGUIOffsetUnset;
    bool inGUIPass = false;  // set by the room's drawing while its GUI events run
};

// The application surface as game code switches it (its id and pending size
// are the surface layer's, g_Surfaces.app).
struct AppSurfaceSettings {
    bool enabled = true;        // application_surface_enable
    bool draw = true;           // application_surface_draw_enable
    bool used = true;           // enabled as the room's drawing applied it this frame
    int savedWidth = -1, savedHeight = -1;  // its pending size when it was last disabled
};

struct WindowState {
    ViewRectEntry views[kViewRectCount] = {};
    int viewCount = 0;          // entries in use
    char* caption = nullptr;    // managed; null until set
    u32 colour = 0xFFFFFFFFu;   // alpha always 0xFF
    // The room drawing's port scale, 1 outside its scaled passes.
    float portScaleX = 1.0f, portScaleY = 1.0f;
    // Window pixels to screen space for the virtual keys (x' = m0 x + m2 y +
    // m4, y' = m1 x + m3 y + m5).
    float touchMatrix[6] = {1, 0, 0, 1, 0, 0};
    GUISettings gui;
    AppSurfaceSettings appSurface;
    // Drawing switches of vector sprites (draw_enable_swf_aa,
    // draw_set_swf_aa_level).
    bool vectorAA = false;
    float vectorAALevel = 1.0f;  // 0..1
};
extern WindowState g_Window;

// Frees the caption and puts every field back to its start value.
void GR_Window_Reset();
// The GUI settings, the port scale and the GUI-pass flag back to their start
// values (when the game data is loaded).
void GR_Window_ResetGUI();

// What the room's drawing sets: the port scale of its scaled passes, the
// GUI pass, and whether the application surface was in use this frame.
inline void GR_Window_SetPortScale(float x, float y)
{
    g_Window.portScaleX = x;
    g_Window.portScaleY = y;
}
inline void GR_Window_SetGUIPass(bool on) { g_Window.gui.inGUIPass = on; }
inline void GR_Window_SetAppSurfaceUsed(bool used) { g_Window.appSurface.used = used; }
// draw_enable_swf_aa, draw_set_swf_aa_level (0..1),
// application_surface_draw_enable.
inline void GR_Window_SetVectorAA(bool on) { g_Window.vectorAA = on; }
inline void GR_Window_SetVectorAALevel(float level) { g_Window.vectorAALevel = level; }
inline void GR_Window_SetAppSurfaceDraw(bool on) { g_Window.appSurface.draw = on; }

// The input state's touch positions in window pixels, per device 0..9 (device
// 0 is the mouse): a seam, Engine_Wire hands them over. Until then every
// device reads 0.
void GR_Window_SetTouchSource(const s32* x, const s32* y);
// The raw window position of a device; 0 outside 0..9.
int GR_Window_DeviceRawX(int device);
int GR_Window_DeviceRawY(int device);

// ---- View rectangles ----

void GR_Window_ClearViewRects();
// An index above 31 (unsigned) is ignored.
void GR_Window_SetViewRect(int index, int surface, float portX, float portY, float portW, float portH, float viewX,
                           float viewY, float viewW, float viewH, float angle);
void GR_Window_ClearViewRect(int index);

// ---- Conversions ----

// Window pixels to room coordinates through one entry; nothing is written for
// an entry that is out of range, free or has an empty port.
void GR_Window_DeviceToRoom(int entry, int windowX, int windowY, int* roomX, int* roomY);
// Room coordinates to window pixels through one entry; without a usable entry
// the outputs are the room point rounded.
void GR_Window_RoomToScreen(int entry, int* windowX, int* windowY, float roomX, float roomY);
// A window point to room coordinates through the view under it.
void GR_Window_PointToRoom(int windowX, int windowY, int* roomX, int* roomY);
// A device's position in room coordinates (raw without a current room); 0
// outside 0..9.
int GR_Window_DeviceMouseX(int device);
int GR_Window_DeviceMouseY(int device);
// Device 0's raw position.
int GR_Window_MouseX();
int GR_Window_MouseY();
// Device 0's position through one view's entry; the raw position less the
// letterbox when the entry converts nothing.
int GR_Window_ViewMouseX(int view);
int GR_Window_ViewMouseY(int view);

// ---- Letterbox and sizes ----

// The application surface's size as the conversions use it: its pending
// size once it is made, else the game area's.
void GR_Window_AppSurfaceSize(float* width, float* height);
// The letterbox offsets (0, 0 unless the application surface is shown with
// its aspect kept).
void GR_Window_GetLetterbox(int* ox, int* oy);
// Where the game image lies in the window: left, top, right, bottom.
void GR_GetAppSurfaceRect(int* left, int* top, int* right, int* bottom);
int GR_GetGameWidth();
int GR_GetGameHeight();
int GR_Window_GetX();
int GR_Window_GetY();
int GR_Window_GetVisibleRects();

// ---- Caption, colour and the window's own settings ----

// Stores a copy of text (null: the empty text) and hands it to the
// platform's caption hook; returns the stored text.
const char* GR_Window_SetCaption(const char* text, bool force);
// The stored caption; null until set.
const char* GR_Window_GetCaption();
void GR_Window_SetColour(u32 colour);
// The colour's low 24 bits.
u32 GR_Window_GetColour();
// The colour word with alpha 0xFF (the room's drawing clears with it).
u32 GR_Window_GetColourWord();
void GR_Window_SetMinWidth(int value);
void GR_Window_SetMaxWidth(int value);
void GR_Window_SetMinHeight(int value);
void GR_Window_SetMaxHeight(int value);
void GR_Window_SetCursor(int cursor);
int GR_Window_GetCursor();
void GR_Window_SetFullscreen(bool on);
int GR_Window_GetFullscreen();
void GR_Window_SetRectangle(int x, int y, int width, int height);
void GR_Window_SetPosition(int x, int y);
void GR_Window_SetSize(int width, int height);
void GR_Window_SetMouse(int x, int y);
void GR_Window_Center();

// ---- GUI ----

// display_set_gui_size: the size given, no maximise, scales 1, offsets unset.
void GR_GUI_SetSize(int width, int height);
// display_set_gui_maximise: maximise on, size -1, scales 1, offsets unset,
// then the first count of (x scale, y scale, x offset, y offset) replaced.
void GR_GUI_SetMaximise(const float* values, int count);
// The GUI size; the window's while unset.
int GR_GUI_GetWidth();
int GR_GUI_GetHeight();
// A device's raw position in GUI coordinates; 0 outside 0..9.
int GR_GUI_DeviceX(int device);
int GR_GUI_DeviceY(int device);

// What the virtual keys need: the touch transform, the GUI size (-1 when
// unset) and the letterbox offsets.
struct GRTouchTransform {
    float m[6];
    int guiWidth;
    int guiHeight;
    float portOffsetX;
    float portOffsetY;
};
GRTouchTransform GR_GetTouchTransform();

// ---- Application surface ----

// application_surface_enable: remembers the pending size when it was
// enabled, then sets the flag.
void GR_AppSurface_Enable(bool enable);
