/*
 * Keeps the window's table of view rectangles and converts touch and mouse positions between
 * window pixels, room coordinates and GUI coordinates, all through the single g_Window record.
 * Each conversion first removes the letterbox, which ComputeLetterbox derives from the application
 * surface's size and the window's size. It then scales by the backbuffer and the port scale and
 * maps through a view entry, rotating about the entry's centre when its angle is not near zero.
 * Raw device positions come from the arrays handed to GR_Window_SetTouchSource, and every device
 * reads 0 until that call. The GUI setters reset the whole GUISettings but carry over the GUI-pass
 * flag, which the room's drawing owns.
 */
#include "Graphics/Graphics_Window.h"

#include <cmath>

#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Platform/iPad/iPad_Platform.h"

WindowState g_Window;

namespace {

// Borrowed arrays indexed by device 0..9. They stay null until GR_Window_SetTouchSource is called,
// and this file never frees them.
const s32* s_touchX = nullptr;
const s32* s_touchY = nullptr;

// Views 0..7 are the room's; only they take part in touch conversion.
constexpr int kRoomViews = 8;
constexpr float kPi = 3.1415927f;

inline bool ValidEntry(int index)
{
    // The unsigned cast turns a negative index into a huge value, so one compare rejects both
    // negatives and indices of kViewRectCount or more.
    return (unsigned)index < (unsigned)kViewRectCount;
}

inline bool ValidDevice(int device)
{
    return device >= 0 && device < kWindowTouchDevices;
}

// The application surface's placement in the window, in 32-bit floats.
struct Letterbox {
    // Set only when the application-surface option is on, the surface was used this frame and its
    // size is positive. Otherwise ox and oy stay 0.
    bool on;
    bool fillsWidth;   // the image spans the window's width (bars above and below)
    // Pixel offsets of the centred image. At most one of them is non-zero: the one on the axis
    // where the bars appear.
    int ox, oy;
    float aw, ah;
};

// Fits the surface's aspect into the window and centres it. Example: a 1024x768 window and a
// 960x540 surface give aspect 1.777…. Since 1024/1.777 = 576 is less than 768, the image fills the
// width, and oy = trunc((768 - 1024*540/960) * 0.5) = 96.
Letterbox ComputeLetterbox()
{
    Letterbox l{false, false, 0, 0, 0.0f, 0.0f};
    // aw and ah are filled before any early return, so callers get the surface size even when the
    // letterbox is off.
    GR_Window_AppSurfaceSize(&l.aw, &l.ah);
    if (!g_GraphicsDevice.appSurfaceOption || !g_Window.appSurface.used) return l;
    if (l.aw <= 0.0f || l.ah <= 0.0f) return l;
    l.on = true;
    float ww = (float)g_GraphicsDevice.windowWidth, wh = (float)g_GraphicsDevice.windowHeight;
    float aspect = l.aw / l.ah;
    if (ww / aspect < wh) {
        l.fillsWidth = true;
        l.oy = Math_TruncToInt32((wh - ww * (l.ah / l.aw)) * 0.5f);
    } else {
        l.ox = Math_TruncToInt32((ww - aspect * wh) * 0.5f);
    }
    return l;
}

// Rotates (dx, dy) about the centre (cx, cy) by a (radians).
void Rotate(float cx, float cy, float dx, float dy, float a, int* outX, int* outY)
{
    double c = std::cos((double)a), s = std::sin((double)a);
    *outX = Math_RoundToInt32((double)cx + (double)dx * c + (double)dy * s);
    *outY = Math_RoundToInt32((double)cy - (double)dx * s + (double)dy * c);
}

inline bool AngleIsZero(float angle)
{
    // The angle is truncated, so any angle strictly between -1 and 1 degrees takes the unrotated
    // path.
    return Math_TruncToInt32(angle) == 0;
}

}  // namespace

void GR_Window_Reset()
{
    // The caption must be freed before the record is replaced, because the fresh record's null
    // pointer would otherwise drop it.
    MEM_FREE(g_Window.caption);
    g_Window = WindowState{};
    Dialog_SetCaption(nullptr);
}

