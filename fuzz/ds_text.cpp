// Container texts of every kind, as ds_*_read takes them: the first byte
// picks the kind (its low three bits) and the legacy form (bit 3), the rest is
// the text. A text that reads is written out again (always in the current
// form; a map's in the order of its buckets, not the text's), and that text
// must read back, with the legacy flag and without it, and write the same
// text again.
#include "FuzzSupport.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSGrid.h"
#include "Support/Support_DSList.h"
#include "Support/Support_DSMap.h"
#include "Support/Support_DSPriority.h"
#include "Support/Support_DSStack.h"

namespace {

template <class T>
std::string Written(T* ds)
{
    char* text = nullptr;
    ds->WriteToString(&text);
    std::string s = text != nullptr ? text : "";
    MEM_FREE(text);
    return s;
}

// Whether a written text (upper-case hex) of the kind also reads to its very
// end as the legacy form, every value a kind word, a real and a string:
// a reader given the legacy flag takes such a text as one.
bool WholeLegacyText(const std::string& hex, int kind)
{
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back((unsigned char)(16 * digit(hex[i]) + digit(hex[i + 1])));
    size_t pos = 0;
    auto next = [&](long long* out) {
        if (bytes.size() - pos < 4) return false;
        *out = (int)(bytes[pos] | bytes[pos + 1] << 8 | bytes[pos + 2] << 16 | (unsigned)bytes[pos + 3] << 24);
        pos += 4;
        return true;
    };
    long long marker, a, b, c, values;
    if (!next(&marker) || !next(&a)) return false;
    switch (kind) {
    case 1:  // end, head, slots
        if (!next(&b) || !next(&c) || b < 0 || b > a || a > c) return false;
        values = c;
        break;
    case 4:  // priorities, then values
        values = 2 * a;
        break;
    case 5:  // width, height
        if (!next(&b) || a < 0 || b < 0) return false;
        values = a * b;
        break;
    default:
        values = a;
        break;
    }
    for (long long i = 0; i < values; ++i) {
        long long word, length;
        if (!next(&word) || bytes.size() - pos < 8) return false;
        pos += 8;
        if (!next(&length) || length < 0 || (size_t)length > bytes.size() - pos) return false;
        pos += (size_t)length;
    }
    return values >= 0 && pos == bytes.size();
}

// A container text read into ds (maps have one form only).
template <class T>
bool ReadText(T* ds, const char* text, bool legacy)
{
    return ds->ReadFromString(text, legacy);
}
bool ReadText(CDS_Map* map, const char* text, bool)
{
    return map->ReadFromString(text);
}

// Reads text (legacy or not) into a new container of the table, writes it
// out again and checks that the written text reads back the same: in the
// current form, and with the legacy flag unless it is a whole legacy text as
// well.
template <class T, class Make>
void RoundTrip(DSHandleTable<T>* table, Make make, const char* text, bool legacy, int kind)
{
    T* first = make();
    table->Add(first);
    if (!ReadText(first, text, legacy)) return;
    std::string once = Written(first);
    T* second = make();
    table->Add(second);
    fuzz::Require(ReadText(second, once.c_str(), false), "a written container text does not read back");
    fuzz::Require(Written(second) == once, "a container text changed on its way back");
    T* third = make();
    table->Add(third);
    fuzz::Require(ReadText(third, once.c_str(), true), "a written container text does not read back as legacy");
    fuzz::Require(Written(third) == once || WholeLegacyText(once, kind),
                  "a written container text read as legacy changed on its way back");
}

VMValue Real(double d)
{
    VMValue v{};
    Value_SetReal(&v, d);
    return v;
}

VMValue Text(const char* t)
{
    VMValue v{};
    v.kind = VALUE_STRING;
    v.str = MEM_STRDUP(t);
    return v;
}

template <class T>
void WriteSeed(const char* dir, int kind, T* ds)
{
    std::string text = Written(ds);
    fuzz::WriteSeedFile(dir, "seed_" + std::to_string(kind), kind, text.data(), text.size());
}

// TW_FUZZ_WRITE_SEEDS=DIR: one text of each kind, holding reals and texts.
void WriteSeeds(const char* dir)
{
    VMValue a = Real(1.5), b = Text("ab"), c = Real(-3);
    CDS_Stack stack;
    stack.Push(&a);
    stack.Push(&b);
    WriteSeed(dir, 0, &stack);
    CDS_Queue queue;
    queue.Enqueue(&b);
    queue.Enqueue(&c);
    WriteSeed(dir, 1, &queue);
    CDS_List list;
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    WriteSeed(dir, 2, &list);
    CDS_Map map;
    map.Add(&b, &a);
    map.Add(&a, &c);
    WriteSeed(dir, 3, &map);
    CDS_Priority priority;
    priority.Add(&b, &a);
    priority.Add(&c, &c);
    WriteSeed(dir, 4, &priority);
    CDS_Grid grid(3, 2);
    grid.SetCell(1, 1, &b);
    grid.SetCell(2, 0, &a);
    WriteSeed(dir, 5, &grid);
    Value_Free(&b);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzz::StartEngineOrWriteSeeds(WriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return -1;
    fuzz::StartEngine();
    int kind = data[0] & 7;
    bool legacy = (data[0] & 8) != 0;
    char* text = fuzz::TextCopy(data + 1, size - 1);
    switch (kind) {
    case 0: RoundTrip(&g_DSStacks, [] { return new CDS_Stack; }, text, legacy, kind); break;
    case 1: RoundTrip(&g_DSQueues, [] { return new CDS_Queue; }, text, legacy, kind); break;
    case 2: RoundTrip(&g_DSLists, [] { return new CDS_List; }, text, legacy, kind); break;
    case 3: RoundTrip(&g_DSMaps, [] { return new CDS_Map; }, text, legacy, kind); break;
    case 4: RoundTrip(&g_DSPriorities, [] { return new CDS_Priority; }, text, legacy, kind); break;
    default: RoundTrip(&g_DSGrids, [] { return new CDS_Grid(1, 1); }, text, legacy, 5); break;
    }
    MEM_FREE(text);
    DS_Reset();
    return 0;
}
