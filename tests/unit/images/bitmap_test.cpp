// CBitmap32: its builds, background removal and smoothing, gradients,
// resizing, opaque bounds and the way back to a decoded image; and the
// colour utilities.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Base/MemoryManager.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics_API/TBitmap.h"

namespace {

// A 32-bit decoded image of the colour words (rows top first).
TBitmap* Image32(int w, int h, const std::vector<u32>& pixels)
{
    // Builds a BF_32 TBitmap of w x h and fills it from pixels. The copy is exactly pixels.size()
    // * 4 bytes, so callers pass w * h words, and the caller owns and deletes the result.
    TBitmap* b = new TBitmap();
    b->SetFormat(BF_32);
    b->SetWidth(w);
    b->SetHeight(h);
    int stride = 0;
    // Lock with row 0 and no row pointer returns the start of the pixel rows. The words are copied
    // as one block, which relies on 32-bit rows being packed with no padding.
    u8* rows = b->Lock(0, nullptr, &stride);
    std::memcpy(rows, pixels.data(), pixels.size() * 4);
    return b;
}

std::vector<u32> PixelsOf(const CBitmap32& b)
{
    // Copies width * height words from GetBits in row order, and the size_t cast keeps the product
    // out of int arithmetic. Only a valid bitmap, whose bits are non-null, can be read this way.
    return std::vector<u32>(b.GetBits(), b.GetBits() + (size_t)b.GetWidth() * b.GetHeight());
}

class Bitmap32 : public ::testing::Test {
protected:
    // Each test starts the allocator again, and the opaque bounds arrays are released with
    // MEM_FREE, so the allocator must be ready.
    void SetUp() override { MemoryManager::Init(); }

