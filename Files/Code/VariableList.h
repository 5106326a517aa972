// A map from user-variable id to value: the globals, each instance's
// variables and each code run's locals.
//
// Nodes live in buckets by id (a power of two of them: eight inside the list
// while it holds few, then a block that doubles as it fills) and, newest
// first, on the list of all nodes. Released nodes go to one process-wide free
// list and are reused before anything new is allocated, so warm local lists
// allocate nothing. Main thread only.
#pragma once

#include <utility>

#include "Code/VMValue.h"

struct tagIConsole;

struct VariableNode {
    VariableNode* bucketNext;
    VariableNode* listNext;  // also links the free list
    VMValue value;
    int id;
};

// What reading a missing variable gives under the strict-variables option.
constexpr double VARIABLE_MISSING_MARKER = 12345678.9;

// The strict-variables option and the not-found flag are g_Code's
// (Code_State.h).

class CVariableList final {
public:
    // The order of saves, dumps and copies: by id modulo kOrderGroups, the
    // newest first among ids of one group.
    static constexpr int kOrderGroups = 64;
    static constexpr int kInlineBuckets = 8;

    VariableNode** buckets = inlineBuckets;  // inlineBuckets or a managed block
    u32 mask = kInlineBuckets - 1;           // bucket count - 1
    int count = 0;
    VariableNode* head = nullptr;

    CVariableList() = default;
    ~CVariableList() { Clear(); }
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    VariableNode* Find(int id) const
    {
        for (VariableNode* n = buckets[(u32)id & mask]; n != nullptr; n = n->bucketNext)
            if (n->id == id) return n;
        return nullptr;
    }
    bool Exists(int id) const { return Find(id) != nullptr; }

    // Releases every value; the nodes go to the free list.
    void Clear();
    // Exchanges the contents of the two lists.
    void Swap(CVariableList& other);

    // Calls f(node) for every node in the order of saves, dumps and copies.
    template <typename F>
    void ForEachInOrder(F&& f) const
    {
        u64 groups = 0;
        for (const VariableNode* n = head; n != nullptr; n = n->listNext) groups |= 1ull << ((u32)n->id % kOrderGroups);
        for (; groups != 0; groups &= groups - 1) {
            u32 g = (u32)__builtin_ctzll(groups);
            for (VariableNode* n = head; n != nullptr; n = n->listNext)
                if ((u32)n->id % kOrderGroups == g) f(n);
        }
    }

    // Clears this list, then duplicates every variable of src (texts copied,
    // arrays copied one level deep and owned by the new values).
    void CopyFrom(const CVariableList* src);

    // Adds id as real 0 unless present.
    void Add(int id);

    // Reads element index (ARRAY_WHOLE: the whole value) of variable id into
    // out. A missing variable reads as real 0 and succeeds, or under strict
    // variables reads as VARIABLE_MISSING_MARKER and fails. Clears
    // ArrayIndexError and the not-found flag first.
    bool Get(int id, int index, VMValue* out) const;

    // Writes through Array_SetElement, making the variable when missing.
    // Clears ArrayIndexError first; an out-of-range write sets it.
    void Set(int id, int index, const VMValue* value);

    // Save format: s32 count, then per variable, in ForEachInOrder's order, its name
    // (text) and its value (value buffer format). Loading maps names back to
    // ids; a name that is no longer a variable is logged and skipped. Both
    // give false when the stream fails or holds a malformed value.
    bool Serialise(IValueStream* stream) const;
    bool Deserialise(IValueStream* stream);

    // The debugger's and the error report's rendering of one value, and of
    // every variable as "name(id) = value", one console entry each.
    static void DebugText(tagIConsole* console, const VMValue* value);
    void DebugDump(tagIConsole* console) const;

private:
    VariableNode* inlineBuckets[kInlineBuckets] = {};

    VariableNode* Insert(int id);
    void Grow();
};