void GR_Window_ResetGUI()
{
    // Unlike the GUI setters, this also clears inGUIPass and puts the port scale back to 1.
    g_Window.gui = GUISettings{};
    g_Window.portScaleX = g_Window.portScaleY = 1.0f;
}

void GR_Window_SetTouchSource(const s32* x, const s32* y)
{
    s_touchX = x;
    s_touchY = y;
}

int GR_Window_DeviceRawX(int device)
{
    return ValidDevice(device) && s_touchX != nullptr ? s_touchX[device] : 0;
}

int GR_Window_DeviceRawY(int device)
{
    return ValidDevice(device) && s_touchY != nullptr ? s_touchY[device] : 0;
}

// ---- View rectangles ----

void GR_Window_ClearViewRects()
{
    // Clears all 32 entries, including those past kRoomViews, and zeroes the count.
    for (ViewRectEntry& v : g_Window.views) v = ViewRectEntry{};
    g_Window.viewCount = 0;
}

void GR_Window_SetViewRect(int index, int surface, float portX, float portY, float portW, float portH, float viewX,
                           float viewY, float viewW, float viewH, float angle)
{
    if (!ValidEntry(index)) return;
    ViewRectEntry& v = g_Window.views[index];
    // viewCount rises only when a free slot becomes used, so overwriting a used entry leaves the
    // count unchanged.
    if (!v.used) ++g_Window.viewCount;
    // The parameters give the port first, but the stored entry lists the view fields before the
    // port fields.
    v = ViewRectEntry{true, viewX, viewY, viewW, viewH, portX, portY, portW, portH, angle, surface};
}

void GR_Window_ClearViewRect(int index)
{
    if (!ValidEntry(index)) return;
    ViewRectEntry& v = g_Window.views[index];
    if (v.used) --g_Window.viewCount;
    v.used = false;
}

// ---- Conversions ----

void GR_Window_DeviceToRoom(int entry, int windowX, int windowY, int* roomX, int* roomY)
{
    // Early returns leave the outputs untouched, so callers that pre-fill them (PointToRoom,
    // ViewMouse) keep their fallback value.
    if (!ValidEntry(entry)) return;
    const ViewRectEntry& v = g_Window.views[entry];
    if (!v.used || v.portW == 0.0f || v.portH == 0.0f) return;
    Letterbox l = ComputeLetterbox();
    // The letterbox is removed from both sides, so sx maps backbuffer pixels inside the image to
    // surface pixels. Dividing by the port scale then undoes a scaled pass.
    float ox2 = l.on ? 2.0f * (float)l.ox : 0.0f;
    float oy2 = l.on ? 2.0f * (float)l.oy : 0.0f;
    float sx = l.aw / ((float)g_GraphicsDevice.backbufferWidth - ox2);
    float sy = l.ah / ((float)g_GraphicsDevice.backbufferHeight - oy2);
    int x = Math_TruncToInt32((float)windowX * (sx / g_Window.portScaleX));
    int y = Math_TruncToInt32((float)windowY * (sy / g_Window.portScaleY));
    // Wide: a port may stand anywhere in the int range.
    s64 dx = (s64)x - Math_TruncToInt32(v.portX);
    s64 dy = (s64)y - Math_TruncToInt32(v.portY);
    // Maps port-relative pixels to view units. For example, a 640-wide port showing a 320-wide
    // view turns dx 100 into px 50.
    float px = v.viewW * (float)dx / v.portW;
    float py = (float)dy * v.viewH / v.portH;
    if (AngleIsZero(v.angle)) {
        *roomX = Math_RoundToInt32(px + v.viewX);
        *roomY = Math_RoundToInt32(py + v.viewY);
        return;
    }
    // Rotates about the view's centre by the negated angle in radians, which undoes the turn that
    // RoomToScreen applies.
    float hw = v.viewW * 0.5f, hh = v.viewH * 0.5f;
    Rotate(v.viewX + hw, v.viewY + hh, px - hw, py - hh, v.angle * (-kPi) / 180.0f, roomX, roomY);
}

