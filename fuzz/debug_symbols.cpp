// The debug-symbol file as the runner reads it beside a game: each input is
// written as the ".vxdebug" file of a small fixed game (compiled code), which
// start-up's game loading reads; the game's code objects then take their
// texts and line tables from it, every piece of code is placed in the game's
// files at bytes across its text, and the game plays until its code divides
// by zero, whose error report gives the line and the place.
// TW_FUZZ_WRITE_SEEDS=DIR writes the game's own debug symbols and copies
// with a place near the int range.
#include "FixedGame.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Base/EngineExit.h"
#include "Code/Code.h"
#include "Game/GameFile.h"
#include "Runner/Runner_Form.h"

namespace {

const char kGame[] = R"({
  "name": "fuzz_debug",
  "scripts": {"scr_sum": "var t, i;\nt = 0;\nfor (i = 0; i < 3; i += 1) {\n\tt += i;\n}\nreturn t;"},
  "objects": {
    "obj": {
      "events": {
        "create": "x = scr_sum();\r\ny = \"text\";\nif (x > 100) {\n  z = 1;\n}",
        "step": "n += 1;\nif (n == 2) {\n  w = 1 / (n - 2);\n}"
      }
    }
  },
  "rooms": {"rm": {"instances": [{"object": "obj"}]}}
})";

std::vector<uint8_t>& Symbols()
{
    static std::vector<uint8_t> symbols;
    return symbols;
}

u32 Word(const std::vector<uint8_t>& b, size_t at)
{
    u32 v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The game's symbols with the first run of the first place record given
// line and column.
std::vector<uint8_t> WithPlace(u32 line, u32 column)
{
    std::vector<uint8_t> b = Symbols();
    for (size_t at = 8; at + 8 <= b.size(); at += 8 + Word(b, at + 4)) {
        if (std::memcmp(b.data() + at, "SRCF", 4) != 0) continue;
        u32 record = Word(b, at + 12);
        fuzz::Require(record + 24 <= b.size(), "the place record lies outside the symbols");
        std::memcpy(b.data() + record + 16, &line, 4);
        std::memcpy(b.data() + record + 20, &column, 4);
        return b;
    }
    fuzz::Require(false, "the symbols hold no places");
    return b;
}

void WriteSeeds(const char* dir)
{
    const std::vector<uint8_t>& own = Symbols();
    fuzz::WriteSeedFile(dir, "game", -1, own.data(), own.size());
    const struct {
        const char* name;
        u32 line, column;
    } places[] = {
        {"regress_place_line_max", 0x7FFFFFFF, 1},
        {"regress_place_line_negative", 0x80000000u, 1},
        {"regress_place_column_max", 1, 0x7FFFFFFF},
        {"regress_place_all_ones", 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"place_zero", 0, 0},
    };
    for (const auto& p : places) {
        std::vector<uint8_t> b = WithPlace(p.line, p.column);
        fuzz::WriteSeedFile(dir, p.name, -1, b.data(), b.size());
    }
    fuzz::WriteSeedFile(dir, "cut", -1, own.data(), own.size() / 2);
}

// Every piece of code, placed at bytes across its text: a place found is
// one a message can print.
void PlaceTheCode()
{
    for (int i = 0; i < g_GameFile.codeCount; ++i) {
        CCode code;
        CCode_FromIndex(&code, i, false);
        if (code.name == nullptr || code.text == nullptr) continue;
        u32 length = (u32)std::strlen(code.text);
        u32 step = length / 16 + 1;
        for (u32 offset = 0; offset <= length; offset += step) {
            CodeSourcePlace place;
            if (!Code_SourcePlace(code.name, code.text, offset, &place)) continue;
            fuzz::Require(place.file != nullptr && place.line >= 1 && place.column >= 1, "a place that cannot be");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartEngine();
    twpack::PackOutput out = fuzz::PackFixedGame(kGame, twpack::CodeMode::Compiled);
    fuzz::Require(!out.debugSymbols.empty(), "the fixed game has no debug symbols");
    fuzz::WriteBundleFile("game.ios", out.data.data(), out.data.size());
    Symbols() = out.debugSymbols;
    fuzz::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return -1;
    fuzz::WriteBundleFile("game.vxdebug", data, size);
    fuzz::LoadFixedGameFile();
    if (fuzz::LoadGame(g_GameFile.data, g_GameFile.size)) {
        PlaceTheCode();
        fuzz::PlayGame(fuzz::kGameFrames);
    }
    fuzz::ResetGame();
    fuzz::ClearSaveFolder();
    return 0;
}
