// The graphics area's reset: surfaces (before the texture table), the
// texture table, the window module, the models, the 3D builder and the
// vertex buffers back to their process-start values.
#pragma once

void Graphics_Reset();
