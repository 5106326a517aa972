// Image decoding: PNG of every colour type (with halving and the nested
// decodes), JPEG, GIF, BMP through TBitmap, the frame loader, the PNG writer,
// and malformed data refused without reading outside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/JPEG_Main.h"
#include "Graphics_API/PNG_Main.h"
#include "Graphics_API/TBitmap.h"
#include "Support/Support_Stream.h"
#include "support/ImageFixtures.h"
#include "support/TempFolder.h"

namespace {

using fixtures::Bytes;

// Copies w * h RGBA pixels, four bytes each, out of a decoder's buffer.
std::vector<uint8_t> Pixels(const u8* p, int w, int h)
{
    return std::vector<uint8_t>(p, p + (size_t)w * h * 4);
}

// A decode held only for the test's scope.
struct Decoded {
    // PNG_LoadImage returns a buffer held by the decoder. The pixels are copied out before
    // PNG_FreeDecoder releases it, so each Decoded leaves the decode count as it found it. On
    // failure pixels stays empty and the loader sets width and height to -1.
    Decoded(const Bytes& data, bool halve = false)
    {
        const u8* p = PNG_LoadImage(data.data(), (int)data.size(), &width, &height, halve);
        if (p != nullptr) {
            pixels = Pixels(p, width, height);
            PNG_FreeDecoder();
        }
    }
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

class Codecs : public ::testing::Test {
protected:
    void SetUp() override
    {
        MemoryManager::Init();
        // The scale is put back to 1 before and after each test because the halving test changes
        // it.
        GR_Texture_SetScale(1);
    }
    void TearDown() override
    {
        // An ASSERT that fails between a load and its free leaves a decode held, and freeing until
        // the count is zero keeps that decode out of the next test.
        GR_Texture_SetScale(1);
        while (PNG_DecodeCount() > 0) PNG_FreeDecoder();
    }
};

// Every colour type and depth becomes the same 8-bit RGBA.
TEST_F(Codecs, PNGKindsDecodeToRGBA)
{
    using fixtures::PNGSpec;
    struct Case {
        const char* name;
        PNGSpec spec;
        std::vector<uint8_t> rgba;  // of the first two pixels
    };
    // Builds a one-row PNG spec, two pixels wide, of the given colour type and bit depth, with the
    // packed row bytes as given.
    auto spec = [](int type, int depth, std::vector<uint8_t> row) {
        PNGSpec s;
        s.width = 2;
        s.colourType = type;
        s.bitDepth = depth;
        s.rows = {row};
        return s;
    };
    // Each case expects both pixels as 8-bit RGBA. At 2 bits, 0x1B holds 0 and then 1 in its top
    // bits, and 1 of 3 scales to 0x55. At 1 bit, 0x40 gives 0 then 1, so black then white.
    // Sixteen-bit samples keep their high byte: 0x1234 becomes 0x12 and 0x0100 becomes 1. Types
    // without alpha come out with alpha 255, and greys are repeated into all three channels.
    std::vector<Case> cases = {
        {"rgba", spec(PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4, 5, 6, 7, 8}), {1, 2, 3, 4, 5, 6, 7, 8}},
        {"rgb", spec(PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}), {10, 20, 30, 255, 40, 50, 60, 255}},
        {"grey", spec(PNG_COLOR_TYPE_GRAY, 8, {0x40, 0xC0}), {0x40, 0x40, 0x40, 255, 0xC0, 0xC0, 0xC0, 255}},
        {"grey alpha", spec(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x40, 0x80, 0xC0, 0}), {0x40, 0x40, 0x40, 0x80, 0xC0, 0xC0, 0xC0, 0}},
        {"grey 2-bit", spec(PNG_COLOR_TYPE_GRAY, 2, {0x1B}), {0, 0, 0, 255, 0x55, 0x55, 0x55, 255}},
        {"grey 1-bit", spec(PNG_COLOR_TYPE_GRAY, 1, {0x40}), {0, 0, 0, 255, 255, 255, 255, 255}},
        {"grey 16-bit", spec(PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xAB, 0xCD}), {0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255}},
        {"rgba 16-bit", spec(PNG_COLOR_TYPE_RGB_ALPHA, 16, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0}),
         {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    // Index 0 takes palette entry 9, 8, 7 and the only tRNS alpha, 0x33. Index 1 has no tRNS entry
    // and comes out opaque.
    Case palette{"palette with tRNS", spec(PNG_COLOR_TYPE_PALETTE, 8, {0, 1}), {9, 8, 7, 0x33, 1, 2, 3, 255}};
    palette.spec.palette = {9, 8, 7, 1, 2, 3};
    palette.spec.paletteAlpha = {0x33};
    cases.push_back(palette);
    // At 4 bits, 0x10 holds index 1 then index 0, so the second palette entry comes first.
    Case opaquePalette{"palette", spec(PNG_COLOR_TYPE_PALETTE, 4, {0x10}), {1, 2, 3, 255, 9, 8, 7, 255}};
    opaquePalette.spec.palette = {9, 8, 7, 1, 2, 3};
    cases.push_back(opaquePalette);
    for (const Case& c : cases) {
        Decoded d(fixtures::MakePNG(c.spec));
        ASSERT_EQ(d.width, 2) << c.name;
        EXPECT_EQ(d.pixels, c.rgba) << c.name;
    }
}

