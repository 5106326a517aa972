// The sprite and background drawing built-ins of the graphics group
// (draw_self, draw_sprite*, draw_background*), registered in the group's
// family order by InitGraphicFunctions.
#pragma once

void InitSpriteDrawFunctions();
