#include "Support/Support_DSList.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Base/Random.h"
#include "Support/Support_DS.h"
#include "Support/Support_Stream.h"

CDS_List::~CDS_List()
{
    Clear();
    MEM_FREE(m_Items);
}

// Grows by an eighth, at least 16 slots (16, 32, ... 144, 162, ...). New
// slots read as real 0.
bool CDS_List::Reserve(int needed)
{
    return DSBlock_Grow(&m_Items, &m_Capacity, needed, 8);
}

void CDS_List::Add(const VMValue* v)
{
    if (m_Count >= m_Capacity && !Reserve(m_Count + 1)) return;
    DSValue_Copy(&m_Items[m_Count], v);
    ++m_Count;
}

void CDS_List::Insert(int pos, const VMValue* v)
{
    if (pos < 0 || pos > m_Count) return;
    if (m_Count >= m_Capacity && !Reserve(m_Count + 1)) return;
    VMValue tmp;
    Value_ShareCopy(&tmp, v);  // v may be an element of this list
    // The slot past the end may hold an old value: release it before the
    // shift writes over its bytes.
    Value_Free(&m_Items[m_Count]);
    std::memmove(&m_Items[pos + 1], &m_Items[pos], (size_t)(m_Count - pos) * sizeof(VMValue));
    Value_Move(&m_Items[pos], &tmp);
    ++m_Count;
}

void CDS_List::Set(int pos, const VMValue* v, VMValue* old)
{
    if (pos < 0 || pos == INT_MAX) return;  // no list reaches past int's bound
    if (pos >= m_Count) {
        if (!Reserve(pos + 1)) return;
        m_Count = pos + 1;
    }
    if (old != nullptr) DSValue_Copy(old, &m_Items[pos]);
    DSValue_Copy(&m_Items[pos], v);
}

void CDS_List::Replace(int pos, const VMValue* v)
{
    if (pos < 0 || pos >= m_Count) return;
    DSValue_Copy(&m_Items[pos], v);
}

void CDS_List::Delete(int pos)
{
    if (pos < 0 || pos >= m_Count) return;
    Value_Free(&m_Items[pos]);
    if (pos < m_Count - 1)
        std::memmove(&m_Items[pos], &m_Items[pos + 1], (size_t)(m_Count - pos - 1) * sizeof(VMValue));
    VMValue* last = &m_Items[m_Count - 1];
    last->bits = 0;
    last->flags = 0;
    last->kind = VALUE_REAL;
    --m_Count;
}

int CDS_List::FindIndex(const VMValue* probe) const
{
    for (int i = 0; i < m_Count; ++i)
        if (DSValue_Match(&m_Items[i], probe)) return i;
    return -1;
}

// ---------------------------------------------------------------------------
// Sorting
//
// The order is an insertion sort that moves element b (later) before a
// (earlier) when Before(a, b) holds; ascending keeps equal elements in order,
// descending moves each element past its equals. Lists of reals and strings
// whose reals are apart by at least the precision (or equal) are ordered
// consistently, and a merge sort gives the same result; any other list takes
// the insertion sort itself.

namespace {

bool Before(const VMValue* a, const VMValue* b, bool ascending)
{
    double p = g_DSPrecision;
    switch (a->kind) {
    case VALUE_REAL:
        if (b->kind == VALUE_REAL) {
            float d = (float)a->real - (float)b->real;
            double m = std::fabs(d);
            return ascending ? (m >= p && d >= 0) : (m < p || d < 0);
        }
        return !ascending;
    case VALUE_STRING:
        if (b->kind == VALUE_STRING) {
            if (a->str == nullptr || b->str == nullptr) return ascending;
            int c = std::strcmp(a->str, b->str);
            return ascending ? c > 0 : c <= 0;
        }
        return ascending;
    case VALUE_PTR:
        if (b->kind == VALUE_PTR) return ascending ? a->ptr != b->ptr : a->ptr == b->ptr;
        return ascending;
    default:
        return ascending;
    }
}

// Strict order of the merge sort: x goes before y. Equal elements keep their
// order (the merge is stable).
bool Less(const VMValue* x, const VMValue* y, bool ascending)
{
    if (x->kind != y->kind) {
        // Reals before strings ascending, strings before reals descending.
        return ascending ? x->kind == VALUE_REAL : x->kind == VALUE_STRING;
    }
    if (x->kind == VALUE_REAL) {
        float fx = (float)x->real, fy = (float)y->real;
        return ascending ? fx < fy : fx > fy;
    }
    int c = std::strcmp(x->str, y->str);
    return ascending ? c < 0 : c > 0;
}

void MergeSort(VMValue* items, VMValue* scratch, int n, bool ascending)
{
    for (int width = 1; width < n; width *= 2) {
        for (int lo = 0; lo < n; lo += 2 * width) {
            int mid = lo + width < n ? lo + width : n;
            int hi = lo + 2 * width < n ? lo + 2 * width : n;
            int i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                if (Less(&items[j], &items[i], ascending)) scratch[k++] = items[j++];
                else scratch[k++] = items[i++];
            }
            while (i < mid) scratch[k++] = items[i++];
            while (j < hi) scratch[k++] = items[j++];
        }
        std::memcpy(items, scratch, (size_t)n * sizeof(VMValue));
    }
}

}  // namespace

