// The byte buffer: construction, sizing, typed and untyped access, seeking
// and block copies. The whole-range services are in IBuffer_Block.cpp.
#include "Buffer/IBuffer.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Buffer/IBuffer_Internal.h"

// Numbers are stored by copying host values byte for byte, so the little-endian format holds only
// on a little-endian host; this stops the build anywhere else.
static_assert(std::endian::native == std::endian::little, "buffers store numbers in host order");

namespace {

// Indexed by data type, with entry 0 unused. String's entry (11) is 0, so Buffer_SizeOfType gives
// 0 for it. F16 (7) lists 2 bytes even though Encode and Decode turn it away.
constexpr int kSizeOfType[13] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8};

// 1, doubled while below the request, at most 1024.
int RoundAlignment(int alignment)
{
    // For example, a request of 5 goes 1, 2, 4, 8 and gives 8. A request of 0 or below gives 1,
    // and 3000 stops at 1024.
    int a = 1;
    while (a < alignment && a < kBufferMaxAlignment) a <<= 1;
    return a;
}

u8* AlignUp(u8* p, int alignment)
{
    std::uintptr_t a = (std::uintptr_t)alignment;
    // Rounds p up to a multiple of alignment, which must be a power of two for the mask to work.
    // For example, 0x1003 with alignment 8 becomes (0x1003 + 7) & ~7 = 0x1008.
    return (u8*)(((std::uintptr_t)p + a - 1) & ~(a - 1));
}

s32 TruncS32(double d)
{
    // NaN is the only value unequal to itself; it becomes 0 so the cast below never sees it.
    if (d != d) return 0;
    // Out-of-range values are clamped before the cast, since converting such a double to s32 is
    // undefined. For example, 3e9 gives INT32_MAX.
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return (s32)d;
}

u32 TruncU32(double d)
{
    // Every comparison with NaN is false, so this test catches NaN along with 0 and negatives.
    if (!(d > 0.0)) return 0;  // negatives and NaN
    if (d >= 4294967295.0) return UINT32_MAX;
    return (u32)d;
}

// A string or text value's bytes (text: without the terminator). Values of
// other kinds carry no text.
bool TextBytes(int type, const VMValue* value, const u8** bytes, s64* length)
{
    // Non-string kinds and a null text give false, which Write reports as kBufferBadType.
    if (value->Kind() != VALUE_STRING || value->str == nullptr) return false;
    *bytes = (const u8*)value->str;
    *length = (s64)std::strlen(value->str) + (type == eBufferType_String ? 1 : 0);
    return true;
}

// Any data type as Write encodes it: into tmp for numbers, pointing at the
// text for string and text. False for f16, types outside 1..13 and values
// without a text.
bool Encode(int type, const VMValue* value, u8 tmp[8], const u8** bytes, s64* length)
{
    if (value == nullptr) return false;
    // String counts its terminator and text does not, so "ab" is 3 bytes as string and 2 as text.
    if (type == eBufferType_String || type == eBufferType_Text) return TextBytes(type, value, bytes, length);
    int n;
    // F16 and unknown types fail here.
    if (!Buffer_EncodeNumber(type, value, tmp, &n)) return false;
    *bytes = tmp;
    *length = n;
    return true;
}

char* NewText(const u8* bytes, int length)
{
    // Allocates one extra byte for the terminator. An allocation failure returns null, and Read
    // then stores that null text.
    char* text = (char*)MEM_ALLOC_RAW(length + 1);
    if (text == nullptr) return nullptr;
    // A length of 0 gives the empty text.
    if (length > 0) std::memcpy(text, bytes, (size_t)length);
    text[length] = '\0';
    return text;
}

// The source side of a block copy: folds or clamps the offset and cuts the
// count (negative: the whole source).
void PlanSource(int sourceSize, int sourceOffset, int count, bool wraps, s64* at, s64* n)
{
    *n = count < 0 ? sourceSize : count;
    // A wrapping source folds the offset and keeps the full count, so the source is read around
    // its end; size 10 with offset -3 starts at 7. A non-wrapping source clamps instead: size 10,
    // offset 12, count 5 gives at 9 and n 1.
    if (wraps) {
        *at = Buffer_Fold(sourceOffset, sourceSize);
    } else {
        *at = std::clamp(sourceOffset, 0, sourceSize - 1);
        *n = std::min(*n, (s64)sourceSize - *at);
    }
}

