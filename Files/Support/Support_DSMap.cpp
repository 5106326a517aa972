#include "Support/Support_DSMap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Base/CRC32.h"
#include "Base/MemoryManager.h"
#include "Code/Code_State.h"
#include "Support/Support_DS.h"

namespace {

constexpr int kMinIndexBits = 4;
constexpr int kMaxIndexBits = 30;

// The largest prime below 2^bits, for kMinIndexBits <= bits <= kMaxIndexBits.
constexpr u32 kHomePrimes[kMaxIndexBits - kMinIndexBits + 1] = {
    13,      31,       61,       127,      251,      509,       1021,      2039,      4093,
    8191,    16381,    32749,    65521,    131071,   262139,    524287,    1048573,   2097143,
    4194301, 8388593,  16777213, 33554393, 67108859, 134217689, 268435399, 536870909, 1073741789,
};
constexpr int kMaxNodes = INT_MAX / 64;

// The home slot of a key in an index of 2^bits slots by its hash. Whole
// numbers go by their value modulo a prime instead (HomeOfWhole), so that
// keys made in sequence sit side by side in the index (lookups in sequence
// stay in cache).
inline u32 HomeOfHash(u32 hash, int bits)
{
    return (hash * 0x9E3779B1u) >> (32 - bits);
}

inline bool IsString(const VMValue* v)
{
    return v->Kind() == VALUE_STRING;
}

// Drops what a value owns, its bytes left as they are (never read again).
inline void Release(VMValue* v)
{
    u32 kind = v->Kind();
    if (kind == VALUE_STRING || kind == VALUE_ARRAY) Value_ReleaseSlow(v);
}

}  // namespace

// A whole-number key: an int64, or a whole real (WholeReal). Its value as
// 64 bits.
inline bool CDS_Map::WholeKey(const VMValue* key, u64* value)
{
    u32 kind = key->Kind();
    if (kind == VALUE_INT64) {
        *value = (u64)key->v64;
        return true;
    }
    return kind == VALUE_REAL && WholeReal(key->real, value);
}

CDS_Map::CDS_Map(int buckets)
{
    m_Mask = (buckets >= 1 ? buckets : kDefaultBuckets) - 1;
}

CDS_Map::~CDS_Map()
{
    if (!m_Clearing) {
        m_Clearing = true;
        for (int i = 0; i < m_Count; ++i) DSValue_DestroyNested(&ValueAt(i));
        ReleaseAll();
        m_Clearing = false;
    }
    MEM_FREE(m_Values);
    MEM_FREE(m_Pairs);
    MEM_FREE(m_Meta);
    MEM_FREE(m_Index);
    MEM_FREE(m_Order);
    MEM_FREE(m_Next);
    MEM_FREE(m_Prev);
}

u32 CDS_Map::HashOf(const VMValue* key)
{
    if (key->kind == VALUE_STRING) return Crc32_Text(key->str);
    return Crc32_Buffer((const u8*)&key->bits, 8);
}

bool CDS_Map::ExactKey(const VMValue* stored, const VMValue* given)
{
    if (given->kind != stored->Kind()) return false;
    switch (given->kind) {
    case VALUE_INT64:
        return stored->v64 == given->v64;
    case VALUE_STRING:
        if (stored->str == nullptr || given->str == nullptr) return stored->str == given->str;
        return std::strcmp(stored->str, given->str) == 0;
    case VALUE_REAL:
        return stored->real == given->real;
    default:
        return false;
    }
}

VMValue CDS_Map::ArrayKey(int n) const
{
    VMValue key{};
    key.real = (double)(s64)(m_ArrayStart + (u64)n);
    return key;
}

// ---------------------------------------------------------------------------
// Index

