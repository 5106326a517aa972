// The key/value store behind the ds_map built-ins and the record of every
// asynchronous event.
//
// Hash of a key: CRC-32 of its text when its whole kind word is 1 (a string),
// else CRC-32 of its 8 payload bytes. Two keys are equal when their hashes are
// equal and the values are equal (Value_Equal, or identical bytes).
//
// Iteration order: by bucket (hash AND mask, mask = bucket count - 1, 4096
// buckets unless the map was created with another count), and inside a bucket
// in insertion order. The buckets only define that order; they are not
// stored. Storage:
//   While the keys are the reals start, start + 1, ... in insertion order (a
//   map filled like an array), only the values are kept, in m_Values: node n
//   holds the key start + n, found at its value - start, its hash computed
//   from it when needed. Any other key, and anything that hands out pairs
//   (the walks, the text form, copies), moves the map to its pairs:
//   m_Pairs  the nodes' pairs, dense: a delete moves the last node into the
//            hole; the block grows without clearing its new tail;
//   m_Meta   beside them, each node's hash (kept for keys that are not whole
//            numbers only), insertion number (the shadow flag in its top
//            bit) and slot in the index (indexed nodes only);
//   m_Index  open-addressing table (power of two, at most half full,
//            doubling, linear probing) of node + 1.
// In the index, a whole-number key's home slot is its value (its low 32
// bits, the high ones mixed in) modulo the largest prime below the slot
// count, so that keys in sequence sit side by side and no stride crowds
// them; any other key's comes from its hash. A lookup of a whole
// number finds a stored key of the same bits without hashing; any other key
// is hashed once. Nothing is allocated, so get and set are amortised O(1),
// and an add probes once. A map emptied (cleared, or its last pair deleted)
// keeps values only again;
//   m_Next, m_Prev  each node's neighbours in iteration order (with
//            m_First and m_Last), sorted once on demand and then kept: a
//            delete takes its node out of the links, an add links its node
//            in at the end of its bucket, and the others keep their order,
//            so a walk with FindFirst/FindNext costs O(1) a step, and
//            O(log buckets) for each add, also while it deletes and adds;
//   m_Buckets  where an add goes: the occupied buckets, each with its
//            first node in the order (Support_DSBucketTree.h). Adds that
//            outnumber the map's pairs with no walk between them drop the
//            order (it is sorted again when next walked);
//   m_Order  node numbers by position in that order (PairAt), filled again
//            from the links after changes.
// m_Order, m_Next, m_Prev and the bucket tree's node-to-slot table hold one
// entry per node; when the nodes outgrow them, each grows to the capacity
// of the pairs' block. The tree's slots hold one per occupied bucket; a
// slot freed when its bucket empties is taken again first.
// Texts may hold a key twice (a read appends without an equality test): the
// later pairs are "shadowed", kept out of the index, and lookups find the
// first in iteration order, as a chain walk would.
//
// Text form: for every pair in iteration order F:KEY:VALUE, joined by ",".
// F is a hex digit: 1 when the key is a string, plus 2 when the value is. A
// string field is the hex of its bytes; any other field is the 8 payload
// bytes as a little-endian number, written from the most significant byte
// and stopping once the remaining bytes are zero (1.0 is 3FF0, 0.0 empty).
#pragma once

#include <cmath>

#include "Base/Types.h"
#include "Code/Code_State.h"
#include "Code/VMValue.h"
#include "Support/Support_DSBucketTree.h"

struct DSCopyContext;

struct DSMapPair {
    VMValue key;
    VMValue value;
};

class CDS_Map {
public:
    static constexpr int kDefaultBuckets = 4096;