// Copies n bytes in pieces that end at whichever end comes first, both sides
// continuing at 0 (a side that does not wrap was cut to fit). piece(end) is
// called after each piece with the destination offset after it. Returns the
// destination offset after the last byte.
template <typename Piece>
s64 CopyPieces(u8* dst, s64 dstSize, s64 d, const u8* src, s64 srcSize, s64 s, s64 n, Piece piece)
{
    // More bytes than the destination holds (both sides wrap): only the last
    // dstSize of them stay.
    if (n > dstSize) {
        // Earlier bytes would be overwritten by later ones, so they are skipped. For example,
        // dstSize 8, n 20, d 3 gives skip 12, d = 15 % 8 = 7, n = 8, and the last 8 bytes land
        // where the full copy would leave them.
        s64 skip = n - dstSize;
        d = (d + skip) % dstSize;
        s = (s + skip) % srcSize;
        n = dstSize;
    }
    // Each piece stops at the nearest of three limits: the bytes left, the source end or the
    // destination end. The side that hit its end restarts at 0 on the next turn.
    while (n > 0) {
        if (d >= dstSize) d = 0;
        if (s >= srcSize) s = 0;
        s64 len = std::min({n, srcSize - s, dstSize - d});
        // memmove copies correctly even when both sides share one block, as Buffer_CopyRegion
        // allows.
        std::memmove(dst + d, src + s, (size_t)len);
        d += len;
        s += len;
        n -= len;
        // The destination offset is folded only at the start of the next turn. So the returned
        // offset can equal dstSize, which callers fold themselves.
        piece(d);
    }
    return d;
}

}  // namespace

// ---- Shared with the block services ----

void Buffer_SetString(VMValue* v, char* text)
{
    // The old content is released first so a managed value it held is not leaked; v then owns
    // text.
    Value_Free(v);
    v->str = text;
    v->kind = VALUE_STRING;
}

s64 Buffer_Fold(s64 x, s64 m)
{
    // C++ % keeps the dividend's sign, so -3 % 10 is -3 and adding m gives 7. m must be above 0.
    s64 r = x % m;
    return r < 0 ? r + m : r;
}

bool Buffer_EncodeNumber(int type, const VMValue* value, u8 out[8], int* length)
{
    // Every type except u64 reads the payload as a double; u64 copies the raw bits instead.
    double d = value->real;
    switch (type) {
    case eBufferType_U8:
    case eBufferType_S8:
        // U8 and s8 share one encoding. For example, 300.7 truncates to 300 and stores low byte
        // 44, and -1 stores 0xFF.
        out[0] = (u8)TruncS32(d);
        *length = 1;
        return true;
    case eBufferType_U16:
    case eBufferType_S16: {
        // Only the low 16 bits are kept: 70000 stores 4464, and -1 stores 0xFFFF for both u16 and
        // s16.
        u16 h = (u16)TruncS32(d);
        std::memcpy(out, &h, 2);
        *length = 2;
        return true;
    }
    case eBufferType_U32: {
        // U32 has its own truncation, so 3e9 keeps its value instead of saturating at INT32_MAX.
        u32 w = TruncU32(d);
        std::memcpy(out, &w, 4);
        *length = 4;
        return true;
    }
    case eBufferType_S32: {
        s32 w = TruncS32(d);
        std::memcpy(out, &w, 4);
        *length = 4;
        return true;
    }
    case eBufferType_F32: {
        float f = (float)d;
        std::memcpy(out, &f, 4);
        *length = 4;
        return true;
    }
    case eBufferType_F64:
        std::memcpy(out, &d, 8);
        *length = 8;
        return true;
    case eBufferType_Bool:
        // 0.5 itself stores 0.
        out[0] = d > 0.5 ? 1 : 0;
        *length = 1;
        return true;
    case eBufferType_U64:
        // The payload's bytes go in unchanged, so the exact bit pattern survives without passing
        // through a double.
        std::memcpy(out, &value->bits, 8);
        *length = 8;
        return true;
    // F16, string, text and unknown types.
    default:
        return false;
    }
}

// The bytes of a number type (1-6, 8-10, 12) as a value; false (out left
// alone) for the others.
static bool Decode(int type, const u8* b, VMValue* out)
{
    switch (type) {
    case eBufferType_U8:
    case eBufferType_Bool:
        // Bool reads back as its raw byte, so any nonzero byte written by other means reads as
        // that number, not 1.
        Value_SetReal(out, b[0]);
        return true;
    case eBufferType_S8:
        // The signed cast sign-extends, so byte 0xFF reads as -1.
        Value_SetReal(out, (s8)b[0]);
        return true;
    case eBufferType_U16: {
        u16 v;
        std::memcpy(&v, b, 2);
        Value_SetReal(out, v);
        return true;
    }
    case eBufferType_S16: {
        s16 v;
        std::memcpy(&v, b, 2);
        Value_SetReal(out, v);
        return true;
    }
    case eBufferType_U32: {
        u32 v;
        std::memcpy(&v, b, 4);
        Value_SetReal(out, v);
        return true;
    }
    case eBufferType_S32: {
        s32 v;
        std::memcpy(&v, b, 4);
        Value_SetReal(out, v);
        return true;
    }
    case eBufferType_F32: {
        float v;
        std::memcpy(&v, b, 4);
        Value_SetReal(out, v);
        return true;
    }
    case eBufferType_F64: {
        double v;
        std::memcpy(&v, b, 8);
        Value_SetReal(out, v);
        return true;
    }
    case eBufferType_U64:
        // The value is made real-kind first, then the 8 bytes are placed in its payload.
        Value_SetReal(out, 0);
        std::memcpy(&out->bits, b, 8);
        return true;
    default:
        return false;
    }
}

