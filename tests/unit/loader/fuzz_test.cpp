// Truncated and corrupted game files: every case must end by refusing the
// file (a load error, status 1, or a failed walk) or by loading it, and
// never by a crash or a sanitizer report. The cases load one after another
// in the test's process.
#include "LoaderTest.h"


using namespace loadertest;

namespace {

enum Outcome { LOADED = 10, REFUSED = 11, LOAD_ERROR = EXIT_STATUS_LOAD_FAILED };

int Load(const std::vector<uint8_t>& bytes)
{
    int outcome = REFUSED;
    RunEnd end = RunUntilEnd([&] {
        GameFile_Reset();
        Code_Load(Block(bytes), (u32)bytes.size());
        outcome = LoadGameData() ? LOADED : REFUSED;
    });
    return end.status >= 0 ? end.status : outcome;
}

struct Variant {
    std::string what;
    std::vector<uint8_t> bytes;
    bool mustRefuse;
};

// Files cut short, chunks with wrong lengths, and offsets sent wild.
std::vector<Variant> Corruptions(const std::vector<uint8_t>& good)
{
    std::vector<Variant> out;
    // Chunk headers, walking the container.
    std::vector<uint32_t> headers;
    for (uint32_t pos = 8; pos + 8 <= good.size(); pos += 8 + WordAt(good, pos + 4)) headers.push_back(pos);

    for (uint32_t h : headers) {
        for (int delta : {-5, -1, 0, 1, 4, 9}) {
            int64_t cut = (int64_t)h + delta;
            if (cut <= 0 || cut >= (int64_t)good.size()) continue;
            std::vector<uint8_t> b(good.begin(), good.begin() + cut);
            out.push_back({"cut at " + std::to_string(cut), b, true});
            // The same cut with the container's length word made to fit:
            // a shorter file, which may load.
            if (b.size() >= 8) {
                Write_U32(b.data() + 4, (u32)b.size() - 8);
                out.push_back({"cut at " + std::to_string(cut) + ", length fixed", b, false});
            }
        }
        uint32_t length = WordAt(good, h + 4);
        for (uint32_t wrong : {0xFFFFFFFFu, length + 4, length - 4, length + 1, 0x80000000u, 0u}) {
            if (wrong == length) continue;
            std::vector<uint8_t> b = good;
            Write_U32(b.data() + h + 4, wrong);
            out.push_back({"chunk at " + std::to_string(h) + " length " + std::to_string(wrong), b, false});
        }
    }
    // Every word that looks like an offset, and every count-like word, sent
    // wild.
    for (uint32_t pos = 8; pos + 4 <= good.size(); pos += 4) {
        uint32_t w = WordAt(good, pos);
        bool offset = w >= 8 && w < good.size();
        bool count = w > 0 && w < 64;
        if (!offset && !count) continue;
        for (uint32_t wild : {0xFFFFFFF0u, (uint32_t)good.size(), (uint32_t)good.size() - 1, 1u}) {
            std::vector<uint8_t> b = good;
            Write_U32(b.data() + pos, wild);
            out.push_back({"word at " + std::to_string(pos) + " = " + std::to_string(wild), b, false});
        }
    }
    return out;
}

void FuzzFile(const std::vector<uint8_t>& good)
{
    ASSERT_EQ(Load(good), LOADED);
    int loaded = 0, refused = 0;
    for (const Variant& v : Corruptions(good)) {
        int outcome = Load(v.bytes);
        EXPECT_TRUE(outcome == LOADED || outcome == REFUSED || outcome == LOAD_ERROR)
            << v.what << ": outcome " << outcome;
        if (v.mustRefuse) {
            EXPECT_NE(outcome, LOADED) << v.what;
        }
        (outcome == LOADED ? loaded : refused)++;
    }
    EXPECT_GT(refused, 0);
}

TEST(LoaderFuzz, SourceGame)
{
    twpack::PackOutput out = PackOrFail(R"({
      "name": "fuzz", "window": {"width": 64, "height": 48},
      "options": {"constants": {"K": 1}},
      "scripts": {"s": "return 1;"},
      "objects": {"o": {"events": {"create": "a = 1;", "alarm2": "b = 2;"}}, "p": {"parent": "o"}},
      "rooms": {"r": {"creation_code": "c = 3;", "instances": [{"object": "o", "x": 1, "y": 2}]}},
      "paths": {"pa": {"points": [[0, 0], [1, 1]]}},
      "timelines": {"t": {"5": "d = 4;"}}
    })");
    FuzzFile(out.data);
}

TEST(LoaderFuzz, CodeChunks)
{
    TestFunctionId();
    const uint32_t operands[4] = {VMREF_WHOLE | VMREF_IMMEDIATE_TARGET | 16u, 0, VMREF_INSTANCE_ID, (uint32_t)-16};
    Built b = Build(operands, {{"a", 2, 0}}, {{"loader_test_fn", 2, 3}});
    FuzzFile(b.bytes);
}

TEST(LoaderFuzz, CompiledGame)
{
    TestFunctionId();
    twpack::PackOutput out = PackOrFail(R"({
      "objects": {"o": {"events": {
        "create": "a = 1; b = \"text\"; loader_test_fn(a, b, \"more\");",
        "step": "a += 1; global.g = a; loader_test_fn(a, global.g);"}}},
      "rooms": {"r": {"instances": [{"object": "o", "creation_code": "c = \"x\";"}]}}
    })", twpack::CodeMode::Compiled);
    FuzzFile(out.data);
}

TEST(LoaderFuzz, Extensions)
{
    twpack::PackOutput out = PackOrFail(R"({
      "extensions": {
        "P": {"class": "C", "tag": "t", "files": [
          {"name": "a.ext", "init": "fa", "final": "fb", "functions": {
            "fa": {"args": ["string", "real"], "returns": "string"}, "fb": {"args": "any", "id": 7}}},
          {"name": "b.dll", "kind": "library", "functions": {"fc": {}}}]},
        "Q": {"class": "D", "files": [{"name": "c.ext"}]}
      },
      "rooms": {"r": {}}
    })");
    FuzzFile(out.data);
}

TEST(LoaderFuzz, Shaders)
{
    twpack::PackOutput out = PackOrFail(R"({
      "shaders": {"sh_a": {"vertex": "v", "fragment": "f", "attributes": ["in_Position", "in_Colour"]},
                  "sh_b": {"vertex": "v2", "fragment": "f2"}},
      "rooms": {"r": {}}
    })");
    FuzzFile(out.data);
}

TEST(LoaderFuzz, TexturePages)
{
    std::vector<uint8_t> bytes = Container({{"TPAG", Words({1, 24, 0, 0, 0, 0, 0, 0})},
                                            {"TXTR", Words({1, 64, 1, 72, 0x474E5089})}});
    FuzzFile(bytes);
}

}  // namespace