    explicit CDS_Map(int buckets = kDefaultBuckets);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // Pair and value pointers stay valid until the map is next changed.
    // The value stored under a key equal to key, or null.
    VMValue* FindValue(const VMValue* key)
    {
        VMValue* found;
        return QuickFind(key, &found) ? found : FindGeneral(key);
    }
    bool Exists(const VMValue* key) { return FindValue(key) != nullptr; }
    // The common cases of FindValue and Add, which call nothing: false, with
    // nothing changed, when the whole operation must decide.
    bool QuickFind(const VMValue* key, VMValue** found)
    {
        // A real of a map of values only: its node, when it holds the same bits.
        if (m_Array && key->kind == VALUE_REAL) {
            u64 n;
            if (ArrayNode(key, &n) && n < (u64)m_Count) {
                *found = &m_Values[n];
                return true;
            }
        }
        // A whole real of a map with pairs: its probe.
        u32 slot;
        int n = ProbeWholeReal(key, &slot);
        if (n == -2) return false;
        *found = n >= 0 ? &m_Pairs[n].value : nullptr;
        return true;
    }
    // An Add of a real value (*added as Add gives it).
    bool QuickAdd(const VMValue* key, const VMValue* value, bool* added)
    {
        if (value->Kind() != VALUE_REAL) return false;
        u64 n;
        if (m_Array && m_Count > 0 && m_Count < m_ValueCapacity && key->kind == VALUE_REAL && ArrayNode(key, &n) &&
            n == (u64)m_Count) {
            VMValue& stored = m_Values[m_Count++];
            stored.bits = value->bits;
            stored.flags = 0;
            stored.kind = value->kind;
            m_OrderValid = false;
            *added = true;
            return true;
        }
        u32 slot;
        int found = ProbeWholeReal(key, &slot);
        if (found >= 0) {
            *added = false;
            return true;
        }
        *added = true;
        return found == -1 && AppendWholeReal(key, value, slot);
    }
    // False, with nothing changed, when an equal key exists.
    bool Add(const VMValue* key, const VMValue* value)
    {
        // The next key of a map of values only, with room for it: no stored
        // key equals it.
        u64 n;
        if (m_Array && m_Count > 0 && m_Count < m_ValueCapacity && key->kind == VALUE_REAL && ArrayNode(key, &n) &&
            n == (u64)m_Count) {
            Value_ShareCopy(&m_Values[m_Count++], value);
            m_OrderValid = false;
            return true;
        }
        // A whole real of a map with pairs: its probe, and the pair written
        // at the slot it ended at while there is room.
        u32 slot;
        int found = ProbeWholeReal(key, &slot);
        if (found >= 0) return false;
        if (found == -1 && AppendWholeReal(key, value, slot)) return true;
        return AddGeneral(key, value);
    }
    // Add of a string key with a string value (text given) or a real.
    bool AddCValue(const char* key, const char* text, double real);
    // Replaces the value of an equal key (out: a copy of the old value) or
    // adds the pair (out: a copy of the new value). out may be null.
    void Set(const VMValue* key, const VMValue* value, VMValue* out);
    // True when an existing value was replaced; false when the pair was added.
    bool Replace(const VMValue* key, const VMValue* value);
    void Delete(const VMValue* key);
    int Size() const { return m_Count; }
    bool Empty() const { return m_Count == 0; }

    // Iteration order. FindNext/FindPrevious look the key up by exact
    // equality: the same kind (the given kind word whole), then int64
    // payloads, texts (two missing texts are equal) or reals with ==; other
    // kinds never match.
    DSMapPair* FindFirst();
    DSMapPair* FindLast();
    DSMapPair* FindNext(const VMValue* key);
    DSMapPair* FindPrevious(const VMValue* key);
    // The pair at position i (0 <= i < Size) of the iteration order.
    DSMapPair* PairAt(int i);

    // Destroys the marked structures the values own, then releases every pair.
    void Clear();
    // This map becomes a copy of source under the ownership rule for copies
    // (null source: emptied; itself: nothing).
    void Assign(const CDS_Map* source);
    void Assign(const CDS_Map* source, DSCopyContext* ctx);

    void WriteToString(char** out);
    // Replaces the content by the pairs of a text (see the top of this file).
    // A field or separator that would start past the end ends the reading,
    // keeping the pairs already read; a non-string field takes at most 16
    // digits. Always true.
    bool ReadFromString(const char* text);

    int BucketCount() const { return m_Mask + 1; }
    bool Clearing() const { return m_Clearing; }

private:
    // A node's hash, insertion number (its order inside a bucket; top bit:
    // shadowed) and index slot, kept beside the pairs.
    struct Meta {
        u32 hash;
        u32 seq;
        u32 slot;
    };
    // A key's hash, computed when first needed.
    struct KeyHash {
        const VMValue* key;
        u32 value = 0;
        bool known = false;
        explicit KeyHash(const VMValue* k) : key(k) {}
        u32 Get()
        {
            if (!known) {
                value = HashOf(key);
                known = true;
            }
            return value;
        }
    };
    static constexpr u32 kNoSlot = 0xFFFFFFFFu;
    // Insertion numbers: the shadow flag in the top bit, the number below.
    static constexpr u32 kShadowed = 0x80000000u;
    static constexpr u32 kSeqMask = kShadowed - 1;
    // Keys of a map of values only lie within this distance of 0.
    static constexpr double kArrayKeyLimit = 9.0e15;