// Two keys are equal when their hashes are equal and the keys are (identical
// kind words and bits, or Value_Equal). Identical bits give identical hashes,
// so a stored key of the same bits matches without hashing the probe.
int CDS_Map::Lookup(KeyHash* key, u32* empty) const
{
    const VMValue* k = key->key;
    if (m_Array) {
        // Only node (value - start) can hold a whole number; nothing else
        // is stored.
        if (empty != nullptr) *empty = kNoSlot;
        u64 whole;
        if (!WholeKey(k, &whole)) return -1;
        u64 n = whole - m_ArrayStart;
        if (n >= (u64)m_Count) return -1;
        VMValue stored = ArrayKey((int)n);
        if (stored.kind == k->kind && stored.bits == k->bits) return (int)n;
        if (Value_Equal(&stored, k) && HashOf(&stored) == key->Get()) return (int)n;
        return -1;
    }
    if (m_IndexBits == 0) {
        if (empty != nullptr) *empty = kNoSlot;
        return -1;
    }
    u32 mask = (1u << m_IndexBits) - 1;
    u64 whole;
    u32 i = WholeKey(k, &whole) ? HomeOfWhole(whole) : HomeOfHash(key->Get(), m_IndexBits);
    for (;; i = (i + 1) & mask) {
        u32 s = m_Index[i];
        if (s == 0) {
            if (empty != nullptr) *empty = i;
            return -1;
        }
        const VMValue& stored = m_Pairs[s - 1].key;
        if (stored.kind == k->kind && stored.bits == k->bits) return (int)s - 1;
        // Only keys of one kind can be equal; reals within the epsilon
        // (Value_Equal's test, inline). Texts compare hashes first (a
        // differing text is seldom hashed alike); other keys compare values
        // first (no hash to compute).
        if (stored.Kind() != k->Kind()) continue;
        if (k->kind == VALUE_REAL && !(std::fabs(stored.real - k->real) < g_Code.epsilon)) continue;
        bool equal = k->kind == VALUE_STRING ? m_Meta[s - 1].hash == key->Get() && Value_Equal(&stored, k)
                                             : Value_Equal(&stored, k) && NodeHash((int)s - 1) == key->Get();
        if (equal) return (int)s - 1;
    }
}

inline u32 CDS_Map::Home(int node) const
{
    const VMValue& key = m_Pairs[node].key;
    u64 whole;
    if (key.kind == VALUE_REAL)
        return WholeReal(key.real, &whole) ? HomeOfWhole(whole)
                                           : HomeOfHash(m_Meta[node].hash, m_IndexBits);
    return WholeKey(&key, &whole) ? HomeOfWhole(whole) : HomeOfHash(m_Meta[node].hash, m_IndexBits);
}

// A whole-number key's hash is not kept (its home needs none): it is
// computed from the key's bits when the order or an equality wants it.
u32 CDS_Map::NodeHash(int node) const
{
    u64 whole;
    const VMValue* key = &m_Pairs[node].key;
    return WholeKey(key, &whole) ? HashOf(key) : m_Meta[node].hash;
}

// Twice the slots. (Fourfold growth enters the keys again half as often
// but touches twice the pages, which costs more time than it saves.)
bool CDS_Map::IndexGrow()
{
    if (m_IndexBits == 0) return IndexBuild(kMinIndexBits);
    return IndexBuild(m_IndexBits + 1);
}

// Enters every indexed node into an index of 2^bits slots.
bool CDS_Map::IndexBuild(int bits)
{
    if (bits > kMaxIndexBits) return false;
    if (bits != m_IndexBits) {
        // The block grows where it can (its pages stay), and is cleared by
        // writing: the entries reach every page, and a page read before it
        // is written would be faulted in twice.
        u32* index = (u32*)MEM_REALLOC_RAW(m_Index, (s64)sizeof(u32) << bits);
        if (index == nullptr) return false;
        m_Index = index;
        m_IndexBits = bits;
        m_HomePrime = kHomePrimes[bits - kMinIndexBits];
        m_HomeMagic = ~(u64)0 / m_HomePrime + 1;
    }
    std::memset(m_Index, 0, sizeof(u32) << bits);
    u32 mask = (1u << bits) - 1;
    for (int n = 0; n < m_Count; ++n) {
        if (m_Meta[n].seq & kShadowed) continue;
        u32 i = Home(n);
        while (m_Index[i] != 0) i = (i + 1) & mask;
        m_Index[i] = (u32)n + 1;
        m_Meta[n].slot = i;
    }
    return true;
}

