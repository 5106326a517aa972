// The byte buffer: a block of bytes with a position, an alignment and one of
// three end behaviours (fixed, grow, wrap). Game buffers, saved games, network
// packets, in-memory files and the value serialisation all go through it.
//
// Layout of a buffer's memory: an owned block comes from the memory manager
// and holds capacity + alignment bytes; the data pointer is the block rounded
// up to a multiple of the alignment and every offset counts from there. A
// buffer made over caller memory uses that memory as it is (not re-aligned).
//
// Numbers are little-endian. Typed reads and writes first align the position
// to the alignment (relative to the wrap phase, see AlignPosition). Nothing
// here reports errors: operations return the codes below or leave the buffer
// as it was. Main thread only.
#pragma once

#include "Base/Types.h"
#include "Code/VMValue.h"
#include "Code/ValueStream.h"

enum BufferKind {
    eBufferKind_Fixed = 0,    // stops at the end
    eBufferKind_Grow = 1,     // doubles its size when a write passes the end
    eBufferKind_Wrap = 2,     // continues at offset 0
    eBufferKind_Fast = 3,     // a Buffer_Fast: single bytes only
    eBufferKind_VBuffer = 4,  // behaves as fixed
};

// Data types of typed access. Written from a real (the value's payload read
// as a double), except string and text (a string value's text) and u64 (the
// payload's 8 bytes unchanged):
//   u8, s8, u16, s16  truncated toward zero to s32 (saturating, NaN 0), the
//                     low 8 or 16 bits stored
//   u32               truncated toward zero to u32 (negatives 0, saturating)
//   s32               truncated toward zero to s32 (saturating)
//   f16               not supported
//   f32, f64          single or double precision
//   bool              1 when the real is above 0.5, else 0
//   string            the text and its terminating zero
//   u64               the 8 payload bytes; reads back as a real-kind value
//                     holding them
//   text              the text without a terminator; reads as string does
enum BufferDataType {
    eBufferType_U8 = 1,
    eBufferType_S8 = 2,
    eBufferType_U16 = 3,
    eBufferType_S16 = 4,
    eBufferType_U32 = 5,
    eBufferType_S32 = 6,
    eBufferType_F16 = 7,
    eBufferType_F32 = 8,
    eBufferType_F64 = 9,
    eBufferType_Bool = 10,
    eBufferType_String = 11,
    eBufferType_U64 = 12,
    eBufferType_Text = 13,
};

// Seek bases.
enum BufferSeekBase {
    eBufferSeek_Start = 0,
    eBufferSeek_Relative = 1,  // a wrap buffer folds into 0..size-1
    eBufferSeek_End = 2,       // counted back from the end
};

// Results of Write and Read; kBufferReadEnd is the value a read past the end
// gives (in the value, not in the result).
constexpr int kBufferOk = 0;
constexpr int kBufferBadType = -1;   // type outside 1..13, f16, or no text
constexpr int kBufferNoRoom = -2;    // the value does not fit
constexpr int kBufferReadEnd = -3;
constexpr int kBufferFastOnlyU8 = -4;  // Buffer_Fast takes u8 only

constexpr int kBufferMaxAlignment = 1024;
// Largest size a buffer can take (its block is sized by an int).
constexpr int kBufferMaxSize = 0x7FFFE000;

// Bytes of a data type: 1..12 as listed above, 0 for string, text and types
// outside 1..12.
int Buffer_SizeOfType(int type);

// Copies count bytes from a plain block into another, clamping, cutting and
// wrapping as IBuffer::CopyMemory does without growing. Returns the
// destination offset after the last byte, or -1.
int Buffer_CopyRegion(u8* destination, int destinationSize, const u8* source, int sourceSize,
                      int sourceOffset, int count, int destinationOffset, bool destinationWraps,
                      bool sourceWraps);

// Whether h rows of width * 4 bytes, row r starting at offset + r * (width * 4
// + rowGap), all lie inside size bytes; with pixels (width * height RGBA
// pixels) they are copied into data as well. False (nothing copied) when a
// row falls outside.
bool Buffer_CopyRows(u8* data, int size, int offset, int rowGap, const u8* pixels, int width,
                     int height);

// As an IValueStream (the value buffer format and variable-list saves) it
// writes s32, f64 and string at the position; reads fail instead of giving
// -3 when the value would pass the used size (a wrap buffer's numbers
// continue at 0), and always on a Buffer_Fast.
class IBuffer : public IValueStream {
public:
    // Deletes the buffer unless it is in use (InUseCount above 0): then it
    // stays and the result is false. Null gives true. The only way to delete
    // a buffer, so nothing can free one that asynchronous work refers to.
    static bool Destroy(IBuffer* buffer);

    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // ---- Typed access at the position ----
    // A value put into an out value replaces its old content, which is
    // released (Value_Free); out must hold a valid value.

