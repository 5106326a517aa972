/*
 * Resets each graphics module in turn. Surfaces come before the texture table because releasing a
 * surface frees its texture through that table.
 */
#include "Graphics/Graphics_State.h"

#include "Graphics/Buffer_Vertex.h"
#include "Graphics/Graphics_3D.h"
#include "Graphics/Graphics_3D_Model.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_Window.h"

void Graphics_Reset()
{
    GR_Surface_Reset();
    GR_Texture_Reset();
    GR_Window_Reset();
    GR_Model_Reset();
    GR_D3DBuilder_Reset();
    VertexBuffer_Reset();
}
