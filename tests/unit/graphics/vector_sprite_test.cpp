// Vector sprites: the reader's header forms and its refusal of damaged data,
// gradient texels, bitmap blocks, the size, box and radius rules, the
// drawing of clip layers and the fringe, and tiled draws.
#include <zlib.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "Graphics/Graphics_Window.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Vector.h"
#include "support/ImageFixtures.h"
#include "unit/graphics/TextureTest.h"

namespace {

struct Words {
    std::vector<u8> bytes;
    void U(u32 w)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back((u8)(w >> (8 * i)));
    }
    void F(float f)
    {
        u32 w;
        std::memcpy(&w, &f, 4);
        U(w);
    }
};

// A rectangle shape in pixels with a solid colour.
struct RectShape {
    float x0, y0, x1, y1;
    u32 colour;
};
struct Place {
    int shape, depth, clip;
    int multiply[4] = {256, 256, 256, 256};
    int add[4] = {0, 0, 0, 0};
    float matrix[6] = {1, 0, 0, 0, 1, 0};  // a c tx b d ty, tx and ty in twentieths
};

struct Data {
    u32 header = 0x80000000u;  // no tables, a version follows
    u32 version = 6;
    std::vector<u8> tables;
    std::vector<RectShape> shapes = {{0, 0, 20, 10, kRed}};
    std::vector<std::vector<Place>> frames = {{{0, 1, 0}}};
    u32 maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<u8>> masks;  // run bytes
    float extents[4] = {0, 20, 0, 10};   // pixels: min x, max x, min y, max y

    std::vector<u8> Build() const
    {
        Words w;
        w.U(header);
        if ((header & 0x80000000u) != 0) w.U(version);
        for (u8 b : tables) w.bytes.push_back(b);
        while (w.bytes.size() % 4 != 0) w.bytes.push_back(0);
        u32 v = (header & 0x80000000u) != 0 ? version : 4;
        w.U((u32)shapes.size());
        for (size_t i = 0; i < shapes.size(); ++i) {
            const RectShape& r = shapes[i];
            w.U(1);
            w.U((u32)i);
            for (int k = 0; k < 4; ++k) w.U(0);
            w.U(1);           // one part
            w.U(1);           // one fill
            w.U(0);           // no lines
            w.U(1);           // one mesh
            w.U(1);           // solid
            w.U(r.colour);
            u32 head[12] = {0, 0, 0xFFFFFFFFu, 4, 0, 2, 0, 0, 4, 4, 0, 0};
            int words = v <= 4 ? 8 : v == 5 ? 10 : 12;
            for (int k = 0; k < words; ++k) w.U(head[k]);
            float pts[8] = {r.x0, r.y0, r.x1, r.y0, r.x1, r.y1, r.x0, r.y1};
            for (float p : pts) w.F(p * 20);
            for (u32 t : {0u, 1u, 2u, 0u, 2u, 3u}) w.U(t);
            if (v >= 5) {
                for (u32 e : {0u, 1u, 1u, 2u, 2u, 3u, 3u, 0u}) w.U(e);
                float off[8] = {-0.7071f, -0.7071f, 0.7071f, -0.7071f, 0.7071f, 0.7071f, -0.7071f, 0.7071f};
                for (float o : off) w.F(o);
            }
        }
        w.U(7);  // kept
        w.U((u32)frames.size());
        for (float e : extents) w.F(e * 20);
        w.U((u32)masks.size());
        w.U(maskWidth);
        w.U(maskHeight);
        for (const std::vector<Place>& frame : frames) {
            w.U((u32)frame.size());
            for (float e : extents) w.F(e * 20);
            for (const Place& p : frame) {
                w.U(1);
                w.U((u32)p.shape);
                w.U((u32)p.depth);
                w.U((u32)p.clip);
                for (int m : p.multiply) w.U((u32)m);
                for (int a : p.add) w.U((u32)a);
                for (int k = 0; k < 4; ++k) w.F(0);
                for (float m : p.matrix) w.F(m);
                for (int k = 0; k < 3; ++k) w.U(9);
            }
        }
        for (const std::vector<u8>& runs : masks) {
            w.U((u32)runs.size());
            for (u8 b : runs) w.bytes.push_back(b);
            while (w.bytes.size() % 4 != 0) w.bytes.push_back(0);
        }
        return w.bytes;
    }
};

// Parses a copy of exactly the bytes (the sanitizers see any read past it).
bool Parses(const std::vector<u8>& bytes, CVectorData* out = nullptr)
{
    std::vector<u8> copy(bytes);
    CVectorData v;
    bool ok = v.Parse(copy.empty() ? nullptr : copy.data(), (u32)copy.size());
    if (out != nullptr) *out = std::move(v);
    return ok;
}