// The values become pairs with their keys, hashes and insertion numbers
// (their positions), and an index with room for one more key.
bool CDS_Map::LeaveArray()
{
    int capacity = m_ValueCapacity > m_Count ? m_ValueCapacity : m_Count + 1;
    if (m_NodeCapacity < capacity) {
        auto* pairs = (DSMapPair*)MEM_REALLOC_RAW(m_Pairs, (s64)capacity * sizeof(DSMapPair));
        if (pairs == nullptr) return false;
        m_Pairs = pairs;
        m_NodeCapacity = capacity;
    }
    if (m_MetaCapacity < m_NodeCapacity) {
        Meta* meta = (Meta*)MEM_REALLOC_RAW(m_Meta, (s64)m_NodeCapacity * sizeof(Meta));
        if (meta == nullptr) return false;
        m_Meta = meta;
        m_MetaCapacity = m_NodeCapacity;
    }
    for (int n = 0; n < m_Count; ++n) {
        m_Pairs[n].key = ArrayKey(n);
        m_Pairs[n].value = m_Values[n];
        m_Meta[n].seq = (u32)n;  // a whole number: no hash kept
    }
    int bits = kMinIndexBits;
    while (bits <= kMaxIndexBits && (s64)(m_Count + 1) * 2 > ((s64)1 << bits)) ++bits;
    if (!IndexBuild(bits)) return false;
    m_NextSeq = (u32)m_Count;
    m_Array = false;
    m_OrderValid = false;
    MEM_FREE(m_Values);
    m_Values = nullptr;
    m_ValueCapacity = 0;
    return true;
}

// Enters a node at slot (the first empty one of its probe) or, for kNoSlot,
// at the first empty slot from its home.
void CDS_Map::IndexInsert(int node, u32 slot)
{
    if (slot == kNoSlot) {
        u32 mask = (1u << m_IndexBits) - 1;
        slot = Home(node);
        while (m_Index[slot] != 0) slot = (slot + 1) & mask;
    }
    m_Index[slot] = (u32)node + 1;
    m_Meta[node].slot = slot;
}

// Empties slot i, shifting later slots of its run back so that no lookup
// stops early (no tombstones): an entry at j moves to i unless its home lies
// in (i, j], counting around the end.
inline void CDS_Map::IndexRemove(u32 i)
{
    u32 mask = (1u << m_IndexBits) - 1;
    for (u32 j = (i + 1) & mask;; j = (j + 1) & mask) {
        u32 entry = m_Index[j];
        if (entry == 0) break;
        if (((j - Home((int)entry - 1)) & mask) < ((j - i) & mask)) continue;
        m_Index[i] = entry;
        m_Meta[entry - 1].slot = i;
        i = j;
    }
    m_Index[i] = 0;
}

// ---------------------------------------------------------------------------
// Nodes

// Room for count nodes: values, or pairs and their hashes.
bool CDS_Map::Reserve(int count)
{
    int& capacity = m_Array ? m_ValueCapacity : m_NodeCapacity;
    if (count > capacity) {
        s64 grown = capacity < 8 ? 8 : (s64)capacity + capacity / 2;
        if (grown > kMaxNodes) grown = kMaxNodes;
        if (grown < count) return false;
        if (m_Array) {
            auto* values = (VMValue*)MEM_REALLOC_RAW(m_Values, grown * (s64)sizeof(VMValue));
            if (values == nullptr) return false;
            m_Values = values;
        } else {
            auto* pairs = (DSMapPair*)MEM_REALLOC_RAW(m_Pairs, grown * (s64)sizeof(DSMapPair));
            if (pairs == nullptr) return false;
            m_Pairs = pairs;
        }
        capacity = (int)grown;
    }
    if (!m_Array && m_MetaCapacity < m_NodeCapacity) {
        Meta* meta = (Meta*)MEM_REALLOC_RAW(m_Meta, (s64)m_NodeCapacity * sizeof(Meta));
        if (meta == nullptr) return false;
        m_Meta = meta;
        m_MetaCapacity = m_NodeCapacity;
    }
    return true;
}

bool CDS_Map::ContinuesArray(const VMValue* key) const
{
    u64 n;
    return key->kind == VALUE_REAL && ArrayNode(key, &n) && (m_Count == 0 || n == (u64)m_Count);
}

