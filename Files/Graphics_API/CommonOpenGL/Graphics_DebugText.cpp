// Debug text with the built-in debug font, and flat boxes.
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "Base/UTF8.h"
#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Graphics_API/DebugFont/DebugFont.h"

namespace {

// A tab moves the pen to the next multiple of 64 and ignores the scale. A pen already on a stop
// stays there: 10 → trunc(73/64)*64 = 64, and 64 → 64.
constexpr int kTab = '\t';
constexpr int kTabStop = 64;
constexpr float kTextDepth = 0.7f;
constexpr int kVertsPerGlyph = 6;
// Characters asked of the batch at a time: long texts go in pieces.
constexpr int kGlyphsPerRequest = 1024;

const u8* SpaceGlyph()
{
    return DebugFont_Glyph(' ');
}

// How a character moves the pen and whether it draws: its glyph, or null
// with the advance (characters above the table advance by the space's
// width; control characters other than the tab by nothing).
const u8* GlyphOf(int c, int* advance)
{
    if (c > kDebugFontFirst && c <= kDebugFontLast) {
        const u8* g = DebugFont_Glyph(c);
        *advance = g[DG_Width];
        return g;
    }
    *advance = (c == ' ' || c > kDebugFontLast) ? SpaceGlyph()[DG_Width] : 0;
    return nullptr;
}

}  // namespace

// Created once and cached in the texture store. If creation returns null, the next call tries
// again.
GLTexture* GR_Debug_Font()
{
    TextureStore& s = g_TextureStore;
    if (s.debugFont == nullptr)
        s.debugFont = CreateTextureFromFileData(kDebugFontPNG, kDebugFontPNGSize, nullptr, 0, 0, false);
    return s.debugFont;
}

float GR_Debug_LineHeight()
{
    return g_Timing.debugLineHeight;
}

// Each pass first counts up to min(left, 1024) whole UTF-8 characters, then asks for 6 vertices
// per character. Characters that draw nothing leave their slots unused, and those slots are handed
// back afterwards. The result is the pen's travel from trunc(x), so scaled advances and tab stops
// are included.
int GR_Debug_DrawText(u32 colour, const char* text, int max, float x, float y, float xScale, float yScale)
{
    if (text == nullptr || max < 1) return 0;
    GLTexture* font = GR_Debug_Font();
    float penX = std::trunc(x);
    float penY = std::trunc(y);
    const char* p = text;
    int left = max;
    while (left > 0 && *p != '\0') {
        int n = 0;
        // A character size of 0 stops the count, at the terminator or at a byte the size lookup
        // rejects. Only whole characters are counted.
        for (const char* q = p; n < left && n < kGlyphsPerRequest && UTF8_CharSize(q) != 0; ++n) UTF8_GetChar(&q);
        // Nothing countable remains before the terminator, so drawing ends here.
        if (n == 0) break;
        auto* v = (TexturedVertex*)Graphics::AllocVerts(PT_TriangleList, font, kFormatTextured, n * kVertsPerGlyph);
        // If allocation fails, drawing stops and the width so far is returned.
        if (v == nullptr) break;
        int unused = 0;
        for (int i = 0; i < n; ++i) {
            int c = UTF8_GetChar(&p);
            if (c == kTab) {
                penX = std::trunc((penX + (kTabStop - 1)) / kTabStop) * kTabStop;
                unused += kVertsPerGlyph;
                continue;
            }
            int advance = 0;
            const u8* g = GlyphOf(c, &advance);
            if (g == nullptr) {
                penX += (float)advance * xScale;
                unused += kVertsPerGlyph;
                continue;
            }
            float x1 = penX + (float)g[DG_Width] * xScale;
            float y1 = penY + (float)g[DG_Height] * yScale;
            // Texture coordinates are the glyph's pixel rectangle divided by the atlas size.
            float u0 = (float)g[DG_X] / kDebugFontWidth, v0 = (float)g[DG_Y] / kDebugFontHeight;
            float u1 = (float)(g[DG_X] + g[DG_Width]) / kDebugFontWidth;
            float v1 = (float)(g[DG_Y] + g[DG_Height]) / kDebugFontHeight;
            const TexturedVertex tl = {penX, penY, kTextDepth, colour, u0, v0};
            const TexturedVertex tr = {x1, penY, kTextDepth, colour, u1, v0};
            const TexturedVertex br = {x1, y1, kTextDepth, colour, u1, v1};
            const TexturedVertex bl = {penX, y1, kTextDepth, colour, u0, v1};
            *v++ = tl;
            *v++ = tr;
            *v++ = br;
            *v++ = br;
            *v++ = bl;
            *v++ = tl;
            // The pen advances by exactly the scaled glyph width, with no extra spacing.
            penX = x1;
        }
        // Drawn glyphs are written contiguously from the start, so every unused slot is at the end
        // and can be returned by count.
        VertexBatch_ReturnVerts(unused);
        left -= n;
    }
    return (int)(penX - std::trunc(x));
}

