// Room drawing: CRoom::Draw (declared with the room) draws one frame of the
// current room. It keeps the application surface, runs the draw events,
// moves the views that follow an instance, draws background layers, tiles,
// instances and particle systems by depth through each view into the
// application surface, presents it in the window and runs the GUI pass in a
// GUI space of its own.
//
// Order of the draw events (event type 8) in a frame: Pre-Draw (76) onto the
// window; per view Draw Begin (72), Draw (0, merged by depth with tiles and
// particle systems; an instance without a Draw event draws its sprite) and
// Draw End (73); Post-Draw (77) onto the window; then the GUI pass: Draw GUI
// Begin (74), Draw GUI (64), Draw GUI End (75). Every pass walks the active
// list from the deepest instance up.
//
// The settings it applies live with the window (g_Window: GUI, application
// surface switches, port scale, view rectangles) and the surfaces
// (g_Surfaces.app: the application surface and its size); its own state is
// g_RoomDraw, reset by RoomDraw_Reset.
#pragma once

#include "Base/Types.h"

class CInstance;
class CRoom;

struct RoomDrawState {
    // Maps window pixels to GUI coordinates (set by each GUI pass).
    float guiInverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The frame of the cursor sprite (g_Run.cursorSprite) that is drawn.
    int cursorImage = 0;
};
extern RoomDrawState g_RoomDraw;

void RoomDraw_Reset();

// A rectangle of the room (left, top, right, bottom) that drawing culls to.
struct VisibleRect {
    int left, top, right, bottom;
};

// Sets the visible rectangle and runs the draw sub-event on every drawable
// instance, deepest first; with clearFirst the target is cleared with the
// window colour just before the first instance that has the event. True
// when it cleared.
bool Room_RunDrawEvent(CRoom* room, const VisibleRect& visible, int type, int subEvent, bool clearFirst);
// View following and the view rectangles of the window conversions.
void Room_UpdateViews(CRoom* room);
// The room's contents through the current view.
void Room_DrawView(CRoom* room, const VisibleRect& visible);
// Draws the surface into the window rectangle, letterboxed with keepAspect;
// with resetStates the states that would change the picture are off for it.
void Room_PresentAppSurface(int surface, int x, int y, int width, int height, bool keepAspect, bool resetStates);
// The viewport, projection, view and visible rectangle of the GUI pass.
void Room_BeginGUIDraw();
// The GUI view matrix and its inverse, scales and offsets from the GUI
// settings and the window (row-major, row vectors).
void Room_ComputeGUIMatrices(float view[16], float inverse[16], float* xScale, float* yScale, float* xOffset,
                             float* yOffset);