// Takes over key and value (already copied) as a new last pair; hash is the
// key's. With checkShadow, a key equal to one already indexed becomes a
// shadowed duplicate.
void CDS_Map::Append(const VMValue* key, const VMValue* value, KeyHash* hash, bool checkShadow, u32 slot)
{
    VMValue k = *key, v = *value;
    bool shadowed = checkShadow && Lookup(hash, &slot) >= 0;
    if (m_Array) {
        if (!shadowed && ContinuesArray(&k)) {
            if (!Reserve(m_Count + 1)) {
                Value_Free(&v);
                return;
            }
            if (m_Count == 0) m_ArrayStart = (u64)(s64)k.real;
            m_Values[m_Count++] = v;  // the key, a real, is implied
            m_OrderValid = false;
            return;
        }
        if (!LeaveArray()) {
            Value_Free(&k);
            Value_Free(&v);
            return;
        }
        slot = kNoSlot;
    }
    if (!Reserve(m_Count + 1)) {
        Value_Free(&k);
        Value_Free(&v);
        return;
    }
    if (m_NextSeq == kSeqMask) {
        // Renumber in iteration order; the order is unchanged.
        BuildOrder();
        if (!m_OrderValid) {
            Value_Free(&k);
            Value_Free(&v);
            return;
        }
        u32 i = 0;
        for (int node = m_First; node >= 0; node = m_Next[node]) {
            Meta& m = m_Meta[node];
            m.seq = (m.seq & kShadowed) | i++;
        }
        m_NextSeq = (u32)m_Count;
    }
    int indexed = m_Count - m_Shadowed + 1;
    if (!shadowed && indexed * 2 > (1 << m_IndexBits)) {
        slot = kNoSlot;
        if (!IndexGrow() && (m_IndexBits == 0 || indexed * 4 > (3 << m_IndexBits))) {
            Value_Free(&k);  // out of memory: a full index would never end a probe
            Value_Free(&v);
            return;
        }
    }
    int n = m_Count++;
    m_Pairs[n].key = k;
    m_Pairs[n].value = v;
    u64 whole;
    if (!WholeKey(&k, &whole)) m_Meta[n].hash = hash->Get();
    m_Meta[n].seq = m_NextSeq++ | (shadowed ? kShadowed : 0);
    if (shadowed) ++m_Shadowed;
    else IndexInsert(n, slot);
    if (m_OrderValid) OrderInsert(n);
}

inline void CDS_Map::RemovePair(int n, u32 slot, bool owns)
{
    if (slot != kNoSlot) IndexRemove(slot);
    else --m_Shadowed;
    DSMapPair& pair = m_Pairs[n];
    if (owns) {
        Release(&pair.key);
        Release(&pair.value);
    }
    // The order of the others stays: the node leaves its links.
    if (m_OrderValid) OrderUnlink(n);
    m_OrderDense = false;
    int last = --m_Count;
    if (n != last) {
        const Meta& moved = m_Meta[last];
        if ((moved.seq & kShadowed) == 0) m_Index[moved.slot] = (u32)n + 1;
        pair = m_Pairs[last];
        m_Meta[n] = moved;
        if (m_OrderValid) OrderMove(last, n);
    }
    if (m_Count == 0) {
        // Empty, the index empty too: values only again.
        m_Shadowed = 0;
        m_NextSeq = 0;
        m_Array = true;
    }
}

// False, with nothing changed, when the index the removal needs cannot be had.
bool CDS_Map::RemoveNode(int n)
{
    if (m_Array) {
        // The last value goes; any other leaves a hole, which takes pairs.
        if (n == m_Count - 1) {
            Value_Free(&m_Values[n]);
            --m_Count;
            m_OrderValid = false;
            return true;
        }
        if (!LeaveArray()) return false;
    }
    RemovePair(n, (m_Meta[n].seq & kShadowed) ? kNoSlot : m_Meta[n].slot, true);
    return true;
}

// Releases every pair. The empty map keeps values only; its blocks are kept
// for reuse (the index is emptied when the map next needs it).
void CDS_Map::ReleaseAll()
{
    for (int i = 0; i < m_Count; ++i) {
        if (m_Array) {
            Value_Free(&m_Values[i]);
        } else {
            Value_Free(&m_Pairs[i].key);
            Value_Free(&m_Pairs[i].value);
        }
    }
    m_Count = 0;
    m_Shadowed = 0;
    m_NextSeq = 0;
    m_OrderValid = false;
    m_Array = true;
}