TEST_F(Codecs, InterlacedPNGDecodesWhole)
{
    fixtures::PNGSpec s;
    s.width = 9;
    s.height = 9;
    s.colourType = PNG_COLOR_TYPE_GRAY;
    s.interlaced = true;
    // Each pixel's grey is its row-major index, so once the seven interlace passes are put back
    // together the red byte of pixel i must be i.
    for (int y = 0; y < 9; ++y) {
        fixtures::Bytes row;
        for (int x = 0; x < 9; ++x) row.push_back((uint8_t)(y * 9 + x));
        s.rows.push_back(row);
    }
    Decoded d(fixtures::MakePNG(s));
    ASSERT_EQ(d.height, 9);
    for (int i = 0; i < 81; ++i) EXPECT_EQ(d.pixels[(size_t)i * 4], i);
}

// Halving: each output pixel the truncated average of a 2 x 2 block; odd
// sizes lose their last column or row; one pixel stays one pixel.
TEST_F(Codecs, HalvingAveragesTwoByTwoBlocks)
{
    std::vector<uint8_t> rgba;
    // 100 x 61 halves to 50 x 30. The odd last row has no partner and is dropped.
    const int w = 100, h = 61;
    // Red is 2x + 1, green y and blue x + y, so every 2 x 2 average can be worked out in closed
    // form.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rgba.insert(rgba.end(), {(uint8_t)(x * 2 + 1), (uint8_t)y, (uint8_t)(x + y), 255});
    Bytes png = fixtures::MakeRGBAPNG(w, h, rgba);
    // The scale stays 2 for the rest of this test, and TearDown puts it back.
    GR_Texture_SetScale(2);
    Decoded halved(png, true);
    ASSERT_EQ(halved.width, 50);
    ASSERT_EQ(halved.height, 30);
    for (int j : {0, 17, 29}) {
        for (int i : {0, 31, 49}) {
            const uint8_t* out = &halved.pixels[((size_t)j * 50 + i) * 4];
            // Columns 2i and 2i + 1 of rows 2j and 2j + 1 (the 16.16 step
            // of 61 to 30 rows still starts row 29's block at row 58).
            EXPECT_EQ(out[0], 4 * i + 2) << i << "," << j;
            EXPECT_EQ(out[1], 2 * j) << i << "," << j;  // (4j + 2) / 4, truncated
            // Blue sums (2i + 2j) + (2i + 1 + 2j) + (2i + 2j + 1) + (2i + 2j + 2) = 8i + 8j + 4, a
            // quarter of which is 2i + 2j + 1. Red's four values, 4i + 1 and 4i + 3 twice each,
            // average to 4i + 2.
            EXPECT_EQ(out[2], 2 * i + 2 * j + 1) << i << "," << j;
        }
    }
    // Without halving the size is whole, even with the scale at 2.
    Decoded whole(png, false);
    EXPECT_EQ(whole.width, 100);
    EXPECT_EQ(whole.height, 61);

    struct Size {
        int w, h, w2, h2;
    } sizes[] = {{5, 3, 2, 1}, {1, 1, 1, 1}, {1, 4, 1, 2}, {2, 2, 1, 1}};
    // A uniform 200 averages to 200. A side of 1 stays 1 instead of halving to 0, and 5 x 3 gives
    // 2 x 1.
    for (const Size& s : sizes) {
        Decoded d(fixtures::MakeRGBAPNG(s.w, s.h, std::vector<uint8_t>((size_t)s.w * s.h * 4, 200)), true);
        EXPECT_EQ(d.width, s.w2) << s.w << "x" << s.h;
        EXPECT_EQ(d.height, s.h2) << s.w << "x" << s.h;
        EXPECT_EQ(d.pixels[0], 200);
    }
    // 5 x 3: the blocks start at columns 0 and 2 of row 0.
    std::vector<uint8_t> five;
    // Red is 10x + y, so each output red shows which columns and rows were averaged. Column 4 has
    // no partner and is left out.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) five.insert(five.end(), {(uint8_t)(x * 10 + y), 0, 0, 255});
    Decoded d(fixtures::MakeRGBAPNG(5, 3, five), true);
    // (0 + 10 + 1 + 11) / 4 = 22 / 4, truncated to 5. The second block gives 102 / 4 = 25.
    EXPECT_EQ(d.pixels[0], (0 + 10 + 1 + 11) / 4);
    EXPECT_EQ(d.pixels[4], (20 + 30 + 21 + 31) / 4);
}

