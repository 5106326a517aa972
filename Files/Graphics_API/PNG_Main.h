// PNG decoding for textures and images (libpng), with the optional halving
// of texture pages, and the PNG writer of the save built-ins.
//
// Decoded pixels are RGBA, 4 bytes a pixel, rows top first. Every PNG kind
// becomes 8-bit RGBA: palettes and grey are expanded, 16-bit channels
// reduced, a transparency chunk becomes alpha and images without alpha get
// 0xFF. Decoders read only inside the data they are given and stop at the
// end of the image.
#pragma once

#include "Base/Types.h"

constexpr u8 kPNGSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The size in a PNG's header. False when the data do not start with the
// signature ("Not a PNG" is printed) or the header cannot be read; then
// failureMessage (when not null) is printed as well.
bool PNG_ReadHeader(const u8* data, int size, int* width, int* height, const char* failureMessage);

// Decodes PNG data. With allowHalving and a texture scale of 2 the image is
// halved (each side halved, at least 1; 2 x 2 averages, truncated). The
// pixels belong to the decoder until PNG_FreeDecoder; null with both sizes
// -1 when the data cannot be decoded ("Not a PNG", "ReadPNG :: a PNG error
// occured").
//
// Decodes nest: asking again for the same data (and the same halving) before
// PNG_FreeDecoder returns the same decode; other data are decoded on top of
// it. PNG_FreeDecoder releases the most recent decode.
u8* PNG_LoadImage(const u8* data, int size, int* width, int* height, bool allowHalving);
void PNG_FreeDecoder();
// The number of decodes held (tests).
int PNG_DecodeCount();

// Halves width x height RGBA pixels in place to max(1, width / 2) x
// max(1, height / 2): output pixel (i, j) averages the 2 x 2 block whose
// top-left corner is ((i * xs) >> 16, (j * ys) >> 16) with xs, ys the 16.16
// steps between the two sizes.
void PNG_HalveInPlace(u8* pixels, int width, int height);

// 8-bit RGBA PNG bytes of the pixels (a memory-manager block owned by the
// caller, *size its length); null when it cannot be encoded, after a
// "[write_png_file] ..." line naming the stage that failed.
u8* PNG_Encode(const u8* pixels, int width, int height, int* size);

// Writes the pixels as an 8-bit RGBA PNG file into the save area (name as
// LoadSave_SaveFileName maps it; folders are made as needed; the old file
// stays whole when writing fails). False when it could not.
bool write_png_file(const char* name, const u8* pixels, int width, int height);
