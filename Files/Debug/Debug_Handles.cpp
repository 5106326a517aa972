/*
 * Turns runtime objects into the numbers the IDE holds, and back again. A code handle packs a code
 * index into its upper word and a byte offset into its lower word. An array handle is a serial
 * number kept in two maps that always change together. To find the entry a frame's buffer belongs
 * to, its data address is looked up in a sorted index of entry start addresses, rebuilt lazily
 * whenever the game data's base or entry count changes. A breakpoint handle is accepted only after
 * its whole code object has been decoded and the offset lands on an instruction start.
 */
#include "Debug/Debug_Handles.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Code/Code.h"
#include "Code/VMOpcodes.h"
#include "Code/VMValue.h"
#include "Debug/Debug_Protocol.h"

namespace {

// Where each compiled entry's byte code lies, sorted by address; rebuilt
// when the game data changes.
struct EntryIndex {
    const u8* base = nullptr;
    // Starting at -1 makes the first Refresh differ from any real entry count, so the index is
    // always built once, even for empty game data.
    int count = -1;
    std::vector<std::pair<const u8*, int>> starts;

    void Refresh()
    {
        const CodeGameData& g = Code_GameData();
        if (g.base == base && g.entryCount == count) return;
        base = g.base;
        count = g.entryCount;
        starts.clear();
        if (g.base == nullptr || g.entryOffsets == nullptr) return;
        for (int i = 0; i < g.entryCount; ++i) {
            u32 offset = g.entryOffsets[i];
            // An entry's byte code begins 8 bytes past its recorded offset; offset 100 gives base
            // + 108. Offsets that leave fewer than 8 bytes before the end are left out, and the
            // check is written so the subtraction cannot wrap.
            if (offset <= g.size && g.size - offset >= 8) starts.emplace_back(g.base + offset + 8, i);
        }
        // Pairs sort by address first, which the binary search in Find relies on.
        std::sort(starts.begin(), starts.end());
    }

    int Find(const u8* data)
    {
        Refresh();
        // Real indices are never below 0, so the probe with -1 sorts before any pair at the same
        // address, and lower_bound lands on the exact start. An address inside an entry, not at
        // its start, gives -1.
        auto it = std::lower_bound(starts.begin(), starts.end(), std::make_pair(data, -1));
        return it != starts.end() && it->first == data ? it->second : -1;
    }
};

struct ArrayHandles {
    std::unordered_map<u64, VMArray*> byHandle;
    std::unordered_map<VMArray*, u64> byArray;
    // Serials start at 1 so that 0 can keep meaning no array. They are never reused until Reset.
    u64 next = 1;
};

EntryIndex g_entries;
ArrayHandles g_arrays;

u64 CodeHandle(u32 index)
{
    // Index 0 gives 0x100000000 (offset 0). kDebugMissing gives 0, the handle of code with no
    // index.
    return index != kDebugMissing ? (u64)(index + 1) << 32 : 0;
}

u32 CodeIndexOfEntry(int index)
{
    return index >= 0 ? (u32)index : kDebugMissing;
}

// The live code object a handle's upper word names, or null.
const CCode* CodeOfHandle(u64 handle)
{
    u32 key = (u32)(handle >> 32);
    // A source code number n has code index kSourceCodeIndexBase - 1 + n and key
    // kSourceCodeIndexBase + n, so n = key - kSourceCodeIndexBase. For example, n = 1 has key
    // 0x80000001. Smaller keys are searched for in the live list, which accepts only code that
    // still has byte code.
    if (key > kSourceCodeIndexBase) return Code_SourceByNumber(key - kSourceCodeIndexBase);
    for (const CCode* c = Code_LiveHead(); c != nullptr; c = c->liveNext)
        if ((u32)c->index + 1 == key && c->code != nullptr && c->code->data != nullptr) return c;
    return nullptr;
}

}  // namespace

void DebugHandle_ArrayFreed(VMArray* array)
{
    auto it = g_arrays.byArray.find(array);
    if (it == g_arrays.byArray.end()) return;
    g_arrays.byHandle.erase(it->second);
    g_arrays.byArray.erase(it);
}