// Unscaled. A tab adds nothing here, although GR_Debug_DrawText moves it to a tab stop.
int GR_Debug_TextWidth(const char* text, int max)
{
    if (text == nullptr || max < 1) return 0;
    int width = 0;
    for (int i = 0; i < max && UTF8_CharSize(text) != 0; ++i) {
        int advance = 0;
        int c = UTF8_GetChar(&text);
        if (c != kTab) GlyphOf(c, &advance);
        width += advance;
    }
    return width;
}

namespace {

// A formatted debug text of at most kDebugTextMax characters.
struct DebugText {
    char text[kDebugTextMax + 1];
    DebugText(const char* format, va_list args) { std::vsnprintf(text, sizeof text, format, args); }
};

}  // namespace

int GR_Debug_DrawTextAt(u32 colour, const char* format, float x, float y, ...)
{
    if (format == nullptr) return 0;
    va_list args;
    // The variadic arguments follow y, the last named parameter.
    va_start(args, y);
    DebugText t(format, args);
    va_end(args);
    return GR_Debug_DrawText(colour, t.text, kDebugTextMax, x, y, 1.0f, 1.0f);
}

void GR_Debug_DrawTextCentred(float y, int width, u32 colour, const char* format, ...)
{
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    DebugText t(format, args);
    va_end(args);
    const char* text = t.text;
    // Example: width 640 and text width 200 give trunc(441 * 0.5) = 220.
    float x = std::trunc((float)((width + 1) - GR_Debug_TextWidth(text, kDebugTextMax)) * 0.5f);
    GR_Debug_DrawText(colour, text, kDebugTextMax, x, y, 1.0f, 1.0f);
}

int GR_DebugPrintf(u32 outline, u32 colour, const char* format, float x, float y, ...)
{
    if (format == nullptr) return 0;
    va_list args;
    va_start(args, y);
    DebugText t(format, args);
    va_end(args);
    const char* text = t.text;
    // Four passes one pixel off on each diagonal form the outline. The returned width + 2 covers
    // the extra pixel on each side.
    static const float kOffsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& o : kOffsets) GR_Debug_DrawText(outline, text, kDebugTextMax, x + o[0], y + o[1], 1.0f, 1.0f);
    GR_Debug_DrawText(colour, text, kDebugTextMax, x, y, 1.0f, 1.0f);
    return GR_Debug_TextWidth(text, kDebugTextMax) + 2;
}

// Strip order bottom-left, top-left, bottom-right, top-right gives two triangles covering the box.
// A null texture with zero texture coordinates leaves only the colour.
void GR_Draw_QuadColour(u32 colour, float x, float y, float w, float h)
{
    auto* v = (TexturedVertex*)Graphics::AllocVerts(PT_TriangleStrip, nullptr, kFormatTextured, 4);
    if (v == nullptr) return;
    v[0] = {x, y + h, 0.0f, colour, 0.0f, 0.0f};
    v[1] = {x, y, 0.0f, colour, 0.0f, 0.0f};
    v[2] = {x + w, y + h, 0.0f, colour, 0.0f, 0.0f};
    v[3] = {x + w, y, 0.0f, colour, 0.0f, 0.0f};
}