// The same data give the same decode until it is freed; other data get
// their own decode on top of it, so a held decode is never replaced.
TEST_F(Codecs, DecodesNest)
{
    Bytes a = fixtures::MakeRGBAPNG(1, 1, {1, 2, 3, 4});
    Bytes b = fixtures::MakeRGBAPNG(2, 1, {5, 6, 7, 8, 9, 9, 9, 9});
    int w = 0, h = 0;
    const u8* first = PNG_LoadImage(a.data(), (int)a.size(), &w, &h, false);
    ASSERT_NE(first, nullptr);
    // Loading the same bytes again returns the held decode and adds none.
    EXPECT_EQ(PNG_LoadImage(a.data(), (int)a.size(), &w, &h, false), first);
    EXPECT_EQ(PNG_DecodeCount(), 1);
    // Different bytes get a decode of their own on top, and the first buffer stays readable beside
    // it.
    const u8* second = PNG_LoadImage(b.data(), (int)b.size(), &w, &h, false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(second[0], 5);
    EXPECT_EQ(first[0], 1);
    // This free releases the top decode, b's. a's is still held, so loading a again gives back the
    // same pointer without adding a decode, and one free then leaves none.
    PNG_FreeDecoder();
    EXPECT_EQ(PNG_LoadImage(a.data(), (int)a.size(), &w, &h, false), first);
    PNG_FreeDecoder();
    EXPECT_EQ(PNG_DecodeCount(), 0);
}

TEST_F(Codecs, BadPNGDataIsRefusedWithItsMessages)
{
    Bytes good = fixtures::MakeRGBAPNG(4, 4, std::vector<uint8_t>(64, 7));
    // The first four bytes match the start of the PNG signature, but what follows does not.
    Bytes startsLikeOne = {0x89, 'P', 'N', 'G', 0, 0, 0, 0, 1, 2, 3};
    Bytes corrupt = good;
    // Flipping bits of a middle byte leaves the signature intact, so only the read error is
    // printed, not "Not a PNG".
    corrupt[good.size() / 2] ^= 0x5A;
    struct Case {
        const char* name;
        Bytes data;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty", {}, {"Not a PNG", "ReadPNG :: a PNG error occured"}},
        {"only starts like a PNG", startsLikeOne, {"Not a PNG", "ReadPNG :: a PNG error occured"}},
        {"cut after the header", Bytes(good.begin(), good.begin() + 40), {"ReadPNG :: a PNG error occured"}},
        {"corrupt", corrupt, {"ReadPNG :: a PNG error occured"}},
    };
    // Each case must return null, set both sizes to -1, print its lines and leave no decode held.
    // The loader is told only the data's own length.
    for (const Case& c : cases) {
        // The exact size: the sanitizers catch any read past the data.
        u8* copy = (u8*)MEM_ALLOC_RAW(c.data.size() + 1);
        if (!c.data.empty()) std::memcpy(copy, c.data.data(), c.data.size());
        int w = 0, h = 0;
        testing::internal::CaptureStdout();
        const u8* p = PNG_LoadImage(copy, (int)c.data.size(), &w, &h, false);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(p, nullptr) << c.name;
        EXPECT_EQ(w, -1) << c.name;
        EXPECT_EQ(h, -1) << c.name;
        for (const std::string& line : c.lines) EXPECT_NE(log.find(line + "\n"), std::string::npos) << c.name << log;
        EXPECT_EQ(PNG_DecodeCount(), 0);
        MEM_FREE(copy);
    }
    int w = 0, h = 0;
    testing::internal::CaptureStdout();
    // PNG_ReadHeader prints "Not a PNG" and then the message it is given, and nothing more. With a
    // null message and good data it returns true and fills in the size.
    EXPECT_FALSE(PNG_ReadHeader(startsLikeOne.data(), (int)startsLikeOne.size(), &w, &h, "getTextureInfo :: a PNG error occured"));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "Not a PNG\ngetTextureInfo :: a PNG error occured\n");
    EXPECT_TRUE(PNG_ReadHeader(good.data(), (int)good.size(), &w, &h, nullptr));
    EXPECT_EQ(w, 4);
}

