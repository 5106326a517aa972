// The text layer: the current font and alignments, line layout, measuring
// and drawing of UTF-8 texts line by line through the fonts' drawing
// operations, in the coordinates of other 2D drawing with the draw colour
// and alpha.
//
// Layout: a hash sign is a line break and a backslash before one makes it a
// plain hash sign. Without a width limit lines break at LF, at CR, and at a
// CR LF or LF CR pair (the pair's second unit opens the next line, where it
// draws nothing). With a limit only CR and the hash sign break; lines break
// at the last space before the limit, a word wider than the limit is broken
// where it crosses it, trailing spaces are cut, and a line whose first
// character alone is wider than the limit ends the layout. Texts are laid
// out from a private copy: the caller's text never changes.
//
// The state is one record, g_Text, reset by GR_Text_Reset.
#pragma once

#include "Base/TStringList.h"
#include "Base/Types.h"

class CFontTW;

enum TextAlign : int { TEXT_ALIGN_START = 0, TEXT_ALIGN_MIDDLE = 1, TEXT_ALIGN_END = 2 };

struct TextState {
    int fontIndex = -1;           // the selected font; -1: the built-in font
    CFontTW* current = nullptr;   // what the last preparation chose
    CFontTW* builtin = nullptr;   // "debug", made on first need (owned)
    int halign = TEXT_ALIGN_START;
    int valign = TEXT_ALIGN_START;
};
extern TextState& g_Text;

// Every field back to its start value (the built-in font is destroyed).
void GR_Text_Reset();

// An index that names no font selects the built-in font.
void GR_Text_SetFont(int index);
int GR_Text_GetFont();
// 1 and 2 are kept; anything else becomes 0.
void GR_Text_SetHAlign(int align);
void GR_Text_SetVAlign(int align);
// Font -1, both alignments 0, draw colour black and alpha 1 (game end).
void GR_ResetDrawSettings();
// The selected font when it exists, else the built-in font.
CFontTW* GR_Text_PrepareFont();
// The built-in font (made on first need).
CFontTW* GR_Text_BuiltinFont();

// Lays text out into list with the current font; a width below 0 means no
// wrapping. A null text gives no lines.
void GR_Text_SplitLines(const char* text, int width, TStringList* list);

// A separation below 0 means the font's line height; a width below 0 no
// wrapping. Every call prepares the font first.
int GR_Text_Width(const char* text, int separation, int width);
int GR_Text_Height(const char* text, int separation, int width);
void GR_Text_Draw(const char* text, int separation, int width, float x, float y);
void GR_Text_DrawTransformed(const char* text, int separation, int width, float x, float y, float xscale,
                             float yscale, float angle);
// Corner colours top-left, top-right, bottom-right, bottom-left of the whole
// text: 1 and 2 along its top, 4 and 3 along its bottom.
void GR_Text_DrawColour(const char* text, int separation, int width, const u32 colours[4], float x, float y,
                        float alpha);
void GR_Text_DrawTransformedColour(const char* text, int separation, int width, const u32 colours[4], float x,
                                   float y, float xscale, float yscale, float angle, float alpha);
