// SPRT: sprites packed from images and strips, the record's fields and masks
// as the table holds them, the extended kinds, and damaged payloads, which
// refuse the game.
#include "LoaderTest.h"

#include "Graphics/Graphics_Texture.h"
#include "Sprite/Sprite_Main.h"
#include "support/ImageFixtures.h"
#include "support/TempFolder.h"

using namespace loadertest;

namespace {

// A w x h image, transparent but for the opaque box (l, t, r, b) of colour.
twpack::Image Picture(const std::string& name, int w, int h, int l, int t, int r, int b, uint32_t colour = 0xFF0000FF)
{
    twpack::Image image;
    image.name = name;
    image.width = w;
    image.height = h;
    image.rgba.assign((size_t)w * h * 4, 0);
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x)
            for (int k = 0; k < 4; ++k) image.rgba[((size_t)y * w + x) * 4 + k] = (uint8_t)(colour >> (8 * k));
    return image;
}

twpack::Sprite SpriteOf(const std::string& name, std::vector<std::string> frames)
{
    twpack::Sprite s;
    s.name = name;
    s.frames = std::move(frames);
    return s;
}

class SpriteChunkTest : public LoaderTest {
protected:
    void TearDown() override
    {
        Sprite_Reset();
        LoaderTest::TearDown();
    }

    bool Load(const twpack::Game& game)
    {
        twpack::PackSettings settings;
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        bool packed = twpack::PackGame(game, settings, &out, &errors);
        EXPECT_TRUE(packed) << Pack_ErrorText(errors);
        bool ok = false;
        std::string log = LoadBoth(out.data, &ok);
        EXPECT_TRUE(ok) << log;
        return ok;
    }
};

TEST_F(SpriteChunkTest, RecordsBecomeSpritesWithTheirBoxOriginAndFrames)
{
    twpack::Game game;
    game.images.push_back(Picture("a", 16, 16, 2, 3, 13, 11));
    game.images.push_back(Picture("b", 16, 16, 4, 4, 5, 5));
    game.images.push_back(Picture("tall", 10, 20, 0, 0, 9, 19));
    twpack::Sprite box = SpriteOf("spr_box", {"a", "b"});
    box.originX = box.originY = 8;
    game.sprites.push_back(box);
    twpack::Sprite tall = SpriteOf("spr_tall", {"tall"});
    tall.transparent = false;
    tall.smooth = true;
    tall.preload = false;
    game.sprites.push_back(tall);
    ASSERT_TRUE(Load(game));

    ASSERT_EQ(Sprite_Count(), 2);
    const CSprite* s = Sprite_Data(0);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "spr_box");
    EXPECT_EQ(s->index, 0);
    EXPECT_EQ(s->kind, SPRITE_KIND_BITMAP);
    EXPECT_EQ(s->frameCount, 2);
    EXPECT_EQ(s->width, 16);
    EXPECT_EQ(s->height, 16);
    EXPECT_EQ(s->originX, 8);
    EXPECT_EQ(s->originY, 8);
    // The box is stored left, right, bottom, top and read back in place.
    EXPECT_EQ(s->bboxLeft, 2);
    EXPECT_EQ(s->bboxTop, 3);
    EXPECT_EQ(s->bboxRight, 13);
    EXPECT_EQ(s->bboxBottom, 11);
    EXPECT_FALSE(s->masksPresent);
    EXPECT_FALSE(s->ownsEntries);
    ASSERT_EQ(s->entries.size(), 2u);
    EXPECT_NE(s->entries[0], nullptr);
    EXPECT_TRUE(GR_TPE_IsKnown(s->entries[1]));
    EXPECT_EQ(s->entries[0]->frameWidth, 16);

    const CSprite* t = Sprite_Data(1);
    EXPECT_FALSE(t->transparent);
    EXPECT_TRUE(t->smooth);
    EXPECT_FALSE(t->preload);
    EXPECT_EQ(t->bboxRight, 9);  // not transparent: the whole frame
    EXPECT_EQ(t->bboxBottom, 19);
    EXPECT_EQ(t->boundingRadius, 23);  // ceil(sqrt(500))

    EXPECT_EQ(Sprite_Find("spr_tall"), 1);
    EXPECT_EQ(Sprite_Find("SPR_TALL"), -1);
    EXPECT_EQ(Sprite_Find(""), -1);
    EXPECT_STREQ(Sprite_Name(-1), "<undefined>");
    EXPECT_STREQ(Sprite_Name(2), "<undefined>");
    EXPECT_EQ(Sprite_Data(2), nullptr);
}