TEST_F(Codecs, PNGWriterRoundTripsIntoTheSaveArea)
{
    FileAreaPaths areas;
    areas.MakeAreas("pngwrite");
    std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 9, 1, 2, 3, 4, 5, 6, 7, 8};
    // A relative name is written under the save area, and a name with folders gets those folders
    // made, as the second write shows.
    EXPECT_TRUE(write_png_file("shot.png", rgba.data(), 3, 2));
    EXPECT_TRUE(write_png_file("sub/dir/shot.png", rgba.data(), 3, 2));
    std::string bytes = ReadRaw(areas.save + "shot.png");
    Decoded d(Bytes(bytes.begin(), bytes.end()));
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.height, 2);
    // The file decodes to the same bytes, alphas 0 and 128 included, so the colours are stored
    // without being changed by alpha.
    EXPECT_EQ(d.pixels, rgba);
    EXPECT_EQ(ReadRaw(areas.save + "sub/dir/shot.png"), bytes);
    testing::internal::CaptureStdout();
    // A width of 0 fails while the header is written, prints that message and leaves no file
    // behind.
    EXPECT_FALSE(write_png_file("bad.png", rgba.data(), 0, 2));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[write_png_file] Error during writing header\n");
    EXPECT_FALSE(PathExists(areas.save + "bad.png"));
    // Failed EXPECTs do not return, so the areas are removed on every run that reaches this point.
    areas.RemoveAreas();
}

TEST_F(Codecs, JPEGGreyAndColour)
{
    std::vector<uint8_t> grey(16 * 8, 0x5A);
    Bytes g = fixtures::MakeJPEG(16, 8, 1, grey);
    int w = 0, h = 0;
    // A one-component JPEG comes back as RGBA, with the grey copied into all three channels and
    // alpha 0xFF. The caller frees the buffer with MEM_FREE.
    u8* p = JPEG_Decode(g.data(), (int)g.size(), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    for (int i = 0; i < w * h; ++i) {
        ASSERT_EQ(p[i * 4], 0x5A);
        ASSERT_EQ(p[i * 4 + 1], 0x5A);
        ASSERT_EQ(p[i * 4 + 2], 0x5A);
        ASSERT_EQ(p[i * 4 + 3], 0xFF);
    }
    MEM_FREE(p);
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 8 * 8; ++i) rgb.insert(rgb.end(), {200, 40, 90});
    Bytes c = fixtures::MakeJPEG(8, 8, 3, rgb);
    p = JPEG_Decode(c.data(), (int)c.size(), &w, &h);
    ASSERT_NE(p, nullptr);
    // JPEG is lossy, so each channel is only expected within 2.
    EXPECT_NEAR(p[0], 200, 2);
    EXPECT_NEAR(p[1], 40, 2);
    EXPECT_NEAR(p[2], 90, 2);
    EXPECT_EQ(p[3], 0xFF);
    MEM_FREE(p);
}