int Buffer_SizeOfType(int type)
{
    // The range check guards the 13-entry table. Text (13) and anything outside 1..12 give 0.
    return type >= 1 && type <= 12 ? kSizeOfType[type] : 0;
}

int Buffer_CopyRegion(u8* destination, int destinationSize, const u8* source, int sourceSize,
                      int sourceOffset, int count, int destinationOffset, bool destinationWraps,
                      bool sourceWraps)
{
    if (destination == nullptr || source == nullptr || sourceSize < 1 || destinationSize < 1) return -1;
    s64 s, n;
    PlanSource(sourceSize, sourceOffset, count, sourceWraps, &s, &n);
    s64 d;
    if (destinationWraps) {
        d = Buffer_Fold(destinationOffset, destinationSize);
    } else {
        d = std::max(destinationOffset, 0);
        // A non-wrapping destination starts a negative offset at 0, fails past the end and cuts
        // the count to the room left. For example, size 10, offset 7, n 5 gives 3 bytes.
        if (d >= destinationSize) return -1;
        n = std::min(n, (s64)destinationSize - d);
    }
    // A plain block has no used size to track, so the piece callback does nothing.
    return (int)CopyPieces(destination, destinationSize, d, source, sourceSize, s, n, [](s64) {});
}

bool Buffer_CopyRows(u8* data, int size, int offset, int rowGap, const u8* pixels, int width, int height)
{
    if (width <= 0 || height <= 0) return false;
    // RGBA is 4 bytes per pixel. s64 keeps width * 4 and the stride from overflowing int.
    s64 rowBytes = (s64)width * 4;
    s64 stride = rowBytes + rowGap;
    s64 first = offset;
    s64 last = offset + (s64)(height - 1) * stride;
    // A negative rowGap can put the last row before the first, so both ends are checked with min
    // and max; the rows between lie inside them. For example, offset 0, width 2, height 3, gap 4
    // gives stride 12 and last 24, so size must be at least 32.
    if (std::min(first, last) < 0 || std::max(first, last) + rowBytes > size) return false;
    // With either pointer null, only the fit check runs.
    if (pixels != nullptr && data != nullptr)
        for (int r = 0; r < height; ++r)
            std::memcpy(data + first + r * stride, pixels + r * rowBytes, (size_t)rowBytes);
    return true;
}

// ---- Construction ----

IBuffer::IBuffer() = default;

IBuffer::IBuffer(int size, int kind, int alignment)
{
    m_Kind = kind;
    // The alignment is set before SetSize, because the block size and the data pointer depend on
    // it.
    m_Alignment = RoundAlignment(alignment);
    if (size < 0 || size > kBufferMaxSize) size = 0;
    // On success the whole size counts as used. On failure the buffer stays empty with size 0.
    if (SetSize(size, false)) m_UsedSize = m_Size;
}

IBuffer::~IBuffer()
{
    ReleaseBlock();
}

bool IBuffer::Destroy(IBuffer* buffer)
{
    if (buffer == nullptr) return true;
    // A buffer still in use is kept and the caller gets false.
    if (buffer->m_InUseCount > 0) return false;
    delete buffer;
    return true;
}

void IBuffer::ReleaseBlock()
{
    // Borrowed memory is not freed, but the pointers are cleared either way.
    if (m_OwnsMemory) MEM_FREE(m_pRawBlock);
    m_pRawBlock = nullptr;
    m_pData = nullptr;
    m_BlockSize = 0;
    m_Capacity = 0;
}

void IBuffer::Init()
{
    // Every field is reset except m_InUseCount.
    ReleaseBlock();
    m_Size = 0;
    m_Alignment = 1;
    m_Kind = eBufferKind_Grow;
    m_Position = 0;
    m_UsedSize = 0;
    m_WrapPhase = 0;
    m_OwnsMemory = true;
}

