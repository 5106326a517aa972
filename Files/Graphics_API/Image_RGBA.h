// Pictures from files (a picked photo, a player's photo) as RGBA pixels.
#pragma once

#include <cstddef>

#include "Base/Types.h"

// A picture's sides may not exceed this, nor its file this.
constexpr int kPictureMaxSide = 8192;
constexpr size_t kPictureMaxFile = (size_t)32 << 20;

// Decodes PNG or JPEG data into width x height RGBA pixels with alpha
// premultiplied, rows top first (malloc'd; the caller frees them). Null for
// data that do not decode or an image over kPictureMaxSide a side; *why
// then says which.
u8* Image_ToRGBA(const u8* data, size_t size, int* width, int* height, const char** why);