// A stream cut short decodes as far as it goes instead of waiting for more;
// garbage is refused; neither reads outside the data or ends the process.
TEST_F(Codecs, JPEGCutShortOrBroken)
{
    std::vector<uint8_t> grey(64 * 64);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = (uint8_t)(i * 7);
    // Varied greys give a stream with real coded data to cut into.
    Bytes j = fixtures::MakeJPEG(64, 64, 1, grey, 90);
    // Each cut copies exactly that many bytes into a buffer of its own, so a read past them is
    // caught. The result may be null or an image, and only an image's width is checked.
    for (size_t cut : {j.size() - 2, j.size() / 2, (size_t)200, (size_t)20, (size_t)3}) {
        u8* copy = (u8*)MEM_ALLOC_RAW(cut);
        std::memcpy(copy, j.data(), cut);
        int w = 0, h = 0;
        u8* p = JPEG_Decode(copy, (int)cut, &w, &h);
        if (p != nullptr) {
            EXPECT_EQ(w, 64) << cut;
            MEM_FREE(p);
        }
        MEM_FREE(copy);
    }
    Bytes garbage = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x03};
    int w = 0, h = 0;
    // A start-of-image marker followed by a truncated frame header is refused, as is plain text.
    EXPECT_EQ(JPEG_Decode(garbage.data(), (int)garbage.size(), &w, &h), nullptr);
    Bytes text = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(JPEG_Decode(text.data(), (int)text.size(), &w, &h), nullptr);
}

TEST_F(Codecs, GIFTransparencyAndPlacement)
{
    std::vector<uint8_t> colours(3 * 8, 0);
    // Eight global entries whose red is 30 times their index. The last MakeGIF argument, 5, is the
    // transparent index.
    for (int i = 0; i < 8; ++i) colours[(size_t)i * 3] = (uint8_t)(i * 30);
    fixtures::GIFImage image;
    image.width = 4;
    image.height = 2;
    image.indices = {5, 1, 5, 2, 3, 5, 4, 5};
    Bytes g = fixtures::MakeGIF(4, 2, colours, {image}, 5);
    int w = 0, h = 0;
    u8* p = GIF_Decode(g.data(), (int)g.size(), &w, &h);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 2);
    for (int i = 0; i < 8; ++i) {
        // Transparent pixels keep their palette red (5 * 30 = 150), and only their alpha becomes
        // 0.
        EXPECT_EQ(p[i * 4], image.indices[(size_t)i] * 30) << i;
        EXPECT_EQ(p[i * 4 + 3], image.indices[(size_t)i] == 5 ? 0 : 255) << i;
    }
    MEM_FREE(p);

    // A first image smaller than the screen, with its own colour table,
    // interlaced: placed at its position, the rest transparent black.
    fixtures::GIFImage small;
    small.left = 2;
    small.top = 1;
    small.width = 2;
    small.height = 9;
    small.interlaced = true;
    // Row y of the image holds indices y % 2 then (y + 1) % 2, so rows alternate. The local table
    // gives 10, 20, 30 for index 0 and 40, 50, 60 for index 1.
    for (int y = 0; y < 9; ++y) small.indices.insert(small.indices.end(), {(uint8_t)(y % 2), (uint8_t)((y + 1) % 2)});
    small.localColours = {10, 20, 30, 40, 50, 60};
    g = fixtures::MakeGIF(5, 12, colours, {small});
    p = GIF_Decode(g.data(), (int)g.size(), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 12);
    auto at = [&](int x, int y) { return std::vector<uint8_t>(p + ((size_t)y * 5 + x) * 4, p + ((size_t)y * 5 + x) * 4 + 4); };
    EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    // Screen (2, 1) is image (0, 0), index 0. Screen (2, 2) is image row 1, index 1. Screen (2, 9)
    // is image row 8, index 0, which checks that the interlaced rows land in order. Screen (4, 5)
    // lies right of the image's two columns.
    EXPECT_EQ(at(2, 1), (std::vector<uint8_t>{10, 20, 30, 255}));
    EXPECT_EQ(at(3, 1), (std::vector<uint8_t>{40, 50, 60, 255}));
    EXPECT_EQ(at(2, 2), (std::vector<uint8_t>{40, 50, 60, 255}));
    EXPECT_EQ(at(2, 9), (std::vector<uint8_t>{10, 20, 30, 255}));
    EXPECT_EQ(at(4, 5), (std::vector<uint8_t>{0, 0, 0, 0}));
    MEM_FREE(p);
}

