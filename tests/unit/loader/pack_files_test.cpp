// The packer's checks of what it numbers and measures: ids past the
// format's range and masks past a sprite's size are refused at the
// manifest line.
#include "LoaderTest.h"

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

}  // namespace