    // 4 x 4 opaque pixels whose red is their index.
    static CBitmap32 Counting()
    {
        // Pixel i is 0xFF000000 | i, so on this 4-wide image the low byte of pixel (x, y) is 4y +
        // x, which lets the part and resize tests read off which source pixel landed where.
        std::vector<u32> pixels(16);
        for (u32 i = 0; i < 16; ++i) pixels[i] = 0xFF000000u | i;
        TBitmap* image = Image32(4, 4, pixels);
        // Built with no background removal and no smoothing. The image is deleted right after, so
        // the test relies on the CBitmap32 holding its own copy of the pixels.
        CBitmap32 b(image, false, false);
        delete image;
        return b;
    }
};

TEST_F(Bitmap32, PartsSolidsAndCopies)
{
    CBitmap32 source = Counting();
    ASSERT_TRUE(source.IsValid());
    // Each case is a sub-rectangle of the 4 x 4 source. (3, 3, 2, 2) runs past the right and
    // bottom edges, (-1, 0) starts left of it and (0, 0, 0, 1) is zero wide, and each of these
    // gives an invalid part with null bits. (2, 2, 2, 2) and the whole image are valid.
    struct Case {
        int x, y, w, h;
        bool valid;
    } cases[] = {{3, 3, 2, 2, false}, {2, 2, 2, 2, true}, {-1, 0, 2, 2, false}, {0, 0, 4, 4, true}, {0, 0, 0, 1, false}};
    for (const Case& c : cases) {
        CBitmap32 part(&source, c.x, c.y, c.w, c.h);
        EXPECT_EQ(part.IsValid(), c.valid) << c.x << "," << c.y;
        EXPECT_EQ(part.GetBits() != nullptr, c.valid);
    }
    CBitmap32 part(&source, 2, 2, 2, 2);
    // The 2 x 2 part at (2, 2) takes source indices 2 * 4 + 2 = 10, 11, 14 and 15, which are the
    // low bytes expected here.
    EXPECT_EQ(PixelsOf(part), (std::vector<u32>{0xFF00000Au, 0xFF00000Bu, 0xFF00000Eu, 0xFF00000Fu}));

    // A requested width of 0 comes out as 1, GetSize counts bytes (1 * 5 * 4 = 20), and the fill
    // colour's zero alpha is made 0xFF.
    CBitmap32 solid(0, 5, 0x00332211u);
    EXPECT_EQ(solid.GetWidth(), 1);
    EXPECT_EQ(solid.GetHeight(), 5);
    EXPECT_EQ(solid.GetSize(), 20);
    EXPECT_EQ(solid.GetBits()[4], 0xFF332211u);

    // The copy constructor puts the pixels in a buffer of its own: the words are equal but the
    // pointers differ.
    CBitmap32 copy(part);
    EXPECT_EQ(PixelsOf(copy), PixelsOf(part));
    EXPECT_NE(copy.GetBits(), part.GetBits());
    // (9, 9) lies outside the 4 x 4 source, so this part is invalid, and a copy of it stays
    // invalid with null bits.
    CBitmap32 invalid(&source, 9, 9, 1, 1);
    CBitmap32 invalidCopy(invalid);
    EXPECT_FALSE(invalidCopy.IsValid());
    EXPECT_EQ(invalidCopy.GetBits(), nullptr);
}

TEST_F(Bitmap32, BuildsFromDecodedImages)
{
    // 24-bit: converted, opaque; 32-bit: direct keeps alpha, converting
    // makes it opaque; other formats give nothing.
    TBitmap rgb;
    rgb.SetFormat(BF_24);
    rgb.SetWidth(2);
    rgb.SetHeight(1);
    int stride = 0;
    u8* row = rgb.Lock(0, nullptr, &stride);
    const u8 bytes[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(row, bytes, 6);
    // With the Convert tag a 24-bit row is widened to opaque words, the first byte of each pixel
    // becoming the lowest byte: bytes 1, 2, 3 give 0xFF030201.
    CBitmap32 converted(&rgb, false, false, CBitmap32::Convert{});
    EXPECT_EQ(PixelsOf(converted), (std::vector<u32>{0xFF030201u, 0xFF060504u}));
    // Without the tag only 32-bit images are accepted, so the same 24-bit image gives an invalid
    // bitmap.
    CBitmap32 directFrom24(&rgb, false, false);
    EXPECT_FALSE(directFrom24.IsValid());

    TBitmap* rgba = Image32(2, 1, {0x80030201u, 0x00060504u});
    // The fourth argument chooses between keeping each pixel's alpha (true) and forcing it to 0xFF
    // (false).
    CBitmap32 direct(rgba, false, false, true);
    EXPECT_EQ(PixelsOf(direct), (std::vector<u32>{0x80030201u, 0x00060504u}));
    CBitmap32 opaque(rgba, false, false, false);
    EXPECT_EQ(PixelsOf(opaque), (std::vector<u32>{0xFF030201u, 0xFF060504u}));
    delete rgba;

    TBitmap grey;
    grey.SetFormat(BF_8);
    grey.SetWidth(2);
    grey.SetHeight(1);
    // An 8-bit image is refused even with the Convert tag, and a null image gives an invalid
    // bitmap too.
    CBitmap32 none(&grey, false, false, CBitmap32::Convert{});
    EXPECT_FALSE(none.IsValid());
    CBitmap32 null(nullptr, false, false);
    EXPECT_FALSE(null.IsValid());
}

// The bottom-left colour is the background: it turns transparent and takes
// the colour of an opaque neighbour (left, right, above, below).
TEST_F(Bitmap32, BackgroundRemovalAndSmoothing)
{
    const u32 M = 0xFFFF00FFu, R = 0xFF0000FFu, G = 0xFF00FF00u;
    TBitmap* image = Image32(3, 3, {M, R, M, M, G, M, M, M, M});
    CBitmap32 removed(image, true, false);
    // Rows are top first, so the bottom-left pixel is index 6, which is M. Neighbours are tried
    // left, right, above, below: for p[7], left p[6] and right p[8] are background, so above, p[4]
    // = G, wins. p[6] finds only background and edges.
    std::vector<u32> p = PixelsOf(removed);
    EXPECT_EQ(p[1], R);
    EXPECT_EQ(p[4], G);
    EXPECT_EQ(p[0], 0x000000FFu);  // right neighbour R
    EXPECT_EQ(p[3], 0x0000FF00u);  // right neighbour G
    EXPECT_EQ(p[7], 0x0000FF00u);  // above: G
    EXPECT_EQ(p[6], 0x00FF00FFu);  // nothing opaque around: the key colour
    for (int i : {0, 2, 3, 5, 6, 7, 8}) EXPECT_EQ(p[(size_t)i] >> 24, 0u) << i;

    // Smoothing lowers the opaque pixels beside a transparent one by 32 per
    // transparent neighbour.
    CBitmap32 smoothed(image, true, true);
    // Smoothing counts all eight neighbours, diagonals included. R at index 1 has p[0], p[2], p[3]
    // and p[5] transparent (4). G at index 4 has every neighbour but p[1] transparent (7), giving
    // 255 - 224 = 31.
    p = PixelsOf(smoothed);
    EXPECT_EQ(p[1] >> 24, 255u - 4 * 32);  // R touches four transparent pixels
    EXPECT_EQ(p[4] >> 24, 255u - 7 * 32);
    // Without background removal smoothing does nothing.
    CBitmap32 plain(image, false, true);
    EXPECT_EQ(PixelsOf(plain), (std::vector<u32>{M, R, M, M, G, M, M, M, M}));
    delete image;
}

TEST_F(Bitmap32, Gradients)
{
    // Each case builds a w x h gradient from 0x000000 to 0xFFFFFF and checks the low byte and the
    // alpha of the first row.
    struct Case {
        int kind, w, h;
        std::vector<u32> reds;  // red channel of the first row
    } cases[] = {
        {GK_Across, 4, 1, {0, 64, 128, 191}},
        {GK_Down, 1, 4, {0}},
        {GK_AcrossBoth, 4, 1, {0, 128, 128, 0}},
        {GK_Rectangle, 4, 4, {0, 0, 0, 0}},
        {7, 2, 1, {0, 0}},
    };
    // Across follows 255 * x / 4 rounded to nearest: 63.75 gives 64, 127.5 gives 128 and 191.25
    // gives 191. AcrossBoth rises to the middle and falls back. A rectangle's top row is all edge
    // and keeps the first colour. The unknown kind 7 still gives a valid image of the first
    // colour.
    for (const Case& c : cases) {
        CBitmap32 g(c.w, c.h, 0x000000u, 0xFFFFFFu, c.kind);
        ASSERT_TRUE(g.IsValid()) << c.kind;
        for (size_t x = 0; x < c.reds.size(); ++x) {
            EXPECT_EQ(g.GetBits()[x] & 0xFF, c.reds[x]) << c.kind << " x " << x;
            EXPECT_EQ(g.GetBits()[x] >> 24, 0xFFu);
        }
    }
    CBitmap32 down(1, 4, 0x000000u, 0x0000FFu, GK_Down);
    // Down steps along the rows with the same rounding: 0, 0x40, 0x80, 0xBF.
    EXPECT_EQ(PixelsOf(down), (std::vector<u32>{0xFF000000u, 0xFF000040u, 0xFF000080u, 0xFF0000BFu}));
    CBitmap32 rect(4, 4, 0x000000u, 0x0000FFu, GK_Rectangle);
    EXPECT_EQ(rect.GetBits()[5] & 0xFF, 128u);  // one in from every edge: t = 1 / 2
    // Ellipse: the corners keep the first colour, the centre approaches the
    // second.
    CBitmap32 ellipse(8, 8, 0x000000u, 0x0000FFu, GK_Ellipse);
    EXPECT_EQ(ellipse.GetBits()[0] & 0xFF, 0u);
    EXPECT_EQ(ellipse.GetBits()[4 * 8 + 4] & 0xFF, 191u);
    // Zero sizes become 1, as for the solid build.
    CBitmap32 tiny(0, 0, 0x0000FFu, 0x0000FFu, GK_Across);
    EXPECT_EQ(tiny.GetWidth(), 1);
}

TEST_F(Bitmap32, ResizeAlphaBoundsAndBack)
{
    CBitmap32 b = Counting();
    // Resizing 4 x 4 to 2 x 2 samples rather than averages: output (x, y) takes source (2x, 2y),
    // giving indices 0, 2, 8 and 10.
    b.Resize(2, 2);
    EXPECT_EQ(PixelsOf(b), (std::vector<u32>{0xFF000000u, 0xFF000002u, 0xFF000008u, 0xFF00000Au}));

    TBitmap* image = Image32(3, 2, {0x00000000u, 0x10000000u, 0, 0, 0, 0x01000000u});
    CBitmap32 sparse(image, false, false);
    delete image;
    // The box is left, top, right, bottom, inclusive. Alphas are non-zero only at (1, 0) and (2,
    // 1), and even alpha 0x01 counts. The caller frees the array with MEM_FREE.
    int* box = sparse.GetOpaqueBounds();
    EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{1, 0, 2, 1}));
    MEM_FREE(box);
    image = Image32(3, 2, std::vector<u32>(6, 0x00FFFFFFu));
    CBitmap32 clear(image, false, false);
    delete image;
    // With no pixel of non-zero alpha the box comes back inverted, {width - 1, height - 1, 0, 0},
    // so right below left marks an image with nothing opaque.
    box = clear.GetOpaqueBounds();
    EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{2, 1, 0, 0}));
    MEM_FREE(box);
    CBitmap32 invalid(&clear, 5, 5, 1, 1);
    // An invalid bitmap gives an all-zero box, still allocated and freed, and no decoded image.
    box = invalid.GetOpaqueBounds();
    EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{0, 0, 0, 0}));
    MEM_FREE(box);
    EXPECT_EQ(invalid.ToIBitmap(), nullptr);

    image = Image32(2, 1, {0xFF808080u, 0xFF101010u});
    CBitmap32 mask(image, false, false);
    delete image;
    image = Image32(3, 1, {0xFF000000u | 0x20, 0x80000000u, 0xFF000000u});
    CBitmap32 target(image, false, false);
    delete image;
    // The mask pixels are greys of 0x80 and 0x10, and these become the target's alpha while its
    // colour bytes stay (0x20 is kept). The third target pixel lies past the 2-wide mask and keeps
    // its 0xFF.
    target.SetAlphaFromBitmap(&mask);
    EXPECT_EQ(PixelsOf(target), (std::vector<u32>{0x80000020u, 0x10000000u, 0xFF000000u}));

    // ToIBitmap gives a new BF_32 image that the caller deletes. The three-argument constructor
    // keeps alpha, so building from it gives back the target's words, alphas included.
    IBitmap* back = target.ToIBitmap();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetFormat(), BF_32);
    CBitmap32 again(back, false, false);
    EXPECT_EQ(PixelsOf(again), PixelsOf(target));
    delete back;
}