class VectorSprite : public TextureTest {
protected:
    void TearDown() override
    {
        sprite.Clear();
        g_Window.vectorAA = false;
        g_Window.vectorAALevel = 1.0f;
        TextureTest::TearDown();
    }
    void Load(const Data& d, int ox = 0, int oy = 0)
    {
        std::vector<u8> bytes = d.Build();
        ASSERT_TRUE(sprite.LoadVector(bytes.data(), (u32)bytes.size(), ox, oy));
    }
    std::vector<u32> Drawn(float x, float y)
    {
        GR_D3D_Clear(kBlack, 0, 3, 1.0f);
        sprite.Draw(0, 0xFFFFFFFFu, x, y, 1, 1, 0, 1);
        return ReadFrame();
    }
    CSprite sprite;
};

TEST(VectorReader, HeaderFormsAndMeshHeaders)
{
    struct Case {
        u32 header, version;
        size_t tables;
        u32 wantVersion;
        size_t fringeEdges;
    };
    for (Case c : {Case{0x80000000u, 6, 0, 6, 8}, Case{10, 0, 10, 4, 0}, Case{0x80000003u, 5, 3, 5, 8}}) {
        Data d;
        d.header = c.header;
        d.version = c.version;
        d.tables.assign(c.tables, 0xAB);
        CVectorData v;
        ASSERT_TRUE(Parses(d.Build(), &v)) << c.header;
        EXPECT_EQ(v.version, c.wantVersion);
        EXPECT_EQ(v.jpegTables.size(), c.tables);
        ASSERT_EQ(v.definitions.size(), 1u);
        const VectorMesh& m = v.definitions[0].parts.at(0).meshes.at(0);
        EXPECT_EQ(m.points.size(), 8u);
        EXPECT_EQ(m.points[2], 400.0f);  // file units kept
        EXPECT_EQ(m.triangles, (std::vector<u16>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(m.fringeEdges.size(), c.fringeEdges);
        EXPECT_EQ(m.line, -1);
        EXPECT_EQ(v.timelineKept, 7u);
        EXPECT_FLOAT_EQ(v.extents[1], 20.0f);  // twentieths read as pixels
        const VectorPlacement& p = v.frames.at(0).placements.at(0);
        EXPECT_EQ(p.kept[2], 9u);
        EXPECT_EQ(p.matrix[0], 1.0f);
        EXPECT_EQ(p.matrix[15], 1.0f);
    }
}

// Every shortened copy is refused; words overwritten with large or odd
// values are refused or read within the data, never past it.
TEST(VectorReader, DamagedDataIsRefusedWithinItsBytes)
{
    Data d;
    d.shapes.push_back({0, 0, 5, 5, kGreen});
    d.frames = {{{0, 1, 0}, {1, 2, 0}}};
    d.maskWidth = 4;
    d.maskHeight = 2;
    d.masks = {{0x83, 0x03}};
    std::vector<u8> good = d.Build();
    ASSERT_TRUE(Parses(good));
    // (The padding after the last mask may be missing.)
    for (size_t n = 0; n + 2 < good.size(); ++n)
        EXPECT_FALSE(Parses(std::vector<u8>(good.begin(), good.begin() + (long)n))) << n;
    for (size_t at = 0; at + 4 <= good.size(); at += 4) {
        for (u32 value : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u, 5u}) {
            std::vector<u8> bad(good);
            std::memcpy(&bad[at], &value, 4);
            Parses(bad);
        }
    }
    EXPECT_FALSE(Parses({}));
}

TEST(VectorReader, IndexesOutsideTheirTablesAreRefused)
{
    Data d;
    std::vector<u8> good = d.Build();
    // Word offsets in the version-6 layout of one square.
    constexpr size_t kFillIndex = 16, kFirstTriangle = 35, kFringeEdge = 41;
    size_t placement = good.size() / 4 - 25;
    struct Case {
        size_t word;
        u32 value;
    };
    for (Case c : {Case{kFillIndex, 1}, Case{kFirstTriangle, 4}, Case{kFringeEdge, 4}, Case{placement + 1, 1}}) {
        std::vector<u8> bad(good);
        std::memcpy(&bad[c.word * 4], &c.value, 4);
        EXPECT_FALSE(Parses(bad)) << c.word;
        c.value = 0;
        std::memcpy(&bad[c.word * 4], &c.value, 4);
        EXPECT_TRUE(Parses(bad)) << c.word;  // the same word in range
    }
}

TEST(VectorReader, GradientColours)
{
    VectorFill f;
    f.kind = VF_GRADIENT;
    f.stops = {{0, kRed}, {255, kBlue}};
    int w = 0, h = 0;
    std::vector<u8> texels = Vector_GradientTexels(f, &w, &h);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 1);
    auto texel = [&](int p) {
        u32 c;
        std::memcpy(&c, &texels[(size_t)p * 4], 4);
        return c;
    };
    EXPECT_EQ(texel(0), kRed);
    EXPECT_EQ(texel(255), kBlue);
    // t = 128 * 256 / 255 = 128; each term truncated: 127 + 0, 0 + 127, 127 + 127.
    EXPECT_EQ(texel(128), 0xFE7F007Fu);

    std::vector<VectorGradientStop> stops = {{100, kRed}, {100, kGreen}, {155, kBlue}};
    EXPECT_EQ(Vector_GradientColour(stops, 20), kRed);    // before the first stop
    EXPECT_EQ(Vector_GradientColour(stops, 100), kRed);   // equal ratios: the earlier stop
    EXPECT_EQ(Vector_GradientColour(stops, 300), kBlue);  // clamped past the last

    f.gradientShape = VG_RADIAL;
    texels = Vector_GradientTexels(f, &w, &h);
    ASSERT_EQ(w, 64);
    EXPECT_EQ(texel(31 * 64 + 31), kRed);  // the centre
    EXPECT_EQ(texel(0), kBlue);            // past the radius
}

