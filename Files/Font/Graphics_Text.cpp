/*
 * Holds the text state g_Text and lays out, measures and draws UTF-8 text. Every measure or draw
 * call builds a Layout, which chooses the font (the selected one, else the built-in one), splits
 * the text into 0-terminated lines in a TStringList through GR_Text_SplitLines, and fixes the line
 * separation. DrawStraight and DrawTurned then place each line by the alignments and pass it to
 * one of the font's draw operations. The built-in font sits over the debug font's texture and is
 * rebuilt whenever its texture record no longer points there.
 */
#include "Font/Graphics_Text.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Base/UTF8.h"
#include "Font/Font_Class.h"
#include "Font/Font_Main.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/DebugFont/DebugFont.h"

// Allocated and never deleted, so the state is never destroyed at program exit.
TextState& g_Text = *new TextState;

namespace {

// A width limit standing for no wrapping.
constexpr int kNoWrap = 10000000;
constexpr u16 kLF = 10;
constexpr u16 kCR = 13;
constexpr u16 kSpace = 32;
constexpr u32 kTextMarkColour = 0xFFFF00;
constexpr float kPi = 3.1415927f;

// The built-in font is over the debug font's texture; a reset texture
// table leaves it pointing at nothing, and it is made again.
bool BuiltinValid(const CFontTW* f)
{
    if (f == nullptr || f->entry == nullptr) return false;
    TextureRecord* r = GR_Texture_GetRecord(f->entry->texture);
    // The record must still point at the debug font's texture; otherwise the font is rebuilt.
    return r != nullptr && r->texture == GR_Debug_Font();
}

void SplitPlain(std::vector<u16>& u, int n, TStringList* list)
{
    int s = 0;
    // u holds n units plus a 0 at u[n], and the caller ensures n is at least 1. last carries the
    // break unit that ended the previous line.
    u16 last = u[0];
    while (s < n) {
        int e = s;
        for (;;) {
            while (e < n && u[(size_t)e] != kLF && u[(size_t)e] != kCR) last = u[(size_t)++e];
            u16 at = u[(size_t)e];
            // For "a\r\nb" the first line is "a" with its CR replaced by 0. The next line starts
            // at LF, which pairs with that CR, so the LF stays in that line and the lines are "a"
            // and "\nb".
            if ((last == kLF && at == kCR) || (last == kCR && at == kLF)) {
                ++e;
                continue;
            }
            break;
        }
        last = u[(size_t)e];
        // Each line is ended in place with a 0, and the list keeps its start offset.
        u[(size_t)e] = 0;
        list->Add(s);
        s = e + 1;
    }
}

void SplitWrapped(std::vector<u16>& u, int n, int limit, CFontTW* font, TStringList* list)
{
    int s = 0;
    while (s < n) {
        int p = s;
        while (p < n && u[(size_t)p] == kSpace) ++p;
        int q = p;
        // With a limit of 0 nothing is measured, so p equals q and the layout ends at the first
        // non-space.
        if (p < n && limit >= 1) {
            int sum = 0;
            for (;;) {
                if (u[(size_t)p] == kCR) break;
                sum += font->GetShift(u[(size_t)p]);
                ++p;
                if (p >= n || sum >= limit) break;
            }
            // Steps back off the character that pushed the sum past the limit; a sum exactly at
            // the limit keeps it.
            if (sum > limit) --p;
        }
        if (p < n && u[(size_t)p] == kCR) {
            u[(size_t)p] = 0;
            list->Add(s);
            s = p + 1;
            continue;
        }
        // Not even the first character fits, so layout stops here and the rest of the text gets no
        // lines.
        if (p == q && q < n) break;
        // For "aaa bbbb" at limit 50 with 10 px characters, p stops inside "bbbb". k finds the
        // space at 3, giving the lines "aaa" and "bbbb".
        if (p < n && u[(size_t)p] != kSpace) {
            int k = p - 1;
            while (k > s && u[(size_t)k] != kSpace) --k;
            if (k > s) {
                p = k;
            } else {
                // No space in this line: a space is inserted where the word crosses the limit and
                // becomes the line's end, so n grows by one.
                u.insert(u.begin() + p, kSpace);
                ++n;
            }
        }
        while (p > s && u[(size_t)p - 1] == kSpace) --p;
        // A line of nothing but spaces is not added; the start moves on one unit.
        if (p == s) {
            ++s;
            continue;
        }
        u[(size_t)p] = 0;
        list->Add(s);
        s = p + 1;
    }
}

// One laid-out text: the font, its lines and the separation.
struct Layout {
    CFontTW* font;
    TStringList lines;
    int separation;

