// The growable array behind the ds_list built-ins: values 0 .. count-1 in one
// contiguous block. Slots from count up to the capacity keep what they last
// held (real 0 when never written, undefined after a clear); setting past the
// end exposes them.
//
// An element marked as a map or list (Support_DS.h) owns that structure:
// clearing or destroying the list destroys it; deleting, replacing or
// overwriting the element does not.
//
// Text: int32 301, int32 count, count values from position 0.
#pragma once

#include "Code/VMValue.h"

struct DSCopyContext;

class CDS_List {
public:
    CDS_List() = default;
    ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    void Add(const VMValue* v);
    // Only for 0 <= pos <= count.
    void Insert(int pos, const VMValue* v);
    // Stores v at pos (>= 0), growing the list to pos + 1 when needed; old,
    // when given, first receives a copy of what the slot held.
    void Set(int pos, const VMValue* v, VMValue* old);
    // Only for 0 <= pos < count.
    void Replace(int pos, const VMValue* v);
    void Delete(int pos);
    VMValue* Get(int pos) { return (pos >= 0 && pos < m_Count) ? &m_Items[pos] : nullptr; }
    const VMValue* Get(int pos) const { return (pos >= 0 && pos < m_Count) ? &m_Items[pos] : nullptr; }
    int Size() const { return m_Count; }
    bool Empty() const { return m_Count == 0; }
    int Capacity() const { return m_Capacity; }
    VMValue* Items() { return m_Items; }

    // First position whose element matches (DSValue_Match), else -1.
    int FindIndex(const VMValue* probe) const;
    void Sort(bool ascending);
    // 8n swaps of two slots drawn with Random_Int.
    void Shuffle();

    // Destroys the marked structures, then releases every element; count 0,
    // block kept.
    void Clear();
    // This list becomes a copy of source under the ownership rule for copies
    // (null source: cleared; itself: nothing).
    void Assign(const CDS_List* source);
    void Assign(const CDS_List* source, DSCopyContext* ctx);

    void WriteToString(char** out) const;
    bool ReadFromString(const char* text, bool legacy);

    bool Clearing() const { return m_Clearing; }

private:
    bool Reserve(int needed);
    void InsertionSort(bool ascending);
    bool FastSort(bool ascending);

    int m_Count = 0;
    int m_Capacity = 0;
    VMValue* m_Items = nullptr;
    bool m_Clearing = false;
};
