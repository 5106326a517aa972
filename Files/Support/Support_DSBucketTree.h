// The occupied buckets of a map's walk order, each with the node that comes
// first in it: a search tree (a treap, its priorities a mix of the bucket)
// that tells where a new node enters the order, last in its bucket, which is
// before the first node of the next occupied bucket.
//
// Nodes are the map's node numbers (0 .. the count given to ReserveNodes);
// the first node of each occupied bucket is a member, holding a slot of the
// tree, and the others are not. The blocks come from the memory manager;
// when one cannot grow, the call that needed it answers false (the map then
// drops its order), and nothing throws.
#pragma once

#include "Base/Types.h"

class DSBucketTree {
public:
    DSBucketTree() = default;
    ~DSBucketTree();
    DSBucketTree(const DSBucketTree&) = delete;
    DSBucketTree& operator=(const DSBucketTree&) = delete;

    // Room for the nodes 0 .. count - 1; false, with nothing changed, when
    // memory ran out.
    bool ReserveNodes(int count);
    // Empties the tree, with room for buckets slots, before the nodes are
    // appended in walk order; false (the tree empty all the same) when
    // memory ran out.
    bool Restart(int buckets);
    // Node n comes next in walk order, first of its bucket (first: the node
    // appended before it, if any, is of a lower bucket) or not. Buckets come
    // ascending, at most as many as Restart was given.
    void Append(u32 bucket, s32 n, bool first)
    {
        if (first) AppendFirst(bucket, n);
        else m_SlotOf[n] = -1;
    }
    // Node n enters the order, last in bucket: *next is the first node of
    // the next occupied bucket (-1: none). False, with nothing changed,
    // when memory ran out.
    bool Insert(u32 bucket, s32 n, s32* next);
    // Whether node n is the first of its bucket, and then *bucket.
    bool FirstOf(s32 n, u32* bucket) const
    {
        s32 x = m_SlotOf[n];
        if (x < 0) return false;
        *bucket = m_Slots[x].bucket;
        return true;
    }
    // Node n, the first of its bucket, leaves the order: heir, the next node
    // of its bucket, becomes the first (-1: the bucket empties).
    void Leave(s32 n, s32 heir);
    // Node from is numbered to from now on (the map's last node moving into
    // a hole).
    void Move(s32 from, s32 to)
    {
        s32 x = m_SlotOf[from];
        m_SlotOf[to] = x;
        if (x >= 0) m_Slots[x].node = to;
    }

private:
    // A slot: an occupied bucket and its first node (a free slot: the next
    // free one in child[0]). Slots are numbered from 0; -1 is none.
    struct Slot {
        s32 child[2];
        s32 up;
        u32 bucket;
        s32 node;
    };

    // A treap priority: a bijective mix of the bucket, so no two slots tie.
    static u32 Priority(u32 bucket)
    {
        bucket ^= bucket >> 16;
        bucket *= 0x85EBCA6Bu;
        bucket ^= bucket >> 13;
        bucket *= 0xC2B2AE35u;
        return bucket ^ (bucket >> 16);
    }
    void AppendFirst(u32 bucket, s32 n);
    // The slot of bucket b, or -1 with *parent and *side where a slot for b
    // would hang; *after: the slot of the next occupied bucket above the
    // search's path (-1: none).
    s32 Seek(u32 b, s32* parent, int* side, s32* after) const;
    // The slot after slot x: the first of its right subtree, else after.
    s32 After(s32 x, s32 after) const;
    bool ReserveSlots(int count);
    // A free slot, or -1 when memory ran out.
    s32 TakeSlot();
    // Slot x, of bucket, hangs at parent's side and rises by its priority.
    void Attach(s32 x, u32 bucket, s32 parent, int side);
    // Slot x leaves the tree and is freed.
    void Remove(s32 x);
    void RotateUp(s32 x);
    // The child old of parent (-1: the root) becomes now.
    void Relink(s32 parent, s32 old, s32 now);

    s32* m_SlotOf = nullptr;  // each node's slot, -1 for the others
    int m_NodeCapacity = 0;
    Slot* m_Slots = nullptr;
    int m_SlotCapacity = 0;
    int m_Used = 0;  // slots handed out, free ones included
    s32 m_Free = -1;
    s32 m_Root = -1;
};

// The steps of every add and delete of a walked map, inline in the map.

inline s32 DSBucketTree::Seek(u32 b, s32* parent, int* side, s32* after) const
{
    *parent = -1;
    *side = 0;
    *after = -1;
    for (s32 x = m_Root; x >= 0;) {
        u32 bx = m_Slots[x].bucket;
        if (b == bx) return x;
        *parent = x;
        *side = b > bx ? 1 : 0;
        if (b < bx) *after = x;
        x = m_Slots[x].child[*side];
    }
    return -1;
}

inline s32 DSBucketTree::After(s32 x, s32 after) const
{
    s32 r = m_Slots[x].child[1];
    if (r < 0) return after;
    while (m_Slots[r].child[0] >= 0) r = m_Slots[r].child[0];
    return r;
}

// A node of an occupied bucket goes after its last node, which is before
// the first node of the next occupied bucket; the node of an empty bucket
// takes a slot.
inline bool DSBucketTree::Insert(u32 bucket, s32 n, s32* next)
{
    s32 parent, after;
    int side;
    s32 x = Seek(bucket, &parent, &side, &after);
    if (x >= 0) {
        after = After(x, after);
        m_SlotOf[n] = -1;
    } else {
        x = TakeSlot();
        if (x < 0) return false;
        m_SlotOf[n] = x;
        m_Slots[x].node = n;
        Attach(x, bucket, parent, side);
    }
    *next = after >= 0 ? m_Slots[after].node : -1;
    return true;
}

inline void DSBucketTree::Leave(s32 n, s32 heir)
{
    s32 x = m_SlotOf[n];
    if (heir >= 0) {
        m_SlotOf[heir] = x;
        m_Slots[x].node = heir;
    } else {
        Remove(x);
    }
    m_SlotOf[n] = -1;
}