TEST(VectorReader, BitmapBlocks)
{
    std::vector<u8> none;
    int w = 0, h = 0;
    // Palette: 3 x 2 indexes in rows of 4 bytes; index 2 is past the palette.
    u8 indexes[8] = {0, 1, 2, 9, 1, 0, 0, 9};
    u32 palette[2] = {kRed, kGreen};
    std::vector<u8> pixels = Vector_DecodeBitmap(VB_PALETTE, 3, 2, indexes, 8, nullptr, 0, (const u8*)palette, 8,
                                                 none, &w, &h);
    ASSERT_EQ(pixels.size(), 24u);
    u32 px[6];
    std::memcpy(px, pixels.data(), 24);
    EXPECT_EQ(px[0], kRed);
    EXPECT_EQ(px[1], kGreen);
    EXPECT_EQ(px[2], 0u);  // transparent
    EXPECT_EQ(px[3], kGreen);
    // Too few indexes, and a raw block shorter than w x h x 4: no pixels.
    EXPECT_TRUE(Vector_DecodeBitmap(VB_PALETTE_2, 3, 2, indexes, 7, nullptr, 0, (const u8*)palette, 8, none, &w, &h)
                    .empty());
    u32 raw[4] = {kRed, kGreen, kBlue, kBlack};
    EXPECT_EQ(Vector_DecodeBitmap(VB_RAW, 2, 2, (const u8*)raw, 16, nullptr, 0, nullptr, 0, none, &w, &h).size(), 16u);
    EXPECT_TRUE(Vector_DecodeBitmap(VB_RAW_3, 2, 2, (const u8*)raw, 15, nullptr, 0, nullptr, 0, none, &w, &h).empty());
    EXPECT_TRUE(Vector_DecodeBitmap(10, 2, 2, (const u8*)raw, 16, nullptr, 0, nullptr, 0, none, &w, &h).empty());
    // A JPEG that is none: no pixels, no alpha written anywhere.
    std::vector<u8> alpha(64, 0x80), packed(compressBound(64));
    uLongf size = (uLongf)packed.size();
    ASSERT_EQ(compress(packed.data(), &size, alpha.data(), (uLong)alpha.size()), Z_OK);
    EXPECT_TRUE(Vector_DecodeBitmap(VB_JPEG_ALPHA, 2, 2, (const u8*)raw, 16, packed.data(), (u32)size, nullptr, 0,
                                    none, &w, &h)
                    .empty());
}