TEST_F(SpriteChunkTest, MasksAreBitRowsPerFrameOrSharedByAll)
{
    // 9 wide: a row takes two bytes and pixel 8 is bit 7 of the second.
    twpack::Game game;
    game.images.push_back(Picture("right", 9, 2, 8, 0, 8, 0));
    game.images.push_back(Picture("left", 9, 2, 0, 1, 0, 1));
    twpack::Sprite shared = SpriteOf("spr_shared", {"right", "left"});
    shared.precise = true;
    shared.sharedMask = true;
    game.sprites.push_back(shared);
    twpack::Sprite each = SpriteOf("spr_each", {"right", "left"});
    each.precise = true;
    game.sprites.push_back(each);
    ASSERT_TRUE(Load(game));

    const CSprite* s = Sprite_Data(0);
    ASSERT_TRUE(s->masksPresent);
    ASSERT_EQ(s->masks.size(), 1u);
    EXPECT_EQ(s->MaskFor(1), s->MaskFor(0));  // one mask serves both frames
    const SpriteMask& m = s->masks[0];
    EXPECT_EQ(m.width, 9);
    EXPECT_EQ(m.height, 2);
    EXPECT_TRUE(m.Solid(8, 0));
    EXPECT_FALSE(m.Solid(7, 0));
    EXPECT_TRUE(m.Solid(0, 1));

    const CSprite* e = Sprite_Data(1);
    ASSERT_EQ(e->masks.size(), 2u);
    EXPECT_TRUE(e->MaskFor(0)->Solid(8, 0));
    EXPECT_FALSE(e->MaskFor(0)->Solid(0, 1));
    EXPECT_TRUE(e->MaskFor(1)->Solid(0, 1));
    EXPECT_TRUE(e->MaskFor(-1)->Solid(0, 1));  // negative frames wrap
}

TEST_F(SpriteChunkTest, StripsAreCutIntoEqualFrames)
{
    ScratchFolder folder("strip");
    ASSERT_NE(folder.path, "");
    // 10 wide in 3 frames: 3 pixels each, the last column dropped.
    fixtures::PNGSpec spec;
    spec.width = 10;
    spec.height = 1;
    fixtures::Bytes row;
    for (int x = 0; x < 10; ++x) row.insert(row.end(), {(uint8_t)(x * 20), 0, 0, (uint8_t)(x == 4 ? 255 : 0)});
    spec.rows = {row};
    std::string path = folder.path + "/strip.png";
    WriteRaw(path, fixtures::MakePNG(spec));
    twpack::Game game;
    twpack::Sprite s;
    s.name = "spr_strip";
    s.strip = path;
    s.stripFrames = 3;
    s.precise = true;
    game.sprites.push_back(s);
    ASSERT_TRUE(Load(game));
    const CSprite* sprite = Sprite_Data(0);
    EXPECT_EQ(sprite->frameCount, 3);
    EXPECT_EQ(sprite->width, 3);
    ASSERT_EQ(sprite->masks.size(), 3u);
    EXPECT_TRUE(sprite->masks[1].Solid(1, 0));  // pixel 4 of the strip
    EXPECT_FALSE(sprite->masks[0].Solid(1, 0));
    EXPECT_EQ(sprite->bboxLeft, 1);
    EXPECT_EQ(sprite->bboxRight, 1);
}

