// Stand-in bodies; see Graphics_Seams.h.
#include "Graphics/Graphics_Seams.h"

#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"

// ---- Lights ----

GRLightModule g_Lights = {{0.0f, 0.0f, 0.0f, 1.0f}, {}, {}, {}, {}, 0, 0, 0, -1, 0};
void GR_Light_UpdateTransforms() {}
