/*
 * Implements the id-keyed variable map: each node sits on a hash bucket chain and on a
 * newest-first list of all nodes, and freed nodes are kept on a process-wide free list for reuse.
 * Insert and Grow maintain both links; Find, Get and Set work on top of them, and Clear hands
 * every node back to the free list. Serialise and Deserialise write or read a count and then a
 * name and value per variable, in ForEachInOrder's order, with names mapped back to ids through
 * the name table. The debug routines render values into a growing text block, capped in rows,
 * elements and length, and send each block to the console as one output.
 */
#include "Code/VariableList.h"

#include <cmath>
#include <climits>
#include <cstdio>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/Code_State.h"
#include "Code/ValueStream.h"
#include "Code/VariableNames.h"

namespace {

// Nodes on this list are linked through listNext; Insert pops from it and Clear pushes onto it for
// every list.
VariableNode* g_freeNodes = nullptr;

// Debug text, gathered in a manager block so that it reaches the console as
// one entry.
struct DebugBlock {
    char* buffer = nullptr;
    char* cursor = nullptr;
    int capacity = 0;
    // The sink is built from the addresses of the three fields above, which is why they are
    // declared first. A copy would still point into the original, which is why copying is deleted.
    TextSink out{&cursor, &buffer, &capacity};

    DebugBlock() = default;
    DebugBlock(const DebugBlock&) = delete;
    DebugBlock& operator=(const DebugBlock&) = delete;
    ~DebugBlock() { MEM_FREE(buffer); }
    const char* Text() const { return buffer != nullptr ? buffer : ""; }
};

// This caps both the rows shown per array and the elements shown per row; anything beyond is
// marked " ... ".
constexpr int kDebugLimit = 30;
// The most text one value's dump gives: arrays that share arrays can spell
// out far more than anyone reads (and than time allows).
constexpr s64 kDebugTextLimit = 64 * 1024;

void AppendDebug(TextSink& out, const VMValue* v, ValueNesting& nesting)
{
    switch (v->Kind()) {
    case VALUE_REAL: {
        double d = v->real;
        // Whole values within int range print without decimals: 3.0 gives "3" and 2.5 gives
        // "2.500000". 1e12 is past INT_MAX, so it also takes the %f form.
        if (d >= INT_MIN && d <= INT_MAX && d == std::nearbyint(d)) out.Format("%d", (int)d);
        else out.Format("%f", d);
        break;
    }
    case VALUE_STRING:
        out.Add("\"");
        if (v->str != nullptr) out.Add(v->str);
        out.Add("\"");
        break;
    case VALUE_ARRAY: {
        const VMArray* a = v->arr;
        out.Add("{ ");
        // "..." replaces the contents once the text is past the limit or Enter refuses the array.
        // Leave runs only in the branch where Enter accepted, which keeps the nesting balanced.
        if (a != nullptr && (out.Length() > kDebugTextLimit || !nesting.Enter(a))) {
            out.Add("...");
        } else if (a != nullptr) {
            for (int r = 0; r < a->rowCount && r < kDebugLimit; ++r) {
                const VMArrayRow* row = &a->rows[r];
                int length = row->items != nullptr ? row->length : 0;
                out.Add("{ ");
                for (int i = 0; i < length && i < kDebugLimit; ++i) {
                    if (i > 0) out.Add(" ,");
                    // The limit is checked before each element, so a long dump can stop partway
                    // through a row.
                    if (out.Length() > kDebugTextLimit) {
                        out.Add("...");
                        break;
                    }
                    AppendDebug(out, &row->items[i], nesting);
                }
                if (length > kDebugLimit) out.Add(" ... ");
                out.Add("},  ");
            }
            if (a->rowCount > kDebugLimit) out.Add(" ... ");
            nesting.Leave();
        }
        out.Add(" }");
        break;
    }
    case VALUE_INT64:
        out.Format("%lld", (long long)v->v64);
        break;
    case VALUE_INT32:
        out.Format("%d", v->v32);
        break;
    case VALUE_UNDEFINED:
        out.Add("undefined");
        break;
    case VALUE_PTR:
        out.Format("%p", v->ptr);
        break;
    default:
        break;
    }
}

}  // namespace

VariableNode* CVariableList::Insert(int id)
{
    // Buckets double once count reaches the bucket count: with 8 buckets (mask 7), the ninth
    // insert sees count 8 > 7 and grows to 16.
    if ((u32)count > mask) Grow();
    VariableNode* n = g_freeNodes;
    if (n != nullptr) {
        g_freeNodes = n->listNext;
    } else {
        n = (VariableNode*)MEM_ALLOC(sizeof(VariableNode));
        if (n == nullptr) return nullptr;
    }
    n->id = id;
    // The value starts as real 0 with no owned data, so a later Value_Free has nothing to release.
    n->value.bits = 0;
    n->value.flags = 0;
    n->value.kind = VALUE_REAL;
    // The bucket is chosen by the id's low bits. The node goes to the front of both its chain and
    // the all-nodes list.
    VariableNode** bucket = &buckets[(u32)id & mask];
    n->bucketNext = *bucket;
    *bucket = n;
    n->listNext = head;
    head = n;
    ++count;
    return n;
}

// Twice the buckets (a list that cannot have them keeps its own: only its
// chains grow).
void CVariableList::Grow()
{
    u32 size = (mask + 1) * 2;
    auto** grown = (VariableNode**)MEM_ALLOC(sizeof(VariableNode*) * size);
    // If the allocation fails, the current buckets stay in place and chains just grow longer.
    if (grown == nullptr) return;
    if (buckets != inlineBuckets) MEM_FREE(buckets);
    buckets = grown;
    mask = size - 1;
    // Every node is rehashed by walking the all-nodes list, since the new mask changes bucket
    // indexes.
    for (VariableNode* n = head; n != nullptr; n = n->listNext) {
        VariableNode** bucket = &buckets[(u32)n->id & mask];
        n->bucketNext = *bucket;
        *bucket = n;
    }
}

