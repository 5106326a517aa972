/*
 * A priority queue kept as two parallel, unsorted blocks of values and priorities that share one
 * count and one capacity. Add appends at the end. Every lookup by value is a linear match through
 * IndexOf, and the minimum and maximum come from Select scanning all priorities with Compare.
 * Every removal goes through RemoveAt, which fills the hole from the last entry. Reading text
 * builds both blocks aside before replacing the contents.
 */
#include "Support/Support_DSPriority.h"

#include <cmath>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Support/Support_DS.h"
#include "Support/Support_Stream.h"

namespace {

// c(a, b): -1, 0 or 1 (see the header).
int Compare(const VMValue* a, const VMValue* b)
{
    switch (a->kind) {
    case VALUE_REAL: {
        if (b->kind != VALUE_REAL) return -1;
        // Both reals are cut to single precision before subtracting, so values that differ only
        // beyond float precision count as equal, as do differences below g_DSPrecision.
        float d = (float)a->real - (float)b->real;
        if ((double)std::fabs(d) < g_DSPrecision) return 0;
        return d < 0 ? -1 : 1;
    }
    case VALUE_STRING: {
        // A string meets a non-string, or a missing text on either side, as 1, so such a candidate
        // can never become the minimum but can become the maximum.
        if (b->kind != VALUE_STRING || a->str == nullptr || b->str == nullptr) return 1;
        int c = std::strcmp(a->str, b->str);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case VALUE_PTR:
        return (b->kind == VALUE_PTR && a->ptr == b->ptr) ? 0 : 1;
    default:
        return 1;
    }
}

void ReleaseSlots(VMValue* items, int n)
{
    for (int i = 0; i < n; ++i) Value_Free(&items[i]);
}

}  // namespace

CDS_Priority::~CDS_Priority()
{
    Clear();
}

// The two blocks grow alike (by half again); the capacity counts once both
// have grown.
bool CDS_Priority::Reserve(int needed)
{
    int values = m_Capacity, priorities = m_Capacity;
    if (!DSBlock_Grow(&m_Values, &values, needed, 2) || !DSBlock_Grow(&m_Priorities, &priorities, needed, 2))
        return false;
    m_Capacity = values;
    return true;
}

void CDS_Priority::Add(const VMValue* value, const VMValue* priority)
{
    if (m_Count >= m_Capacity && !Reserve(m_Count + 1)) return;
    DSValue_Copy(&m_Values[m_Count], value);
    DSValue_Copy(&m_Priorities[m_Count], priority);
    ++m_Count;
}

int CDS_Priority::IndexOf(const VMValue* value) const
{
    for (int i = 0; i < m_Count; ++i)
        if (DSValue_Match(&m_Values[i], value)) return i;
    return -1;
}

int CDS_Priority::Select(bool maximum) const
{
    // Starts from entry 0, and only a strictly better later entry replaces it, so ties keep the
    // earliest; for example priorities 2, 5, 5 give the maximum at index 1.
    int best = 0;
    for (int i = 1; i < m_Count; ++i) {
        int c = Compare(&m_Priorities[i], &m_Priorities[best]);
        if (maximum ? c == 1 : c < 0) best = i;
    }
    return best;
}

// Releases entry i and moves the last entry into its place.
void CDS_Priority::RemoveAt(int i)
{
    Value_Free(&m_Values[i]);
    Value_Free(&m_Priorities[i]);
    // Example: with entries A, B, C, removing index 0 leaves C, B, so arrival order holds only
    // until the first removal; the slots past the new count are then set to real 0.
    int last = --m_Count;
    if (i != last) {
        Value_Move(&m_Values[i], &m_Values[last]);
        Value_Move(&m_Priorities[i], &m_Priorities[last]);
    }
    Value_SetReal(&m_Values[last], 0);
    Value_SetReal(&m_Priorities[last], 0);
}

void CDS_Priority::ChangePriority(const VMValue* value, const VMValue* priority)
{
    int i = IndexOf(value);
    if (i >= 0) DSValue_Copy(&m_Priorities[i], priority);
}

VMValue* CDS_Priority::FindPriority(const VMValue* value)
{
    int i = IndexOf(value);
    return i >= 0 ? &m_Priorities[i] : nullptr;
}

void CDS_Priority::DeleteValue(const VMValue* value)
{
    int i = IndexOf(value);
    if (i >= 0) RemoveAt(i);
}

VMValue* CDS_Priority::FindMin()
{
    return m_Count == 0 ? nullptr : &m_Values[Select(false)];
}

VMValue* CDS_Priority::FindMax()
{
    return m_Count == 0 ? nullptr : &m_Values[Select(true)];
}

void CDS_Priority::DeleteMin(VMValue* out)
{
    Value_SetReal(out, 0);
    if (m_Count == 0) return;
    int i = Select(false);
    DSValue_Copy(out, &m_Values[i]);
    RemoveAt(i);
}

void CDS_Priority::DeleteMax(VMValue* out)
{
    Value_SetReal(out, 0);
    if (m_Count == 0) return;
    int i = Select(true);
    DSValue_Copy(out, &m_Values[i]);
    RemoveAt(i);
}

void CDS_Priority::Clear()
{
    // Only the m_Count live slots are released before both blocks are freed.
    ReleaseSlots(m_Values, m_Count);
    ReleaseSlots(m_Priorities, m_Count);
    MEM_FREE(m_Values);
    MEM_FREE(m_Priorities);
    m_Values = nullptr;
    m_Priorities = nullptr;
    m_Count = 0;
    m_Capacity = 0;
}

void CDS_Priority::Assign(const CDS_Priority* source)
{
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    int n = source->m_Count;
    // When growth fails, the entries stay as they were.
    if (!Reserve(n)) return;
    for (int i = 0; i < n; ++i) {
        DSValue_Copy(&m_Values[i], &source->m_Values[i]);
        DSValue_Copy(&m_Priorities[i], &source->m_Priorities[i]);
    }
    // Slots left over from a larger old count are set to real 0.
    for (int i = n; i < m_Count; ++i) {
        Value_SetReal(&m_Values[i], 0);
        Value_SetReal(&m_Priorities[i], 0);
    }
    m_Count = n;
}

void CDS_Priority::WriteToString(char** out) const
{
    CStream s;
    // Written as the marker, the count, every priority in entry order and then every value, so the
    // two halves line up by index.
    s.WriteInteger(DS_TEXT_PRIORITY);
    s.WriteInteger(m_Count);
    for (int i = 0; i < m_Count; ++i) DSValue_Write(&s, &m_Priorities[i]);
    for (int i = 0; i < m_Count; ++i) DSValue_Write(&s, &m_Values[i]);
    *out = DSStream_Text(&s);
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy)
{
    s32 count;
    DSValueBlock priorities, values;
    bool read = DSText_Read(text, DS_TEXT_PRIORITY, legacy, [&](CStream* s, bool legacyForm) {
        // A count above the remaining bytes divided by eight is rejected before any value is read.
        if (!DSStream_ReadInt(s, &count) || count > DSStream_Remaining(s) / 8) return false;
        return priorities.ReadValues(s, count, legacyForm) && values.ReadValues(s, count, legacyForm);
    });
    // Parsing fills separate blocks, so a failed read leaves the current entries untouched; only
    // success clears and adopts them.
    if (!read) return false;
    Clear();
    // With a count of 0, no blocks are adopted and the capacity stays 0.
    if (count > 0) {
        m_Priorities = priorities.Release();
        m_Values = values.Release();
        m_Capacity = count;
    }
    m_Count = count;
    return true;
}