// The pairs' iteration order (a map with pairs only): sorted by bucket, then
// insertion number, into the links, the order by position and the bucket
// tree.
void CDS_Map::BuildOrder()
{
    m_UnwalkedAdds = 0;
    if (m_OrderValid) return;
    struct Entry {
        u64 key;
        s32 node;
    };
    if (m_Count == 0) {
        m_Buckets.Restart(0);
        m_First = m_Last = -1;
        m_OrderValid = true;
        m_OrderDense = true;
        return;
    }
    Entry* entries = (Entry*)MEM_ALLOC_RAW((s64)m_Count * sizeof(Entry));
    if (entries == nullptr || !OrderReserve(m_Count)) {
        MEM_FREE(entries);
        return;
    }
    for (int i = 0; i < m_Count; ++i) {
        entries[i].key = OrderKey(i);
        entries[i].node = i;
    }
    std::sort(entries, entries + m_Count, [](const Entry& a, const Entry& b) { return a.key < b.key; });
    int buckets = 0;
    for (int i = 0; i < m_Count; ++i)
        if (i == 0 || (entries[i - 1].key >> 32) != (entries[i].key >> 32)) ++buckets;
    if (!m_Buckets.Restart(buckets)) {
        MEM_FREE(entries);
        return;
    }
    for (int i = 0; i < m_Count; ++i) {
        s32 node = entries[i].node;
        m_Order[i] = node;
        m_Prev[node] = i > 0 ? entries[i - 1].node : -1;
        m_Next[node] = i + 1 < m_Count ? entries[i + 1].node : -1;
        u32 bucket = (u32)(entries[i].key >> 32);
        m_Buckets.Append(bucket, node, i == 0 || (u32)(entries[i - 1].key >> 32) != bucket);
    }
    m_First = entries[0].node;
    m_Last = entries[m_Count - 1].node;
    MEM_FREE(entries);
    m_OrderValid = true;
    m_OrderDense = true;
}

// Position i of the order holds m_Order[i] again, after changes.
bool CDS_Map::OrderByPosition()
{
    BuildOrder();
    if (!m_OrderValid) return false;
    if (!m_OrderDense) {
        int i = 0;
        for (int node = m_First; node >= 0; node = m_Next[node]) m_Order[i++] = node;
        m_OrderDense = true;
    }
    return true;
}

// The blocks grow with the pairs' block (count at most its capacity). A
// block that grew is kept even when another could not.
bool CDS_Map::OrderReserve(int count)
{
    if (count <= m_OrderCapacity) return true;
    s64 capacity = m_NodeCapacity > count ? m_NodeCapacity : count;
    s32** blocks[] = {&m_Order, &m_Next, &m_Prev};
    bool grown = true;
    for (s32** block : blocks) {
        s32* moved = (s32*)MEM_REALLOC_RAW(*block, capacity * (s64)sizeof(s32));
        if (moved != nullptr) *block = moved;
        else grown = false;
    }
    if (!m_Buckets.ReserveNodes((int)capacity)) grown = false;
    if (grown) m_OrderCapacity = (int)capacity;
    return grown;
}

// A new node has the highest insertion number: it goes after the last node
// of its bucket, which is before the first node of the next occupied bucket
// (or last of all).
void CDS_Map::OrderInsert(int n)
{
    s32 q;
    if (++m_UnwalkedAdds > m_Count || !OrderReserve(m_Count) || !m_Buckets.Insert(Bucket(n), n, &q)) {
        // Cheaper sorted again when next walked (or no room): dropped.
        m_OrderValid = false;
        return;
    }
    s32 p = q >= 0 ? m_Prev[q] : m_Last;
    m_Prev[n] = p;
    m_Next[n] = q;
    OrderPoint(p, q, n, n);
    m_OrderDense = false;
}

// Node n leaves the order; its neighbours close up. The first node of a
// bucket hands that place to the next of the bucket.
void CDS_Map::OrderUnlink(int n)
{
    s32 p = m_Prev[n], q = m_Next[n];
    u32 bucket;
    if (m_Buckets.FirstOf(n, &bucket)) m_Buckets.Leave(n, q >= 0 && Bucket(q) == bucket ? q : -1);
    OrderPoint(p, q, q, p);
}