    Layout(const char* text, int sep, int width)
    {
        font = GR_Text_PrepareFont();
        GR_Text_SplitLines(text, width, &lines);
        // A negative separation means the font's line height.
        separation = sep < 0 ? font->GetLineHeight() : sep;
    }
    int Count() const { return lines.Count(); }
    // The x offset of a line by the horizontal alignment.
    int Shift(const u16* line) const
    {
        if (g_Text.halign == TEXT_ALIGN_START) return 0;
        int w = font->TextWidth(line);
        // Integer halving: a width of 101 shifts by -50.
        return g_Text.halign == TEXT_ALIGN_MIDDLE ? -(w / 2) : -w;
    }
    float TopShift() const
    {
        int block = Count() * separation;
        // 3 lines at separation 15 make a block of 45, so middle alignment lifts the text by 22.
        return g_Text.valign == TEXT_ALIGN_MIDDLE ? (float)-(block / 2)
               : g_Text.valign == TEXT_ALIGN_END  ? (float)-block
                                                  : 0.0f;
    }
};

// The transformed paths: lines step along the turned vertical.
template <typename DrawLine>
void DrawTurned(Layout& l, float x, float y, float xs, float ys, float angle, DrawLine draw)
{
    // Angles are in degrees. (c, -s) is the line's own x direction and (s, c) its downward
    // direction, with y pointing down.
    float s = std::sin(angle * kPi / 180.0f), c = std::cos(angle * kPi / 180.0f);
    // One line step along the turned vertical, scaled by yscale.
    float dx = s * ys * (float)l.separation, dy = c * ys * (float)l.separation;
    int n = l.Count();
    // Vertical alignment backs the start off by n/2 or n line steps; unlike TopShift, the half is
    // not rounded.
    float k = g_Text.valign == TEXT_ALIGN_MIDDLE ? (float)n * 0.5f : g_Text.valign == TEXT_ALIGN_END ? (float)n : 0.0f;
    x -= dx * k;
    y -= dy * k;
    for (int i = 0; i < n; ++i) {
        const u16* line = l.lines.Line(i);
        if (line[0] != 0) {
            float off = 0.0f;
            if (g_Text.halign != TEXT_ALIGN_START) {
                float w = (float)l.font->TextWidth(line) * xs;
                off = g_Text.halign == TEXT_ALIGN_MIDDLE ? -0.5f * w : -w;
            }
            // The horizontal alignment offset moves along the turned line direction.
            draw(line, x + c * off, y - s * off);
        }
        // Empty lines draw nothing but still take a line step.
        x += dx;
        y += dy;
    }
}

template <typename DrawLine>
void DrawStraight(Layout& l, float x, float y, DrawLine draw)
{
    y += l.TopShift();
    for (int i = 0; i < l.Count(); ++i) {
        const u16* line = l.lines.Line(i);
        if (line[0] != 0) draw(line, x + (float)l.Shift(line), y);
        // Empty lines still take their separation.
        y += (float)l.separation;
    }
}

}  // namespace

void GR_Text_Reset()
{
    // The built-in font is deleted before the reset overwrites its pointer.
    delete g_Text.builtin;
    g_Text = TextState{};
}

void GR_Text_SetFont(int index)
{
    if (!Font_Exists(index)) {
        g_Text.fontIndex = -1;
        // The built-in font is made at once, so a later draw can use it.
        GR_Text_BuiltinFont();
        return;
    }
    g_Text.fontIndex = index;
}

int GR_Text_GetFont()
{
    return g_Text.fontIndex;
}

void GR_Text_SetHAlign(int align)
{
    g_Text.halign = align == TEXT_ALIGN_MIDDLE || align == TEXT_ALIGN_END ? align : TEXT_ALIGN_START;
}

void GR_Text_SetVAlign(int align)
{
    g_Text.valign = align == TEXT_ALIGN_MIDDLE || align == TEXT_ALIGN_END ? align : TEXT_ALIGN_START;
}

void GR_ResetDrawSettings()
{
    g_Text.fontIndex = -1;
    g_Text.halign = g_Text.valign = TEXT_ALIGN_START;
    GR_SetDrawAlpha(1.0f);
    GR_SetDrawColour(0);
}

