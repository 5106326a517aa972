// The picture picked from the photo library or the camera, on its way from
// the application's picker (iPad/OverlayViewController.h) to game code: the
// hand-over state the picker writes, the picture result the built-ins read
// (device_ios_get_imagename starts a pick, device_ios_get_image reads the
// result), and the per-step poll that turns a ready picture into a sprite.
// Main thread only.
#pragma once

#include "Base/Types.h"

enum PictureState {
    kPictureNone = 0,
    kPictureReady = 1,
    kPictureDismissed = -1,
};

struct PictureHandOver {
    u8* pixels = nullptr;  // width x height RGBA, alpha premultiplied, rows top first; malloc'd
    int width = 0;
    int height = 0;
    int state = kPictureNone;
    // The sprite made from the last picture, -1 for a dismissed picker, 0
    // after it was read or while a pick is under way.
    int result = -1;
};

extern PictureHandOver g_Picture;
// The result read by game code back to 0 (a new selection starts).
inline void Picture_ClearResult() { g_Picture.result = 0; }

// Frees the pixels; the result goes back to -1.
void Picture_Reset();

// The picker's answer: takes over malloc'd pixels (an unread earlier
// picture is dropped) and marks the picture ready.
void Picture_Deliver(u8* pixels, int width, int height);
// The popover closed without a picture.
void Picture_Dismissed();

// Clears the hand-over state and the result, then asks the application to
// show the picker for the photo library.
void Picture_Select(int unused);

// Once per step: a ready picture becomes a sprite (its index the result), a
// dismissal the result -1; the state is then 0.
void Picture_Poll();

// Seams (Engine_Wire): the engine's sprite of RGBA pixels (-1 when it
// cannot), and the shell's picker for a source.
using PictureSpriteMaker = int (*)(const u8* rgba, int width, int height);
using PictureShowPicker = void (*)(int source);
void Picture_SetSpriteMaker(PictureSpriteMaker maker);
void Picture_SetShowPicker(PictureShowPicker show);