void CVariableList::Clear()
{
    VariableNode* n = head;
    while (n != nullptr) {
        VariableNode* next = n->listNext;
        Value_Free(&n->value);
        n->bucketNext = nullptr;
        n->listNext = g_freeNodes;
        g_freeNodes = n;
        n = next;
    }
    // The list returns to its 8 inline buckets even after growth.
    if (buckets != inlineBuckets) MEM_FREE(buckets);
    buckets = inlineBuckets;
    mask = kInlineBuckets - 1;
    for (VariableNode*& b : inlineBuckets) b = nullptr;
    head = nullptr;
    count = 0;
}

void CVariableList::Swap(CVariableList& other)
{
    // These record, before anything moves, which lists were using their inline arrays.
    bool mine = buckets == inlineBuckets, theirs = other.buckets == other.inlineBuckets;
    for (int i = 0; i < kInlineBuckets; ++i) std::swap(inlineBuckets[i], other.inlineBuckets[i]);
    std::swap(buckets, other.buckets);
    std::swap(mask, other.mask);
    std::swap(head, other.head);
    std::swap(count, other.count);
    // After the element-wise exchange, a list that pointed at its inline array would point at the
    // other list's. Each is repointed at its own array, which now holds the swapped chains.
    if (theirs) buckets = inlineBuckets;
    if (mine) other.buckets = other.inlineBuckets;
}

void CVariableList::CopyFrom(const CVariableList* src)
{
    // Copying into itself would Clear the source before reading it.
    if (src == this) return;
    Clear();
    src->ForEachInOrder([&](const VariableNode* from) {
        VariableNode* n = Insert(from->id);
        // A node that cannot be allocated means that variable is skipped.
        if (n != nullptr) Value_Copy(&n->value, &from->value);
    });
}

void CVariableList::Add(int id)
{
    if (Find(id) == nullptr) Insert(id);
}

bool CVariableList::Get(int id, int index, VMValue* out) const
{
    ArrayIndexError.set = false;
    g_Code.variableNotFound = false;
    // A found variable's result is Array_GetElement's, and the not-found flag stays false.
    if (const VariableNode* n = Find(id)) return Array_GetElement(out, &n->value, index);
    if (g_Code.strictVariables) {
        Value_SetReal(out, VARIABLE_MISSING_MARKER);
        return false;
    }
    // A read never creates the missing variable.
    Value_SetReal(out, 0.0);
    return true;
}

void CVariableList::Set(int id, int index, const VMValue* value)
{
    ArrayIndexError.set = false;
    VariableNode* n = Find(id);
    if (n == nullptr) n = Insert(id);
    // If Insert fails for lack of memory, the write is dropped.
    if (n != nullptr) Array_SetElement(&n->value, value, index);
}

bool CVariableList::Serialise(IValueStream* stream) const
{
    if (!stream->WriteS32(count)) return false;
    bool ok = true;
    ForEachInOrder([&](const VariableNode* n) {
        // After the first failure, the remaining nodes are still visited but nothing more is
        // written.
        ok = ok && stream->WriteText(Variable_GetName(n->id)) && Value_WriteToBuffer(&n->value, stream);
    });
    return ok;
}

bool CVariableList::Deserialise(IValueStream* stream)
{
    // Clearing first means a failed load leaves only the entries read before the failure.
    Clear();
    s32 entries;
    // Every entry takes at least an empty name's terminator and a kind word;
    // a count the stream cannot hold (a wrap buffer would repeat for ever)
    // is refused before anything is read.
    constexpr int kEntryMinBytes = 5;
    if (!stream->ReadS32(&entries) || entries < 0 || entries > stream->Remaining() / kEntryMinBytes) return false;
    for (s32 i = 0; i < entries; ++i) {
        char* name = nullptr;
        if (!stream->ReadText(&name)) return false;
        int id = Variable_FindUserId(name);
        bool ok;
        if (id >= 0) {
            VariableNode* n = Insert(id);
            if (n == nullptr) {
                MEM_FREE(name);
                return false;
            }
            ok = Value_ReadFromBuffer(&n->value, stream);
        } else {
            ErrorConsole->Output("WARNING: Load game failed to find variable \"%s\"\n", name != nullptr ? name : "");
            VMValue dropped{};
            // The value of an unknown name is still read and freed, so the stream stays positioned
            // at the next entry.
            ok = Value_ReadFromBuffer(&dropped, stream);
            Value_Free(&dropped);
        }
        MEM_FREE(name);
        if (!ok) return false;
    }
    return true;
}

void CVariableList::DebugText(tagIConsole* console, const VMValue* value)
{
    DebugBlock text;
    ValueNesting nesting;
    // A fresh nesting record per call limits the cycle guard to this one value.
    AppendDebug(text.out, value, nesting);
    console->Output("%s", text.Text());
}

void CVariableList::DebugDump(tagIConsole* console) const
{
    ForEachInOrder([&](const VariableNode* n) {
        // A new block per variable makes each variable its own console entry.
        DebugBlock text;
        ValueNesting nesting;
        text.out.Add(Variable_GetName(n->id));
        text.out.Format("(%d) = ", n->id);
        AppendDebug(text.out, &n->value, nesting);
        text.out.Add("\n");
        console->Output("%s", text.Text());
    });
}
