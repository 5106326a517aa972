#include "Support/Support_DSBucketTree.h"

#include "Base/MemoryManager.h"

DSBucketTree::~DSBucketTree()
{
    MEM_FREE(m_SlotOf);
    MEM_FREE(m_Slots);
}

bool DSBucketTree::ReserveNodes(int count)
{
    if (count <= m_NodeCapacity) return true;
    auto* member = (s32*)MEM_REALLOC_RAW(m_SlotOf, (s64)count * sizeof(s32));
    if (member == nullptr) return false;
    m_SlotOf = member;
    m_NodeCapacity = count;
    return true;
}

bool DSBucketTree::Restart(int buckets)
{
    m_Root = -1;
    m_Used = 0;
    m_Free = -1;
    return ReserveSlots(buckets);
}

// The slots come in bucket order, so each hangs on the tree's right spine:
// below the lowest spine slot of a higher priority, taking the slots it
// passed as its left subtree. The spine's lowest slot is the last one taken.
void DSBucketTree::AppendFirst(u32 bucket, s32 n)
{
    s32 x = m_Used++;
    m_SlotOf[n] = x;
    u32 priority = Priority(bucket);
    s32 spine = x - 1, passed = -1;
    while (spine >= 0 && Priority(m_Slots[spine].bucket) < priority) {
        passed = spine;
        spine = m_Slots[spine].up;
    }
    m_Slots[x] = {{passed, -1}, spine, bucket, n};
    if (passed >= 0) m_Slots[passed].up = x;
    if (spine >= 0) m_Slots[spine].child[1] = x;
    else m_Root = x;
}

bool DSBucketTree::ReserveSlots(int count)
{
    if (count <= m_SlotCapacity) return true;
    s64 capacity = m_SlotCapacity < 8 ? 8 : (s64)m_SlotCapacity + m_SlotCapacity / 2;
    if (capacity < count) capacity = count;
    auto* slots = (Slot*)MEM_REALLOC_RAW(m_Slots, capacity * (s64)sizeof(Slot));
    if (slots == nullptr) return false;
    m_Slots = slots;
    m_SlotCapacity = (int)capacity;
    return true;
}

s32 DSBucketTree::TakeSlot()
{
    if (m_Free >= 0) {
        s32 x = m_Free;
        m_Free = m_Slots[x].child[0];
        return x;
    }
    if (!ReserveSlots(m_Used + 1)) return -1;
    return m_Used++;
}

void DSBucketTree::Attach(s32 x, u32 bucket, s32 parent, int side)
{
    Slot& t = m_Slots[x];
    t.child[0] = t.child[1] = -1;
    t.up = parent;
    t.bucket = bucket;
    if (parent >= 0) m_Slots[parent].child[side] = x;
    else m_Root = x;
    u32 priority = Priority(bucket);
    while (m_Slots[x].up >= 0 && Priority(m_Slots[m_Slots[x].up].bucket) < priority) RotateUp(x);
}

// Slot x sinks below its child of the higher priority until it has at most
// one child, which then takes its place.
void DSBucketTree::Remove(s32 x)
{
    for (;;) {
        s32 left = m_Slots[x].child[0], right = m_Slots[x].child[1];
        if (left < 0 || right < 0) {
            s32 child = left >= 0 ? left : right;
            s32 up = m_Slots[x].up;
            if (child >= 0) m_Slots[child].up = up;
            Relink(up, x, child);
            break;
        }
        RotateUp(Priority(m_Slots[left].bucket) > Priority(m_Slots[right].bucket) ? left : right);
    }
    m_Slots[x].child[0] = m_Free;
    m_Free = x;
}

// Slot x takes its parent's place; the parent becomes x's child on the
// other side and takes x's inner subtree.
void DSBucketTree::RotateUp(s32 x)
{
    s32 p = m_Slots[x].up, g = m_Slots[p].up;
    int side = m_Slots[p].child[1] == x ? 1 : 0;
    s32 inner = m_Slots[x].child[1 - side];
    m_Slots[p].child[side] = inner;
    if (inner >= 0) m_Slots[inner].up = p;
    m_Slots[x].child[1 - side] = p;
    m_Slots[p].up = x;
    m_Slots[x].up = g;
    Relink(g, p, x);
}

void DSBucketTree::Relink(s32 parent, s32 old, s32 now)
{
    if (parent < 0) m_Root = now;
    else m_Slots[parent].child[m_Slots[parent].child[1] == old ? 1 : 0] = now;
}