    // Writes value as data type type at the aligned position and moves past
    // it: kBufferOk, kBufferBadType, kBufferNoRoom (a full fixed buffer, or a
    // grow buffer that cannot reach the size it needs). A grow buffer grows to
    // its size doubled as often as needed (from 0: exactly the end); a wrap
    // buffer continues at offset 0.
    virtual int Write(int type, const VMValue* value);
    // Reads data type type at the aligned position into out: a real, or a new
    // string for string and text. At the end out is the real -3 and the
    // result kBufferOk; f16 and types outside 1..13 give kBufferBadType with
    // out at real 0. Texts end at the first zero or at the used size; the
    // position moves one past them.
    virtual int Read(int type, VMValue* out);
    // base 0 from the start, 1 relative (a wrap buffer folds into 0..size-1),
    // 2 counted back from the end; any other base changes nothing. The
    // position is never negative and never clamped above. Returns it.
    virtual int Seek(int base, int offset);
    // Random access that neither aligns nor moves the position. A wrap buffer
    // takes the offset modulo its size and continues at 0; other kinds need
    // offset + length <= size. Peek gives real 0 for f16, string, u64 and
    // text; Poke writes every type but f16 and u64, raising the used size.
    virtual void Peek(int offset, int type, VMValue* out);
    virtual void Poke(int offset, int type, const VMValue* value);

    // ---- Block services (none moves the position) ----
    // Ranges are (offset, size) from the data; a negative size means the
    // whole buffer. The clamped range: offset clamped to 0..size-1, size cut
    // to the buffer's size (empty for a buffer of size 0).

    // Writes the clamped range to the save-area file name (an empty range
    // makes an empty file). True when the file was written.
    virtual bool Save(const char* name, int offset, int size);
    // Reads the file name (save area first, then bundle; URLs refused) and
    // copies size bytes (negative: all) from sourceOffset to
    // destinationOffset as CopyMemory does, growing when the kind is grow or
    // the size 0, wrapping when the kind is wrap. False when nothing was read.
    virtual bool LoadFromFile(const char* name, int sourceOffset, int size, int destinationOffset);
    // out becomes a new string: the Base64 text of the clamped range.
    virtual void Base64Encode(VMValue* out, int offset, int size);
    // Decodes text into a zero-filled block of length * 3 / 4 + 4 bytes and
    // copies size bytes of it (negative: the whole block, trailing zeros
    // included) to destinationOffset as LoadFromFile does. False for null.
    virtual bool Base64Decode(const char* text, int destinationOffset, int size);
    // out becomes a new string of the hex digest of the range: a wrap buffer
    // folds the offset and feeds size bytes around the end, again and again;
    // other kinds use the clamped range. MD5 leaves out alone for a buffer of
    // size 0; SHA1 gives the digest of no bytes.
    virtual void MD5(VMValue* out, int offset, int size);
    virtual void SHA1(VMValue* out, int offset, int size);
    // Makes the size newSize: bytes up to the smaller size kept, the rest
    // zero; the buffer owns its block afterwards. A position at or past the
    // new size becomes 0 with the wrap phase; used size = min(max(used size,
    // position), new size). False (nothing changes) for a size outside
    // 0..kBufferMaxSize or when memory runs out.
    virtual bool Resize(int newSize);
    // Copies a range of this buffer into destination (CopyMemory on it),
    // growing it when its kind is grow or its size 0, wrapping it when its
    // kind is wrap, wrapping the source when this buffer's kind is wrap.
    virtual void Copy(int sourceOffset, int size, IBuffer* destination, int destinationOffset);
    // Repeats a real encoded as data type type (1-6, 8-10; others do
    // nothing) over a range: at every multiple of the alignment where the rest
    // holds a whole value, the value; every other byte cleared. A wrap buffer
    // folds the offset and continues at 0; other kinds need the offset inside.
    virtual void Fill(int offset, int size, int type, const VMValue* value);
    // Copies a surface's pixels (RGBA) into the buffer, row r at offset + r *
    // (width * 4 + rowGap), when every row fits; mode is not used.
    virtual void GetSurface(int surface, int mode, int offset, int rowGap);
    // Hands width * height * 4 bytes from offset to the surface when they lie
    // inside the buffer.
    virtual void SetSurface(int surface, int offset);

    // ---- Set-up ----

    // Empties the buffer: no block, kind grow, size 0, alignment 1, position,
    // used size and wrap phase 0. The in-use count stays.
    void Init();
    // Uses size bytes of memory as the data (used size = size). With owns the
    // buffer frees it (a memory-manager block) when done with it.
    void CreateFromMemory(void* memory, int size, int kind, int alignment, bool owns);

    // ---- Untyped access ----