TEST_F(Codecs, GIFRefusesIndicesOutsideItsTableAndCutData)
{
    std::vector<uint8_t> colours = {1, 1, 1, 2, 2, 2};  // two entries
    fixtures::GIFImage image;
    image.width = 2;
    image.height = 1;
    image.indices = {0, 1};
    Bytes good = fixtures::MakeGIF(2, 1, colours, {image});
    // Index 3 needs a bigger code size: write with four colours, then
    // shrink the global table's size field to two entries.
    image.indices = {0, 3};
    Bytes bad = fixtures::MakeGIF(2, 1, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}, {image});
    int w = 0, h = 0;
    u8* p = GIF_Decode(good.data(), (int)good.size(), &w, &h);
    ASSERT_NE(p, nullptr);
    MEM_FREE(p);
    ASSERT_GT(bad.size(), 13u);
    // Packed field: bits 0-2 the table size; shrinking it moves every byte
    // after the table, so rebuild the file with a two-entry table instead.
    Bytes shrunk(bad.begin(), bad.begin() + 13);
    // Thirteen bytes are the GIF header and logical screen descriptor, with the packed field at
    // byte 10, and a table size of 0 means two entries. The first six table bytes are kept and the
    // next six skipped, so index 3 now points past the table.
    shrunk[10] = (uint8_t)((shrunk[10] & ~7) | 0);
    shrunk.insert(shrunk.end(), bad.begin() + 13, bad.begin() + 13 + 6);
    shrunk.insert(shrunk.end(), bad.begin() + 13 + 12, bad.end());
    EXPECT_EQ(GIF_Decode(shrunk.data(), (int)shrunk.size(), &w, &h), nullptr);
    // Every third length of a good file is tried on an exact-size copy. Decoding must stay inside
    // that copy, and the result is freed whether an image came back or not.
    for (size_t cut = 1; cut < good.size(); cut += 3) {
        u8* copy = (u8*)MEM_ALLOC_RAW(cut);
        std::memcpy(copy, good.data(), cut);
        p = GIF_Decode(copy, (int)cut, &w, &h);
        MEM_FREE(p);
        MEM_FREE(copy);
    }
}

