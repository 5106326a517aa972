// Draws the debug font: a 256 x 128 image of white glyphs (coverage in
// alpha) for the characters 32 to 136, and its glyph table of four bytes per
// character (x, y, width, height). The glyphs come from DejaVu Sans Bold
// (fonts-dejavu-core, Bitstream Vera licence); 127 to 136 have no glyph in
// the font and get a hollow box.
//
//   tarnwick-debugfont FONT.ttf OUT_DIR
//
// writes OUT_DIR/debug_font.png and OUT_DIR/DebugFont_Data.cpp (the table
// and the PNG's bytes, which the runner builds in). The committed copies
// live in Files/Graphics_API/DebugFont/; the test repo.debug_font checks they
// are what this tool makes.
//
// Fixed entries: space 7 wide; "0" at (0, 17) 11 x 13; "@" at (0, 32)
// 13 x 13; "A" at (14, 32) 11 x 13; "a" at (11, 65) 9 x 14; "|" 15 high,
// the line height. Every glyph
// shares the baseline 11 rows below its top; heights are 13 to 15.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 128;
constexpr int kFirst = 32;
constexpr int kLast = 136;
constexpr int kCount = kLast - kFirst + 1;
constexpr int kPixelSize = 14;
constexpr int kBaseline = 11;  // rows above the baseline
constexpr int kMinHeight = 13;
constexpr int kMaxHeight = 15;

struct Glyph {
    int x = 0, y = 0, width = 0, height = 0;
};

// Rows of the image: where each starts and the character that must open it.
struct Row {
    int y;
    int first;  // -1: any (the overflow of the row before)
};
const Row kRows[] = {{0, 32}, {17, 48}, {32, 64}, {48, -1}, {65, 96}, {82, -1}, {99, -1}};

// Widths the table fixes (others: the font's advance rounded, plus 1).
int FixedWidth(int c)
{
    switch (c) {
    case ' ': return 7;
    case '0': return 11;
    case '@': return 13;
    case 'A': return 11;
    case '`': return 10;  // puts "a" at x 11
    case 'a': return 9;
    default: return 0;
    }
}

int FixedHeight(int c)
{
    switch (c) {
    case '0':
    case '@':
    case 'A': return 13;
    case 'a': return 14;
    case '|': return 15;  // the bar spans the whole line: the line height
    default: return 0;
    }
}

