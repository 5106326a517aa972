// The drawing, display, window and screen families of the graphics group
// (Function_Draw.cpp, Function_Display.cpp).
#pragma once

#include "Code/Builtin.h"

// The 60 display, window and screen built-ins (display_get_width ..
// screen_save_part), draw_enable_drawevent and draw_get_swf_aa_level.
void InitDisplayFunctions();
// The 79 drawing built-ins (draw_getpixel .. draw_vertex_texture_colour).
void InitDrawFunctions();
// draw_enable_swf_aa and draw_set_swf_aa_level, registered last in the
// group.
void InitDrawSwitchFunctions();

// screen_save: the game area as a PNG file in the save area; an absent or
// empty name reports "Trying to save screen to empty image file name." (not
// fatal).
void Display_ScreenSave(const char* name);