// Node from becomes node to (the last node moving into a hole): to takes its
// links and its place in the bucket tree, and its neighbours point at to.
void CDS_Map::OrderMove(int from, int to)
{
    s32 p = m_Prev[from], q = m_Next[from];
    m_Prev[to] = p;
    m_Next[to] = q;
    OrderPoint(p, q, to, to);
    m_Buckets.Move(from, to);
}

// ---------------------------------------------------------------------------
// Operations

VMValue* CDS_Map::FindGeneral(const VMValue* key)
{
    KeyHash kh(key);
    int n = Lookup(&kh);
    return n >= 0 ? &ValueAt(n) : nullptr;
}

bool CDS_Map::AddGeneral(const VMValue* key, const VMValue* value)
{
    VMValue k, v;
    KeyHash kh(key);
    u32 slot;
    if (Lookup(&kh, &slot) >= 0) return false;
    Value_ShareCopy(&k, key);
    Value_ShareCopy(&v, value);
    Append(&k, &v, &kh, false, slot);
    return true;
}

bool CDS_Map::AddCValue(const char* key, const char* text, double real)
{
    VMValue k{}, v{};
    k.kind = VALUE_STRING;
    k.str = key != nullptr ? MEM_STRDUP(key) : nullptr;
    if (text != nullptr) {
        v.kind = VALUE_STRING;
        v.str = MEM_STRDUP(text);
    } else {
        v.real = real;
    }
    bool added = Add(&k, &v);
    Value_Free(&k);
    Value_Free(&v);
    return added;
}

void CDS_Map::Set(const VMValue* key, const VMValue* value, VMValue* out)
{
    KeyHash kh(key);
    u32 slot;
    int n = Lookup(&kh, &slot);
    if (n >= 0) {
        if (out != nullptr) DSValue_Copy(out, &ValueAt(n));
        DSValue_Copy(&ValueAt(n), value);
        return;
    }
    if (out != nullptr) DSValue_Copy(out, value);
    VMValue k, v;
    Value_ShareCopy(&k, key);
    Value_ShareCopy(&v, value);
    Append(&k, &v, &kh, false, slot);
}

bool CDS_Map::Replace(const VMValue* key, const VMValue* value)
{
    KeyHash kh(key);
    u32 slot;
    int n = Lookup(&kh, &slot);
    if (n >= 0) {
        DSValue_Copy(&ValueAt(n), value);
        return true;
    }
    VMValue k, v;
    Value_ShareCopy(&k, key);
    Value_ShareCopy(&v, value);
    Append(&k, &v, &kh, false, slot);
    return false;
}

void CDS_Map::Delete(const VMValue* key)
{
    // A whole real of a map with pairs, none shadowed: its probe gives the
    // node and its slot.
    u32 slot;
    int n = ProbeWholeReal(key, &slot);
    if (n == -1) return;
    if (n < 0 || m_Shadowed != 0) return DeleteGeneral(key);
    // The key is a real; a value that owns nothing is dropped without a call.
    u32 kind = m_Pairs[n].value.Kind();
    if (kind == VALUE_STRING || kind == VALUE_ARRAY) return RemoveOwningPair(n, slot);
    RemovePair(n, slot, false);
}

void CDS_Map::RemoveOwningPair(int n, u32 slot)
{
    RemovePair(n, slot, true);
}

void CDS_Map::DeleteGeneral(const VMValue* key)
{
    KeyHash kh(key);
    int n = Lookup(&kh);
    if (n < 0) return;
    // A shadowed duplicate of the key takes its place in the index: the
    // earliest, which has the lowest insertion number (same bucket).
    int next = -1;
    if (m_Shadowed > 0) {
        u32 hash = NodeHash(n);
        const VMValue& was = m_Pairs[n].key;
        for (int i = 0; i < m_Count; ++i) {
            const VMValue& c = m_Pairs[i].key;
            if ((m_Meta[i].seq & kShadowed) && NodeHash(i) == hash &&
                ((c.kind == was.kind && c.bits == was.bits) || Value_Equal(&c, &was)) &&
                (next < 0 || (m_Meta[i].seq & kSeqMask) < (m_Meta[next].seq & kSeqMask)))
                next = i;
        }
    }
    if (!RemoveNode(n)) return;
    if (next >= 0) {
        if (next == m_Count) next = n;  // the last node moved into the hole
        m_Meta[next].seq &= kSeqMask;
        --m_Shadowed;
        IndexInsert(next, kNoSlot);
    }
}

