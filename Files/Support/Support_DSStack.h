// The stack and the queue behind the ds_stack and ds_queue built-ins.
//
// CDS_Stack: slot 0 is the bottom, slot count-1 the top. A popped value stays
// in its slot until the slot is written again or the stack is cleared.
// Text: int32 101, int32 count, count values from the bottom.
//
// CDS_Queue: live values are slots head .. end-1 of one block of slotCount
// slots; consumed and free slots keep what they last held. A dequeue whose
// old head is at least 16 and at least end/2 copies the live values down to
// slot 0. Text: int32 201, int32 end, int32 head, int32 slot count, then
// every slot of the block from slot 0.
#pragma once

#include "Code/VMValue.h"

class CDS_Stack {
public:
    CDS_Stack() = default;
    ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const VMValue* v);
    // Null when empty; else the slot just left (its value is still there).
    VMValue* Pop();
    VMValue* Top();
    bool Empty() const { return m_Count == 0; }
    int Size() const { return m_Count; }
    // The value at position i from the bottom, null outside the stack.
    VMValue* At(int i) { return i >= 0 && i < m_Count ? &m_Items[i] : nullptr; }
    void Clear();
    // This stack becomes a copy of source (null: cleared; itself: nothing).
    void Assign(const CDS_Stack* source);

    // *out: a new manager block of hex text.
    void WriteToString(char** out) const;
    // False, with nothing changed, for a wrong marker or a malformed text.
    bool ReadFromString(const char* text, bool legacy);

private:
    bool Reserve(int needed);

    int m_Count = 0;
    int m_Capacity = 0;
    VMValue* m_Items = nullptr;
};

class CDS_Queue {
public:
    CDS_Queue() = default;
    ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const VMValue* v);
    // Null when empty; else the slot of the dequeued value, which the caller
    // copies out before the queue is written again.
    VMValue* Dequeue();
    VMValue* Head();
    VMValue* Tail();
    bool Empty() const { return m_End == m_Head; }
    int Size() const { return m_End - m_Head; }
    // The value at position i from the head, null outside the queue.
    VMValue* At(int i) { return i >= 0 && i < Size() ? &m_Items[m_Head + i] : nullptr; }
    // Releases every slot; the block stays allocated.
    void Clear();
    void Assign(const CDS_Queue* source);

    void WriteToString(char** out) const;
    bool ReadFromString(const char* text, bool legacy);

    int HeadIndex() const { return m_Head; }
    int EndIndex() const { return m_End; }
    int SlotCount() const { return m_SlotCount; }

private:
    bool Reserve(int needed);

    int m_End = 0;
    int m_Head = 0;
    int m_SlotCount = 0;
    VMValue* m_Items = nullptr;
};
