/*
 * Implements CStream as a little-endian byte buffer with a read/write position. The buffer is
 * either an owned manager block or a view into another stream's bytes. Writes go through Reserve,
 * which grows the block, and through MakeOwned, which also copies a view into a block of the
 * stream's own before changing it. Reads bound-check against the size and leave the block
 * untouched. CopyFrom builds views, which ZDecompressStream uses to inflate input in place.
 * Descramble and Stream_ScrambleTable invert a seeded byte substitution.
 */
#include "Support/Support_Stream.h"

#include <zlib.h>

#include <climits>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Platform/LoadSave.h"

namespace {

// Blocks are sized by an int and carry a 24-byte header.
constexpr int64 kMaxBlock = INT_MAX - 64;

}  // namespace

CStream::CStream(int size)
{
    if (size > 0) {
        // The size is recorded only when the allocation succeeded, so a failed constructor leaves
        // an empty stream.
        m_Data = (u8*)MEM_ALLOC(size);
        if (m_Data != nullptr) m_Size = size;
    }
}

CStream::~CStream()
{
    Release();
}

void CStream::Free(CStream* stream)
{
    delete stream;
}

void CStream::Release()
{
    // A view does not own its bytes, so only an owned block is freed.
    if (!m_External) MEM_FREE(m_Data);
    m_Data = nullptr;
    m_Size = 0;
    m_External = false;
}

// Gives the stream an owned block of at least capacity bytes holding its
// current bytes. Bytes past the size in an owned block are always zero.
bool CStream::MakeOwned(int64 capacity)
{
    if (capacity > kMaxBlock) return false;
    if (!m_External) {
        // Capacity is compared with the manager's size for the block, not with m_Size. A block
        // that is already large enough is kept.
        if (capacity <= 0 || capacity <= MemoryManager::GetSize(m_Data)) return true;
        u8* block = (u8*)MEM_REALLOC(m_Data, capacity);
        if (block == nullptr) return false;
        m_Data = block;
        return true;
    }
    // A view is converted by copying at most capacity bytes into a new block. After that the
    // stream no longer points into the source.
    u8* block = capacity > 0 ? (u8*)MEM_ALLOC(capacity) : nullptr;
    if (capacity > 0 && block == nullptr) return false;
    int64 keep = m_Size < capacity ? m_Size : capacity;
    if (keep > 0) std::memcpy(block, m_Data, (size_t)keep);
    m_Data = block;
    m_Size = keep;
    m_External = false;
    return true;
}

bool CStream::Reserve(int64 needed)
{
    if (m_Size - m_Position >= needed) return true;
    // Worked example: size 10, position 8, needed 5 gives 20, which covers 13. Size 0, position 0,
    // needed 4 gives 0, which is raised to 4.
    int64 grown = 2 * m_Size;
    if (grown < m_Position + needed) grown = m_Position + needed;
    if (!MakeOwned(grown)) return false;
    // The size becomes the whole grown capacity, not the position plus what was written.
    m_Size = grown;
    return true;
}

int CStream::WriteBytes(const void* data, int n)
{
    if (data == nullptr || n < 1 || m_Position < 0 || !Reserve(n)) return 0;
    std::memcpy(m_Data + m_Position, data, (size_t)n);
    m_Position += n;
    return n;
}

void CStream::WriteInteger(s32 value)
{
    u32 v = (u32)value;
    // Bytes are written lowest first whatever the host order: 0x12345678 is written as 78 56 34
    // 12.
    u8 bytes[4] = {(u8)v, (u8)(v >> 8), (u8)(v >> 16), (u8)(v >> 24)};
    WriteBytes(bytes, 4);
}

void CStream::WriteReal(double value)
{
    u64 v;
    std::memcpy(&v, &value, 8);
    u8 bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = (u8)(v >> (8 * i));
    WriteBytes(bytes, 8);
}

void CStream::WriteString(const char* text)
{
    size_t length = text != nullptr ? std::strlen(text) : 0;
    // Text longer than an int can express is written as length 0 followed by no bytes. A null text
    // gives the same result, because WriteBytes returns 0 for null.
    if (length > (size_t)INT_MAX) length = 0;
    WriteInteger((s32)length);
    WriteBytes(text, (int)length);
}

int CStream::ReadBuffer(void* dst, int n)
{
    return ReadBytes(dst, n);
}

int CStream::ReadBytes(void* dst, int n)
{
    if (dst == nullptr || n < 1 || m_Position < 0 || m_Position >= m_Size) return 0;
    int64 take = m_Size - m_Position < n ? m_Size - m_Position : n;
    std::memcpy(dst, m_Data + m_Position, (size_t)take);
    m_Position += take;
    return (int)take;
}

s32 CStream::ReadInteger()
{
    if (m_Position < 0 || m_Position >= m_Size) return 0;
    u32 v = 0;
    for (int i = 0; i < 4; ++i)
        if (m_Position + i < m_Size) v |= (u32)m_Data[m_Position + i] << (8 * i);
    m_Position += 4;
    return (s32)v;
}

