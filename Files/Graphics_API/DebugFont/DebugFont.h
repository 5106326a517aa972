// The debug font: a 256 x 128 image of white glyphs (coverage in alpha),
// built-in image 15, and its glyph table: per character 32 to 136 the x and
// y of the glyph's top-left corner in texels, its width (also how far the pen
// advances) and its height. Every glyph has its baseline 11 rows below its
// top. Made by tools/debugfont from DejaVu Sans Bold (LICENSE beside this
// file); DebugFont_Data.cpp holds the table and the PNG's bytes.
#pragma once

#include "Base/Types.h"

constexpr int kDebugFontFirst = 32;
constexpr int kDebugFontLast = 136;
constexpr int kDebugFontGlyphCount = kDebugFontLast - kDebugFontFirst + 1;
constexpr int kDebugFontWidth = 256;
constexpr int kDebugFontHeight = 128;

enum DebugGlyphField : int { DG_X = 0, DG_Y = 1, DG_Width = 2, DG_Height = 3 };

extern const u8 kDebugFontGlyphs[kDebugFontGlyphCount][4];
extern const int kDebugFontPNGSize;
extern const u8 kDebugFontPNG[];

// The table entry of character c, or null for a character without one.
inline const u8* DebugFont_Glyph(int c)
{
    return (c >= kDebugFontFirst && c <= kDebugFontLast) ? kDebugFontGlyphs[c - kDebugFontFirst] : nullptr;
}
