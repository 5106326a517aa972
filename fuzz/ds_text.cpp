// Container texts of every kind, as ds_*_read takes them: the first byte
// picks the kind (its low three bits) and the legacy form (bit 3), the rest is
// the text. A text that reads is written out again; but for maps (whose
// order follows their buckets), reading that text back gives the same text.
#include "FuzzSupport.h"

#include <cstdlib>
#include <cstring>
#include <string>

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

// Reads text into a new container of the table, writes it out again and,
// when stable is set, checks that the written text reads back the same.
template <class T, class Make, class Read>
void RoundTrip(DSHandleTable<T>* table, Make make, Read read, const char* text, bool stable)
{
    T* first = make();
    table->Add(first);
    if (!read(first, text)) return;
    std::string once = Written(first);
    if (!stable) return;
    T* second = make();
    table->Add(second);
    fuzz::Require(read(second, once.c_str()), "a written container text does not read back");
    fuzz::Require(Written(second) == once, "a container text changed on its way back");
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
    case 0:
        RoundTrip(&g_DSStacks, [] { return new CDS_Stack; },
                  [legacy](CDS_Stack* s, const char* t) { return s->ReadFromString(t, legacy); }, text, true);
        break;
    case 1:
        RoundTrip(&g_DSQueues, [] { return new CDS_Queue; },
                  [legacy](CDS_Queue* q, const char* t) { return q->ReadFromString(t, legacy); }, text, true);
        break;
    case 2:
        RoundTrip(&g_DSLists, [] { return new CDS_List; },
                  [legacy](CDS_List* l, const char* t) { return l->ReadFromString(t, legacy); }, text, true);
        break;
    case 3:
        RoundTrip(&g_DSMaps, [] { return new CDS_Map; }, [](CDS_Map* m, const char* t) { return m->ReadFromString(t); },
                  text, false);
        break;
    case 4:
        RoundTrip(&g_DSPriorities, [] { return new CDS_Priority; },
                  [legacy](CDS_Priority* p, const char* t) { return p->ReadFromString(t, legacy); }, text, false);
        break;
    default:
        RoundTrip(&g_DSGrids, [] { return new CDS_Grid(1, 1); },
                  [legacy](CDS_Grid* g, const char* t) { return g->ReadFromString(t, legacy); }, text, true);
        break;
    }
    MEM_FREE(text);
    DS_Reset();
    return 0;
}