double CStream::ReadReal()
{
    if (m_Position < 0 || m_Position >= m_Size) return 0.0;
    u64 v = 0;
    for (int i = 0; i < 8; ++i)
        if (m_Position + i < m_Size) v |= (u64)m_Data[m_Position + i] << (8 * i);
    m_Position += 8;
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

void CStream::ReadString(char** out)
{
    *out = nullptr;
    if (m_Position < 0 || m_Position >= m_Size) return;
    s32 length = ReadInteger();
    if (length <= 0) return;
    // The block holds what is there, not what the length claims: a bad
    // length must not make a huge allocation.
    int64 remaining = m_Position < m_Size ? m_Size - m_Position : 0;
    // Worked example: a stored length of 1000 with 5 bytes left yields a 5-byte text.
    int64 take = length < remaining ? length : remaining;
    char* text = (char*)MEM_ALLOC(take + 1);
    if (text == nullptr) return;
    if (take > 0) std::memcpy(text, m_Data + m_Position, (size_t)take);
    m_Position += take;
    *out = text;
}

int CStream::Seek(int offset, int origin)
{
    switch (origin) {
    // The position is not clamped. A negative or over-large result makes later reads return
    // nothing, and a negative one makes writes do nothing.
    case 0: m_Position = offset; break;
    case 1: m_Position += offset; break;
    case 2: m_Position = m_Size + offset; break;
    default: break;
    }
    return (int)m_Position;
}

int CStream::CopyFrom(CStream* source, int count, bool share)
{
    if (source == nullptr || source == this) return 0;
    int64 remaining = (source->m_Position >= 0 && source->m_Position < source->m_Size)
                          ? source->m_Size - source->m_Position
                          : 0;
    if (share) {
        int64 take = count > 0 ? (count < remaining ? count : remaining) : 0;
        // Our own block is released before becoming a view. The view points into source's block,
        // so it is valid only while source keeps that block unchanged.
        Release();
        m_External = true;
        m_Data = take > 0 ? source->m_Data + source->m_Position : nullptr;
        m_Size = take;
        m_Position = 0;
        source->m_Position += take;
        return (int)take;
    }
    // Appending needs a block of our own.
    if (m_External && !MakeOwned(m_Size)) return 0;
    if (count > 0) {
        int take = (int)(count < remaining ? count : remaining);
        if (take > 0 && WriteBytes(source->m_Data + source->m_Position, take) != take) return 0;
        source->m_Position += take;
        return take;
    }
    if (count == 0) {
        // A count of 0 copies the source's whole block from byte 0, whatever its position, and
        // leaves the source at its end.
        int take = (int)source->m_Size;
        if (take > 0 && WriteBytes(source->m_Data, take) != take) return 0;
        source->m_Position = source->m_Size;
        return take;
    }
    return 0;
}

void CStream::LoadFromFile(const char* name, int skip)
{
    Release();
    int size = 0;
    u8* bytes = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &size)
                                              : LoadSave_ReadBundleFile(name, &size);
    if (bytes == nullptr) return;
    if (skip < 0) skip = 0;
    int n = skip < size ? size - skip : 0;
    // With no skip, the loaded block is adopted as it is. Otherwise, for example size 100 and skip
    // 10, the remaining 90 bytes are copied and the loaded block is freed.
    if (n > 0 && skip == 0) {
        m_Data = bytes;
        m_Size = n;
        return;
    }
    if (n > 0) {
        m_Data = (u8*)MEM_ALLOC(n);
        if (m_Data != nullptr) {
            std::memcpy(m_Data, bytes + skip, (size_t)n);
            m_Size = n;
        }
    }
    MEM_FREE(bytes);
}

void CStream::ToHexString(char** out) const
{
    static const char kDigits[] = "0123456789ABCDEF";
    *out = nullptr;
    int64 end = m_Position < m_Size ? m_Position : m_Size;
    // The bound keeps 2 * end + 1 within kMaxBlock.
    if (end <= 0 || end > (kMaxBlock - 1) / 2) return;
    char* text = (char*)MEM_ALLOC(2 * end + 1);
    if (text == nullptr) return;
    for (int64 i = 0; i < end; ++i) {
        // Each byte gives two digits, high nibble first: 0x1F gives "1F".
        text[2 * i] = kDigits[m_Data[i] >> 4];
        text[2 * i + 1] = kDigits[m_Data[i] & 15];
    }
    *out = text;
}

