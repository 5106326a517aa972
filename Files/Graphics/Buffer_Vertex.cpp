/*
 * Keeps vertex buffers in a global slot table and fills them between VertexBuffer_Begin and
 * VertexBuffer_End. The checked writer places each element at its format offset and tracks a
 * per-vertex bit mask, while the fast writer appends raw bytes and counts elements. Both writers
 * grow the block through Reserve. End commits the open format id as the finished format, and
 * stride and drawable count are looked up from that id at each use. Freeze copies the drawable
 * bytes into a GL buffer object and frees the block, after which Submit draws from that object
 * instead of the vertex batch.
 */
#include "Graphics/Buffer_Vertex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Graphics/Graphics_3D.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Graphics_API/CommonOpenGL/VertexFormat.h"

// Starts with no slots and count 0, so the first Create allocates 32 slots.
VertexBufferTable g_VertexBuffers = {};

namespace {

// Blocks are sized by an int.
constexpr u64 kMaxBlock = 0x7FFFE000;

u32 StrideOf(u32 formatId)
{
    const VertexFormat* format = VertexFormat_Find(formatId);
    // 0 for an id that names no format; callers treat a zero stride as nothing to draw.
    return format != nullptr ? format->stride : 0;
}

// Grows the block to capacity + capacity / 2 + stride (at least to needed)
// when it holds fewer than needed bytes; the new bytes are zero.
bool Reserve(CVertexBuffer* vb, u64 needed, u32 stride)
{
    if (needed <= vb->capacity) return true;
    // Example: capacity 100, stride 24 grows to 100 + 50 + 24 = 174, unless needed is larger. From
    // capacity 0 the first growth is one stride.
    u64 grown = std::max<u64>((u64)vb->capacity + vb->capacity / 2 + stride, needed);
    if (grown > kMaxBlock) return false;
    u8* data = (u8*)MEM_REALLOC(vb->data, grown);
    // On failure the buffer keeps its old block pointer and capacity.
    if (data == nullptr) return false;
    vb->data = data;
    // The cast cannot truncate because grown was checked against kMaxBlock.
    vb->capacity = (u32)grown;
    return true;
}

void FreeBuffer(CVertexBuffer* vb)
{
    MEM_FREE(vb->data);
    if (vb->gpu != nullptr) {
        // The GL object is released through VBO_Delete before its record is freed.
        VBO_Delete(vb->gpu);
        MEM_FREE(vb->gpu);
    }
    MEM_FREE(vb);
}

}  // namespace

void VertexBuffer_Reset()
{
    VertexBufferTable& t = g_VertexBuffers;
    for (int i = 0; i < t.count; ++i)
        if (t.slots[i] != nullptr) FreeBuffer(t.slots[i]);
    MEM_FREE(t.slots);
    // Count returns to 0, so the next Create starts the table again at 32 slots.
    t = VertexBufferTable{};
}

int VertexBuffer_Create(u32 capacity)
{
    if (capacity > kMaxBlock) return -1;
    VertexBufferTable& t = g_VertexBuffers;
    int slot = 0;
    while (slot < t.count && t.slots[slot] != nullptr) ++slot;
    if (slot == t.count) {
        int count = t.count == 0 ? 32 : t.count * 2;
        CVertexBuffer** slots = (CVertexBuffer**)MEM_REALLOC(t.slots, sizeof(CVertexBuffer*) * (size_t)count);
        if (slots == nullptr) return -1;
        t.slots = slots;
        t.count = count;
    }
    CVertexBuffer* vb = (CVertexBuffer*)MEM_ALLOC(sizeof(CVertexBuffer));
    if (vb == nullptr) return -1;
    // With capacity 0 no block is allocated; the first write grows one through Reserve.
    if (capacity > 0) {
        vb->data = (u8*)MEM_ALLOC(capacity);
        if (vb->data == nullptr) {
            MEM_FREE(vb);
            return -1;
        }
    }
    vb->capacity = capacity;
    t.slots[slot] = vb;
    return slot;
}

CVertexBuffer* VertexBuffer_Get(int handle)
{
    const VertexBufferTable& t = g_VertexBuffers;
    return (handle >= 0 && handle < t.count) ? t.slots[handle] : nullptr;
}

