// Helpers of the container tests: marked values, hex texts and a fixture that
// empties every handle table.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Base/MemoryManager.h"
#include "Code/VMValue.h"
#include "Support/Support_DS.h"
#include "Support/Support_Stream.h"
#include "support/TestValues.h"

inline VMValue Marked(u32 mark, int handle)
{
    VMValue v{};
    v.real = handle;
    v.kind = VALUE_REAL | mark;
    return v;
}

inline std::string TextOf(const VMValue* v)
{
    return v->Kind() == VALUE_STRING && v->str != nullptr ? v->str : "";
}

// Takes a manager block of text.
inline std::string Take(char* text)
{
    std::string s = text != nullptr ? text : "";
    MEM_FREE(text);
    return s;
}

// Builds container texts field by field.
struct HexText {
    CStream s;
    HexText& Int(s32 v)
    {
        s.WriteInteger(v);
        return *this;
    }
    HexText& Real(double d)
    {
        s.WriteInteger(VALUE_REAL);
        s.WriteReal(d);
        return *this;
    }
    HexText& RawReal(double d)
    {
        s.WriteReal(d);
        return *this;
    }
    HexText& Str(const char* t)
    {
        s.WriteInteger(VALUE_STRING);
        s.WriteString(t);
        return *this;
    }
    HexText& RawStr(const char* t)
    {
        s.WriteString(t);
        return *this;
    }
    std::string Text()
    {
        char* t = nullptr;
        s.ToHexString(&t);
        return Take(t);
    }
};

// The memory manager refuses blocks larger than bytes while it lives.
struct ScopedBlockLimit {
    explicit ScopedBlockLimit(int bytes) { MemoryManager::SetBlockLimit(bytes); }
    ~ScopedBlockLimit() { MemoryManager::SetBlockLimit(0); }
    ScopedBlockLimit(const ScopedBlockLimit&) = delete;
    ScopedBlockLimit& operator=(const ScopedBlockLimit&) = delete;
};

class DSTest : public ::testing::Test {
protected:
    void SetUp() override { DS_Reset(); }
    void TearDown() override { DS_Reset(); }
};