CFontTW* GR_Text_BuiltinFont()
{
    if (!BuiltinValid(g_Text.builtin)) {
        // An existing object is rebuilt in place over a newly added texture entry rather than
        // replaced.
        if (g_Text.builtin == nullptr) g_Text.builtin = new CFontTW();
        int id = GR_Texture_AddObject(GR_Debug_Font(), kDebugFontWidth, kDebugFontHeight);
        g_Text.builtin->ConstructDebugFont(kDebugFontGlyphs, kDebugFontFirst, kDebugFontLast, id);
    }
    return g_Text.builtin;
}

CFontTW* GR_Text_PrepareFont()
{
    CFontTW* f = Font_Get(g_Text.fontIndex);
    // current is overwritten on every preparation.
    g_Text.current = f != nullptr ? f : GR_Text_BuiltinFont();
    return g_Text.current;
}

void GR_Text_SplitLines(const char* text, int width, TStringList* list)
{
    list->Clear();
    if (text == nullptr) return;
    // Hash conversion rewrites the text, so it works on a copy and the caller's string stays
    // unchanged.
    std::string copy = text;
    // The result is used as the number of characters to decode below; 0 gives no lines.
    int n = String_HashToNewline(copy.data());
    if (n == 0) return;
    std::vector<u16>& u = list->Buffer();
    u.reserve((size_t)n + 1);
    const char* p = copy.c_str();
    for (int i = 0; i < n; ++i) u.push_back(UTF8_GetChar(&p));
    // The 0 at u[n] lets both splitters read u[n] and end the last line there.
    u.push_back(0);
    int limit = width < 0 ? kNoWrap : width;
    // The wrapped path measures character advances with this font.
    CFontTW* font = GR_Text_PrepareFont();
    if (limit == kNoWrap) SplitPlain(u, n, list);
    else SplitWrapped(u, n, limit, font, list);
}

int GR_Text_Width(const char* text, int separation, int width)
{
    Layout l(text, separation, width);
    if (l.Count() == 0) return 0;
    // Empty lines are measured too and give 0.
    int widest = l.font->TextWidth(l.lines.Line(0));
    for (int i = 1; i < l.Count(); ++i) widest = std::max(widest, l.font->TextWidth(l.lines.Line(i)));
    return widest;
}

int GR_Text_Height(const char* text, int separation, int width)
{
    Layout l(text, separation, width);
    if (l.Count() == 0) return 0;
    // The first line counts the font's full line height and each later line adds one separation: 3
    // lines with height 20 and separation 24 give 20 + 48 = 68.
    return l.font->GetLineHeight() + (l.Count() - 1) * l.separation;
}

void GR_Text_Draw(const char* text, int separation, int width, float x, float y)
{
    GR_Timing_Mark(kTextMarkColour, "Text");
    Layout l(text, separation, width);
    // Colour and alpha are read once and used for every line.
    u32 colour = GR_GetDrawColour();
    float alpha = GR_GetDrawAlpha();
    DrawStraight(l, x, y, [&](const u16* line, float lx, float ly) { l.font->Draw(line, colour, lx, ly, alpha); });
    GR_Timing_EndMarker();
}

void GR_Text_DrawColour(const char* text, int separation, int width, const u32 colours[4], float x, float y,
                        float alpha)
{
    Layout l(text, separation, width);
    DrawStraight(l, x, y,
                 [&](const u16* line, float lx, float ly) { l.font->DrawColour(line, colours, lx, ly, alpha); });
}

void GR_Text_DrawTransformed(const char* text, int separation, int width, float x, float y, float xscale,
                             float yscale, float angle)
{
    GR_Timing_Mark(kTextMarkColour, "Text");
    Layout l(text, separation, width);
    u32 colour = GR_GetDrawColour();
    // The draw alpha is used here, as there is no alpha parameter.
    float alpha = GR_GetDrawAlpha();
    DrawTurned(l, x, y, xscale, yscale, angle, [&](const u16* line, float lx, float ly) {
        l.font->DrawTransformed(line, colour, lx, ly, xscale, yscale, angle, alpha);
    });
    GR_Timing_EndMarker();
}

void GR_Text_DrawTransformedColour(const char* text, int separation, int width, const u32 colours[4], float x,
                                   float y, float xscale, float yscale, float angle, float alpha)
{
    Layout l(text, separation, width);
    DrawTurned(l, x, y, xscale, yscale, angle, [&](const u16* line, float lx, float ly) {
        l.font->DrawTransformedColour(line, colours, lx, ly, xscale, yscale, angle, alpha);
    });
}