DSMapPair* CDS_Map::PairAt(int i)
{
    if (i < 0 || i >= m_Count || !Pairs()) return nullptr;
    BuildOrder();
    if (!m_OrderValid) return nullptr;
    // The ends from the links: a walk that deletes as it goes keeps them.
    if (i == 0) return &m_Pairs[m_First];
    if (i == m_Count - 1) return &m_Pairs[m_Last];
    if (!OrderByPosition()) return nullptr;
    return &m_Pairs[m_Order[i]];
}

DSMapPair* CDS_Map::FindFirst()
{
    return PairAt(0);
}

DSMapPair* CDS_Map::FindLast()
{
    return PairAt(m_Count - 1);
}

// The node of the first pair in iteration order whose key equals key exactly.
int CDS_Map::FindExact(const VMValue* key)
{
    u32 k = key->kind;
    if (k != VALUE_REAL && k != VALUE_STRING && k != VALUE_INT64) return -1;
    if (k == VALUE_REAL && std::isnan(key->real)) return -1;
    if (!Pairs()) return -1;
    BuildOrder();
    if (!m_OrderValid) return -1;
    KeyHash kh(key);
    int n = Lookup(&kh);
    if (n >= 0 && !ExactKey(&m_Pairs[n].key, key)) n = -2;
    if (n != -2 && k == VALUE_REAL && key->real == 0) {
        // 0.0 and -0.0 are equal but hash apart.
        VMValue other = *key;
        other.real = -key->real;
        KeyHash okh(&other);
        int m = Lookup(&okh);
        if (m >= 0 && ExactKey(&m_Pairs[m].key, key) && (n < 0 || OrderKey(m) < OrderKey(n))) n = m;
    }
    if (n == -2) {
        // A key equal within the epsilon sat in the way: walk the order.
        n = -1;
        for (int node = m_First; node >= 0; node = m_Next[node])
            if (ExactKey(&m_Pairs[node].key, key)) return node;
    }
    return n;
}

DSMapPair* CDS_Map::FindNext(const VMValue* key)
{
    int n = FindExact(key);
    if (n < 0) return nullptr;
    return m_Next[n] >= 0 ? &m_Pairs[m_Next[n]] : nullptr;
}

DSMapPair* CDS_Map::FindPrevious(const VMValue* key)
{
    int n = FindExact(key);
    if (n < 0) return nullptr;
    return m_Prev[n] >= 0 ? &m_Pairs[m_Prev[n]] : nullptr;
}

void CDS_Map::Clear()
{
    if (m_Clearing) return;
    m_Clearing = true;
    // Nested destruction never reaches this map while it is clearing, so the
    // nodes stay where they are.
    for (int i = 0; i < m_Count; ++i) DSValue_DestroyNested(&ValueAt(i));
    ReleaseAll();
    m_Clearing = false;
}

void CDS_Map::Assign(const CDS_Map* source)
{
    if (source == this) return;
    DSCopyContext ctx;
    ctx.Enter(this);
    if (source != nullptr) ctx.Enter(source);
    Assign(source, &ctx);
}

void CDS_Map::Assign(const CDS_Map* source, DSCopyContext* ctx)
{
    if (source == this) return;
    ReleaseAll();
    if (source == nullptr) return;
    CDS_Map* from = const_cast<CDS_Map*>(source);  // only its order cache changes
    if (!from->Pairs()) return;
    from->BuildOrder();
    if (!from->m_OrderValid) return;
    for (int n = from->m_First; n >= 0; n = from->m_Next[n]) {
        const DSMapPair* pair = &from->m_Pairs[n];
        VMValue k, v{};
        Value_ShareCopy(&k, &pair->key);
        DSValue_CopyOwned(&v, &pair->value, ctx);
        KeyHash kh(&k);
        kh.value = from->NodeHash(n);
        kh.known = true;
        Append(&k, &v, &kh, true);
    }
}

// ---------------------------------------------------------------------------
// Text form

