/*
 * Starts the back end's display and creates the texture table's 1 x 1 white texture once. A
 * display reset frees every surface before the back end resets.
 */
#include "Graphics/Graphics_Device.h"

#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"

bool GR_D3D_Init(void* window, int width, int height, u32 windowFlags)
{
    bool started = DisplayM_Start(window, width, height, windowFlags);
    // The texture is made only while none exists, even when the start failed.
    if (g_GraphicsDevice.whiteTexture == -1) {
        static const u32 kWhite = 0xFFFFFFFFu;
        GR_SetWhiteTexture(GR_Texture_CreateFromData(1, 1, &kWhite, sizeof kWhite));
    }
    return started;
}

int GR_D3D_Reset()
{
    GR_Surface_FreeAll();
    DisplayM_Reset();
    return 1;
}