void IBuffer::CreateFromMemory(void* memory, int size, int kind, int alignment, bool owns)
{
    ReleaseBlock();
    // A null memory pointer or a negative size gives a buffer of size 0.
    if (memory == nullptr || size < 0) size = 0;
    m_pRawBlock = (u8*)memory;
    // The data pointer is the memory itself, not re-aligned, so the alignment only affects
    // positions.
    m_pData = (u8*)memory;
    m_BlockSize = size;
    m_Capacity = size;
    m_Size = size;
    m_Kind = kind;
    m_Alignment = RoundAlignment(alignment);
    m_Position = 0;
    m_UsedSize = size;
    m_WrapPhase = 0;
    m_OwnsMemory = owns;
}

// ---- Sizing ----

bool IBuffer::SetSize(int newSize, bool spare)
{
    if (newSize < 0 || newSize > kBufferMaxSize) return false;
    // The block grows in place only when it is owned and its capacity already covers the new size.
    // The bytes newly exposed are cleared, since a shrink may have left old content there.
    // Shrinking or any other case makes a new block.
    if (m_pData != nullptr && m_OwnsMemory && newSize >= m_Size && newSize <= m_Capacity) {
        std::memset(m_pData + m_Size, 0, (size_t)(newSize - m_Size));
    } else {
        s64 capacity = newSize;
        // With spare, the capacity is at least newSize and at most kBufferMaxSize, otherwise
        // double the old size. For example, growing from 100 to 150 gets capacity 200.
        if (spare && newSize > m_Size) capacity = std::max<s64>(newSize, std::min<s64>((s64)m_Size * 2, kBufferMaxSize));
        // The extra alignment bytes leave room for AlignUp's shift of up to alignment - 1.
        // kBufferMaxSize + 1024 still fits in an int.
        int blockSize = (int)capacity + m_Alignment;
        u8* raw = (u8*)MEM_ALLOC(blockSize);
        if (raw == nullptr) return false;
        u8* data = AlignUp(raw, m_Alignment);
        int keep = std::min(m_Size, newSize);
        // The kept bytes are copied before ReleaseBlock frees the old block. Borrowed memory is
        // copied into a new owned block the same way.
        if (keep > 0 && m_pData != nullptr) std::memcpy(data, m_pData, (size_t)keep);
        ReleaseBlock();
        m_pRawBlock = raw;
        m_BlockSize = blockSize;
        m_pData = data;
        m_Capacity = (int)capacity;
        m_OwnsMemory = true;
    }
    m_Size = newSize;
    // For example, size 10 with position 12 shrunk to 8 puts the position at 0 and resets the wrap
    // phase.
    if (m_Position >= newSize) {
        m_Position = 0;
        m_WrapPhase = 0;
    }
    // For example, used 8, position 3, new size 5 gives a used size of 5.
    m_UsedSize = std::min(std::max(m_UsedSize, m_Position), newSize);
    return true;
}

bool IBuffer::Resize(int newSize)
{
    return SetSize(newSize, false);
}

void IBuffer::RaiseUsed(s64 end)
{
    // The used size only rises and never passes the size.
    if (end > m_UsedSize) m_UsedSize = (int)std::min<s64>(end, m_Size);
}

// ---- Position ----

// position := ((position + wrap phase + alignment - 1) rounded down to a
// multiple of the alignment) - wrap phase. A wrap buffer whose position is
// then at or past its size laps: per lap the position drops by the size and
// the wrap phase becomes (wrap phase + size) mod alignment, so alignment
// follows the stream of bytes written when the size is not a multiple of the
// alignment. The new position is kept even when the caller then fails.
void IBuffer::AlignPosition()
{
    // s64 keeps position + phase + alignment from overflowing.
    s64 pos = m_Position;
    const int a = m_Alignment;
    // For example, alignment 4, phase 2, position 5 gives (5 + 2 + 3) & ~3 = 8, minus 2 = 6.
    // Values then sit on multiples of 4 counted from a stream start 2 bytes before offset 0.
    if (a > 1) pos = ((pos + m_WrapPhase + a - 1) & ~(s64)(a - 1)) - m_WrapPhase;
    if (m_Kind == eBufferKind_Wrap && m_Size > 0 && pos >= m_Size) {
        s64 laps = pos / m_Size;
        // Each lap adds the size to the stream count, so the phase moves by size mod alignment per
        // lap. For example, size 10, alignment 4, phase 0, position 23 gives laps 2, phase (2 * 2)
        // % 4 = 0 and position 3.
        m_WrapPhase = (int)((m_WrapPhase + (laps % a) * (m_Size % a)) % a);
        pos -= laps * m_Size;
    }
    // Positions of other kinds can pass INT_MAX after rounding, so they are capped there.
    m_Position = pos > INT_MAX ? INT_MAX : (int)pos;
}