bool WritePNG(const std::string& path, const std::vector<unsigned char>& rgba)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < kHeight; ++y) png_write_row(png, rgba.data() + (size_t)y * kWidth * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

std::vector<unsigned char> ReadFile(const std::string& path)
{
    std::vector<unsigned char> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    unsigned char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

bool WriteData(const std::string& path, const Glyph* glyphs, const std::vector<unsigned char>& png)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    std::fprintf(f,
                 "// Made by tools/debugfont (tarnwick-debugfont) from DejaVu Sans Bold; do not edit.\n"
                 "// The image is debug_font.png beside this file.\n"
                 "#include \"Graphics_API/DebugFont/DebugFont.h\"\n\n"
                 "const u8 kDebugFontGlyphs[kDebugFontGlyphCount][4] = {\n");
    for (int i = 0; i < kCount; ++i) {
        const Glyph& g = glyphs[i];
        std::fprintf(f, "    {%d, %d, %d, %d},  // %d\n", g.x, g.y, g.width, g.height, kFirst + i);
    }
    std::fprintf(f, "};\n\nconst int kDebugFontPNGSize = %zu;\nconst u8 kDebugFontPNG[] = {", png.size());
    for (size_t i = 0; i < png.size(); ++i)
        std::fprintf(f, "%s0x%02X,", i % 16 == 0 ? "\n    " : " ", png[i]);
    std::fprintf(f, "\n};\n");
    return std::fclose(f) == 0;
}

// Copies the rendered glyph into the image with its left edge at cellX plus
// the bearing (centred when the cell is wider than the advance); rows past
// the cell's height are cut. Returns the last row of ink + 1 (0 for none).
int Blit(const FT_GlyphSlot slot, std::vector<unsigned char>* rgba, int cellX, int cellY, int width, int limit)
{
    const FT_Bitmap& b = slot->bitmap;
    int advance = (int)((slot->advance.x + 32) >> 6);
    int left = cellX + slot->bitmap_left + (width - advance) / 2;
    int top = cellY + kBaseline - slot->bitmap_top;
    int ink = 0;
    for (int r = 0; r < (int)b.rows; ++r) {
        for (int c = 0; c < (int)b.width; ++c) {
            unsigned char a = b.buffer[r * b.pitch + c];
            if (a == 0) continue;
            int x = left + c, y = top + r;
            if (x < cellX || x >= cellX + width || y < cellY || y >= cellY + limit) continue;
            if (y - cellY + 1 > ink) ink = y - cellY + 1;
            unsigned char* p = rgba->data() + ((size_t)y * kWidth + x) * 4;
            p[3] = a;
        }
    }
    return ink;
}

// A hollow box: the mark of characters the font has no glyph for.
void Box(std::vector<unsigned char>* rgba, int cellX, int cellY, int width)
{
    int x0 = cellX + 1, x1 = cellX + width - 2, y0 = cellY + 2, y1 = cellY + kBaseline - 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (y == y0 || y == y1 || x == x0 || x == x1) (*rgba)[((size_t)y * kWidth + x) * 4 + 3] = 255;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarnwick-debugfont FONT.ttf OUT_DIR\n");
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0) {
        std::fprintf(stderr, "tarnwick-debugfont: cannot open %s\n", argv[1]);
        return 1;
    }
    FT_Set_Pixel_Sizes(face, 0, kPixelSize);

    std::vector<unsigned char> rgba((size_t)kWidth * kHeight * 4, 0);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
    Glyph glyphs[kCount];
    int row = 0, x = 0;
    for (int c = kFirst; c <= kLast; ++c) {
        bool inFont = c < 127;
        if (inFont && FT_Load_Char(face, (FT_ULong)c, FT_LOAD_RENDER) != 0) {
            std::fprintf(stderr, "tarnwick-debugfont: no glyph for %d\n", c);
            return 1;
        }
        int width = FixedWidth(c);
        if (width == 0) width = inFont ? (int)((face->glyph->advance.x + 32) >> 6) + 1 : 9;
        int next = row + 1 < (int)(sizeof kRows / sizeof kRows[0]) ? row + 1 : -1;
        bool forced = next >= 0 && kRows[next].first == c;
        if (forced || x + width > kWidth) {
            if (next < 0 || (!forced && kRows[next].first >= 0)) {
                std::fprintf(stderr, "tarnwick-debugfont: character %d does not fit its row\n", c);
                return 1;
            }
            row = next;
            x = 0;
        }
        int y = kRows[row].y;
        int room = (row + 1 < (int)(sizeof kRows / sizeof kRows[0]) ? kRows[row + 1].y : kHeight) - y - 1;
        int limit = FixedHeight(c) != 0 ? FixedHeight(c) : (room < kMaxHeight ? room : kMaxHeight);
        int ink = 0;
        if (inFont && c != ' ') ink = Blit(face->glyph, &rgba, x, y, width, limit);
        if (!inFont) Box(&rgba, x, y, width);
        int height = FixedHeight(c);
        if (height == 0) height = ink < kMinHeight ? kMinHeight : ink;
        glyphs[c - kFirst] = Glyph{x, y, width, height};
        x += width + 1;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    const struct {
        int c;
        Glyph g;
    } kFixed[] = {{'0', {0, 17, 11, 13}}, {'@', {0, 32, 13, 13}}, {'A', {14, 32, 11, 13}}, {'a', {11, 65, 9, 14}}};
    for (const auto& f : kFixed) {
        const Glyph& g = glyphs[f.c - kFirst];
        if (g.x != f.g.x || g.y != f.g.y || g.width != f.g.width || g.height != f.g.height) {
            std::fprintf(stderr, "tarnwick-debugfont: %c is at (%d, %d) %d x %d\n", f.c, g.x, g.y, g.width, g.height);
            return 1;
        }
    }
    if (glyphs[0].width != 7) return 1;

    std::string dir = argv[2];
    std::string pngPath = dir + "/debug_font.png";
    if (!WritePNG(pngPath, rgba)) {
        std::fprintf(stderr, "tarnwick-debugfont: cannot write %s\n", pngPath.c_str());
        return 1;
    }
    std::vector<unsigned char> png = ReadFile(pngPath);
    if (png.empty() || !WriteData(dir + "/DebugFont_Data.cpp", glyphs, png)) {
        std::fprintf(stderr, "tarnwick-debugfont: cannot write %s/DebugFont_Data.cpp\n", dir.c_str());
        return 1;
    }
    return 0;
}
