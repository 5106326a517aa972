// The ds_grid built-ins called with extreme arguments, as game code calls
// them: every handle, coordinate, offset, radius and size may be an int
// limit, just past one, -1, NaN, an infinity, a fraction or any real.
//
// Input: two bytes, the sizes of the grids 0 and 1 (0..8 each); then calls,
// each a byte naming the built-in and a byte per argument picking its value
// (kValues, a small integer, or 0xFF followed by the real's 8 bytes). A text
// the last call returned (ds_grid_write) can be an argument. After every call
// each grid must hold a size its block can have.
#include "FuzzSupport.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Base/EngineExit.h"
#include "Base/MemoryManager.h"
#include "Base/Random.h"
#include "Code/Builtin.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Function/Function_DSGrid.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSGrid.h"

namespace {

// Grids of up to 65,536 cells: calls over whole grids stay quick, and sizes
// past the limit are refused as memory running out is.
constexpr int kGridBlockLimit = 1 << 20;
constexpr int kMaxCalls = 64;

const char* const kBuiltins[] = {
    "ds_grid_create", "ds_grid_destroy", "ds_grid_copy", "ds_grid_resize", "ds_grid_width", "ds_grid_height",
    "ds_grid_clear", "ds_grid_set", "ds_grid_set_pre", "ds_grid_set_post", "ds_grid_add", "ds_grid_multiply",
    "ds_grid_set_region", "ds_grid_add_region", "ds_grid_multiply_region", "ds_grid_set_disk", "ds_grid_add_disk",
    "ds_grid_multiply_disk", "ds_grid_set_grid_region", "ds_grid_add_grid_region", "ds_grid_multiply_grid_region",
    "ds_grid_get", "ds_grid_get_sum", "ds_grid_get_max", "ds_grid_get_min", "ds_grid_get_mean",
    "ds_grid_get_disk_sum", "ds_grid_get_disk_max", "ds_grid_get_disk_min", "ds_grid_get_disk_mean",
    "ds_grid_value_exists", "ds_grid_value_x", "ds_grid_value_y", "ds_grid_value_disk_exists",
    "ds_grid_value_disk_x", "ds_grid_value_disk_y", "ds_grid_shuffle", "ds_grid_write", "ds_grid_read",
    "ds_grid_sort",
};
constexpr int kBuiltinCount = (int)(sizeof kBuiltins / sizeof kBuiltins[0]);
// One more call past the built-ins: release mode on or off (the unchecked
// ds_grid_set and ds_grid_get), its argument picked as the others are.
constexpr int kReleaseMode = kBuiltinCount;

const double kValues[] = {
    -2147483648.0, 2147483647.0, -1, NAN, INFINITY, -INFINITY, -2147483649.0, 2147483648.0, 0.5, 1.5, 2.5, -0.5,
    1e300, -1e300, 4.9e-324, 65536, 46341, 134217727, 134217728, 4294967296.0, 0.49999999999999994,
};
constexpr int kValueCount = (int)(sizeof kValues / sizeof kValues[0]);
// Picks after the reals: a text, the last text returned, a string without
// text; then small integers from -4.
constexpr int kPickText = kValueCount, kPickLastText = kValueCount + 1, kPickNullText = kValueCount + 2;
constexpr int kFirstInteger = kValueCount + 3;
constexpr u8 kPickRaw = 0xFF;

struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    bool More() const { return at < size; }
    u8 Byte() { return at < size ? data[at++] : 0; }
};

// A text returned longer than this is an argument only as the text
// ds_grid_read reads: copied into each of 65,536 cells it takes minutes.
constexpr size_t kCellTextLimit = 4096;

VMValue Pick(Reader& r, const VMValue& lastText, bool anyLength)
{
    VMValue v{};
    u8 b = r.Byte();
    if (b == kPickRaw) {
        double d = 0;
        u8 bytes[8] = {};
        for (u8& x : bytes) x = r.Byte();
        std::memcpy(&d, bytes, 8);
        Value_SetReal(&v, d);
    } else if (b < kValueCount) {
        Value_SetReal(&v, kValues[b]);
    } else if (b == kPickText || b == kPickLastText) {
        v.kind = VALUE_STRING;
        const char* text = b == kPickText ? "ab" : lastText.kind == VALUE_STRING ? lastText.str : nullptr;
        if (text != nullptr && !anyLength && std::strlen(text) > kCellTextLimit) text = "ab";
        v.str = text != nullptr ? MEM_STRDUP(text) : nullptr;
    } else if (b == kPickNullText) {
        v.kind = VALUE_STRING;
    } else {
        Value_SetReal(&v, (double)(b - kFirstInteger - 4));
    }
    return v;
}

// Every grid's size fits its block.
void CheckGrids()
{
    for (int h = 0; h < g_DSGrids.count; ++h) {
        const CDS_Grid* g = g_DSGrids.Get(h);
        if (g == nullptr) continue;
        s64 cells = (s64)g->Width() * g->Height();
        fuzz::Require(g->Width() >= 0 && g->Height() >= 0 && cells <= kDSGridMaxCells, "a grid of a bad size");
        fuzz::Require(cells * (s64)sizeof(VMValue) <= kGridBlockLimit, "a grid past the block limit");
    }
}

// Calls entry with its arguments; false when the call ended the run.
bool Call(int id, int argc, VMValue* args, VMValue* result)
{
    g_Code.currentBuiltin = &g_Builtins[id];
    bool ran = true;
    try {
        g_Builtins[id].function(result, nullptr, nullptr, argc, args);
    } catch (const EngineExit&) {
        ran = false;
    }
    g_Code.currentBuiltin = nullptr;
    return ran;
}

int g_ids[kBuiltinCount];

// ---- Seeds ----