namespace {

const char kHex[] = "0123456789ABCDEF";

// Digits of the payload, most significant byte first, stopping once the
// remaining bytes are zero.
int PayloadBytes(u64 bits)
{
    int n = 0;
    while (n < 8 && (bits << (8 * n)) != 0) ++n;
    return n;
}

int FieldLength(const VMValue* v)
{
    if (IsString(v)) return v->str != nullptr ? 2 * (int)std::strlen(v->str) : 0;
    return 2 * PayloadBytes(v->bits);
}

char* WriteField(char* out, const VMValue* v)
{
    if (IsString(v)) {
        for (const u8* p = (const u8*)v->str; p != nullptr && *p != 0; ++p) {
            *out++ = kHex[*p >> 4];
            *out++ = kHex[*p & 15];
        }
        return out;
    }
    int n = PayloadBytes(v->bits);
    for (int i = 0; i < n; ++i) {
        u8 b = (u8)(v->bits >> (56 - 8 * i));
        *out++ = kHex[b >> 4];
        *out++ = kHex[b & 15];
    }
    return out;
}

inline int HexDigit(u8 c)
{
    return (c & 15) + ((c & 0x40) ? 9 : 0);
}

inline bool EndsField(char c)
{
    return c == '\0' || c == ',' || c == ':';
}

// A field of text[start, end) as a string (bytes from digit pairs; an odd
// last digit is ignored) or as a real of up to 16 digits from the top.
void ReadField(VMValue* v, const char* text, int start, int end, bool string)
{
    v->flags = 0;
    if (string) {
        int bytes = (end - start) / 2;
        char* s = (char*)MEM_ALLOC_RAW((s64)bytes + 1);
        if (s != nullptr) {
            for (int i = 0; i < bytes; ++i)
                s[i] = (char)(16 * HexDigit((u8)text[start + 2 * i]) + HexDigit((u8)text[start + 2 * i + 1]));
            s[bytes] = '\0';
        }
        v->str = s;
        v->kind = VALUE_STRING;
        return;
    }
    u64 bits = 0;
    int digits = end - start < 16 ? end - start : 16;
    for (int i = 0; i < digits; ++i) bits |= (u64)(HexDigit((u8)text[start + i]) & 15) << (60 - 4 * i);
    v->bits = bits;
    v->kind = VALUE_REAL;
}

}  // namespace

void CDS_Map::WriteToString(char** out)
{
    *out = nullptr;
    if (!Pairs()) return;
    BuildOrder();
    if (!m_OrderValid) return;
    s64 length = 0;
    for (int n = m_First; n >= 0; n = m_Next[n]) {
        const DSMapPair& p = m_Pairs[n];
        length += 4 + (s64)FieldLength(&p.key) + FieldLength(&p.value);  // "F::" and ","
    }
    if (length >= INT_MAX) return;
    char* text = (char*)MEM_ALLOC_RAW(length + 1);
    if (text == nullptr) return;
    char* w = text;
    for (int n = m_First; n >= 0; n = m_Next[n]) {
        const DSMapPair& p = m_Pairs[n];
        if (n != m_First) *w++ = ',';
        *w++ = kHex[(IsString(&p.key) ? 1 : 0) + (IsString(&p.value) ? 2 : 0)];
        *w++ = ':';
        w = WriteField(w, &p.key);
        *w++ = ':';
        w = WriteField(w, &p.value);
    }
    *w = '\0';
    *out = text;
}

bool CDS_Map::ReadFromString(const char* text)
{
    ReleaseAll();
    if (text == nullptr) return true;
    int length = (int)strnlen(text, INT_MAX - 1);
    int pos = 0;
    // Entries "F:KEY:VALUE" joined by ",". Separators must lie inside the
    // text; a field may be empty, the last value field even at the very end.
    while (pos < length) {
        int flags = text[pos] - '0';
        if (pos + 1 >= length) break;
        int keyStart = pos + 2;
        int keyEnd = keyStart;
        while (keyEnd < length && !EndsField(text[keyEnd])) ++keyEnd;
        if (keyEnd >= length) break;
        int valueStart = keyEnd + 1;
        int valueEnd = valueStart;
        while (valueEnd < length && !EndsField(text[valueEnd])) ++valueEnd;
        VMValue k, v;
        ReadField(&k, text, keyStart, keyEnd, (flags & 1) != 0);
        ReadField(&v, text, valueStart, valueEnd, (flags & 2) != 0);
        KeyHash kh(&k);
        Append(&k, &v, &kh, true);
        if (valueEnd >= length) break;
        pos = valueEnd + 1;
    }
    return true;
}