    // A real equal to an integer inside +-9e15: its value as 64 bits.
    static bool WholeReal(double d, u64* value)
    {
        if (!(std::fabs(d) < 9.0e15)) return false;
        s64 whole = (s64)d;
        *value = (u64)whole;
        return (double)whole == d;
    }
    // The home slot of a whole-number key: x reduced to 32 bits, modulo
    // m_HomePrime by a multiplication with m_HomeMagic (2^64 / prime,
    // rounded up).
    u32 HomeOfWhole(u64 x) const
    {
        u32 low = (u32)x + (u32)(x >> 32) * 0x9E3779B1u;
        u64 fraction = m_HomeMagic * low;
        return (u32)(((unsigned __int128)fraction * m_HomePrime) >> 64);
    }

    // A whole-number key: an int64, or a whole real. Its value as 64 bits.
    static bool WholeKey(const VMValue* key, u64* value);
    static u32 HashOf(const VMValue* key);
    static bool ExactKey(const VMValue* stored, const VMValue* given);

    // In a map of values only: the node whose key has exactly the bits of
    // key (a real; n may be m_Count or beyond), or false when no node's could.
    bool ArrayNode(const VMValue* key, u64* n) const
    {
        double d = key->real;
        if (!(__builtin_fabs(d) < kArrayKeyLimit)) return false;
        s64 whole = (s64)d;
        double back = (double)whole;
        u64 bits;
        __builtin_memcpy(&bits, &back, sizeof bits);
        *n = (u64)whole - m_ArrayStart;
        return bits == key->bits;
    }
    // The key of node n of a map of values only.
    VMValue ArrayKey(int n) const;
    VMValue& ValueAt(int n) { return m_Array ? m_Values[n] : m_Pairs[n].value; }

    // The indexed node equal to key, or -1 with *empty (when given) the slot
    // where key would go.
    int Lookup(KeyHash* key, u32* empty = nullptr) const;
    // Lookup of a real key that is the whole number whole, in a map with pairs
    // and an index: its node and *slot its slot, or -1 with *slot the empty
    // slot where it would go; -2 when a stored real within the epsilon meets
    // the probe (Lookup decides).
    int ProbeWholeReal(const VMValue* key, u64 whole, u32* slot) const;
    // The same for any key: -2 for a key that is not a whole real, or a map
    // without pairs or an index.
    int ProbeWholeReal(const VMValue* key, u32* slot) const
    {
        u64 whole;
        if (m_Array || m_IndexBits == 0 || key->kind != VALUE_REAL || !WholeReal(key->real, &whole)) return -2;
        return ProbeWholeReal(key, whole, slot);
    }
    // Add of a new real key that is the whole number whole at slot, the empty
    // slot its probe ended at: false, with nothing changed, when that needs
    // more room, a renumbering or a shadowed pair (Append takes it).
    bool AppendWholeReal(const VMValue* key, const VMValue* value, u32 slot);
    u32 Home(int node) const;
    u32 NodeHash(int node) const;
    void IndexInsert(int node, u32 slot);
    // Removes the node at slot i of the index.
    void IndexRemove(u32 i);
    bool IndexGrow();
    bool IndexBuild(int bits);
    // The map of values only moves to its pairs; false, with nothing
    // changed, when memory ran out.
    bool LeaveArray();
    // The pairs, for what hands them out: false when memory ran out.
    bool Pairs() { return !m_Array || m_Count == 0 || LeaveArray(); }
    // In a map of values only: whether key is the next key (any whole real
    // for an empty map).
    bool ContinuesArray(const VMValue* key) const;
    bool Reserve(int count);
    // slot: from the Lookup that found no equal key, or kNoSlot.
    void Append(const VMValue* key, const VMValue* value, KeyHash* hash, bool checkShadow, u32 slot = kNoSlot);
    bool RemoveNode(int node);
    // Removes node n of a map with pairs, at slot of the index (kNoSlot: a
    // shadowed node); owns: its key or value may own memory to release.
    void RemovePair(int n, u32 slot, bool owns);
    [[gnu::noinline]] void RemoveOwningPair(int n, u32 slot);
    // Delete of any key, a shadowed duplicate taking its place.
    void DeleteGeneral(const VMValue* key);
    void ReleaseAll();
    void BuildOrder();
    bool OrderByPosition();
    // Room in the order's blocks for count nodes.
    bool OrderReserve(int count);
    // The new node n enters the kept order, last in its bucket.
    void OrderInsert(int n);
    void OrderUnlink(int n);
    void OrderMove(int from, int to);
    // Relinks the neighbours p and q of a node (-1: past an end): p's next
    // becomes afterP (or the first node), q's previous beforeQ (or the last).
    void OrderPoint(s32 p, s32 q, s32 afterP, s32 beforeQ)
    {
        if (p >= 0) m_Next[p] = afterP;
        else m_First = afterP;
        if (q >= 0) m_Prev[q] = beforeQ;
        else m_Last = beforeQ;
    }
    u32 Bucket(int n) const { return NodeHash(n) & (u32)m_Mask; }
    // Where node n sorts in iteration order: its bucket, then its insertion number.
    u64 OrderKey(int n) const { return ((u64)Bucket(n) << 32) | (m_Meta[n].seq & kSeqMask); }
    int FindExact(const VMValue* key);
    VMValue* FindGeneral(const VMValue* key);
    bool AddGeneral(const VMValue* key, const VMValue* value);

