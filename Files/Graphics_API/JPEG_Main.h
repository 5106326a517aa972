// JPEG (libjpeg-turbo) and GIF (giflib) images decoded from memory into RGBA
// pixels: 4 bytes a pixel, rows top first, a memory-manager block owned by
// the caller. Both return null for data they cannot decode; they never read
// outside the data, never wait for more and never end the process.
#pragma once

#include "Base/Types.h"

// Grey gives opaque (g, g, g), RGB opaque colours, four components are
// copied as they are. A stream that ends early decodes as far as it goes.
u8* JPEG_Decode(const u8* data, int size, int* width, int* height);

// The first image of the file, placed at its own position on a
// screen-sized block of zero pixels, through its local colour table when it
// has one, else the global one; the transparent index of the graphics
// control block before it (the last one wins) gets alpha 0. A raster index
// outside its colour table refuses the image.
u8* GIF_Decode(const u8* data, int size, int* width, int* height);
