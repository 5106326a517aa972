// The byte buffer's whole-range services: files, Base64, digests, copies,
// fills and surface pixels. None moves the position.
#include <algorithm>
#include <cstring>

#include "Base/Base64.h"
#include "Base/Digest.h"
#include "Base/MemoryManager.h"
#include "Buffer/Buffer_Surface.h"
#include "Buffer/IBuffer.h"
#include "Buffer/IBuffer_Internal.h"
#include "Platform/LoadSave.h"

// Whole-range operations over the byte buffer's data, each taking an offset and a size where a
// negative size means the whole buffer. ClampRange trims a range to the data for the non-wrapping
// kinds, while FeedRange and Fill fold a wrap buffer's offset and let the range run on past its
// end, so digests and fills can cover more than one pass. File loads, Base64 decodes and copies
// hand their bytes to CopyMemory, with flags saying whether the destination is of kind grow or
// empty and whether either side wraps. Surface transfers check that the pixel rows fit before they
// touch the data.
void IBuffer::ClampRange(int* offset, int* size) const
{
    // An empty buffer gives an empty range at 0, which also keeps m_Size - 1 from going negative
    // in the clamp below.
    if (m_Size <= 0) {
        *offset = 0;
        *size = 0;
        return;
    }
    // The offset is clamped into the data and the size is trimmed to what remains after it. With
    // m_Size 10, offset -3 and size -1 give 0 and 10; offset 8 and size 5 give 8 and 2; offset 15
    // becomes 9 with at most 1 byte.
    int o = std::clamp(*offset, 0, m_Size - 1);
    s64 n = *size < 0 ? m_Size : *size;
    *offset = o;
    *size = (int)std::min(n, (s64)m_Size - o);
}

template <typename Feed>
void IBuffer::FeedRange(int offset, int size, Feed feed) const
{
    // A wrap buffer is fed in contiguous pieces, restarting at 0 after each end. With m_Size 10,
    // offset 7 and size 15 it feeds 3 bytes at 7, then 10 at 0, then 2 at 0.
    if (m_Kind == eBufferKind_Wrap) {
        if (m_Size <= 0) return;
        s64 n = size < 0 ? m_Size : size;
        s64 at = Buffer_Fold(offset, m_Size);
        while (n > 0) {
            s64 piece = std::min(n, (s64)m_Size - at);
            feed(m_pData + at, (u32)piece);
            n -= piece;
            at = 0;
        }
        return;
    }
    // Other kinds get one clamped piece, and nothing is fed when that piece is empty.
    ClampRange(&offset, &size);
    if (size > 0) feed(m_pData + offset, (u32)size);
}

bool IBuffer::Save(const char* name, int offset, int size)
{
    ClampRange(&offset, &size);
    // An empty range passes a null pointer with size 0 to the writer.
    return LoadSave_WriteSaveFile(name, size > 0 ? m_pData + offset : nullptr, size);
}

bool IBuffer::LoadFromFile(const char* name, int sourceOffset, int size, int destinationOffset)
{
    if (name == nullptr || std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0)
        return false;
    int fileSize = 0;
    u8* bytes = nullptr;
    // The save area is looked in before the bundle. A name found in neither leaves bytes null, and
    // the load fails.
    if (LoadSave_SaveFileExists(name))
        bytes = LoadSave_ReadSaveFile(name, &fileSize);
    else if (LoadSave_BundleFileExists(name))
        bytes = LoadSave_ReadBundleFile(name, &fileSize);
    if (bytes == nullptr) return false;
    // The file's bytes are the source range. The buffer is flagged growable when it is of kind
    // grow or still empty, and the read block is freed after the copy.
    CopyMemory(bytes, fileSize, sourceOffset, size, destinationOffset,
               m_Kind == eBufferKind_Grow || m_Size == 0, m_Kind == eBufferKind_Wrap, false);
    MEM_FREE(bytes);
    return true;
}

void IBuffer::Base64Encode(VMValue* out, int offset, int size)
{
    ClampRange(&offset, &size);
    // Room for the text: size 4 reserves 4*4/3+4 = 9 bytes. A failed allocation leaves out
    // unchanged.
    char* text = (char*)MEM_ALLOC((s64)size * 4 / 3 + 4);
    if (text == nullptr) return;
    Base64_Encode(size > 0 ? m_pData + offset : nullptr, (u32)size, text);
    Buffer_SetString(out, text);
}

bool IBuffer::Base64Decode(const char* text, int destinationOffset, int size)
{
    if (text == nullptr) return false;
    // The decoded block is sized at 3 bytes per 4 characters plus 4, so 8 characters give 10
    // bytes. A size past kBufferMaxSize fails before anything is allocated.
    s64 blockSize = (s64)std::strlen(text) * 3 / 4 + 4;
    if (blockSize > kBufferMaxSize) return false;
    u8* block = (u8*)MEM_ALLOC(blockSize);
    if (block == nullptr) return false;
    Base64_Decode(text, (int)blockSize, block, false);
    CopyMemory(block, (int)blockSize, 0, size, destinationOffset, m_Kind == eBufferKind_Grow || m_Size == 0,
               m_Kind == eBufferKind_Wrap, false);
    MEM_FREE(block);
    return true;
}