int IBuffer::Seek(int base, int offset)
{
    switch (base) {
    case eBufferSeek_Start:
        // Negative offsets become 0. There is no upper clamp, so a position past the size makes
        // the next typed read give the end value.
        m_Position = std::max(offset, 0);
        m_WrapPhase = 0;
        break;
    case eBufferSeek_Relative: {
        s64 p = (s64)m_Position + offset;
        if (m_Kind == eBufferKind_Wrap && m_Size > 0) {
            const int a = m_Alignment;
            if (p < 0) {
                // Each lap back adds (alignment - size mod alignment).
                s64 laps = (-p + m_Size - 1) / m_Size;
                // For example, size 10 with p = -3 gives laps 1 and p 7. Going back a lap
                // subtracts the size from the stream count, so with alignment 4 the phase grows by
                // (4 - 10 % 4) % 4 = 2.
                p += laps * m_Size;
                m_WrapPhase = (int)((m_WrapPhase + (laps % a) * ((a - m_Size % a) % a)) % a);
            } else if (p >= m_Size) {
                s64 laps = p / m_Size;
                p -= laps * m_Size;
                // Forward laps move the phase as AlignPosition does.
                m_WrapPhase = (int)((m_WrapPhase + (laps % a) * (m_Size % a)) % a);
            }
        } else if (p < 0) {
            // Other kinds stop a relative seek at 0 but not at the size.
            p = 0;
        }
        m_Position = p > INT_MAX ? INT_MAX : (int)p;
        break;
    }
    case eBufferSeek_End:
        // The offset is clamped to 0..size: size 10 with offset 3 gives 7, and offset 50 gives 0.
        m_Position = m_Size - std::min(std::max(offset, 0), m_Size);
        m_WrapPhase = 0;
        break;
    default:
        break;
    }
    return m_Position;
}

// ---- Typed access ----

void IBuffer::WrapWrite(const u8* src, int count)
{
    while (count > 0) {
        // Each piece runs up to the block end at most; the used size rises piece by piece.
        int piece = std::min(count, m_Size - m_Position);
        std::memcpy(m_pData + m_Position, src, (size_t)piece);
        src += piece;
        count -= piece;
        m_Position += piece;
        RaiseUsed(m_Position);
        if (m_Position >= m_Size) {
            m_Position = 0;
            // A lap moves the phase by the size, keeping alignment tied to the stream of bytes
            // written.
            m_WrapPhase = (m_WrapPhase + m_Size) % m_Alignment;
        }
    }
}

void IBuffer::WrapRead(u8* dst, int count)
{
    while (count > 0) {
        int piece = std::min(count, m_Size - m_Position);
        std::memcpy(dst, m_pData + m_Position, (size_t)piece);
        dst += piece;
        count -= piece;
        m_Position += piece;
        if (m_Position >= m_Size) {
            m_Position = 0;
            m_WrapPhase = (m_WrapPhase + m_Size) % m_Alignment;
        }
    }
}

int IBuffer::Write(int type, const VMValue* value)
{
    AlignPosition();
    // A grow buffer passes this check even when full. A wrap buffer was folded by AlignPosition,
    // so only one of size 0 is stopped here.
    if (m_Position >= m_Size && m_Kind != eBufferKind_Grow) return kBufferNoRoom;
    // This comes after the room check, so a full fixed buffer reports no room even for a bad type.
    if (type < 1 || type > 13) return kBufferBadType;
    u8 tmp[8];
    const u8* bytes;
    s64 length;
    if (!Encode(type, value, tmp, &bytes, &length)) return kBufferBadType;
    if (length > kBufferMaxSize) return kBufferNoRoom;

    s64 end = (s64)m_Position + length;
    if (end > m_Size) {
        if (m_Kind == eBufferKind_Grow) {
            // For example, size 6 needing end 20 doubles to 12, then 24. From size 0 the new size
            // is exactly 20.
            if (end > kBufferMaxSize) return kBufferNoRoom;
            s64 size = m_Size;
            if (size == 0) {
                size = end;
            } else {
                do size *= 2;
                while (size < end);
            }
            if (!SetSize((int)std::min<s64>(size, kBufferMaxSize), false)) return kBufferNoRoom;
        } else if (m_Kind != eBufferKind_Wrap) {
            // Fixed and vbuffer kinds refuse the whole value, so nothing is partly written.
            return kBufferNoRoom;
        }
    }
    if (m_Kind == eBufferKind_Wrap) {
        // A value longer than the size laps and overwrites its own earlier bytes.
        WrapWrite(bytes, (int)length);
    } else if (length > 0) {
        std::memcpy(m_pData + m_Position, bytes, (size_t)length);
        m_Position += (int)length;
        RaiseUsed(m_Position);
    }
    return kBufferOk;
}

