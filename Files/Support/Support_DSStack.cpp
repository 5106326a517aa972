/*
 * A stack and a queue, each over one growable block; values are copied in with DSValue_Copy and
 * slots are reused in place. The stack leaves popped values in their slots, and Clear releases the
 * whole allocated block. The queue moves a head index forward and compacts now and then. Both read
 * text into a separate block first and replace their own only on success.
 */
#include "Support/Support_DSStack.h"

#include "Base/MemoryManager.h"
#include "Support/Support_DS.h"
#include "Support/Support_Stream.h"

namespace {

void ReleaseBlock(VMValue* items)
{
    if (items == nullptr) return;
    // The slot count comes from the allocation size, not from a count, so every slot, live or
    // consumed, is released.
    int slots = MemoryManager::GetSize(items) / (int)sizeof(VMValue);
    for (int i = 0; i < slots; ++i) Value_Free(&items[i]);
}

}  // namespace

// ---------------------------------------------------------------------------
// Stack

CDS_Stack::~CDS_Stack()
{
    Clear();
}

bool CDS_Stack::Reserve(int needed)
{
    return DSBlock_Grow(&m_Items, &m_Capacity, needed, 2);  // by half again
}

void CDS_Stack::Push(const VMValue* v)
{
    if (m_Count >= m_Capacity && !Reserve(m_Count + 1)) return;
    DSValue_Copy(&m_Items[m_Count], v);
    ++m_Count;
}

VMValue* CDS_Stack::Pop()
{
    if (m_Count == 0) return nullptr;
    return &m_Items[--m_Count];
}

VMValue* CDS_Stack::Top()
{
    return m_Count == 0 ? nullptr : &m_Items[m_Count - 1];
}

void CDS_Stack::Clear()
{
    // Popped values still sit above the count: release the whole block.
    ReleaseBlock(m_Items);
    MEM_FREE(m_Items);
    m_Items = nullptr;
    m_Count = 0;
    m_Capacity = 0;
}

void CDS_Stack::Assign(const CDS_Stack* source)
{
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    // If growth fails, this stack keeps its old contents.
    if (!Reserve(source->m_Count)) return;
    for (int i = 0; i < source->m_Count; ++i) DSValue_Copy(&m_Items[i], &source->m_Items[i]);
    // Slots above the new count are released so the shorter copy keeps no stale values.
    for (int i = source->m_Count; i < m_Count; ++i) Value_Free(&m_Items[i]);
    m_Count = source->m_Count;
}

void CDS_Stack::WriteToString(char** out) const
{
    *out = DSValues_ToText(DS_TEXT_STACK, m_Items, m_Count);
}

bool CDS_Stack::ReadFromString(const char* text, bool legacy)
{
    DSValueBlock values;
    if (!values.ReadText(text, DS_TEXT_STACK, legacy)) return false;
    // The count is taken before Release hands over the block; the capacity equals the count, so
    // the next push grows it.
    int count = values.count;
    Clear();
    m_Items = values.Release();
    m_Count = count;
    m_Capacity = count;
    return true;
}

// ---------------------------------------------------------------------------
// Queue

CDS_Queue::~CDS_Queue()
{
    ReleaseBlock(m_Items);
    MEM_FREE(m_Items);
}

bool CDS_Queue::Reserve(int needed)
{
    return DSBlock_Grow(&m_Items, &m_SlotCount, needed, 2);
}

void CDS_Queue::Enqueue(const VMValue* v)
{
    // Growth depends on the end index, not the live count, so consumed slots below the head take
    // room until compaction.
    if (m_End >= m_SlotCount && !Reserve(m_End + 1)) return;
    DSValue_Copy(&m_Items[m_End], v);
    ++m_End;
}

VMValue* CDS_Queue::Dequeue()
{
    if (m_End == m_Head) return nullptr;
    int h = m_Head++;
    VMValue* taken = &m_Items[h];
    // Every destination lies below h, so the dequeued slot is not touched.
    if (h >= 16 && h >= m_End / 2) {
        for (int i = m_Head; i < m_End; ++i) DSValue_Copy(&m_Items[i - m_Head], &m_Items[i]);
        m_End -= m_Head;
        m_Head = 0;
    }
    return taken;
}

VMValue* CDS_Queue::Head()
{
    return m_End == m_Head ? nullptr : &m_Items[m_Head];
}

VMValue* CDS_Queue::Tail()
{
    return m_End == m_Head ? nullptr : &m_Items[m_End - 1];
}

void CDS_Queue::Clear()
{
    // The block is kept, but the slot count drops to 0, so the next enqueue goes through Reserve
    // again.
    ReleaseBlock(m_Items);
    m_End = 0;
    m_Head = 0;
    m_SlotCount = 0;
}

void CDS_Queue::Assign(const CDS_Queue* source)
{
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    int slots = source->m_SlotCount;
    if (slots > m_SlotCount) {
        // Grow to exactly the source's slot count.
        VMValue* block = (VMValue*)MEM_REALLOC(m_Items, (s64)slots * (s64)sizeof(VMValue));
        if (block == nullptr) return;
        m_Items = block;
    }
    // Every source slot is copied, consumed ones included, so head, end and slot layout match the
    // source exactly.
    for (int i = 0; i < slots; ++i) DSValue_Copy(&m_Items[i], &source->m_Items[i]);
    m_End = source->m_End;
    m_Head = source->m_Head;
    m_SlotCount = slots;
}

void CDS_Queue::WriteToString(char** out) const
{
    CStream s;
    s.WriteInteger(DS_TEXT_QUEUE);
    s.WriteInteger(m_End);
    s.WriteInteger(m_Head);
    s.WriteInteger(m_SlotCount);
    for (int i = 0; i < m_SlotCount; ++i) DSValue_Write(&s, &m_Items[i]);
    *out = DSStream_Text(&s);
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy)
{
    s32 end, head, slots;
    DSValueBlock values;
    bool read = DSText_Read(text, DS_TEXT_QUEUE, legacy, [&](CStream* s, bool legacyForm) {
        if (!DSStream_ReadInt(s, &end) || !DSStream_ReadInt(s, &head) || !DSStream_ReadInt(s, &slots)) return false;
        // Rejects a negative head, a head past end or an end past the slot count before any slot
        // is read.
        if (head < 0 || head > end || end > slots) return false;
        return values.ReadValues(s, slots, legacyForm);
    });
    if (!read) return false;
    // The old block is released only after the text has parsed.
    ReleaseBlock(m_Items);
    MEM_FREE(m_Items);
    m_Items = values.Release();
    m_End = end;
    m_Head = head;
    m_SlotCount = slots;
    return true;
}