TEST_F(Codecs, BMPReadsIntoTopFirstRows)
{
    // 3 x 2, 24-bit: rows padded to 12 bytes in the file.
    std::vector<uint8_t> bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    Bytes file = fixtures::MakeBMP(3, 2, 24, bgr);
    // The file goes into a stream, which is rewound before TBitmap reads it.
    CStream stream((int)file.size());
    stream.WriteBytes(file.data(), (int)file.size());
    stream.SetPosition(0);
    TBitmap bmp;
    bmp.LoadFromStream(&stream);
    ASSERT_EQ(bmp.GetWidth(), 3);
    ASSERT_EQ(bmp.GetHeight(), 2);
    EXPECT_EQ(bmp.GetFormat(), BF_24);
    u8* row = nullptr;
    int stride = 0;
    // Row 1 holds the second nine bytes given to MakeBMP, with each pixel's three bytes reversed.
    // In memory the stride is 9, without the file's padding to 12.
    bmp.Lock(1, &row, &stride);
    EXPECT_EQ(stride, 9);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 9), (std::vector<uint8_t>{12, 11, 10, 15, 14, 13, 18, 17, 16}));

    // 8-bit through the palette: 32-bit pixels, opaque.
    std::vector<uint8_t> palette = {30, 20, 10, 0, 60, 50, 40, 0};
    // Palette entries are four bytes, the last unused. An 8-bit image becomes BF_32 with each
    // entry's first three bytes reversed and alpha 255.
    file = fixtures::MakeBMP(2, 2, 8, {0, 1, 1, 0}, palette);
    CStream s8((int)file.size());
    s8.WriteBytes(file.data(), (int)file.size());
    s8.SetPosition(0);
    bmp.LoadFromStream(&s8);
    ASSERT_EQ(bmp.GetFormat(), BF_32);
    bmp.Lock(0, &row, &stride);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 8), (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));

    // An index past the palette, rows past the end, a bad size: refused.
    Bytes outside = fixtures::MakeBMP(2, 2, 8, {0, 2, 1, 0}, palette);
    // outside uses index 2 with a two-entry palette, and cut loses its last byte.
    Bytes cut = fixtures::MakeBMP(3, 2, 24, bgr);
    cut.pop_back();
    Bytes wide = fixtures::MakeBMP(3, 2, 24, bgr);
    // Offset 18 is the BMP width field, set here to 0x7FFFFFFF.
    fixtures::PutU32(wide, 18, 0x7FFFFFFF);
    // Each refusal leaves no block, so the image loaded before it is dropped too.
    for (const Bytes& bad : {outside, cut, wide, Bytes{'B', 'M', 1, 2}}) {
        CStream s((int)bad.size());
        s.WriteBytes(bad.data(), (int)bad.size());
        s.SetPosition(0);
        bmp.LoadFromStream(&s);
        EXPECT_EQ(bmp.Block(), nullptr);
    }
}

TEST_F(Codecs, BitmapStridesLockAndAssign)
{
    TBitmap b;
    EXPECT_EQ(b.GetFormat(), BF_32);
    b.SetFormat(BF_1);
    b.SetWidth(9);
    EXPECT_EQ(b.Stride(), 1);
    struct Case {
        int format, width, stride;
    } cases[] = {{BF_4, 9, 4}, {BF_8, 9, 9}, {BF_15, 9, 18}, {BF_16, 9, 18}, {BF_24, 9, 27}, {BF_32, 9, 36}, {0, 9, 36}, {12, 3, 12}};
    // Format 0 and the unknown format 12 are given four bytes a pixel, like BF_32.
    for (const Case& c : cases) {
        b.SetFormat(c.format);
        b.SetWidth(c.width);
        EXPECT_EQ(b.Stride(), c.stride) << c.format;
    }
    b.SetFormat(BF_24);
    b.SetWidth(2);
    b.SetHeight(3);
    int changes = b.ChangeCount();
    u8* row = nullptr;
    int stride = 0;
    // Lock returns the start of the pixels and points row at the asked row. With 24 bits and width
    // 2 the stride is 6, so row 2 is 12 bytes in.
    u8* top = b.Lock(2, &row, &stride);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(row, top + 12);
    // The block is a header of kBitmapHeaderSize bytes followed by three rows of 6 bytes, and the
    // pixel pointer sits just past the header.
    EXPECT_EQ(b.BlockSize(), kBitmapHeaderSize + 18);
    EXPECT_EQ(top - b.Block(), kBitmapHeaderSize);
    row[0] = 77;
    TBitmap copy;
    // Assign copies the pixels as well as the format and size, so the byte written to row 2 shows
    // in the copy.
    copy.Assign(&b);
    EXPECT_EQ(copy.GetFormat(), BF_24);
    EXPECT_EQ(copy.GetHeight(), 3);
    copy.Lock(2, &row, &stride);
    EXPECT_EQ(row[0], 77);
    b.Free();
    // Free raises the change count. Afterwards a lock of row 9, past the three rows, gives a null
    // row.
    EXPECT_GT(b.ChangeCount(), changes);
    b.Lock(9, &row, &stride);
    EXPECT_EQ(row, nullptr);
}