bool VertexBuffer_Delete(int handle)
{
    CVertexBuffer* vb = VertexBuffer_Get(handle);
    if (vb == nullptr) return false;
    FreeBuffer(vb);
    // Clearing the slot makes Get return null for the handle and lets Create reuse it.
    g_VertexBuffers.slots[handle] = nullptr;
    return true;
}

void VertexBuffer_Begin(CVertexBuffer* vb, u32 formatId)
{
    const VertexFormat* format = VertexFormat_Find(formatId);
    vb->openFormat = formatId;
    vb->writeOffset = 0;
    vb->elementsWritten = 0;
    vb->writtenMask = 0;
    // The previous finished format stays in vb->format until End, so drawing in between uses it
    // with a vertex count of 0 and draws nothing.
    vb->vertexCount = 0;
    // An unknown format gives 0 here, so the fast writer counts every single write as a complete
    // vertex.
    vb->elementsPerVertex = format != nullptr ? (u32)format->elementCount : 0;
}

bool VertexBuffer_End(CVertexBuffer* vb)
{
    // Only the checked writer sets writtenMask, so a partly written fast-writer vertex does not
    // block End.
    if (vb->writtenMask != 0) return false;
    vb->format = vb->openFormat;
    vb->openFormat = 0;
    return true;
}

u32 VertexBuffer_Stride(const CVertexBuffer* vb)
{
    return StrideOf(vb->format);
}

u32 VertexBuffer_DrawableCount(const CVertexBuffer* vb)
{
    u32 stride = StrideOf(vb->format);
    // Example: stride 24, writeOffset 100, vertexCount 5 gives min(5, 4) = 4. A format id reused
    // with a larger stride shrinks the count instead of reading past the bytes written.
    return stride == 0 ? 0 : std::min(vb->vertexCount, vb->writeOffset / stride);
}

void VertexBuffer_Freeze(CVertexBuffer* vb)
{
    if (vb->frozen || vb->data == nullptr || VertexFormat_Find(vb->format) == nullptr) return;
    u32 count = VertexBuffer_DrawableCount(vb);
    VertexBufferObject* object = (VertexBufferObject*)MEM_ALLOC(sizeof(VertexBufferObject));
    if (object == nullptr) return;
    // On failure the buffer stays unfrozen and keeps its block.
    if (!VBO_Create(object, vb->format, (int)count, 0) || !VBO_Exists(object)) {
        VBO_Delete(object);
        MEM_FREE(object);
        return;
    }
    // Only complete vertices are uploaded: count × stride bytes.
    VBO_Upload(object, vb->data, (int)(count * StrideOf(vb->format)));
    vb->gpu = object;
    vb->frozen = 1;
    // Capacity is kept while data becomes null; WriteFast refuses frozen buffers, so this block is
    // not written again.
    MEM_FREE(vb->data);
    vb->data = nullptr;
}

void VertexBuffer_Submit(CVertexBuffer* vb, int primitiveType, s64 texture)
{
    u32 stride = StrideOf(vb->format);
    if (stride == 0) return;
    GLTexture* glTexture = GR_D3D_TextureOf(texture);
    if (vb->frozen) {
        // The bytes uploaded, read in the format as it is now.
        const VertexBufferObject* gpu = vb->gpu;
        // Example: 10 vertices uploaded at stride 24 are 240 bytes; if the format now has stride
        // 32, 240 / 32 = 7 vertices are drawn.
        u64 count = gpu != nullptr ? (u64)gpu->vertexCount * (u64)gpu->stride / stride : 0;
        VBO_Draw(primitiveType, (int)count, 0, vb->format, glTexture, vb->gpu);
        return;
    }
    u32 count = VertexBuffer_DrawableCount(vb);
    if (count > 0) Graphics::SubmitVerts(primitiveType, glTexture, vb->format, vb->data, (int)count);
}

// ---- Writing elements ----