// The rounded room point is written first, so every early return leaves it as the result.
void GR_Window_RoomToScreen(int entry, int* windowX, int* windowY, float roomX, float roomY)
{
    *windowX = Math_RoundToInt32(roomX);
    *windowY = Math_RoundToInt32(roomY);
    if (!ValidEntry(entry)) return;
    const ViewRectEntry& v = g_Window.views[entry];
    if (!v.used || v.viewW == 0.0f || v.viewH == 0.0f) return;
    float px = v.portW * (roomX - v.viewX) / v.viewW;
    float py = v.portH * (roomY - v.viewY) / v.viewH;
    if (AngleIsZero(v.angle)) {
        *windowX = Math_RoundToInt32(px + v.portX);
        *windowY = Math_RoundToInt32(py + v.portY);
        return;
    }
    float hw = v.portW * 0.5f, hh = v.portH * 0.5f;
    // Turns by the positive angle about the port's centre, the inverse of DeviceToRoom's rotation.
    Rotate(v.portX + hw, v.portY + hh, px - hw, py - hh, v.angle * kPi / 180.0f, windowX, windowY);
}

void GR_Window_PointToRoom(int windowX, int windowY, int* roomX, int* roomY)
{
    // The letterbox offset is removed once here, so DeviceToRoom receives a point relative to the
    // image.
    Letterbox l = ComputeLetterbox();
    int x = windowX - l.ox, y = windowY - l.oy;
    *roomX = x;
    *roomY = y;
    int roomW, roomH;
    // Without a current room, the letterbox-adjusted point is the answer.
    if (!GR_GetRoomSize(&roomW, &roomH)) return;

    bool any = false;
    // Scans the room's views from 7 down to 0, so the highest-numbered screen view whose rectangle
    // contains the converted point wins. Views that draw to a surface are skipped.
    for (int i = kRoomViews - 1; i >= 0; --i) {
        const ViewRectEntry& v = g_Window.views[i];
        if (!v.used || v.surface != kViewToScreen) continue;
        any = true;
        GR_Window_DeviceToRoom(i, x, y, roomX, roomY);
        float rx = (float)*roomX, ry = (float)*roomY;
        if (rx >= v.viewX && rx < v.viewX + v.viewW && ry >= v.viewY && ry < v.viewY + v.viewH) return;
    }
    // If a screen view existed but none contained the point, the result from the last view
    // converted (the lowest index) is kept. The plain scaling below runs only when there is no
    // screen view at all.
    if (any) return;
    // Without views, the image area scales straight to the room size. For example, a room 640 wide
    // shown in an image 1280 wide maps x 400 to 200.
    float w = (float)g_GraphicsDevice.backbufferWidth - 2.0f * (float)l.ox;
    float h = (float)g_GraphicsDevice.backbufferHeight - 2.0f * (float)l.oy;
    *roomX = Math_TruncToInt32((float)x * (float)roomW / w);
    *roomY = Math_TruncToInt32((float)y * (float)roomH / h);
}

namespace {

void DeviceToRoom(int device, int* x, int* y)
{
    // With a room, the point goes through PointToRoom, which removes the letterbox itself. Without
    // a room, the raw position is returned unadjusted.
    int rawX = GR_Window_DeviceRawX(device), rawY = GR_Window_DeviceRawY(device);
    int w, h;
    if (GR_GetRoomSize(&w, &h)) {
        GR_Window_PointToRoom(rawX, rawY, x, y);
    } else {
        *x = rawX;
        *y = rawY;
    }
}

// Always reads device 0. The letterbox-adjusted position stays as the result whenever the entry
// converts nothing.
void ViewMouse(int view, int* x, int* y)
{
    Letterbox l = ComputeLetterbox();
    *x = GR_Window_DeviceRawX(0) - l.ox;
    *y = GR_Window_DeviceRawY(0) - l.oy;
    GR_Window_DeviceToRoom(view, *x, *y, x, y);
}

}  // namespace

int GR_Window_DeviceMouseX(int device)
{
    if (!ValidDevice(device)) return 0;
    int x, y;
    DeviceToRoom(device, &x, &y);
    return x;
}