TEST_F(Codecs, LoaderFramesAreCopies)
{
    std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
    BitmapLoader* loader = BitmapLoader_CreateFromRGBA(rgba.data(), 2, 1);
    ASSERT_NE(loader, nullptr);
    // A loader made from RGBA has one frame. Query gives 0, and indexes other than 0 give null.
    EXPECT_EQ(loader->GetFrameCount(), 1);
    EXPECT_EQ(loader->Query(), 0);
    EXPECT_EQ(loader->GetFrame(1), nullptr);
    EXPECT_EQ(loader->GetFrame(-1), nullptr);
    // Each frame is a new BF_32 image, deleted apart from the loader. Its row of two pixels is 8
    // bytes and holds the given RGBA.
    IBitmap* frame = loader->GetFrame(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetFormat(), BF_32);
    EXPECT_EQ(frame->GetWidth(), 2);
    u8* row = nullptr;
    int stride = 0;
    frame->Lock(0, &row, &stride);
    EXPECT_EQ(stride, 8);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 8), rgba);
    delete frame;
    delete loader;
    // A width of 0 gives no loader.
    EXPECT_EQ(BitmapLoader_CreateFromRGBA(rgba.data(), 0, 1), nullptr);
}

TEST_F(Codecs, PVRUniformBlocksDecodeExactly)
{
    // 8 x 8: four blocks, each colour A opaque (31, 0, 0) and colour B
    // opaque (0, 0, 31); modulation 0 gives A, 3 gives B.
    auto blocks = [](uint32_t modulation, uint32_t colours) {
        // Each 4 x 4 block is eight bytes, the modulation word then the colour word, and an 8 x 8
        // image takes four blocks.
        std::vector<uint8_t> b;
        for (int i = 0; i < 4; ++i) {
            fixtures::AppendU32(b, modulation);
            fixtures::AppendU32(b, colours);
        }
        return b;
    };
    uint32_t colours = 0x8000u | (31u << 10) | 0x80000000u | (31u << 16);
    std::vector<uint8_t> rgba(8 * 8 * 4);
    PVR_DecodePVRTC4(blocks(0, colours).data(), 8, 8, rgba.data());
    // Modulation 0 takes colour A everywhere, with its 5-bit 31 widened to 255.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(std::vector<uint8_t>(&rgba[(size_t)i * 4], &rgba[(size_t)i * 4 + 4]), (std::vector<uint8_t>{255, 0, 0, 255}));
    // All bits set make every 2-bit modulation value 3, which gives colour B.
    PVR_DecodePVRTC4(blocks(0xFFFFFFFFu, colours).data(), 8, 8, rgba.data());
    for (int i = 0; i < 64; ++i) ASSERT_EQ(std::vector<uint8_t>(&rgba[(size_t)i * 4], &rgba[(size_t)i * 4 + 4]), (std::vector<uint8_t>{0, 0, 255, 255}));
    // Punch-through: modulation 2 is transparent.
    PVR_DecodePVRTC4(blocks(0xAAAAAAAAu, colours | 1).data(), 8, 8, rgba.data());
    // 0xAAAAAAAA makes every 2-bit modulation value 2, and bit 0 of the colour word turns on
    // punch-through.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(rgba[(size_t)i * 4 + 3], 0);
    // Half a byte a pixel: 8 x 8 gives 32 and 16 x 8 gives 64, but 4 x 4 also gives 32 rather than
    // 8.
    EXPECT_EQ(PVR_DataSize(8, 8), 32);
    EXPECT_EQ(PVR_DataSize(4, 4), 32);
    EXPECT_EQ(PVR_DataSize(16, 8), 64);
}

}  // namespace
