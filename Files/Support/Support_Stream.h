// A growable byte stream with a read and write position. Containers
// serialise themselves through it (and hand it out as hex text), the game
// data loader reads and unscrambles script text with it, and compressed
// blocks are inflated into it.
//
// Stored form: 32-bit signed integers in 4 little-endian bytes, reals as
// 8-byte little-endian IEEE doubles, strings as a 32-bit length followed by
// that many bytes without a terminator.
//
// Size is the number of bytes the block holds; after writes that is the
// block's capacity, and the written content ends at the position. A write
// that does not fit grows the block (zero-filled) to the larger of twice the
// size and position + needed. A position outside 0..size reads nothing and a
// negative one writes nothing.
#pragma once

#include "Base/Types.h"

class CStream {
public:
    explicit CStream(int size = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    static void Free(CStream* stream);

    void SetPosition(int position) { m_Position = position; }
    int GetPosition() const { return (int)m_Position; }
    int GetSize() const { return (int)m_Size; }
    u8* GetData() const { return m_Data; }
    bool IsExternal() const { return m_External; }

    // Copies n bytes at the position and advances; 0 for n < 1, null data or
    // a block that cannot grow.
    int WriteBytes(const void* data, int n);
    void WriteInteger(s32 value);
    void WriteReal(double value);
    // The length (0 for null) as 4 bytes, then the bytes.
    void WriteString(const char* text);

    // Copy min(n, size - position) bytes and advance; 0 when nothing is left.
    int ReadBuffer(void* dst, int n);
    int ReadBytes(void* dst, int n);
    // 0 at or past the end (position unchanged); bytes past the end count as
    // 0 and the position moves on by the full width.
    s32 ReadInteger();
    double ReadReal();
    // *out becomes a new zero-terminated block of the stored bytes (at most
    // what remains); null for length 0 or at the end.
    void ReadString(char** out);

    // origin 0: offset; 1: position + offset; 2: size + offset; other origins
    // keep the position. No clamping. Returns the position.
    int Seek(int offset, int origin);

    // share: the stream becomes a view of count bytes (at most what remains)
    // of source's block from source's position, which moves past them.
    // Otherwise count > 0 appends that many (at most what remains) of
    // source's bytes from its position, and count 0 appends all of source's
    // block from byte 0. Returns the number of bytes taken.
    int CopyFrom(CStream* source, int count, bool share);

    // Replaces the block with the bytes of the file after the first skip
    // bytes (save area first, then bundle); a missing file leaves it empty.
    // The position is kept.
    void LoadFromFile(const char* name, int skip);

    // *out becomes the bytes from 0 up to the position as upper-case hex text
    // (a new block), or null when the position is 0.
    void ToHexString(char** out) const;
    // Replaces the content with the bytes of hex text (either case); size
    // becomes length / 2 (an odd last digit is ignored), position 0. An empty
    // text changes nothing. Other characters decode as (c & 15) + 9 when bit 6
    // is set, else c & 15.
    void FromHexString(const char* text);

    // Unscrambles count bytes from start (to the end when count < 1) through
    // the inverse of the substitution table of seed (Stream_ScrambleTable).
    void Descramble(int seed, int start, int count);

private:
    bool Reserve(int64 needed);
    bool MakeOwned(int64 capacity);
    void Release();

    bool m_External = false;
    int64 m_Size = 0;
    int64 m_Position = 0;
    u8* m_Data = nullptr;
};

// The byte substitution applied by the producer of old-format script text:
// table[b] is what byte b becomes. Start from the identity, then make
// kScrambleSwaps swaps of the neighbouring entries i and (i + 1) mod 256,
// where i starts at seed mod 256 and steps by 2 * ((seed >> 8) mod 128) + 1,
// wrapping modulo 256 (seed taken as unsigned 32 bits).
constexpr int kScrambleSwaps = 3000;
void Stream_ScrambleTable(int seed, u8 table[256]);

// Inflates a zlib stream stored in source as a 32-bit length N and N bytes,
// at source's position (which moves past them). The result is a new stream at
// position 0 whose size is its capacity (bytes after the inflated data are
// zero); null on any inflate error or input that ends too soon.
CStream* ZDecompressStream(CStream* source);