// JPEG blocks: shared tables joined to an image (with or without the stray
// end-start pair some writers put first); zlib alpha fills at most one byte
// a pixel however much it inflates to.
TEST(VectorReader, JpegBlocks)
{
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16 * 8; ++i) rgb.insert(rgb.end(), {200, 40, 40});
    fixtures::Bytes jpeg = fixtures::MakeJPEG(16, 8, 3, rgb);
    size_t frame = 2;
    while (frame + 1 < jpeg.size() && !(jpeg[frame] == 0xFF && jpeg[frame + 1] == 0xC0)) ++frame;
    ASSERT_LT(frame + 1, jpeg.size());
    std::vector<u8> tables(jpeg.begin(), jpeg.begin() + (long)frame);
    tables.insert(tables.end(), {0xFF, 0xD9});
    // Reserved first: an insert that grows a two-byte vector draws a false
    // -Warray-bounds from g++ 12 in Release.
    std::vector<u8> image = {0xFF, 0xD8};
    image.reserve(2 + jpeg.size() - frame);
    image.insert(image.end(), jpeg.begin() + (long)frame, jpeg.end());
    std::vector<u8> stray = {0xFF, 0xD9, 0xFF, 0xD8};
    stray.reserve(4 + image.size());
    stray.insert(stray.end(), image.begin(), image.end());
    int w = 0, h = 0;
    ASSERT_EQ(Vector_DecodeBitmap(VB_JPEG, 16, 8, jpeg.data(), (u32)jpeg.size(), nullptr, 0, nullptr, 0, {}, &w, &h)
                  .size(),
              16u * 8 * 4);
    for (const std::vector<u8>* block : {&image, &stray}) {
        std::vector<u8> px = Vector_DecodeBitmap(VB_JPEG_SHARED_TABLES, 16, 8, block->data(), (u32)block->size(),
                                                 nullptr, 0, nullptr, 0, tables, &w, &h);
        ASSERT_EQ(px.size(), 16u * 8 * 4);
        EXPECT_EQ(w, 16);
        EXPECT_NEAR(px[0], 200, 4);
        EXPECT_EQ(px[3], 255);
    }
    // The image alone lacks its tables.
    EXPECT_TRUE(Vector_DecodeBitmap(VB_JPEG_SHARED_TABLES, 16, 8, image.data(), (u32)image.size(), nullptr, 0,
                                    nullptr, 0, {}, &w, &h)
                    .empty());

    std::vector<u8> alpha(4096, 0x40), packed(compressBound(4096));
    uLongf size = (uLongf)packed.size();
    ASSERT_EQ(compress(packed.data(), &size, alpha.data(), (uLong)alpha.size()), Z_OK);
    std::vector<u8> px = Vector_DecodeBitmap(VB_JPEG_ALPHA, 16, 8, jpeg.data(), (u32)jpeg.size(), packed.data(),
                                             (u32)size, nullptr, 0, {}, &w, &h);
    ASSERT_EQ(px.size(), 16u * 8 * 4);
    for (size_t i = 3; i < px.size(); i += 4) ASSERT_EQ(px[i], 0x40) << i;
}

