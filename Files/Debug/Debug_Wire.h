// Reading requests and writing replies of the debugger link: little-endian
// fields, strings as a u32 length that counts the terminating NUL followed by
// the characters and the NUL.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "Base/Types.h"

// A growable reply.
class DebugWriter {
public:
    // A reply past this size is not sent (its writers stop early).
    static constexpr int kLimit = 64 << 20;
    bool Overflowed() const { return m_Bytes.size() > (size_t)kLimit; }

    void Clear() { m_Bytes.clear(); }
    int Position() const { return (int)m_Bytes.size(); }
    const u8* Data() const { return m_Bytes.data(); }
    int Capacity() const { return (int)m_Bytes.capacity(); }
    // Forgets everything past position (a part written in vain).
    void Truncate(int position) { m_Bytes.resize((size_t)position); }

    void U8(u8 v) { m_Bytes.push_back(v); }
    void U32(u32 v) { Raw(&v, 4); }
    void S32(s32 v) { Raw(&v, 4); }
    void U64(u64 v) { Raw(&v, 8); }
    void F32(float v) { Raw(&v, 4); }
    void F64(double v) { Raw(&v, 8); }
    void Bytes(const void* p, int n)
    {
        if (n > 0) Raw(p, (size_t)n);
    }
    // A null text is written as "<null>".
    void String(const char* text)
    {
        if (text == nullptr) text = "<null>";
        size_t n = std::strlen(text) + 1;
        U32((u32)n);
        Raw(text, n);
    }
    // Overwrites the word at position (already written).
    void PatchU32(int position, u32 v) { std::memcpy(m_Bytes.data() + position, &v, 4); }

private:
    void Raw(const void* p, size_t n)
    {
        size_t at = m_Bytes.size();
        m_Bytes.resize(at + n);
        std::memcpy(m_Bytes.data() + at, p, n);
    }
    std::vector<u8> m_Bytes;
};

// A request's bytes, read with bounds: a read past the end gives zeros and
// marks the reader failed, and the request is then ignored whole.
class DebugReader {
public:
    DebugReader(const u8* bytes, int length) : m_Bytes(bytes), m_Length(length < 0 ? 0 : length) {}

    bool Failed() const { return m_Failed; }
    int Remaining() const { return m_Length - m_Position; }
    int Position() const { return m_Position; }
    void Fail() { m_Failed = true; }
    void Skip(int n)
    {
        if (Take(n) == nullptr) m_Failed = true;
    }

    u32 U32() { return Read<u32>(); }
    s32 S32() { return Read<s32>(); }
    u64 U64() { return Read<u64>(); }
    double F64() { return Read<double>(); }
    // A string: the characters up to its NUL (or all of them without one).
    std::string String()
    {
        u32 n = U32();
        const u8* p = n <= (u32)Remaining() ? Take((int)n) : nullptr;
        if (p == nullptr) {
            m_Failed = true;
            return std::string();
        }
        const void* nul = std::memchr(p, 0, n);
        return std::string((const char*)p, nul != nullptr ? (size_t)((const u8*)nul - p) : (size_t)n);
    }
    // n bytes, or null (failed) when fewer remain.
    const u8* Bytes(u32 n)
    {
        const u8* p = n <= (u32)Remaining() ? Take((int)n) : nullptr;
        if (p == nullptr) m_Failed = true;
        return p;
    }
    // A count of items of at least itemSize bytes each that can still fit;
    // a larger one fails the reader (and gives 0).
    u32 Count(int itemSize)
    {
        u32 n = U32();
        if (itemSize > 0 && n > (u32)(Remaining() / itemSize)) {
            m_Failed = true;
            return 0;
        }
        return n;
    }

private:
    template <typename T>
    T Read()
    {
        T v{};
        const u8* p = Take((int)sizeof(T));
        if (p == nullptr) m_Failed = true;
        else std::memcpy(&v, p, sizeof(T));
        return v;
    }
    const u8* Take(int n)
    {
        if (m_Failed || n < 0 || n > Remaining()) return nullptr;
        const u8* p = m_Bytes + m_Position;
        m_Position += n;
        return p;
    }

    const u8* m_Bytes;
    int m_Length;
    int m_Position = 0;
    bool m_Failed = false;
};
