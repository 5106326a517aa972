/*
 * Keeps the handle table in g_Buffer: Buffer_Add places a buffer in the lowest free slot or grows
 * the array, and Buffer_Create and Buffer_Wrap build buffers and destroy them again when no handle
 * can be given. Buffer_Free clears a slot only once IBuffer::Destroy succeeds, after asking the
 * installed in-use release to let go when the first attempt fails.
 */
#include "Buffer/Buffer_Table.h"

#include "Base/MemoryManager.h"
#include "Buffer/Buffer_State.h"
#include "Buffer/IBuffer.h"
#include "Code/RuntimeError.h"

// constinit makes the empty table a static initial value, ready before any dynamic initializer
// runs.
constinit BufferState g_Buffer;

namespace {
// Engine_Wire installs it; the reset keeps it.
bool (*s_inUseRelease)(IBuffer* buffer) = nullptr;
}  // namespace

int Buffer_Add(IBuffer* buffer)
{
    if (buffer == nullptr) return -1;
    for (int i = 0; i < g_Buffer.slotCount; ++i) {
        if (g_Buffer.slots[i] == nullptr) {
            g_Buffer.slots[i] = buffer;
            return i;
        }
    }
    // Keeps the doubled byte size within int: with 8-byte pointers, 134217727 slots pass and grow
    // to 268435454, which is 2147483632 bytes.
    if (g_Buffer.slotCount > 0x3FFFFFFF / (int)sizeof(IBuffer*)) return -1;
    int grown = g_Buffer.slotCount == 0 ? 32 : g_Buffer.slotCount * 2;
    auto* slots = (IBuffer**)MEM_REALLOC(g_Buffer.slots, grown * (int)sizeof(IBuffer*));
    if (slots == nullptr) return -1;
    // The new slots are set to null so that they read as free.
    for (int i = g_Buffer.slotCount; i < grown; ++i) slots[i] = nullptr;
    g_Buffer.slots = slots;
    // The old count is the index of the first new slot.
    int handle = g_Buffer.slotCount;
    g_Buffer.slotCount = grown;
    g_Buffer.slots[handle] = buffer;
    return handle;
}

int Buffer_Create(int size, int kind, int alignment)
{
    if (kind < eBufferKind_Fixed || kind > eBufferKind_VBuffer) {
        RuntimeError("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                     "buffer_vbuffer");
        return -1;
    }
    if (size < 0 || size > kBufferMaxSize) return -1;
    IBuffer* buffer;
    if (kind == eBufferKind_Fast) buffer = new Buffer_Fast(size, alignment);
    else buffer = new Buffer_Standard(size, kind, alignment);
    // The block could not be made.
    int handle = buffer->Size() == size ? Buffer_Add(buffer) : -1;
    // The buffer has no users yet, so Destroy deletes it.
    if (handle < 0) IBuffer::Destroy(buffer);
    return handle;
}

IBuffer* Buffer_Get(int handle)
{
    if (handle < 0 || handle >= g_Buffer.slotCount) return nullptr;
    return g_Buffer.slots[handle];
}

int Buffer_Wrap(void* memory, int size, bool owns)
{
    IBuffer* buffer = new Buffer_Standard();
    buffer->CreateFromMemory(memory, size, eBufferKind_Fixed, 1, owns);
    int handle = Buffer_Add(buffer);
    if (handle < 0) IBuffer::Destroy(buffer);
    return handle;
}

void Buffer_SetInUseRelease(bool (*release)(IBuffer* buffer))
{
    s_inUseRelease = release;
}

bool Buffer_Free(int handle)
{
    IBuffer* buffer = Buffer_Get(handle);
    if (buffer == nullptr) return true;
    // Pending asynchronous loads give way; other users keep the buffer.
    if (!IBuffer::Destroy(buffer) &&
        !(s_inUseRelease != nullptr && s_inUseRelease(buffer) && IBuffer::Destroy(buffer)))
        return false;
    // The slot is freed only after the buffer was deleted, so a handle stays valid while its
    // buffer lives.
    g_Buffer.slots[handle] = nullptr;
    return true;
}

int Buffer_SlotCount()
{
    return g_Buffer.slotCount;
}

void Buffer_Reset()
{
    // Destroy on a buffer in use leaves it to its users; its slot is dropped anyway.
    for (int i = 0; i < g_Buffer.slotCount; ++i) IBuffer::Destroy(g_Buffer.slots[i]);
    MEM_FREE(g_Buffer.slots);
    // A zero count makes the next Buffer_Add start again at 32 slots.
    g_Buffer = BufferState{};
}