// An input being written: calls by name, arguments as picks.
struct Seed {
    std::string bytes;
    Seed(int w0, int h0, int w1, int h1) { bytes = {(char)(w0 + 9 * w1), (char)(h0 + 9 * h1)}; }
    Seed& Call(const char* name)
    {
        for (int i = 0; i < kBuiltinCount; ++i)
            if (std::strcmp(kBuiltins[i], name) == 0) bytes += (char)i;
        return *this;
    }
    Seed& Int(int n)  // -4 and up
    {
        bytes += (char)(kFirstInteger + 4 + n);
        return *this;
    }
    Seed& Value(double d)  // one of kValues
    {
        for (int i = 0; i < kValueCount; ++i)
            if (kValues[i] == d || (std::isnan(d) && std::isnan(kValues[i]))) bytes += (char)i;
        return *this;
    }
    Seed& Pick(int pick)  // a raw byte: a pick, or the release-mode call
    {
        bytes += (char)pick;
        return *this;
    }
};

void WriteSeed(const char* dir, const char* name, const Seed& seed)
{
    fuzz::WriteSeedFile(dir, name, -1, seed.bytes.data(), seed.bytes.size());
}

// TW_FUZZ_WRITE_SEEDS=DIR: the calls that once wrote outside a grid or tried
// a block no manager gives, and a few ordinary ones.
void WriteSeeds(const char* dir)
{
    Seed region(4, 3, 4, 3);
    region.Call("ds_grid_set_grid_region").Int(0).Int(1).Int(0).Int(0).Int(3).Int(2).Value(-2147483648.0).Int(0);
    region.Call("ds_grid_add_grid_region").Int(0).Int(1).Int(0).Int(0).Int(3).Int(2).Int(0).Value(-2147483648.0);
    region.Call("ds_grid_get_sum").Int(0).Int(0).Int(0).Int(3).Int(2);
    WriteSeed(dir, "regress_grid_region_int_min", region);
    Seed create(2, 2, 1, 1);
    create.Call("ds_grid_create").Value(2147483647.0).Value(2147483647.0);
    create.Call("ds_grid_resize").Int(0).Value(2147483647.0).Int(2);
    create.Call("ds_grid_resize").Int(1).Value(INFINITY).Value(INFINITY);
    create.Call("ds_grid_width").Int(0);
    WriteSeed(dir, "regress_grid_create_vast", create);
    Seed calls(3, 3, 2, 4);
    calls.Call("ds_grid_set").Int(0).Int(1).Int(1).Pick(kPickText);
    calls.Call("ds_grid_set_disk").Int(1).Int(1).Int(1).Value(INFINITY).Int(7);
    calls.Call("ds_grid_add_region").Int(0).Value(NAN).Int(0).Value(2147483647.0).Int(9).Int(2);
    calls.Call("ds_grid_value_disk_x").Int(0).Value(1.5).Value(-1).Value(2.5).Pick(kPickText);
    calls.Call("ds_grid_write").Int(0);
    calls.Call("ds_grid_read").Pick(0).Int(1).Pick(kPickLastText);  // two arguments: grid 1, the text
    calls.Call("ds_grid_sort").Int(1).Value(-0.5).Int(1);
    calls.Call("ds_grid_shuffle").Int(1);
    calls.Pick(kReleaseMode).Int(1);
    calls.Call("ds_grid_set").Int(0).Value(-2147483648.0).Int(0).Int(5);
    calls.Call("ds_grid_get").Int(1).Int(2).Value(2147483648.0);
    WriteSeed(dir, "seed_calls", calls);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartEngineOrWriteSeeds(WriteSeeds);
    MemoryManager::SetBlockLimit(kGridBlockLimit);
    for (int i = 0; i < kBuiltinCount; ++i)
        fuzz::Require(Builtin_Find(kBuiltins[i], &g_ids[i]), "a grid built-in is not registered");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 4096) return -1;
    fuzz::StartEngine();
    g_Code.showErrors = false;
    Error_Reset();
    g_Code.errorFlag = false;
    Random_SetSeed(1);
    Reader r{data, size};
    DSGrid_Create(r.Byte() % 9, r.Byte() % 9);
    DSGrid_Create(data[0] / 9 % 9, data[1] / 9 % 9);
    VMValue lastText{};
    for (int n = 0; n < kMaxCalls && r.More(); ++n) {
        int pick = r.Byte() % (kBuiltinCount + 1);
        VMValue args[8] = {};
        int argc = pick == kReleaseMode ? 1 : g_Builtins[g_ids[pick]].argCount;
        bool read = pick < kBuiltinCount && std::strcmp(kBuiltins[pick], "ds_grid_read") == 0;
        // ds_grid_read takes a third argument when given one.
        if (read && (r.Byte() & 1) != 0) argc = 3;
        for (int i = 0; i < argc; ++i) args[i] = Pick(r, lastText, read && i == 1);
        bool ran = true;
        VMValue result{};
        if (pick == kReleaseMode) {
            DSGrid_RegisterAccessors(args[0].kind == VALUE_REAL && args[0].real > 0.5 ? 0 : 1);
        } else {
            ran = Call(g_ids[pick], argc, args, &result);
        }
        for (int i = 0; i < argc; ++i) Value_Free(&args[i]);
        if (result.kind == VALUE_STRING) {
            Value_Free(&lastText);
            lastText = result;
        } else {
            Value_Free(&result);
        }
        CheckGrids();
        if (!ran) break;
        // One report an input: each clears 200 KB for its text, and what
        // the calls do is the same without the later ones.
        if (g_Code.errorOccurred) g_Code.errorAborting = true;
    }
    Value_Free(&lastText);
    DSGrid_RegisterAccessors(1);
    DS_Reset();
    Error_Reset();
    g_Code.errorFlag = false;
    return 0;
}