TEST(Colours, MakeHSVAndMerge)
{
    // The first argument of MakeBGR lands in the lowest byte and that of MakeRGB in the highest,
    // and 0x1FF comes out as 0xFF. FromBytes puts byte 0 highest.
    EXPECT_EQ(Colour_MakeBGR(0x1FF, 2, 3), 0x0302FFu);
    EXPECT_EQ(Colour_MakeRGB(1, 2, 0x1FF), 0x0102FFu);
    const u8 bytes[3] = {1, 2, 3};
    EXPECT_EQ(Colour_FromBytes(bytes), 0x010203u);
    struct Case {
        u32 colour;
        u32 hsv;  // V << 16 | S << 8 | H
    } cases[] = {
        {0x0000FF, 0xFFFF00},           // red: hue 0
        {0xFF0000, 0xFFFF00 | 170},     // blue: trunc(240 * 255 / 360 + 0.5)
        {0x00FF00, 0xFFFF00 | 85},      // green
        {0x808080, 0x800000},           // grey: no saturation or hue
        {0x000000, 0x000000},
        {0xFF00FF, 0xFFFF00 | 213},     // magenta: 300 degrees
    };
    // Hue is degrees scaled to 0..255 and rounded: 120 * 255 / 360 = 85, and 300 * 255 / 360 =
    // 212.5 gives 213.
    for (const Case& c : cases) EXPECT_EQ(Colour_ToHSV(c.colour), c.hsv) << std::hex << c.colour;
    // FromHSV runs the scale backwards. Hue 255 is a full turn and gives red again, and value 128
    // at full saturation puts 0x80 in the red byte.
    EXPECT_EQ(Colour_FromHSV(0, 0, 128), 0x808080u);
    EXPECT_EQ(Colour_FromHSV(0, 255, 255), 0x0000FFu);
    EXPECT_EQ(Colour_FromHSV(170, 255, 255), 0xFF0000u);  // 240 degrees
    EXPECT_EQ(Colour_FromHSV(85, 255, 255), 0x00FF00u);   // 120 degrees
    EXPECT_EQ(Colour_FromHSV(255, 255, 255), 0x0000FFu);  // 360 degrees is 0
    EXPECT_EQ(Colour_FromHSV(0, 255, 128), 0x000080u);
    // Merge blends each channel by t, with 127.5 rounding to 0x80. The inputs' alpha bytes do not
    // reach the result: 0xFF102030 at t = 0 gives 0x102030.
    EXPECT_EQ(Colour_Merge(0x000000, 0x0000FF, 0.5f), 0x000080u);
    EXPECT_EQ(Colour_Merge(0xFF102030u, 0x00302010u, 0.0f), 0x102030u);
    EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, 1.0f), 0xFFFFFFu);
}

}  // namespace