u32 Vertex_ColourWord(double colour, double alpha)
{
    u32 rgb = (u32)Math_TruncToInt64(colour) & 0xFFFFFF;
    float a = (float)alpha * 255.0f;
    // Example: alpha 0.5 gives 127.5, stored as 127. NaN or a negative alpha gives 0, and anything
    // from 256 up gives 255.
    u32 byte = !(a >= 0.0f) ? 0 : a >= 256.0f ? 255 : (u32)a;
    return rgb | (byte << 24);
}

u32 Vertex_ArgbWord(double argb)
{
    u32 w = (u32)Math_TruncToInt64(argb);
    // Swaps bytes 0 and 2: 0x11223344 becomes 0x11443322.
    return (w & 0xFF00FF00u) | ((w >> 16) & 0xFF) | ((w & 0xFF) << 16);
}

void Vertex_UByte4(const double values[4], u8 out[4])
{
    // Each value keeps only its low byte: 300 becomes 44, and -1 becomes 255.
    for (int i = 0; i < 4; ++i) out[i] = (u8)(Math_TruncToInt32(values[i]) & 0xFF);
}

VertexWriteResult VertexBuffer_WriteChecked(CVertexBuffer* vb, u32 kind, u32 usage, const void* bytes)
{
    const VertexFormat* format = VertexFormat_Find(vb->openFormat);
    if (format == nullptr) return VW_NoElement;
    // A whole stride is reserved when a vertex starts, so the rest of that vertex's elements
    // normally fit without growing again.
    if (vb->writtenMask == 0 && !Reserve(vb, (u64)vb->writeOffset + format->stride, format->stride))
        return VW_NoRoom;
    const VertexElement* match = nullptr;
    bool any = false;
    // The loop stops at the first unwritten match. `any` records that some element matched kind
    // and usage, which separates VW_AlreadyWritten from VW_NoElement.
    for (int e = 0; e < format->elementCount && match == nullptr; ++e) {
        const VertexElement& el = format->elements[e];
        if (el.kind != kind || (usage != kAnyUsage && el.usage != usage)) continue;
        any = true;
        if ((vb->writtenMask & el.bit) == 0) match = &el;
    }
    if (match == nullptr) return any ? VW_AlreadyWritten : VW_NoElement;
    u32 size = (u32)VertexFormat_KindSize(kind);
    u64 at = (u64)vb->writeOffset + match->offset;
    // Guards the copy itself in case an element's offset plus size runs past the stride reserved
    // above.
    if (!Reserve(vb, at + size, format->stride)) return VW_NoRoom;
    std::memcpy(vb->data + at, bytes, size);
    vb->writtenMask |= match->bit;
    // Example: with elements on bits 1 and 2, elementMask is 3. The second write completes the
    // vertex, clears the mask and moves the offset one stride forward.
    if (vb->writtenMask == format->elementMask) {
        vb->writtenMask = 0;
        vb->writeOffset += format->stride;
        vb->vertexCount++;
    }
    return VW_Written;
}

void VertexBuffer_WriteFast(int handle, const void* bytes, u32 size)
{
    const VertexBufferTable& t = g_VertexBuffers;
    // The unsigned comparison also rejects negative handles.
    if ((u32)handle >= (u32)t.count) return;
    CVertexBuffer* vb = t.slots[handle];
    if (vb == nullptr || vb->openFormat == 0 || vb->frozen) return;
    // Grows only when the append would overrun; the stride is passed as extra growth margin.
    if ((u64)vb->writeOffset + size > vb->capacity &&
        !Reserve(vb, (u64)vb->writeOffset + size, StrideOf(vb->openFormat)))
        return;
    u8* at = vb->data + vb->writeOffset;
    // Element sizes are 4, 8, 12 or 16: one fixed-size copy each.
    switch (size) {
    case 4: std::memcpy(at, bytes, 4); break;
    case 8: std::memcpy(at, bytes, 8); break;
    case 12: std::memcpy(at, bytes, 12); break;
    case 16: std::memcpy(at, bytes, 16); break;
    default: std::memcpy(at, bytes, size); break;
    }
    vb->writeOffset += size;
    // Example: with 3 elements per vertex, every third write completes a vertex, whatever the
    // sizes written.
    if (++vb->elementsWritten >= vb->elementsPerVertex) {
        vb->elementsWritten = 0;
        vb->vertexCount++;
    }
}