void IBuffer::MD5(VMValue* out, int offset, int size)
{
    // An empty buffer leaves out unchanged.
    if (m_Size == 0) return;
    MD5Context ctx;
    MD5_Init(&ctx);
    FeedRange(offset, size, [&ctx](const u8* bytes, u32 n) { MD5_Update(&ctx, bytes, n); });
    MD5_Final(&ctx);
    char text[33];
    MD5_DigestText(&ctx, text);
    Buffer_SetString(out, MEM_STRDUP(text));
}

void IBuffer::SHA1(VMValue* out, int offset, int size)
{
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    FeedRange(offset, size, [&ctx](const u8* bytes, u32 n) { SHA1_Input(&ctx, bytes, n); });
    // When the digest cannot be finished, out is left unchanged.
    if (!SHA1_Result(&ctx)) return;
    char text[41];
    SHA1_DigestText(&ctx, text);
    Buffer_SetString(out, MEM_STRDUP(text));
}

void IBuffer::Copy(int sourceOffset, int size, IBuffer* destination, int destinationOffset)
{
    if (destination == nullptr) return;
    // The copy is driven from the destination: this buffer's whole data is the source. The flags
    // come from the destination's kind and size, plus whether this buffer wraps.
    destination->CopyMemory(m_pData, m_Size, sourceOffset, size, destinationOffset,
                            destination->m_Kind == eBufferKind_Grow || destination->m_Size == 0,
                            destination->m_Kind == eBufferKind_Wrap, m_Kind == eBufferKind_Wrap);
}

// Walks the region from its start: at a multiple of the alignment (counted
// from the data, continued past the end of a wrap buffer) where the rest
// still holds the whole value, the value; otherwise the bytes up to the next
// multiple of the alignment (or, when the rest is too short for a value, the
// whole rest) are cleared.
void IBuffer::Fill(int offset, int size, int type, const VMValue* value)
{
    if (m_Size <= 0 || m_pData == nullptr || value == nullptr) return;
    // U64 values are not filled, and any type that Buffer_EncodeNumber refuses also returns with
    // nothing written.
    if (type == eBufferType_U64) return;
    u8 bytes[8];
    int length;
    if (!Buffer_EncodeNumber(type, value, bytes, &length)) return;

    const bool wraps = m_Kind == eBufferKind_Wrap;
    s64 start;
    s64 region = size < 0 ? m_Size : size;
    if (wraps) {
        start = Buffer_Fold(offset, m_Size);
    } else {
        // Without wrapping, the offset must lie in the data and the region is cut at its end.
        if (offset < 0 || offset >= m_Size) return;
        start = offset;
        region = std::min(region, (s64)m_Size - offset);
    }
    const s64 end = start + region;
    const s64 a = m_Alignment;
    s64 p = start;
    if (wraps && region > m_Size) {
        // From the first aligned point on the walk repeats every period; a
        // walk started at the last repeat that still lies a whole size before
        // the end leaves the same bytes.
        s64 first = (start + a - 1) / a * a;
        s64 period = (length + a - 1) / a * a;
        // With m_Size 8, alignment 4, length 4, start 2 and region 30, end is 32, first is 4 and
        // the period is 4, so p jumps to 4 + (20/4)*4 = 24 and one pass of 8 bytes remains.
        if (end - m_Size > first) p = first + (end - m_Size - first) / period * period;
    }
    while (p < end) {
        // With alignment 4, length 2, start 1 and end 11: 1..3 are cleared, the value goes at 4,
        // 6..7 are cleared, the value goes at 8, and 10 is cleared because only one byte is left.
        if (p % a == 0 && end - p >= length) {
            if (wraps) {
                PutWrapped((int)(p % m_Size), bytes, length);
            } else {
                std::memcpy(m_pData + p, bytes, (size_t)length);
                RaiseUsed(p + length);
            }
            p += length;
            continue;
        }
        // A tail shorter than the value is cleared to the end in one step; otherwise the clear
        // stops at the next aligned point or the end.
        s64 next = end - p < length ? end : std::min(end, (p / a + 1) * a);
        if (wraps) {
            ClearWrapped((int)(p % m_Size), next - p);
        } else {
            std::memset(m_pData + p, 0, (size_t)(next - p));
            RaiseUsed(next);
        }
        p = next;
    }
}

void IBuffer::GetSurface(int surface, int mode, int offset, int rowGap)
{
    int width, height;
    if (!BufferSurface_GetSize(surface, &width, &height)) return;
    // A first call with no pixels is made before the surface is read, and reading goes ahead only
    // when that call succeeds.
    if (!Buffer_CopyRows(m_pData, m_Size, offset, rowGap, nullptr, width, height)) return;
    u8* pixels = BufferSurface_ReadPixels(surface, width, height);
    if (pixels == nullptr) return;
    Buffer_CopyRows(m_pData, m_Size, offset, rowGap, pixels, width, height);
    MEM_FREE(pixels);
}

void IBuffer::SetSurface(int surface, int offset)
{
    int width, height;
    if (!BufferSurface_GetSize(surface, &width, &height)) return;
    // The surface needs 4 bytes per pixel from offset: a 2 by 3 surface needs 24 bytes, so offset
    // + 24 must not pass m_Size.
    if (offset < 0 || (s64)offset + (s64)width * height * 4 > m_Size) return;
    BufferSurface_WritePixels(surface, m_pData + offset);
}