    // Values only: node n holds the key start + n (a real of those bits);
    // no pairs, hashes, insertion numbers or index are kept for the nodes.
    bool m_Array = true;
    u64 m_ArrayStart = 0;
    VMValue* m_Values = nullptr;
    int m_ValueCapacity = 0;
    DSMapPair* m_Pairs = nullptr;
    int m_Count = 0;
    int m_NodeCapacity = 0;
    Meta* m_Meta = nullptr;
    int m_MetaCapacity = 0;
    u32* m_Index = nullptr;
    int m_IndexBits = 0;  // 0: no index yet
    u32 m_HomePrime = 1;
    u64 m_HomeMagic = 0;
    s32* m_Order = nullptr;
    s32* m_Next = nullptr;
    s32* m_Prev = nullptr;
    s32 m_First = -1;
    s32 m_Last = -1;
    DSBucketTree m_Buckets;  // where an add enters the links
    int m_OrderCapacity = 0;  // nodes the order's blocks hold
    int m_UnwalkedAdds = 0;   // adds kept in the order since it was last read
    bool m_OrderValid = false;  // the links and the tree
    bool m_OrderDense = false;  // m_Order as well
    bool m_Clearing = false;
    int m_Shadowed = 0;
    u32 m_NextSeq = 0;
    int m_Mask;
};

// Lookup's probe for a real key: a stored key of the same bits is the one;
// any other real within the epsilon may be equal (Lookup decides). Only
// reals equal reals.
inline int CDS_Map::ProbeWholeReal(const VMValue* key, u64 whole, u32* slot) const
{
    u32 mask = (1u << m_IndexBits) - 1;
    for (u32 i = HomeOfWhole(whole);; i = (i + 1) & mask) {
        u32 s = m_Index[i];
        if (s == 0) {
            *slot = i;
            return -1;
        }
        const VMValue& stored = m_Pairs[s - 1].key;
        if (stored.kind == VALUE_REAL && stored.bits == key->bits) {
            *slot = i;
            return (int)s - 1;
        }
        if (stored.Kind() == VALUE_REAL && std::fabs(stored.real - key->real) < g_Code.epsilon) return -2;
    }
}

// A new whole real's pair: its key and value written, its slot taken; the
// rest (growth, renumbering) is Append's.
inline bool CDS_Map::AppendWholeReal(const VMValue* key, const VMValue* value, u32 slot)
{
    int n = m_Count;
    if (n >= m_NodeCapacity || n >= m_MetaCapacity || m_NextSeq == kSeqMask ||
        (n - m_Shadowed + 1) * 2 > (1 << m_IndexBits))
        return false;
    DSMapPair& pair = m_Pairs[n];
    // The value read before anything is written (a real needs no call).
    u64 bits = value->bits;
    u32 kind = value->kind;
    if ((kind & VALUE_KIND_MASK) == VALUE_REAL) {
        pair.value.bits = bits;
        pair.value.flags = 0;
        pair.value.kind = kind;
    } else {
        Value_ShareCopy(&pair.value, value);
    }
    pair.key.bits = key->bits;
    pair.key.flags = 0;
    pair.key.kind = VALUE_REAL;
    m_Meta[n].seq = m_NextSeq++;  // a whole number: no hash kept
    m_Meta[n].slot = slot;
    m_Index[slot] = (u32)n + 1;
    m_Count = n + 1;
    if (m_OrderValid) OrderInsert(n);
    return true;
}