u32 DebugHandle_CodeIndex(const CCode* code)
{
    if (code == nullptr) return kDebugMissing;
    // A nonzero sourceNumber marks code the runner compiled; it takes the upper half of the index
    // range.
    if (code->sourceNumber != 0) return kSourceCodeIndexBase - 1 + code->sourceNumber;
    return CodeIndexOfEntry(code->index);
}

u64 DebugHandle_OfCode(const CCode* code)
{
    if (code == nullptr || code->code == nullptr || code->code->data == nullptr) return 0;
    return CodeHandle(DebugHandle_CodeIndex(code));
}

u64 DebugHandle_OfBuffer(const VMBuffer* code)
{
    if (code == nullptr || code->data == nullptr) return 0;
    if (const CCode* source = Code_SourceOfBuffer(code)) return DebugHandle_OfCode(source);
    // Any other buffer is matched by its data address against entry starts. A buffer that does not
    // start an entry gets handle 0.
    return CodeHandle(CodeIndexOfEntry(g_entries.Find(code->data)));
}

bool DebugCode_Decodes(const u8* code, u32 size, bool* starts)
{
    // Each instruction is a 4-byte word, sometimes followed by an operand, so a size that is not a
    // multiple of 4 cannot decode.
    if (size % 4 != 0) return false;
    u32 pos = 0;
    while (pos < size) {
        if (starts != nullptr) starts[pos / 4] = true;
        u32 word;
        std::memcpy(&word, code + pos, 4);
        u32 next = pos + 4;
        // Bit 30 marks an operand; its size comes from the 4-bit type in bits 16 to 19.
        if (word & 0x40000000u) next += (u32)VM_OperandSize((int)((word >> 16) & 15));
        // An operand that runs past the end fails the whole decode. In that case starts may be
        // left partly marked.
        if (next > size) return false;
        pos = next;
    }
    return true;
}

u32* DebugHandle_Instruction(u64 handle, const char** why)
{
    *why = nullptr;
    u32 offset = (u32)handle;
    // Upper word 0 is the handle of code without an index, so it never names a breakpoint site.
    if ((handle >> 32) == 0) {
        *why = "names no code";
        return nullptr;
    }
    const CCode* code = CodeOfHandle(handle);
    if (code == nullptr) {
        *why = "names no live code";
        return nullptr;
    }
    u32 size = code->code->size;
    if (offset >= size || offset % 4 != 0) {
        *why = "lies outside its code";
        return nullptr;
    }
    // The () value-initialises every slot to false, so only starts the decoder reaches are marked.
    // The whole object is decoded for each breakpoint.
    std::unique_ptr<bool[]> starts(new bool[size / 4]());
    if (!DebugCode_Decodes(code->code->data, size, starts.get()) || !starts[offset / 4]) {
        *why = "is not on an instruction";
        return nullptr;
    }
    // The pointer addresses the live code object's own byte code, not a copy.
    return (u32*)(void*)(code->code->data + offset);
}

u64 DebugHandle_OfArray(VMArray* array)
{
    if (array == nullptr) return 0;
    auto it = g_arrays.byArray.find(array);
    // An array keeps the handle it was first given until it is freed or Reset runs.
    if (it != g_arrays.byArray.end()) return it->second;
    u64 handle = g_arrays.next++;
    g_arrays.byArray.emplace(array, handle);
    g_arrays.byHandle.emplace(handle, array);
    return handle;
}

VMArray* DebugHandle_Array(u64 handle)
{
    auto it = g_arrays.byHandle.find(handle);
    return it != g_arrays.byHandle.end() ? it->second : nullptr;
}

void DebugHandle_Start()
{
    VMArray_WatchFrees(true);
}

void DebugHandle_Reset()
{
    VMArray_WatchFrees(false);
    // Fresh registries restart serials at 1 and leave the entry index to rebuild on the next Find.
    g_arrays = ArrayHandles();
    g_entries = EntryIndex();
}