    // Writes text as data type string (null as the one-byte placeholder
    // text "\x04"); Write's result.
    int WriteString(const char* text);
    // Reads a string: a new managed text that the caller frees, or null for
    // the placeholder and when nothing could be read.
    char* ReadString();
    // Copy size * count bytes at the position without aligning; return the
    // bytes moved. A grow buffer grows to exactly the end; a wrap buffer folds
    // the position and continues at 0; other kinds stop at the size.
    int WriteBytes(const void* data, int size, int count);
    int ReadBytes(void* out, int size, int count);
    // Copies count bytes (negative: the whole source) from source at
    // sourceOffset to destinationOffset. With grow the buffer grows to
    // exactly the end; otherwise the count is cut at the end, or wraps with
    // destinationWraps. The source offset is clamped and the count cut, or
    // with sourceWraps both wrap. Raises the used size; the position stays.
    // Returns the destination offset after the last byte, or -1 (no source,
    // no room).
    int CopyMemory(const u8* source, int sourceSize, int sourceOffset, int count,
                   int destinationOffset, bool grow, bool destinationWraps, bool sourceWraps);

    // ---- IValueStream ----

    bool WriteS32(s32 value) override;
    bool WriteF64(double value) override;
    bool WriteText(const char* text) override;
    bool ReadS32(s32* out) override;
    bool ReadF64(double* out) override;
    bool ReadText(char** out) override;
    // The used size past the position.
    int Remaining() const override;
    // A number of data type type (not a string or text) as the stream reads
    // one: false when it would pass the used size.
    bool ReadNumber(int type, double* out) { return StreamRead(type, out); }

    // ---- State ----

    u8* Data() const { return m_pData; }
    int Size() const { return m_Size; }
    int Kind() const { return m_Kind; }
    int Alignment() const { return m_Alignment; }
    int Position() const { return m_Position; }
    int UsedSize() const { return m_UsedSize; }
    int WrapPhase() const { return m_WrapPhase; }
    bool OwnsMemory() const { return m_OwnsMemory; }

    // The in-use count: raised by whatever keeps a pointer to the buffer
    // beyond one call (buffer sounds, pending asynchronous work) and lowered
    // when it lets go. While above 0 the buffer cannot be destroyed.
    void AddUse() { ++m_InUseCount; }
    void ReleaseUse()
    {
        if (m_InUseCount > 0) --m_InUseCount;
    }
    int InUseCount() const { return m_InUseCount; }

protected:
    // An empty buffer (Init).
    IBuffer();
    // size bytes cleared to zero (a size outside 0..kBufferMaxSize gives 0),
    // the alignment rounded up to a power of two from 1 to 1024.
    IBuffer(int size, int kind, int alignment);
    virtual ~IBuffer();

    // Aligns the position (see the .cpp) and, for a wrap buffer, folds it
    // back into the block.
    void AlignPosition();

    u8* m_pRawBlock = nullptr;  // the allocation, or borrowed memory
    int m_BlockSize = 0;        // the allocation's length
    u8* m_pData = nullptr;      // m_pRawBlock rounded up to the alignment
    int m_Capacity = 0;         // bytes from m_pData that the block holds
    int m_Size = 0;
    int m_Alignment = 1;
    int m_Kind = eBufferKind_Grow;
    int m_Position = 0;
    int m_UsedSize = 0;
    int m_WrapPhase = 0;  // 0..alignment-1, see AlignPosition
    int m_InUseCount = 0;
    bool m_OwnsMemory = true;

private:
    // Sets the size as Resize does; with spare, a block that must be made
    // anew gets room to grow into (for byte-by-byte appends).
    bool SetSize(int newSize, bool spare);
    void ReleaseBlock();
    void RaiseUsed(s64 end);
    // Bytes at a wrap buffer's offset (0..size-1), continuing at 0; the
    // position stays. Put raises the used size.
    void PutWrapped(int at, const u8* src, s64 count);
    void ClearWrapped(int at, s64 count);
    void GetWrapped(int at, u8* dst, int count) const;
    // Typed wrap copies at the position, lapping at the end.
    void WrapWrite(const u8* src, int count);
    void WrapRead(u8* dst, int count);
    // Calls feed(bytes, count) over a digest's range.
    template <typename Feed>
    void FeedRange(int offset, int size, Feed feed) const;
    // The clamped range.
    void ClampRange(int* offset, int* size) const;
    // A number read for the value stream.
    bool StreamRead(int type, double* out);
};

// Buffers of kinds fixed, grow, wrap and vbuffer.
class Buffer_Standard final : public IBuffer {
public:
    Buffer_Standard() = default;
    Buffer_Standard(int size, int kind, int alignment) : IBuffer(size, kind, alignment) {}

protected:
    ~Buffer_Standard() override = default;
};

// Kind fast: single unsigned bytes, no alignment, no used size. Typed access
// of any type but u8 gives kBufferFastOnlyU8; at the end Write and Read give
// kBufferNoRoom (Read with out at real 0). Everything else is IBuffer's.
class Buffer_Fast final : public IBuffer {
public:
    Buffer_Fast(int size, int alignment) : IBuffer(size, eBufferKind_Fast, alignment) {}

    int Write(int type, const VMValue* value) override;
    int Read(int type, VMValue* out) override;
    void Peek(int offset, int type, VMValue* out) override;
    void Poke(int offset, int type, const VMValue* value) override;

protected:
    ~Buffer_Fast() override = default;
};
