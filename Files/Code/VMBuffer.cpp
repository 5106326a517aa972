/*
 * Frees what a byte block holds and grows the write buffer. The destructor frees any plan and exit
 * layouts, and frees the data only when the buffer owns it. The write buffer appends 32-bit words
 * into a manager block that doubles in size.
 */
#include "Code/VMBuffer.h"

#include <cstring>

#include "Base/MemoryManager.h"
#include "Code/VMOpcodes.h"
#include "Code/VMPlan.h"

VMBuffer::~VMBuffer()
{
    VMPlan_Free(plan);
    VMExitLayouts_Free(exitLayouts);
    if (owned) MEM_FREE(data);
}

VMWriteBuffer::VMWriteBuffer(int capacity)
{
    if (capacity < 4) capacity = 4;
    data = (u8*)MEM_ALLOC(capacity);
    // A failed allocation leaves size 0.
    size = data != nullptr ? (u32)capacity : 0;
    owned = true;
}

void VMWriteBuffer::Reserve(u32 bytes)
{
    // For example, at position 12 with capacity 16, writing 8 bytes needs 20, so capacity doubles
    // to 32.
    u32 needed = m_Position + bytes;
    u32 capacity = size;
    if (needed <= capacity) return;
    while (capacity < needed) capacity = capacity < 4 ? 4 : capacity * 2;
    data = (u8*)MEM_REALLOC(data, capacity);
    size = capacity;
}

void VMWriteBuffer::WriteWord(u32 word)
{
    Reserve(4);
    std::memcpy(data + m_Position, &word, 4);
    m_Position += 4;
}

void VMWriteBuffer::WriteInt64(s64 v)
{
    // The low word goes first, then the high word.
    WriteWord((u32)(u64)v);
    WriteWord((u32)((u64)v >> 32));
}

void VMWriteBuffer::WriteDouble(double d)
{
    u64 bits;
    std::memcpy(&bits, &d, 8);
    WriteInt64((s64)bits);
}

void VMWriteBuffer::WriteFloat(float f)
{
    u32 bits;
    std::memcpy(&bits, &f, 4);
    WriteWord(bits);
}

void VMWriteBuffer::PatchWord(u32 position, u32 word)
{
    // A word not yet fully written is left alone, and ReadWord gives 0 for it.
    if (position + 4 <= m_Position) std::memcpy(data + position, &word, 4);
}

u32 VMWriteBuffer::ReadWord(u32 position) const
{
    u32 word = 0;
    if (position + 4 <= m_Position) std::memcpy(&word, data + position, 4);
    return word;
}
