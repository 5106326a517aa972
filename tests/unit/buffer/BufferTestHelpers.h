// Small helpers for the byte-buffer tests: owning pointers, values in and
// out, and the bytes of a buffer as a string.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Base/MemoryManager.h"
#include "Buffer/IBuffer.h"
#include "support/TestValues.h"

struct BufferDeleter {
    void operator()(IBuffer* b) const { EXPECT_TRUE(IBuffer::Destroy(b)); }
};
using BufferPtr = std::unique_ptr<IBuffer, BufferDeleter>;

inline BufferPtr MakeBuffer(int size, int kind, int alignment)
{
    if (kind == eBufferKind_Fast) return BufferPtr(new Buffer_Fast(size, alignment));
    return BufferPtr(new Buffer_Standard(size, kind, alignment));
}

// A string value over text it does not own (buffers only read it).
inline VMValue Str(const char* text)
{
    VMValue v{};
    v.str = const_cast<char*>(text);
    v.kind = VALUE_STRING;
    return v;
}

// A read value: a real, or a text (freed here).
struct Got {
    bool isText = false;
    double real = 0;
    std::string text;
};

inline Got Take(VMValue& v)
{
    Got g;
    if (v.Kind() == VALUE_STRING) {
        g.isText = true;
        g.text = v.str != nullptr ? v.str : "<null>";
        MEM_FREE(v.str);
    } else {
        g.real = v.real;
    }
    v = RealValue(0);
    return g;
}

inline std::string Bytes(const IBuffer* b)
{
    return std::string((const char*)b->Data(), (size_t)b->Size());
}

inline void SetBytes(IBuffer* b, const std::string& bytes)
{
    ASSERT_LE(bytes.size(), (size_t)b->Size());
    std::copy(bytes.begin(), bytes.end(), (char*)b->Data());
}