void CDS_List::InsertionSort(bool ascending)
{
    for (int i = 1; i < m_Count; ++i) {
        for (int j = i; j > 0 && Before(&m_Items[j - 1], &m_Items[j], ascending); --j) {
            VMValue t = m_Items[j];
            m_Items[j] = m_Items[j - 1];
            m_Items[j - 1] = t;
        }
    }
}

bool CDS_List::FastSort(bool ascending)
{
    int reals = 0;
    for (int i = 0; i < m_Count; ++i) {
        const VMValue* v = &m_Items[i];
        if (v->kind == VALUE_REAL) {
            if (!std::isfinite((float)v->real)) return false;
            ++reals;
        } else if (v->kind != VALUE_STRING || v->str == nullptr) {
            return false;
        }
    }
    double p = g_DSPrecision;
    // Ties of strings are kept ascending and reversed descending; so are
    // equal reals at a positive precision, while at precision 0 the
    // insertion sort reverses them ascending and keeps them descending.
    bool realTiesReversed = p > 0 ? !ascending : ascending;
    bool stringTiesReversed = !ascending;
    if (reals > 1 && reals < m_Count && realTiesReversed != stringTiesReversed) return false;
    bool reverseTies = reals > 1 ? realTiesReversed : stringTiesReversed;
    float* keys = nullptr;
    if (reals > 1 && p > 0) {
        keys = (float*)MEM_ALLOC_RAW((s64)reals * sizeof(float));
        if (keys == nullptr) return false;
        int k = 0;
        for (int i = 0; i < m_Count; ++i)
            if (m_Items[i].kind == VALUE_REAL) keys[k++] = (float)m_Items[i].real;
        std::sort(keys, keys + reals);
        bool spaced = true;
        for (int i = 1; i < reals && spaced; ++i) {
            float d = keys[i] - keys[i - 1];
            if (d != 0 && (double)std::fabs(d) < p) spaced = false;
        }
        MEM_FREE(keys);
        if (!spaced) return false;
    }
    VMValue* scratch = (VMValue*)MEM_ALLOC_RAW((s64)m_Count * sizeof(VMValue));
    if (scratch == nullptr) return false;
    auto reverse = [this]() {
        for (int i = 0, j = m_Count - 1; i < j; ++i, --j) {
            VMValue t = m_Items[i];
            m_Items[i] = m_Items[j];
            m_Items[j] = t;
        }
    };
    // A stable sort of the reversed list leaves ties in reverse order.
    if (reverseTies) reverse();
    MergeSort(m_Items, scratch, m_Count, ascending);
    MEM_FREE(scratch);
    return true;
}

void CDS_List::Sort(bool ascending)
{
    if (m_Count < 2) return;
    if (!FastSort(ascending)) InsertionSort(ascending);
}

void CDS_List::Shuffle()
{
    int n = m_Count;
    if (n < 1) return;
    for (s64 k = 0; k < 8 * (s64)n; ++k) {
        int i = (int)Random_Int(n);
        int j = (int)Random_Int(n);
        VMValue t = m_Items[i];
        m_Items[i] = m_Items[j];
        m_Items[j] = t;
    }
}

// ---------------------------------------------------------------------------

void CDS_List::Clear()
{
    if (m_Clearing) return;
    m_Clearing = true;
    for (int i = 0; i < m_Count; ++i) DSValue_DestroyNested(&m_Items[i]);
    for (int i = 0; i < m_Count; ++i) {
        m_Items[i].kind &= 0xFFFF;
        Value_Free(&m_Items[i]);
    }
    m_Count = 0;
    m_Clearing = false;
}

void CDS_List::Assign(const CDS_List* source)
{
    if (source == this) return;
    DSCopyContext ctx;
    ctx.Enter(this);
    if (source != nullptr) ctx.Enter(source);
    Assign(source, &ctx);
}

void CDS_List::Assign(const CDS_List* source, DSCopyContext* ctx)
{
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    int n = source->m_Count;
    if (!Reserve(n)) return;
    // The previous elements are released without nested destruction.
    for (int i = n; i < m_Count; ++i) Value_Free(&m_Items[i]);
    for (int i = 0; i < n; ++i) DSValue_CopyOwned(&m_Items[i], &source->m_Items[i], ctx);
    m_Count = n;
}

void CDS_List::WriteToString(char** out) const
{
    *out = DSValues_ToText(DS_TEXT_LIST, m_Items, m_Count);
}

bool CDS_List::ReadFromString(const char* text, bool legacy)
{
    DSValueBlock values;
    if (!values.ReadText(text, DS_TEXT_LIST, legacy)) return false;
    int count = values.count;
    Clear();
    if (count > 0) {
        // Replace the block: its old slots hold only released values.
        MEM_FREE(m_Items);
        m_Items = values.Release();
        m_Capacity = count;
    }
    m_Count = count;
    return true;
}