// The extended form: kind 2 is a skeleton with its frame count and no
// entries, another kind an empty sprite of that kind (kind 1, vector data,
// below).
TEST_F(SpriteChunkTest, ExtendedRecordsTakeTheirKind)
{
    struct Case {
        uint32_t kind;
        int frames;
    };
    for (Case c : {Case{2, SPRITE_SKELETON_FRAMES}, Case{7, 0}, Case{0, 0}}) {
        GameFile_Reset();
        twpack::FileWriter w;
        w.BeginFile();
        w.BeginChunk("SPRT");
        w.U32(1);
        w.U32(w.Here() + 4);
        uint32_t record = w.Here();
        w.U32(record + 92);  // the name, after the record
        for (int k = 0; k < 13; ++k) w.U32(4);
        w.U32(0xFFFFFFFF);  // frame count -1
        w.U32(0);           // at 60: the mask count when the kind is 0
        w.U32(c.kind);
        w.U32(0);
        for (int k = 0; k < 5; ++k) w.U32(0);  // skeleton: no texts, no image
        w.Bytes("spr\0", 4);
        w.EndChunk();
        w.EndFile();
        bool ok = false;
        std::string log = LoadBoth(w.Bytes(), &ok);
        ASSERT_TRUE(ok) << c.kind << log;
        const CSprite* s = Sprite_Data(0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->kind, (int)c.kind);
        EXPECT_EQ(s->frameCount, c.frames) << c.kind;
        EXPECT_TRUE(s->entries.empty());
        EXPECT_STREQ(Sprite_Name(0), "spr");
        Sprite_Reset();
    }
}

// Vector sprites follow the other sprites; the record keeps its bbox and
// origin (not precise) or takes the timeline's box (precise, with masks);
// vector data that end early refuse the game.
TEST_F(SpriteChunkTest, VectorRecordsLoadTheirDataOrRefuseTheGame)
{
    twpack::Game game;
    game.images.push_back(Picture("img", 4, 4, 0, 0, 3, 3));
    game.sprites.push_back(SpriteOf("spr_bitmap", {"img"}));
    twpack::Sprite v;
    v.name = "spr_vector";
    v.originX = 3;
    twpack::VectorShapeDesc shape;
    shape.fills.push_back({});
    shape.polygons.push_back({{{0, 0}, {20, 0}, {0, 10}}});
    v.shapes.push_back(shape);
    v.vectorFrames.resize(2);
    for (twpack::VectorFrameDesc& f : v.vectorFrames) f.placements.push_back({});
    v.vectorFrames[1].placements[0].matrix[2] = 5;  // frame 1 moved 5 to the right
    game.vectorSprites.push_back(v);
    game.vectorSprites.push_back(v);
    game.vectorSprites[1].name = "spr_precise";
    game.vectorSprites[1].precise = true;
    ASSERT_TRUE(Load(game));
    const CSprite* s = Sprite_Data(1);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(Sprite_Name(1), "spr_vector");
    EXPECT_EQ(s->kind, SPRITE_KIND_VECTOR);
    EXPECT_EQ(s->frameCount, 2);
    EXPECT_EQ(s->width, 25);
    EXPECT_EQ(s->height, 10);
    EXPECT_EQ(s->originX, 3);
    EXPECT_EQ(s->BBox().right, 25);
    EXPECT_FALSE(s->masksPresent);
    EXPECT_EQ(s->GetFrameRect(1).left, 5);
    const CSprite* p = Sprite_Data(2);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->masksPresent);
    ASSERT_EQ(p->masks.size(), 2u);
    EXPECT_TRUE(p->masks[0].Solid(1, 1));
    EXPECT_FALSE(p->masks[0].Solid(18, 8));  // outside the triangle
    EXPECT_FALSE(p->masks[1].Solid(1, 1));   // frame 1 starts at 5
    EXPECT_TRUE(p->masks[1].Solid(6, 1));
    Sprite_Reset();

    // The same file with its vector data cut short.
    twpack::PackSettings settings;
    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    game.sprites.clear();
    game.vectorSprites.resize(1);
    ASSERT_TRUE(twpack::PackGame(game, settings, &out, &errors)) << Pack_ErrorText(errors);
    for (const twpack::ChunkInfo& c : out.chunks) {
        if (c.tag != "SPRT") continue;
        // The timeline's frame count (at the end of the data: frames of one
        // placement, 25 + 5 words each, after the 9-word timeline) made huge.
        uint32_t end = c.offset + 8 + c.length;
        uint32_t at = end - 4 * (2 * 30 + 8);
        GameFile_Reset();
        std::vector<uint8_t> bad(out.data);
        bad[at] = bad[at + 1] = bad[at + 2] = 0xFF;
        bool ok = true;
        std::string log = LoadBoth(bad, &ok);
        EXPECT_FALSE(ok);
        EXPECT_NE(log.find("The SPRT chunk is malformed"), std::string::npos) << log;
    }
}

