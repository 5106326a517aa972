// The text built-ins of the graphics group (draw_set_font, the alignments,
// string_width and string_height with their _ext forms, and the draw_text
// family), registered in the group's family order by InitGraphicFunctions.
#pragma once

void InitTextFunctions();