int GR_Window_DeviceMouseY(int device)
{
    if (!ValidDevice(device)) return 0;
    int x, y;
    DeviceToRoom(device, &x, &y);
    return y;
}

int GR_Window_MouseX() { return GR_Window_DeviceRawX(0); }
int GR_Window_MouseY() { return GR_Window_DeviceRawY(0); }

int GR_Window_ViewMouseX(int view)
{
    int x, y;
    ViewMouse(view, &x, &y);
    return x;
}

int GR_Window_ViewMouseY(int view)
{
    int x, y;
    ViewMouse(view, &x, &y);
    return y;
}

// ---- Letterbox and sizes ----

void GR_Window_AppSurfaceSize(float* width, float* height)
{
    const AppSurfaceRecord& a = g_Surfaces.app;
    // A positive pending width and height mark the surface as made. Until then, the game area's
    // size is used.
    bool made = a.pendingWidth > 0 && a.pendingHeight > 0;
    *width = (float)(made ? a.pendingWidth : GR_GetGameWidth());
    *height = (float)(made ? a.pendingHeight : GR_GetGameHeight());
}

void GR_Window_GetLetterbox(int* ox, int* oy)
{
    Letterbox l = ComputeLetterbox();
    *ox = l.ox;
    *oy = l.oy;
}

// Starts from the whole window and narrows one axis. With the 1024x768 window and 960x540 surface
// above, top is 96 and bottom is trunc(96 + 576) = 672.
void GR_GetAppSurfaceRect(int* left, int* top, int* right, int* bottom)
{
    int ww = g_GraphicsDevice.windowWidth, wh = g_GraphicsDevice.windowHeight;
    Letterbox l = ComputeLetterbox();
    *left = 0;
    *top = 0;
    *right = ww;
    *bottom = wh;
    if (!l.on) return;
    if (l.fillsWidth) {
        *top = l.oy;
        *bottom = Math_TruncToInt32((float)l.oy + (float)ww * l.ah / l.aw);
    } else {
        *left = l.ox;
        *right = Math_TruncToInt32((float)l.ox + (l.aw / l.ah) * (float)wh);
    }
}

int GR_GetGameWidth() { return g_GraphicsDevice.gameWidth; }
int GR_GetGameHeight() { return g_GraphicsDevice.gameHeight; }
// The GL view sits at the origin and reports no visible-rect count, so these return 0.
int GR_Window_GetX() { return 0; }
int GR_Window_GetY() { return 0; }
int GR_Window_GetVisibleRects() { return 0; }

// ---- Caption, colour and the window's own settings ----

const char* GR_Window_SetCaption(const char* text, bool force)
{
    // The old caption is freed before the copy is made, so text must not point into the stored
    // caption.
    MEM_FREE(g_Window.caption);
    g_Window.caption = MEM_STRDUP(text != nullptr ? text : "");
    Dialog_SetCaption(g_Window.caption);
    // The platform hook is optional. When present, it receives the stored copy rather than text.
    if (GR_ViewHooks().setCaption != nullptr) GR_ViewHooks().setCaption(g_Window.caption, force);
    return g_Window.caption;
}

const char* GR_Window_GetCaption() { return g_Window.caption; }
// Alpha is forced to 0xFF when stored, and GR_Window_GetColour strips it off again.
void GR_Window_SetColour(u32 colour) { g_Window.colour = colour | 0xFF000000u; }
u32 GR_Window_GetColour() { return g_Window.colour & 0xFFFFFFu; }
u32 GR_Window_GetColourWord() { return g_Window.colour; }
// These setters ignore their arguments, the cursor reads 0 and full screen reads 1.
void GR_Window_SetMinWidth(int) {}
void GR_Window_SetMaxWidth(int) {}
void GR_Window_SetMinHeight(int) {}
void GR_Window_SetMaxHeight(int) {}
void GR_Window_SetCursor(int) {}
int GR_Window_GetCursor() { return 0; }
void GR_Window_SetFullscreen(bool) {}
int GR_Window_GetFullscreen() { return 1; }
void GR_Window_SetRectangle(int, int, int, int) {}
void GR_Window_SetPosition(int, int) {}
void GR_Window_SetSize(int, int) {}
void GR_Window_SetMouse(int, int) {}
void GR_Window_Center() {}