void CStream::FromHexString(const char* text)
{
    if (text == nullptr || text[0] == '\0') return;
    int64 n = (int64)(std::strlen(text) / 2);
    // A view's bytes are not ours, so the pointer is dropped without freeing. MakeOwned then
    // allocates a new block instead of copying the view.
    if (m_External) {
        m_Data = nullptr;
        m_Size = 0;
        m_External = false;
    }
    if (!MakeOwned(n)) return;
    // Worked examples: '7' (0x37) gives 7; 'a' (0x61) has bit 6 set and gives 1 + 9 = 10; 'F'
    // (0x46) gives 6 + 9 = 15.
    auto digit = [](u8 c) { return (c & 15) + ((c & 0x40) ? 9 : 0); };
    for (int64 i = 0; i < n; ++i)
        m_Data[i] = (u8)(16 * digit((u8)text[2 * i]) + digit((u8)text[2 * i + 1]));
    int capacity = MemoryManager::GetSize(m_Data);
    // A reused block can be larger than n. Its tail is cleared so bytes past the size stay zero,
    // as MakeOwned expects.
    if (capacity > n) std::memset(m_Data + n, 0, (size_t)(capacity - n));
    m_Size = n;
    m_Position = 0;
}

void Stream_ScrambleTable(int seed, u8 table[256])
{
    for (int i = 0; i < 256; ++i) table[i] = (u8)i;
    u32 s = (u32)seed;
    // Worked example: seed 0x0305 starts at index 5 with step 7. The first swap is table[5] with
    // table[6], and the next index is 12.
    u32 index = s & 255;
    u32 step = (((s >> 8) & 127) << 1) | 1;  // odd: every index is visited
    for (int k = 0; k < kScrambleSwaps; ++k) {
        u32 next = (index + 1) & 255;
        u8 t = table[index];
        table[index] = table[next];
        table[next] = t;
        index = (index + step) & 255;
    }
}

void CStream::Descramble(int seed, int start, int count)
{
    u8 forward[256], inverse[256];
    Stream_ScrambleTable(seed, forward);
    // The inverse is built so that inverse[forward[b]] == b, which undoes the substitution byte by
    // byte.
    for (int i = 0; i < 256; ++i) inverse[forward[i]] = (u8)i;
    if (m_Data == nullptr) return;
    int64 from = start < 0 ? 0 : (start > m_Size ? m_Size : start);
    // Worked example: start 10 with count 0 unscrambles from byte 10 to the end. A start past the
    // size touches nothing.
    int64 to = count < 1 ? m_Size : from + count;
    if (to > m_Size) to = m_Size;
    for (int64 i = from; i < to; ++i) m_Data[i] = inverse[m_Data[i]];
}

// ---- inflation ----

namespace {

voidpf ZAlloc(voidpf, uInt items, uInt size)
{
    u64 total = (u64)items * size;
    // A zero-sized or oversized request returns Z_NULL, which zlib reports as Z_MEM_ERROR.
    if (total == 0 || total > (u64)kMaxBlock) return Z_NULL;
    return MEM_ALLOC_RAW(total);
}

void ZFree(voidpf, voidpf block)
{
    MEM_FREE(block);
}

}  // namespace

CStream* ZDecompressStream(CStream* source)
{
    if (source == nullptr) return nullptr;
    s32 length = source->ReadInteger();
    CStream view;
    // The view shares the source's bytes instead of copying them, and moves the source past them.
    // A length of 0 or less leaves the view empty, which later fails as input that ended too soon.
    view.CopyFrom(source, length, true);
    DebugConsole->Output("ZDecompressStream %d\n", length);

    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    zs.zalloc = ZAlloc;
    zs.zfree = ZFree;
    // Nothing has been allocated yet, so an init failure simply returns null.
    if (inflateInit(&zs) != Z_OK) return nullptr;

    constexpr int kPiece = 16384;
    CStream* out = new CStream(0);
    const u8* in = view.GetData();
    int inLeft = view.GetSize();
    u8 piece[kPiece];
    int ret = Z_OK;
    bool failed = false;
    while (ret != Z_STREAM_END && !failed) {
        if (inLeft == 0) {
            failed = true;  // the input ended before the zlib stream did
            break;
        }
        int chunk = inLeft < kPiece ? inLeft : kPiece;
        zs.next_in = (Bytef*)in;
        zs.avail_in = (uInt)chunk;
        // The output is drained in 16 KiB pieces. A piece that comes back completely full means
        // inflate may have more output for the same input, so the loop repeats.
        do {
            zs.next_out = piece;
            zs.avail_out = kPiece;
            ret = inflate(&zs, Z_NO_FLUSH);
            if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
                failed = true;
                break;
            }
            int have = kPiece - (int)zs.avail_out;
            if (have > 0 && out->WriteBytes(piece, have) != have) {
                failed = true;
                break;
            }
        } while (zs.avail_out == 0 && ret != Z_STREAM_END);
        // zlib reports the unconsumed bytes in avail_in, so only the part it actually consumed is
        // skipped. The rest is offered again on the next pass.
        int used = chunk - (int)zs.avail_in;
        in += used;
        inLeft -= used;
        // No progress with input left: the data is broken.
        if (!failed && ret != Z_STREAM_END && zs.avail_in > 0 && used == 0) failed = true;
    }
    inflateEnd(&zs);
    if (failed) {
        delete out;
        return nullptr;
    }
    DebugConsole->Output("Done ZDecompressStream\n");
    // The writes left the position at the end of the data; the result is rewound for reading.
    out->SetPosition(0);
    return out;
}
