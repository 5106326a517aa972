// Truncated and corrupted game files: every case must end by refusing the
// file (a load error, status 1, or a failed walk) or by loading it, and
// never by a crash, a hang or a sanitizer report; the code of a compiled game
// that loads runs too. The mutations: files cut short, chunk length words,
// offsets and counts sent wild or past the end, bit flips, chunks
// duplicated and swapped, and changed CODE words. The cases load one after
// another in the test's process.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "LoaderTest.h"
#include "Code/Code.h"
#include "Code/VM.h"
#include "support/TempFolder.h"
#include "support/VMHarness.h"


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

// Runs every code entry of the loaded game on the harness's instance; a run
// that has not ended after a while is interrupted. Any end is an outcome;
// only a crash or a sanitizer report is not.
void RunEveryEntry()
{
    for (int i = 0; i < Code_GameData().entryCount; ++i) {
        CCode* code = CCode_FromIndex(new CCode, i, false);
        std::mutex lock;
        std::condition_variable done;
        bool ended = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> guard(lock);
            if (!done.wait_for(guard, std::chrono::milliseconds(200), [&] { return ended; })) VM_RequestInterrupt();
        });
        RunUntilEnd([&] { VMHarness::Run(code, nullptr); });
        {
            std::lock_guard<std::mutex> guard(lock);
            ended = true;
        }
        done.notify_one();
        watchdog.join();
        VM_ClearInterrupt();
        delete code;
    }
}

// The chunk headers of a container, in order.
std::vector<uint32_t> ChunkHeaders(const std::vector<uint8_t>& file)
{
    std::vector<uint32_t> headers;
    for (uint32_t pos = 8; pos + 8 <= file.size(); pos += 8 + WordAt(file, pos + 4)) headers.push_back(pos);
    return headers;
}

std::vector<uint8_t> ChunkBytes(const std::vector<uint8_t>& file, uint32_t header)
{
    return std::vector<uint8_t>(file.begin() + header, file.begin() + header + 8 + WordAt(file, header + 4));
}

// The container of the chunks, its length word made to fit.
std::vector<uint8_t> Joined(const std::vector<uint8_t>& file, const std::vector<std::vector<uint8_t>>& chunks)
{
    std::vector<uint8_t> out(file.begin(), file.begin() + 8);
    for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    Write_U32(out.data() + 4, (u32)out.size() - 8);
    return out;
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
    std::vector<uint32_t> headers = ChunkHeaders(good);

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
    // Chunks duplicated, and neighbours swapped: the offsets inside them no
    // longer hold.
    std::vector<std::vector<uint8_t>> chunks;
    for (uint32_t h : headers) chunks.push_back(ChunkBytes(good, h));
    for (size_t i = 0; i < chunks.size(); ++i) {
        std::vector<std::vector<uint8_t>> twice = chunks;
        twice.insert(twice.begin() + (long)i, chunks[i]);
        out.push_back({"chunk " + std::to_string(i) + " twice", Joined(good, twice), false});
        if (i + 1 < chunks.size()) {
            std::vector<std::vector<uint8_t>> swapped = chunks;
            std::swap(swapped[i], swapped[i + 1]);
            out.push_back({"chunks " + std::to_string(i) + " and " + std::to_string(i + 1) + " swapped",
                           Joined(good, swapped), false});
        }
    }
    // Single bits flipped, at places a fixed seed picks.
    std::mt19937 random(20240611u);
    for (int k = 0; k < 300 && good.size() > 8; ++k) {
        size_t at = 8 + random() % (good.size() - 8);
        int bit = (int)(random() % 8);
        std::vector<uint8_t> b = good;
        b[at] ^= (uint8_t)(1u << bit);
        out.push_back({"bit " + std::to_string(bit) + " of byte " + std::to_string(at), b, false});
    }
    // Every word of the code entries changed: the opcode, the type fields,
    // a branch's offset, an operand.
    for (uint32_t h : headers) {
        if (std::memcmp(good.data() + h, "CODE", 4) != 0) continue;
        uint32_t payload = h + 8, count = WordAt(good, payload);
        for (uint32_t e = 0; e < count; ++e) {
            uint32_t entry = WordAt(good, payload + 4 + 4 * e), length = WordAt(good, entry + 4);
            for (uint32_t pos = entry + 8; pos + 4 <= entry + 8 + length; pos += 4) {
                uint32_t w = WordAt(good, pos);
                for (uint32_t changed : {w ^ 0x01000000u, w ^ 0x1F000000u, w ^ 0x40000000u, w ^ 0x00F00000u,
                                         w ^ 0x000F0000u, w ^ 0x00000001u, w ^ 0x00FFFFFFu, ~w, 0xFFFF0000u,
                                         0x9E000000u}) {
                    std::vector<uint8_t> b = good;
                    Write_U32(b.data() + pos, changed);
                    out.push_back({"code word at " + std::to_string(pos) + " = " + std::to_string(changed), b, false});
                }
            }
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
    // Code that runs writes into scratch areas only.
    FileAreaPaths areas;
    areas.MakeAreas("fuzz");
    ASSERT_EQ(Load(good), LOADED);
    int loaded = 0, refused = 0;
    for (const Variant& v : Corruptions(good)) {
        int outcome = Load(v.bytes);
        if (outcome == LOADED && Code_GameData().compiled) RunEveryEntry();
        EXPECT_TRUE(outcome == LOADED || outcome == REFUSED || outcome == LOAD_ERROR)
            << v.what << ": outcome " << outcome;
        if (v.mustRefuse) {
            EXPECT_NE(outcome, LOADED) << v.what;
        }
        (outcome == LOADED ? loaded : refused)++;
    }
    EXPECT_GT(refused, 0);
    areas.RemoveAreas();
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