int IBuffer::Read(int type, VMValue* out)
{
    // Setting out first releases its old content and gives every later path a defined result.
    Value_SetReal(out, 0);
    AlignPosition();
    // Wrap positions were folded, so only a zero-size wrap buffer, or another kind at or past its
    // size, gets here.
    if (m_Position >= m_Size) {
        Value_SetReal(out, kBufferReadEnd);
        return kBufferOk;
    }
    if (type == eBufferType_String || type == eBufferType_Text) {
        int start = m_Position;
        int length = 0;
        if (start < m_UsedSize) {
            const u8* from = m_pData + start;
            // The search stops at the used size. With no zero found, the text runs to the used
            // size.
            const void* zero = std::memchr(from, 0, (size_t)(m_UsedSize - start));
            length = zero != nullptr ? (int)((const u8*)zero - from) : m_UsedSize - start;
        }
        Buffer_SetString(out, NewText(m_pData + start, length));
        // The position moves one past the text even without a terminator. For example, used size
        // 5, start 2, no zero gives 3 bytes and position 6.
        m_Position = start + length + 1;
        return kBufferOk;
    }
    int length = Buffer_SizeOfType(type);
    u8 bytes[8] = {};
    // A wrap buffer continues a number that crosses the end at 0; other kinds give the end value.
    if ((s64)m_Position + length > m_Size) {
        if (m_Kind != eBufferKind_Wrap) {
            Value_SetReal(out, kBufferReadEnd);
            return kBufferOk;
        }
        WrapRead(bytes, length);
    } else if (length > 0) {
        std::memcpy(bytes, m_pData + m_Position, (size_t)length);
        m_Position += length;
    }
    // F16 (2 bytes) and unknown types (0 bytes) still move the position, then give kBufferBadType
    // with out at 0.
    return Decode(type, bytes, out) ? kBufferOk : kBufferBadType;
}

void IBuffer::Peek(int offset, int type, VMValue* out)
{
    Value_SetReal(out, 0);
    // U64 is turned away here even though Decode handles it.
    if (offset < 0 || type == eBufferType_F16 || type == eBufferType_U64) return;
    int length = Buffer_SizeOfType(type);
    if (length == 0) return;  // string, text, unknown types
    u8 bytes[8];
    if (m_Kind == eBufferKind_Wrap) {
        if (m_Size <= 0) return;
        // The offset is folded by the size, and GetWrapped continues at 0.
        GetWrapped((int)(offset % m_Size), bytes, length);
    } else {
        // s64 keeps offset + length from overflowing near INT_MAX.
        if ((s64)offset + length > m_Size) return;
        std::memcpy(bytes, m_pData + offset, (size_t)length);
    }
    Decode(type, bytes, out);
}

void IBuffer::Poke(int offset, int type, const VMValue* value)
{
    // Unlike Peek, string and text are allowed here.
    if (offset < 0 || type == eBufferType_U64) return;
    u8 tmp[8];
    const u8* bytes;
    s64 length;
    if (!Encode(type, value, tmp, &bytes, &length)) return;
    if (m_Kind == eBufferKind_Wrap) {
        if (m_Size <= 0) return;
        // PutWrapped keeps only the last size bytes of a value longer than the buffer.
        PutWrapped((int)(offset % m_Size), bytes, length);
        return;
    }
    // The whole value must fit; nothing is partly written.
    if ((s64)offset + length > m_Size) return;
    RaiseUsed((s64)offset + length);
    if (length > 0) std::memcpy(m_pData + offset, bytes, (size_t)length);
}

void IBuffer::PutWrapped(int at, const u8* src, s64 count)
{
    // The source is the plain count-byte array, starting at 0. Every piece raises the used size to
    // that piece's end.
    CopyPieces(m_pData, m_Size, at, src, count, 0, count, [this](s64 end) { RaiseUsed(end); });
}

void IBuffer::ClearWrapped(int at, s64 count)
{
    while (count > 0) {
        // The offset folds to 0 before each piece.
        if (at >= m_Size) at = 0;
        int piece = (int)std::min<s64>(count, m_Size - at);
        std::memset(m_pData + at, 0, (size_t)piece);
        at += piece;
        count -= piece;
        RaiseUsed(at);
    }
}

void IBuffer::GetWrapped(int at, u8* dst, int count) const
{
    while (count > 0) {
        if (at >= m_Size) at = 0;
        int piece = std::min(count, m_Size - at);
        std::memcpy(dst, m_pData + at, (size_t)piece);
        dst += piece;
        at += piece;
        count -= piece;
    }
}

int IBuffer::WriteString(const char* text)
{
    VMValue v{};
    // Null becomes the placeholder so ReadString can give null back.
    Buffer_SetString(&v, const_cast<char*>(text != nullptr ? text : "\x04"));
    return Write(eBufferType_String, &v);
}

