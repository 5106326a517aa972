// The priority queue behind the ds_priority built-ins: (value, priority)
// entries in two parallel blocks in arrival order; a removal moves the last
// entry into the hole. Every minimum, maximum and value search scans.
//
// Ordering of priorities, c(a, b) of a candidate a against the best b so far
// (whole kind words; reals as single-precision differences d against the
// precision p):
//   real/real: 0 when |d| < p, else -1 when d < 0, else 1; real/other: -1;
//   string/string: sign of strcmp (a missing text: 1); string/other: 1;
//   pointer/pointer: 0 when equal, else 1; pointer/other: 1; other: 1.
// The minimum takes a later entry when c < 0, the maximum when c == 1.
//
// Text: int32 501, int32 count, count priorities, then count values.
#pragma once

#include "Code/VMValue.h"

class CDS_Priority {
public:
    CDS_Priority() = default;
    ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const VMValue* value, const VMValue* priority);
    void ChangePriority(const VMValue* value, const VMValue* priority);
    VMValue* FindPriority(const VMValue* value);
    void DeleteValue(const VMValue* value);
    VMValue* FindMin();
    VMValue* FindMax();
    // out becomes real 0, or a copy of the selected value (whole kind word),
    // which is removed.
    void DeleteMin(VMValue* out);
    void DeleteMax(VMValue* out);
    int Size() const { return m_Count; }
    bool Empty() const { return m_Count == 0; }
    void Clear();
    void Assign(const CDS_Priority* source);

    void WriteToString(char** out) const;
    bool ReadFromString(const char* text, bool legacy);

    VMValue* ValueAt(int i) { return &m_Values[i]; }
    VMValue* PriorityAt(int i) { return &m_Priorities[i]; }

private:
    bool Reserve(int needed);
    int Select(bool maximum) const;
    int IndexOf(const VMValue* value) const;
    void RemoveAt(int i);

    int m_Count = 0;
    int m_Capacity = 0;  // of both blocks
    VMValue* m_Values = nullptr;
    VMValue* m_Priorities = nullptr;
};