// One record, bitmap form, with a name, frames entry offsets and masks as
// given; fields patched by the cases below.
struct Record {
    int32_t width = 8, height = 2, frames = 1, maskCount = 1;
    uint32_t entry = 0;        // 0: the record's own entry
    uint32_t name = 0;         // 0: the record's own name
    uint32_t recordAt = 0;     // 0: where it is
    int32_t countDelta = 0;    // added to the sprite count
    bool truncate = false;     // the file ends inside the record
};

std::vector<uint8_t> SpriteFile(const Record& r)
{
    twpack::FileWriter w;
    w.BeginFile();
    w.BeginChunk("SPRT");
    w.U32((uint32_t)(1 + r.countDelta));
    uint32_t table = w.Reserve(1);
    uint32_t record = w.Here();
    w.Patch32(table, r.recordAt != 0 ? r.recordAt : record);
    uint32_t nameWord = w.Here();
    w.U32(0);
    w.S32(r.width);
    w.S32(r.height);
    for (int k = 0; k < 11; ++k) w.U32(0);
    if (r.truncate) {
        w.EndChunk();
        w.EndFile();
        return w.Bytes();
    }
    w.S32(r.frames);
    uint32_t entryWord = w.Here();
    for (int k = 0; k < std::max(r.frames, 0) && k < 4; ++k) w.U32(0);
    w.S32(r.maskCount);
    for (int k = 0; k < 2; ++k) w.U32(0xFFFFFFFF);  // 8 x 2 bits, padded
    uint32_t entry = w.Here();
    for (int k = 0; k < 22; ++k) w.U8(1);
    w.Align4();
    uint32_t name = w.Here();
    w.Bytes("spr\0", 4);
    w.Patch32(nameWord, r.name != 0 ? r.name : name);
    if (r.frames > 0) w.Patch32(entryWord, r.entry != 0 ? r.entry : entry);
    w.EndChunk();
    w.EndFile();
    return w.Bytes();
}

TEST_F(SpriteChunkTest, DamagedRecordsRefuseTheGame)
{
    const uint32_t kFar = 0x7FFFFFF0;
    struct Case {
        const char* what;
        Record record;
        bool ok;
    };
    std::vector<Case> cases = {
        {"a good record", {}, true},
        {"a negative mask count is none", {.maskCount = -3}, true},
        {"more sprites than offsets", {.countDelta = 200}, false},
        {"a record outside the file", {.recordAt = kFar}, false},
        {"a name outside the file", {.name = kFar}, false},
        {"a negative width", {.width = -8}, false},
        {"a negative height", {.height = -1}, false},
        {"a frame count below -1", {.frames = -2}, false},
        {"more frames than the file holds", {.frames = 0x10000000}, false},
        {"an entry running past the end", {.entry = kFar}, false},
        {"masks running past the end", {.maskCount = 1000}, false},
        {"masks of a huge frame", {.width = 0x7FFFFFF, .height = 0x7FFFFFF}, false},
        {"a record the file ends in", {.truncate = true}, false},
    };
    for (const Case& c : cases) {
        GameFile_Reset();
        std::vector<uint8_t> bytes = SpriteFile(c.record);
        bool ok = false;
        std::string log = LoadBoth(bytes, &ok);
        EXPECT_EQ(ok, c.ok) << c.what << "\n" << log;
        if (!c.ok) {
            EXPECT_NE(log.find("The SPRT chunk is malformed"), std::string::npos) << c.what;
        }
        Sprite_Reset();
    }
}

}  // namespace
