// The packer's checks of what it numbers and measures: ids past the
// format's range and masks past a sprite's size are refused at the
// manifest line.
#include "LoaderTest.h"
#include "Sprite/Sprite_Vector.h"

using namespace loadertest;

namespace {

std::vector<std::string> Texts(const std::vector<twpack::Diagnostic>& diagnostics)
{
    std::vector<std::string> texts;
    for (const twpack::Diagnostic& d : diagnostics) texts.push_back(d.Text());
    return texts;
}

// Instances and tiles without an id are numbered after the highest id; past
// the highest id the file holds there is none left: an error at the entry.
TEST(PackerFiles, IdsPastTheRangeAreRefusedAtTheirEntry)
{
    const char* head = R"({"objects": {"o": {}}, "rooms": {"r": {)";
    const struct {
        std::string list;
        std::string error;    // "" packs
        uint32_t lastInstance = 0, lastTile = 0;  // the header's, when it packs
    } cases[] = {
        {R"("instances": [{"object": "o", "id": 2147483647},
{"object": "o"}])", "game.json:2:1: room r: no id is left for this instance: the ids in use reach 2147483647, the "
                    "highest there is"},
        {R"("instances": [{"object": "o", "id": 2147483646}, {"object": "o"}])", "", 2147483647u, 10000000u},
        {R"("instances": [{"object": "o", "id": 2147483646}, {"object": "o"},
{"object": "o"}])", "game.json:2:1: room r: no id is left for this instance: the ids in use reach 2147483647, the "
                    "highest there is"},
        {R"("tiles": [{"id": 2147483647},
{}])", "game.json:2:1: room r: no id is left for this tile: the ids in use reach 2147483647, the highest there is"},
        {R"("tiles": [{}, {"id": 2147483646}])", "", 100000u, 2147483647u},
    };
    for (const auto& c : cases) {
        std::string json = head + c.list + "}}}";
        twpack::PackSettings settings;
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        bool packed = twpack::PackManifest(json, settings, &out, &errors);
        EXPECT_EQ(packed, c.error.empty()) << json << "\n" << Pack_ErrorText(errors);
        if (!packed) {
            EXPECT_EQ(Texts(errors), std::vector<std::string>{c.error}) << json;
            continue;
        }
        uint32_t h = ChunkPayload(out, "GEN8");
        EXPECT_EQ(WordAt(out.data, h + 12), c.lastInstance) << json;
        EXPECT_EQ(WordAt(out.data, h + 16), c.lastTile) << json;
    }
}


// A precise vector sprite's masks are as large as its extents: past what
// the runner takes for a sprite they are refused at the sprite's entry;
// vast extents without masks pack, held at the int range.
TEST(PackerFiles, VectorMasksPastASpritesSizeAreRefused)
{
    auto sprite = [](const char* far, bool precise) {
        return std::string(R"({"vector_sprites": {
"v": {"precise": )") + (precise ? "true" : "false") +
               R"(, "shapes": [{"fills": [{}], "polygons": [{"points": [[0, 0], [)" + far + R"(, 0], [0, )" + far +
               R"(]]}]}], "frames": [{"placements": [{}]}]}}})";
    };
    const struct {
        std::string json;
        std::string error;  // "" packs
        int width = 0;      // the record's, when it packs
    } cases[] = {
        {sprite("1e9", true), "game.json:2:1: vector sprite v: its masks would be 1000000000 x 1000000000 pixels, "
                              "more than a sprite may have (16384 a side, 67108864 in all)"},
        {sprite("1e12", true), "game.json:2:1: vector sprite v: its masks would be 2147483647 x 2147483647 pixels, "
                               "more than a sprite may have (16384 a side, 67108864 in all)"},
        {sprite("16385", true), "game.json:2:1: vector sprite v: its masks would be 16385 x 16385 pixels, more than "
                                "a sprite may have (16384 a side, 67108864 in all)"},
        {sprite("8193", true), "game.json:2:1: vector sprite v: its masks would be 8193 x 8193 pixels, more than a "
                               "sprite may have (16384 a side, 67108864 in all)"},
        {sprite("1e12", false), "", 2147483647},
        {sprite("40", true), "", 40},
    };
    for (const auto& c : cases) {
        twpack::PackSettings settings;
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        bool packed = twpack::PackManifest(c.json, settings, &out, &errors);
        EXPECT_EQ(packed, c.error.empty()) << c.json << "\n" << Pack_ErrorText(errors);
        if (!packed) {
            EXPECT_EQ(Texts(errors), std::vector<std::string>{c.error}) << c.json;
            continue;
        }
        uint32_t record = WordAt(out.data, ChunkPayload(out, "SPRT") + 4);
        EXPECT_EQ((int)WordAt(out.data, record + 4), c.width) << c.json;
    }
}

// A mask marks the pixels whose centres lie in a filled polygon: a polygon
// of no area marks none (not the line it lies on across the mask).
TEST(PackerFiles, VectorMasksHoldOnlyFilledPixels)
{
    twpack::PackOutput out = PackOrFail(R"({"vector_sprites": {"v": {"precise": true,
      "shapes": [{"fills": [{}], "polygons": [{"points": [[0, 0], [10, 0], [10, 10], [0, 10]]},
                                              {"points": [[0, 15.5], [30, 15.5], [35, 15.5]]},
                                              {"points": [[5, 5], [5, 5], [5, 5]]},
                                              {"points": [[39, 19], [40, 19], [40, 20]], "fill": -1}]}],
      "frames": [{"placements": [{}]}]}}})");
    uint32_t record = WordAt(out.data, ChunkPayload(out, "SPRT") + 4);
    CVectorData v;
    ASSERT_TRUE(v.Parse(&out.data[record + 72], (u32)(out.data.size() - record - 72)));
    ASSERT_EQ(v.masks.size(), 1u);
    EXPECT_EQ(v.maskWidth, 40);
    EXPECT_EQ(v.maskHeight, 20);
    std::string rows;
    for (int y = 0; y < v.maskHeight; ++y) {
        int solid = 0;
        for (int x = 0; x < v.maskWidth; ++x) solid += v.masks[0][(size_t)y * v.maskWidth + x] != 0;
        rows += std::to_string(solid) + " ";
    }
    EXPECT_EQ(rows, "10 10 10 10 10 10 10 10 10 10 0 0 0 0 0 0 0 0 0 0 ");
}

}  // namespace
