/*
 * Returns the GL back end's module state to its starting values by calling each module's reset in
 * turn: transform, timing, shapes and lights, then shaders, vertex formats, the vertex batch and,
 * last, the texture store.
 */
#include "Graphics_API/GraphicsAPI_State.h"

#include "Graphics_API/CommonOpenGL/Graphics_D3D.h"
#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/CommonOpenGL/Graphics_Lights.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Graphics_API/CommonOpenGL/VertexFormat.h"

void GraphicsAPI_Reset()
{
    GR_Transform_Reset();
    GR_Timing_Reset();
    GR_Shapes_Reset();
    GR_Light_Reset();
    Shader_Reset();
    VertexFormat_FreeAll();
    VertexBatch_Reset();
    TextureStore_Reset();
}
