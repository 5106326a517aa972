// Values made for tests: reals, strings owning their text (R and S for
// short), raw kind words, and a value released at the end of its scope.
#pragma once

#include <string>

#include "Base/MemoryManager.h"
#include "Code/VMValue.h"

inline VMValue RealValue(double d)
{
    VMValue v{};
    v.real = d;
    v.kind = VALUE_REAL;
    return v;
}

// A string value owning a copy of text (null: a string without text).
inline VMValue TextValue(const char* text)
{
    VMValue v{};
    v.str = text != nullptr ? MEM_STRDUP(text) : nullptr;
    v.kind = VALUE_STRING;
    return v;
}

inline VMValue TextValue(const std::string& text)
{
    return TextValue(text.c_str());
}

// Short forms for argument lists.
inline VMValue R(double d)
{
    return RealValue(d);
}

inline VMValue S(const char* text)
{
    return TextValue(text);
}

inline VMValue S(const std::string& text)
{
    return TextValue(text);
}

// A value of any kind word with a raw payload.
inline VMValue OfKind(u32 kind, s64 payload)
{
    VMValue v{};
    v.v64 = payload;
    v.kind = kind;
    return v;
}

// A value released when it goes out of scope.
struct Val {
    VMValue v{};
    Val() = default;
    explicit Val(double d) : v(RealValue(d)) {}
    explicit Val(const char* text) : v(TextValue(text)) {}
    Val(const Val&) = delete;
    Val& operator=(const Val&) = delete;
    ~Val() { Value_Free(&v); }
    VMValue* p() { return &v; }
    VMValue* operator->() { return &v; }
};