// ---- GUI ----

void GR_GUI_SetSize(int width, int height)
{
    // inGUIPass is saved across the reset because the room's drawing sets it and may be in the
    // middle of its GUI pass.
    bool inPass = g_Window.gui.inGUIPass;
    g_Window.gui = GUISettings{};
    g_Window.gui.width = width;
    g_Window.gui.height = height;
    g_Window.gui.inGUIPass = inPass;
}

void GR_GUI_SetMaximise(const float* values, int count)
{
    bool inPass = g_Window.gui.inGUIPass;
    g_Window.gui = GUISettings{};
    g_Window.gui.maximise = true;
    g_Window.gui.inGUIPass = inPass;
    float* fields[4] = {&g_Window.gui.xScale, &g_Window.gui.yScale, &g_Window.gui.xOffset, &g_Window.gui.yOffset};
    // Takes only the first count values, at most 4, in the order x scale, y scale, x offset, y
    // offset. The rest keep their defaults.
    for (int i = 0; i < count && i < 4; ++i) *fields[i] = values[i];
}

int GR_GUI_GetWidth()
{
    // Any negative width means unset and follows the window.
    return g_Window.gui.width < 0 ? g_GraphicsDevice.windowWidth : g_Window.gui.width;
}

int GR_GUI_GetHeight()
{
    return g_Window.gui.height < 0 ? g_GraphicsDevice.windowHeight : g_Window.gui.height;
}

namespace {

// floor(raw × scale − scale × edge) with scale = GUI extent / (window extent − 2 edge).
int ToGUI(int raw, int edge, int gui, int window)
{
    // A set GUI extent maps the image between the two letterbox edges onto it. For example, GUI
    // width 512, window 1024 and edge 0 give scale 0.5, so raw 300 becomes 150. An unset extent
    // gives scale 1, so the result is raw minus edge.
    float scale = gui >= 0 ? (float)gui / (float)(window - 2 * edge) : (float)window / (float)window;
    // floor runs before truncation, so a raw position above or left of the edge rounds down to a
    // negative value.
    return Math_TruncToInt32(std::floor((float)raw * scale - scale * (float)edge));
}

}  // namespace

int GR_GUI_DeviceX(int device)
{
    if (!ValidDevice(device)) return 0;
    int left, top, right, bottom;
    GR_GetAppSurfaceRect(&left, &top, &right, &bottom);
    // The x axis uses the image's left edge and the y axis its top edge.
    return ToGUI(GR_Window_DeviceRawX(device), left, g_Window.gui.width, g_GraphicsDevice.windowWidth);
}

int GR_GUI_DeviceY(int device)
{
    if (!ValidDevice(device)) return 0;
    int left, top, right, bottom;
    GR_GetAppSurfaceRect(&left, &top, &right, &bottom);
    return ToGUI(GR_Window_DeviceRawY(device), top, g_Window.gui.height, g_GraphicsDevice.windowHeight);
}

GRTouchTransform GR_GetTouchTransform()
{
    GRTouchTransform t;
    // Copies the six affine entries. The GUI size stays -1 when unset.
    for (int i = 0; i < 6; ++i) t.m[i] = g_Window.touchMatrix[i];
    t.guiWidth = g_Window.gui.width;
    t.guiHeight = g_Window.gui.height;
    int ox, oy;
    GR_Window_GetLetterbox(&ox, &oy);
    t.portOffsetX = (float)ox;
    t.portOffsetY = (float)oy;
    return t;
}

// ---- Application surface ----

void GR_AppSurface_Enable(bool enable)
{
    AppSurfaceSettings& a = g_Window.appSurface;
    // The pending size is recorded only while the flag is still on. A disable therefore saves the
    // size the surface had while enabled, and a repeated disable keeps that record.
    if (a.enabled) {
        a.savedWidth = g_Surfaces.app.pendingWidth;
        a.savedHeight = g_Surfaces.app.pendingHeight;
    }
    a.enabled = enable;
}
