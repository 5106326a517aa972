/*
 * Holds the picked picture between the picker and the game step. The picker delivers or dismisses,
 * the step's poll turns that into a result, and a new selection clears it all first.
 */
#include "Platform/iPad/Platform_Picture.h"

#include <cstdlib>

PictureHandOver g_Picture;

namespace {
PictureSpriteMaker g_SpriteMaker = nullptr;
PictureShowPicker g_ShowPicker = nullptr;
constexpr int kSourceLibrary = 0;
}  // namespace

void Picture_Reset()
{
    std::free(g_Picture.pixels);
    g_Picture = PictureHandOver{};
}

void Picture_SetSpriteMaker(PictureSpriteMaker maker)
{
    g_SpriteMaker = maker;
}

void Picture_SetShowPicker(PictureShowPicker show)
{
    g_ShowPicker = show;
}

void Picture_Deliver(u8* pixels, int width, int height)
{
    std::free(g_Picture.pixels);
    g_Picture.pixels = pixels;
    g_Picture.width = width;
    g_Picture.height = height;
    g_Picture.state = kPictureReady;
}

void Picture_Dismissed()
{
    g_Picture.state = kPictureDismissed;
}

void Picture_Select(int)
{
    std::free(g_Picture.pixels);
    g_Picture.pixels = nullptr;
    g_Picture.width = 0;
    g_Picture.height = 0;
    g_Picture.state = kPictureNone;
    g_Picture.result = 0;
    // The result stays 0 while the pick is under way; with no picker installed nothing is shown.
    if (g_ShowPicker != nullptr) g_ShowPicker(kSourceLibrary);
}

void Picture_Poll()
{
    // A ready picture with no sprite maker or no pixels yields -1; a dismissal copies its state,
    // -1, into the result.
    if (g_Picture.state > 0) {
        int sprite = -1;
        if (g_SpriteMaker != nullptr && g_Picture.pixels != nullptr)
            sprite = g_SpriteMaker(g_Picture.pixels, g_Picture.width, g_Picture.height);
        g_Picture.result = sprite;
        std::free(g_Picture.pixels);
        g_Picture.pixels = nullptr;
    } else if (g_Picture.state < 0) {
        g_Picture.result = g_Picture.state;
    }
    g_Picture.state = kPictureNone;
}