// A file's sprite takes its size, box and origin from the timeline; the
// radius is the farthest box corner truncated; masks make it precise.
TEST_F(VectorSprite, SizeBoxRadiusAndMasks)
{
    Data d;
    d.extents[0] = 2;
    Load(d, 1, 1);
    EXPECT_EQ(sprite.kind, SPRITE_KIND_VECTOR);
    EXPECT_EQ(sprite.width, 20);
    EXPECT_EQ(sprite.height, 10);
    EXPECT_EQ(sprite.frameCount, 1);
    EXPECT_FALSE(sprite.precise);
    EXPECT_FALSE(sprite.masksPresent);
    EXPECT_EQ(sprite.BBox().left, 2);
    EXPECT_EQ(sprite.BBox().right, 20);
    EXPECT_EQ(sprite.BBox().bottom, 10);
    EXPECT_EQ(sprite.originX, 1);
    EXPECT_EQ(sprite.boundingRadius, 21);  // sqrt(19^2 + 9^2) = 21.02, truncated

    d.maskWidth = 4;
    d.maskHeight = 2;
    d.frames.push_back(d.frames[0]);
    d.masks = {{0x83, 0x03}, {0x07}};  // 4 solid, 4 empty; then 8 empty
    Load(d);
    EXPECT_EQ(sprite.width, 4);
    EXPECT_EQ(sprite.height, 2);
    EXPECT_TRUE(sprite.precise);
    ASSERT_TRUE(sprite.masksPresent);
    ASSERT_EQ(sprite.masks.size(), 2u);
    EXPECT_EQ(sprite.masks[0].bits, (std::vector<u8>{1, 1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(sprite.masks[1].bits, std::vector<u8>(8, 0));
    EXPECT_TRUE(sprite.CollisionPoint(0, sprite.BBox(), 0, 0, 3, 0, 1, 1, 0));
    EXPECT_FALSE(sprite.CollisionPoint(0, sprite.BBox(), 0, 0, 3, 1, 1, 1, 0));

    std::vector<u8> bad = d.Build();
    bad.erase(bad.end() - 4, bad.end());
    EXPECT_FALSE(sprite.LoadVector(bad.data(), (u32)bad.size(), 0, 0));
    EXPECT_EQ(sprite.vector, nullptr);
    EXPECT_FALSE(sprite.LoadVector(nullptr, 0, 0, 0));
}

TEST_F(VectorSprite, ColourTransformOfSolidFills)
{
    Data d;
    d.shapes = {{0, 0, 20, 10, 0xFF3264C8u}};  // (200, 100, 50)
    Place p{0, 1, 0};
    const int multiply[4] = {128, 128, 128, 256}, add[4] = {10, 20, 30, 255};
    std::copy_n(multiply, 4, p.multiply);
    std::copy_n(add, 4, p.add);
    d.frames = {{p}};
    Load(d);
    EXPECT_EQ(Pixel(Drawn(100, 100), 105, 105), 0xFF36456Du);  // (109, 69, 54)
    GR_D3D_Clear(kBlack, 0, 3, 1.0f);
    sprite.Draw(0, 0x0000FF, 100, 100, 1, 1, 0, 1);  // red draw colour
    EXPECT_EQ(Pixel(ReadFrame(), 105, 105), 0xFF1E146Du);  // (109, 20, 30)

    // Vast factors (a damaged file's) give full or no colour.
    const int vast[4] = {0x10000000, INT_MIN, 0x10000000, 0x10000000}, none[4] = {0, 0, 0, 0};
    std::copy_n(vast, 4, d.frames[0][0].multiply);
    std::copy_n(none, 4, d.frames[0][0].add);
    Load(d);
    EXPECT_EQ(Pixel(Drawn(100, 100), 105, 105), 0xFFFF00FFu);
}

// Colour factors and offsets are whole words of the data: the sums saturate
// whatever their size (textured fills, channel 256, leave the channel out).
TEST(VectorReader, ColourTransformSaturates)
{
    struct Case {
        int channel, vector, multiplier, offset, want;
    };
    for (Case c : {Case{200, 255, 128, 10, 109}, Case{256, 200, 128, 0, 100}, Case{254, 255, 0x10000000, 0, 255},
                   Case{255, 255, INT_MAX, 0, 255}, Case{255, 255, INT_MIN, 255, 0}, Case{0, 255, INT_MIN, 7, 7},
                   Case{255, 255, 256, INT_MAX, 255}, Case{255, 255, INT_MAX, INT_MIN, 0},
                   Case{256, 255, 0x10000000, INT_MIN, 0}, Case{256, 255, -0x10000000, INT_MAX, 255}})
        EXPECT_EQ(Vector_TransformChannel(c.channel, c.vector, c.multiplier, c.offset), c.want)
            << c.channel << " " << c.multiplier << " " << c.offset;
}

// Nested clip layers: the inner one goes first, after which the outer one
// still clips; placements past both draw whole.
TEST_F(VectorSprite, NestedClipLayersComeOffNewestFirst)
{
    Data d;
    // Clip shapes: the top half and the left half; rows of red, green, blue.
    d.shapes = {{0, 0, 40, 20, kRed}, {0, 0, 20, 40, kRed}, {0, 0, 40, 10, kRed}, {0, 20, 40, 30, kGreen},
                {0, 30, 40, 40, kBlue}};
    d.extents[1] = d.extents[3] = 40;
    // Outer clip (left half, to depth 10), inner clip (top half, to depth 5).
    d.frames = {{{1, 1, 10}, {0, 2, 5}, {2, 3, 0}, {3, 7, 0}, {4, 12, 0}}};
    Load(d);
    std::vector<u32> f = Drawn(100, 100);
    EXPECT_EQ(Pixel(f, 105, 105) & 0xFF, 0xFDu);       // depth 3 inside both
    EXPECT_EQ(Pixel(f, 125, 105), kBlack);              // depth 3 outside the outer
    EXPECT_EQ(Pixel(f, 105, 125) >> 8 & 0xFF, 0xFDu);  // depth 7: outside the inner, inside the outer
    EXPECT_EQ(Pixel(f, 125, 125), kBlack);
    EXPECT_EQ(Pixel(f, 135, 135) >> 16 & 0xFF, 0xFDu);  // depth 12: whole
    EXPECT_EQ(GR_RenderState_Get(RS_StencilEnable), 0u);
}

// The fringe: on for plain placements when switched on; never on a clip
// layer, nor on what follows one until a clip layer comes off.
TEST_F(VectorSprite, FringeRules)
{
    Data d;
    d.shapes = {{0, 0, 20, 20, kRed}, {0, 0, 30, 10, kGreen}, {0, 12, 10, 20, kBlue}};
    d.extents[1] = d.extents[3] = 30;
    d.frames = {{{2, 1, 0}}};
    Load(d);
    EXPECT_EQ(Pixel(Drawn(100, 100), 110, 115), kBlack);  // just right of the blue square
    g_Window.vectorAA = true;
    EXPECT_NE(Pixel(Drawn(100, 100), 110, 115), kBlack);
    g_Window.vectorAALevel = 0.0f;
    EXPECT_EQ(Pixel(Drawn(100, 100), 110, 115), kBlack);
    g_Window.vectorAALevel = 1.0f;

    // Clip (0..20 square, to depth 5); green (depth 3) reaches past the clip;
    // blue (depth 7) after the clip came off.
    d.frames = {{{0, 1, 5}, {1, 3, 0}, {2, 7, 0}}};
    Load(d);
    std::vector<u32> f = Drawn(100, 100);
    EXPECT_EQ(Pixel(f, 120, 105), kBlack);  // no fringe on the clip, none on green
    EXPECT_EQ(Pixel(f, 105, 110), kBlack);  // below green: no fringe
    EXPECT_NE(Pixel(f, 110, 115), kBlack);  // blue has its fringe again
}

// Solid fills go untextured, but while a game shader is current they take
// the white texture with coordinates 0 (the shader reads a texture).
TEST_F(VectorSprite, SolidFillsTakeTheWhiteTextureUnderAGameShader)
{
    Load(Data{});
    VertexBatch_Reset();
    sprite.Draw(0, 0xFFFFFFFFu, 100, 100, 1, 1, 0, 1);
    EXPECT_EQ(g_VertexBatch.format, kFormatColour);
    EXPECT_EQ(g_VertexBatch.texture, nullptr);
    EXPECT_EQ(g_VertexBatch.count, 6);

    VertexBatch_Reset();
    int savedWhite = g_GraphicsDevice.whiteTexture;
    const u32 white = 0xFFFFFFFFu;
    g_GraphicsDevice.whiteTexture = GR_Texture_CreateFromData(1, 1, &white, 4);
    Shader shader = {};
    g_Shaders.current = &shader;  // only asked whether one is current; nothing is drawn
    sprite.Draw(0, 0xFFFFFFFFu, 100, 100, 1, 1, 0, 1);
    g_Shaders.current = nullptr;
    EXPECT_EQ(g_VertexBatch.format, kFormatTextured);
    EXPECT_EQ(g_VertexBatch.texture, GR_Texture_GetHandle(g_GraphicsDevice.whiteTexture));
    std::vector<TexturedVertex> v = Batch();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_EQ(v[0].v, 0.0f);
    VertexBatch_Reset();
    GR_Texture_Free(g_GraphicsDevice.whiteTexture);
    g_GraphicsDevice.whiteTexture = savedWhite;
}

// Tiled draws of 2 x 1 frames, shown in a 200 x 150 port, against every
// tile of the draw drawn one by one: frame 0 a red square and a green one;
// frame 1 the two stretched to 1.5 x 1 and moved half a pixel left, reaching
// past the frame either side (drawn over by the next tile's red).
class VectorTiles : public VectorSprite {
protected:
    static constexpr int kPortWidth = 200, kPortHeight = 150;

    void SetUp() override
    {
        VectorSprite::SetUp();
        Data d;
        d.shapes = {{0, 0, 1, 1, kRed}, {1, 0, 2, 1, kGreen}};
        Place red = {0, 1, 0}, green = {1, 2, 0};
        d.frames = {{red, green}, {red, green}};
        for (Place& p : d.frames[1]) {
            p.matrix[0] = 1.5f;
            p.matrix[2] = -10;
        }
        d.extents[1] = 2;
        d.extents[3] = 1;
        Load(d);
    }

    void TearDown() override
    {
        g_DrawState.mode3D = false;
        GR_SetPerspective(true);
        float identity[16];
        Matrix_Identity(identity);
        GR_Matrix_Set(MK_World, identity);
        VectorSprite::TearDown();
    }

    // The view (x, y, w, h, angle) in the port, cleared.
    static void ShowView(const float view[5], bool perspective = false)
    {
        GraphicsTest::ShowView(view, perspective, kPortWidth, kPortHeight);
    }

    void Tiled(int frame, float x, float y, float xscale, float yscale, const float region[4])
    {
        sprite.DrawTiled(frame, true, true, 0xFFFFFFFFu, x, y, xscale, yscale, region[0], region[1], region[2], region[3],
                         1.0f);
    }

    // Every tile of the draw, rows first: the first from the place at or
    // before the region's start by less than a tile, one more than the
    // region's size holds each way; those beyond the view's box (turned or
    // not) by two tiles are left out.
    void EveryTile(const float view[5], int frame, float x, float y, float xscale, float yscale, const float region[4])
    {
        double w = 2 * std::fabs(xscale), h = std::fabs(yscale);
        double a = view[4] * M_PI / 180, c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
        double cx = view[0] + view[2] / 2.0, cy = view[1] + view[3] / 2.0;
        double hx = (c * view[2] + s * view[3]) / 2 + 2 * w + 2, hy = (s * view[2] + c * view[3]) / 2 + 2 * h + 2;
        double i0 = std::floor((region[0] - x) / w), j0 = std::floor((region[1] - y) / h);
        double columns = std::ceil(region[2] / w), rows = std::ceil(region[3] / h);
        double iFrom = std::max(0.0, std::ceil((cx - hx - x) / w - i0)), iTo = std::min(columns, (cx + hx - x) / w - i0);
        double jFrom = std::max(0.0, std::ceil((cy - hy - y) / h - j0)), jTo = std::min(rows, (cy + hy - y) / h - j0);
        for (double j = jFrom; j <= jTo; ++j)
            for (double i = iFrom; i <= iTo; ++i)
                sprite.DrawVector(frame, 0xFFFFFFFFu, 0, 0, (float)(x + (i0 + i) * w), (float)(y + (j0 + j) * h), xscale,
                                  yscale, 0, 1);
    }

};

// More tiles than the port's pixels (tiles of a pixel or less, regions far
// larger than the view, views turned and in perspective, negative scales,
// the fringe, shapes past the frame) draw exactly what drawing every tile
// draws, where the old count limit drew none.
TEST_F(VectorTiles, DrawsWhatEveryTileDraws)
{
    struct Case {
        const char* name;
        float view[5];
        bool perspective, fringe;
        float x, y, xscale, yscale;
        float region[4];
        int frame = 0;
    } cases[] = {
        {"tiles of half a pixel, a region far larger than the view", {0, 0, 200, 150, 0}, false, false, 0.75f, 0.25f,
         0.25f, 0.5f, {-1000, -1000, 5000, 5000}},
        {"a view twice the port", {0, 0, 400, 300, 0}, false, false, 0, 0, 0.5f, 0.5f, {-1000, -1000, 3000, 3000}},
        {"the view turned", {0, 0, 300, 225, 30}, false, false, 0.5f, 0, 0.5f, 1, {-500, -500, 1500, 1500}},
        {"the view turned a quarter, negative scales", {-100, 50, 400, 300, 90}, false, false, 1, 0.5f, -0.5f, -0.75f,
         {-600, -400, 1500, 1500}},
        {"the view in perspective", {0, 0, 400, 300, 0}, true, false, 0, 0, 0.5f, 0.5f, {-1000, -1000, 3000, 3000}},
        {"the region's left, top and bottom edges in the view", {0, 0, 200, 150, 0}, false, false, 3.5f, 0, 0.125f,
         0.25f, {30.5f, 20.25f, 5000, 100}},
        {"tiles of two pixels, the fringe on", {0, 0, 200, 150, 0}, false, true, 0.5f, 0.5f, 1, 2,
         {-3000, -3000, 9000, 9000}},
        {"shapes past the frame, tiles of half a pixel", {0, 0, 200, 150, 0}, false, false, 0.5625f, 0.25f, 0.25f,
         0.5f, {-1000, -1000, 5000, 5000}, 1},
        {"shapes past the frame, the view turned", {0, 0, 300, 225, 30}, false, false, 0.5f, 0, 0.5f, 1,
         {-500, -500, 1500, 1500}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Window.vectorAA = c.fringe;
        ShowView(c.view, c.perspective);
        Tiled(c.frame, c.x, c.y, c.xscale, c.yscale, c.region);
        std::vector<u32> tiled = ReadFrame();
        ShowView(c.view, c.perspective);
        EveryTile(c.view, c.frame, c.x, c.y, c.xscale, c.yscale, c.region);
        std::vector<u32> every = ReadFrame();
        EXPECT_GT(DrawnPixels(every), kPortWidth * kPortHeight / 4);
        EXPECT_EQ(PixelDifferences(tiled, every), "");
    }
}

// Scales near zero, places and regions at int32's bounds and past them, and
// scales, places and regions that are not finite end at once: what shows is
// drawn, in a few tiles a pixel of the port. Tiles far smaller than GL's
// sub-pixel snapping show as its float error has it: most pixels.
TEST_F(VectorTiles, ExtremesEndAtOnceAndDrawWhatShows)
{
    const float nan = std::nanf(""), inf = INFINITY;
    enum Shows { kAll, kMost, kNone, kAny };
    struct Case {
        const char* name;
        float view[5];
        float x, y, xscale, yscale;
        float region[4];
        Shows shows;
        float turn = 0, tilt = 0;  // a world transform turning the room, or tilting it away in perspective
    } cases[] = {
        {"tiles of a 64th of a pixel", {0, 0, 200, 150, 0}, 0, 0, 1 / 128.0f, 1 / 64.0f, {0, 0, 200, 150}, kAll},
        {"tiles of a 64th of a pixel, turned", {0, 0, 200, 150, 30}, 0, 0, 1 / 128.0f, 1 / 64.0f,
         {-100, -100, 400, 400}, kAll},
        {"tiles of a 64th of a pixel, the room turned", {0, 0, 200, 150, 0}, 0, 0, 1 / 128.0f, 1 / 64.0f,
         {-100, -100, 400, 400}, kAll, 30},
        {"a plane tilted to its horizon", {0, 0, 200, 150, 0}, 0, 0, 0.5f, 0.5f, {-1e6f, -1e6f, 2e6f, 2e6f}, kAny, 0,
         80},
        {"a scale near zero", {0, 0, 200, 150, 0}, 0, 0, 0.0002f, 0.0003f, {0, 0, 200, 150}, kMost},
        {"a scale of 10^-30", {0, 0, 200, 150, 0}, 0, 0, 1e-30f, 1e-30f, {0, 0, 200, 150}, kNone},
        {"a huge scale", {0, 0, 200, 150, 0}, 0, 0, 1e30f, 1e30f, {0, 0, 200, 150}, kAll},
        {"at int32's bounds", {0, 0, 400, 300, 0}, 2147483647.0f, -2147483648.0f, 0.25f, 0.5f, {0, 0, 400, 300},
         kAll},
        {"far past them", {0, 0, 200, 150, 0}, 1e30f, -1e30f, 0.125f, 0.25f, {0, 0, 200, 150}, kAll},
        {"a region at int32's bounds", {0, 0, 200, 150, 0}, 0, 0, 0.25f, 0.5f,
         {-2147483648.0f, -2147483648.0f, 4294967296.0f, 4294967296.0f}, kAll},
        {"a view at int32's bounds", {-2147483648.0f, -2147483648.0f, 4294967296.0f, 4294967296.0f, 0}, 0, 0, 0.25f,
         0.5f, {-2147483648.0f, -2147483648.0f, 4294967296.0f, 4294967296.0f}, kAny},
        {"a turned view at int32's bounds", {-2147483648.0f, 0, 4294967296.0f, 150, 10}, 0, 0, 0.25f, 0.5f,
         {-2147483648.0f, -2147483648.0f, 4294967296.0f, 4294967296.0f}, kAny},
        {"a region past float's range", {0, 0, 200, 150, 0}, 0, 0, 0.5f, 1, {-1e38f, -1e38f, inf, inf}, kNone},
        {"at NaN", {0, 0, 200, 150, 0}, nan, 0, 0.5f, 1, {0, 0, 200, 150}, kNone},
        {"at infinity", {0, 0, 200, 150, 0}, inf, -inf, 0.5f, 1, {0, 0, 200, 150}, kNone},
        {"an infinite scale", {0, 0, 200, 150, 0}, 0, 0, inf, 1, {0, 0, 200, 150}, kNone},
        {"a NaN scale", {0, 0, 200, 150, 0}, 0, 0, nan, nan, {0, 0, 200, 150}, kNone},
        {"a NaN region", {0, 0, 200, 150, 0}, 0, 0, 0.5f, 1, {0, 0, nan, 150}, kNone},
        {"a region of negative size", {0, 0, 200, 150, 0}, 0, 0, 0.5f, 1, {0, 0, -200, 150}, kNone},
        {"a region of no width, tiles of a 10^9th of a pixel down", {0, 0, 200, 150, 0}, 0, 0, 0.5f, 1e-9f,
         {0, 0, 0, 150}, kAny},
    };
    // Sixteen tiles a pixel of the port, each two squares of six vertices,
    // fill this many batches.
    const int most = 16 * kPortWidth * kPortHeight * 12 / kBatchAppendLimit + 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float world[16];
        Matrix_Identity(world);
        if (c.turn != 0) Matrix_BuildRotationZ(world, c.turn);
        if (c.tilt != 0) Matrix_BuildRotationX(world, c.tilt);
        GR_Matrix_Set(MK_World, world);
        ShowView(c.view, c.tilt != 0);
        Tiled(0, c.x, c.y, c.xscale, c.yscale, c.region);
        std::vector<u32> frame = ReadFrame();
        EXPECT_LE(g_VertexBatch.flushCount, most);
        if (c.shows == kAll) {
            EXPECT_EQ(DrawnPixels(frame), kPortWidth * kPortHeight);
        } else if (c.shows == kMost) {
            EXPECT_GT(DrawnPixels(frame), kPortWidth * kPortHeight / 2);
        } else if (c.shows == kNone) {
            EXPECT_EQ(DrawnPixels(frame), 0);
        }
    }
}

}  // namespace