char* IBuffer::ReadString()
{
    VMValue v{};
    Value_SetReal(&v, 0);
    Read(eBufferType_String, &v);
    // Read left a real here (the end value), so no string was read.
    if (v.Kind() != VALUE_STRING) return nullptr;  // the end of the buffer
    // Only the placeholder text maps back to null, and it is freed; any other text passes to the
    // caller.
    if (v.str != nullptr && v.str[0] == 4 && v.str[1] == '\0') {
        MEM_FREE(v.str);
        return nullptr;
    }
    return v.str;
}

// ---- Value stream ----

bool IBuffer::WriteS32(s32 value)
{
    VMValue v{};
    Value_SetReal(&v, value);
    return Write(eBufferType_S32, &v) == kBufferOk;
}

bool IBuffer::WriteF64(double value)
{
    VMValue v{};
    Value_SetReal(&v, value);
    return Write(eBufferType_F64, &v) == kBufferOk;
}

bool IBuffer::WriteText(const char* text)
{
    return WriteString(text) == kBufferOk;
}

bool IBuffer::StreamRead(int type, double* out)
{
    // A Buffer_Fast never reads through the stream.
    if (m_Kind == eBufferKind_Fast) return false;
    AlignPosition();
    // A wrap buffer checks only the position, since its numbers continue at 0. Other kinds need
    // the whole number within the used size: used 10, position 8, s32 needs 12, so it fails.
    if (m_Kind == eBufferKind_Wrap ? m_Position >= m_Size
                                   : (s64)m_Position + Buffer_SizeOfType(type) > m_UsedSize)
        return false;
    VMValue v{};
    if (Read(type, &v) != kBufferOk) return false;
    *out = v.real;
    return true;
}

bool IBuffer::ReadS32(s32* out)
{
    double d;
    if (!StreamRead(eBufferType_S32, &d)) return false;
    *out = (s32)d;
    return true;
}

bool IBuffer::ReadF64(double* out)
{
    return StreamRead(eBufferType_F64, out);
}

bool IBuffer::ReadText(char** out)
{
    if (m_Kind == eBufferKind_Fast) return false;
    AlignPosition();
    // The text's terminator must lie inside the used size.
    if (m_Position >= m_UsedSize ||
        std::memchr(m_pData + m_Position, 0, (size_t)(m_UsedSize - m_Position)) == nullptr)
        return false;
    *out = ReadString();
    return true;
}

int IBuffer::Remaining() const
{
    if (m_Kind == eBufferKind_Fast) return 0;
    // A position past the used size gives 0.
    return std::max(m_UsedSize - m_Position, 0);
}

// ---- Untyped access ----

int IBuffer::WriteBytes(const void* data, int size, int count)
{
    // The s64 product cannot overflow. A zero or negative product gives 0.
    s64 n = (s64)size * count;
    if (data == nullptr || n < 1 || n > kBufferMaxSize) return 0;
    const u8* src = (const u8*)data;
    if (m_Kind == eBufferKind_Grow) {
        if (m_Position < 0) m_Position = 0;
        s64 end = (s64)m_Position + n;
        if (end > kBufferMaxSize) return 0;
        // Spare capacity lets repeated small appends reuse the block: appending 1 byte to size 100
        // makes capacity 200, and the next appends grow in place.
        if (end > m_Size && !SetSize((int)end, true)) return 0;
        std::memcpy(m_pData + m_Position, src, (size_t)n);
        m_Position = (int)end;
        RaiseUsed(end);
        return (int)n;
    }
    if (m_Kind == eBufferKind_Wrap) {
        if (m_Size <= 0) return 0;
        // The position is folded without aligning.
        s64 at = m_Position % m_Size;
        at = CopyPieces(m_pData, m_Size, at, src, n, 0, n, [this](s64 end) { RaiseUsed(end); });
        // CopyPieces can return exactly the size, which folds to 0. The result is n even when only
        // the last size bytes stayed.
        m_Position = (int)(at % m_Size);
        return (int)n;
    }
    // The remaining kinds cut the write at the size and return the bytes actually written.
    if (m_Position >= m_Size) return 0;
    n = std::min(n, (s64)m_Size - m_Position);
    std::memcpy(m_pData + m_Position, src, (size_t)n);
    m_Position += (int)n;
    RaiseUsed(m_Position);
    return (int)n;
}

int IBuffer::ReadBytes(void* out, int size, int count)
{
    s64 n = (s64)size * count;
    if (out == nullptr || n < 1 || n > kBufferMaxSize) return 0;
    u8* dst = (u8*)out;
    if (m_Kind == eBufferKind_Wrap) {
        if (m_Size <= 0) return 0;
        // The destination is the caller's n bytes, so an n above the size reads the buffer around
        // its end again and again.
        CopyPieces(dst, n, 0, m_pData, m_Size, m_Position % m_Size, n, [](s64) {});
        // For example, size 10, position 8, n 5 gives position 3.
        m_Position = (int)(((s64)m_Position % m_Size + n) % m_Size);
        return (int)n;
    }
    // Grow buffers also stop at the size when reading.
    if (m_Position >= m_Size) return 0;
    n = std::min(n, (s64)m_Size - m_Position);
    std::memcpy(dst, m_pData + m_Position, (size_t)n);
    m_Position += (int)n;
    return (int)n;
}

int IBuffer::CopyMemory(const u8* source, int sourceSize, int sourceOffset, int count,
                        int destinationOffset, bool grow, bool destinationWraps, bool sourceWraps)
{
    if (source == nullptr || sourceSize < 1) return -1;
    // A missing block is allowed only when growing can create one.
    if (m_pData == nullptr && !grow) return -1;
    s64 s, n;
    PlanSource(sourceSize, sourceOffset, count, sourceWraps, &s, &n);

    s64 d;
    if (grow) {
        // Growing never cuts the count, but the end must stay within kBufferMaxSize.
        d = std::max(destinationOffset, 0);
        if (d + n > kBufferMaxSize) return -1;
    } else if (m_Size < 1) {
        return -1;
    } else if (destinationWraps) {
        d = Buffer_Fold(destinationOffset, m_Size);
    } else {
        d = std::max(destinationOffset, 0);
        if (d >= m_Size) return -1;
        n = std::min(n, (s64)m_Size - d);
    }
    // With nothing to copy, the destination offset comes back unchanged, for example 3.
    if (n <= 0) return (int)d;

    // A source inside this buffer's own block (which growing replaces, and
    // which wrapped pieces may overlap) is copied out first.
    u8* copy = nullptr;
    std::uintptr_t from = (std::uintptr_t)source;
    std::uintptr_t block = (std::uintptr_t)m_pRawBlock;
    // The check looks for any overlap with the raw block. SetSize may free that block, and wrapped
    // pieces could read bytes already overwritten.
    if (m_pRawBlock != nullptr && from < block + (std::uintptr_t)m_BlockSize &&
        from + (std::uintptr_t)sourceSize > block) {
        copy = (u8*)MEM_ALLOC_RAW(sourceSize);
        if (copy == nullptr) return -1;
        std::memcpy(copy, source, (size_t)sourceSize);
        source = copy;
    }
    int result = -1;
    // Growing uses spare capacity. If SetSize fails, the result stays -1 and nothing is copied.
    if (!grow || d + n <= m_Size || SetSize((int)(d + n), true))
        result = (int)CopyPieces(m_pData, m_Size, d, source, sourceSize, s, n, [this](s64 end) { RaiseUsed(end); });
    // The snapshot is released whether or not the copy happened.
    MEM_FREE(copy);
    return result;
}

// ---- Buffer_Fast ----

int Buffer_Fast::Write(int type, const VMValue* value)
{
    // The type is checked before the room.
    if (type != eBufferType_U8) return kBufferFastOnlyU8;
    // No alignment is applied and no used size is kept.
    if (m_Position >= m_Size) return kBufferNoRoom;
    if (value == nullptr) return kBufferBadType;
    u8 b[8];
    int n;
    // U8 always encodes, so the result is not checked. Truncation matches IBuffer's: 256 stores 0.
    Buffer_EncodeNumber(eBufferType_U8, value, b, &n);
    m_pData[m_Position++] = b[0];
    return kBufferOk;
}

int Buffer_Fast::Read(int type, VMValue* out)
{
    Value_SetReal(out, 0);
    if (type != eBufferType_U8) return kBufferFastOnlyU8;
    if (m_Position >= m_Size) return kBufferNoRoom;
    Value_SetReal(out, m_pData[m_Position++]);
    return kBufferOk;
}

void Buffer_Fast::Peek(int offset, int type, VMValue* out)
{
    Value_SetReal(out, 0);
    // Out stays 0 for any other type or an offset outside the buffer.
    if (type == eBufferType_U8 && offset >= 0 && offset < m_Size) Value_SetReal(out, m_pData[offset]);
}

void Buffer_Fast::Poke(int offset, int type, const VMValue* value)
{
    if (type != eBufferType_U8 || offset < 0 || offset >= m_Size || value == nullptr) return;
    u8 b[8];
    int n;
    Buffer_EncodeNumber(eBufferType_U8, value, b, &n);
    m_pData[offset] = b[0];
}
