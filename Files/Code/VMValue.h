// The tagged value held by every variable, array element, container slot,
// built-in argument and result.
//
// Layout (16 bytes; compiled game code and the interpreter's stack rely on it):
//   +0  8 bytes payload: double (kind 0), char* (1), VMArray* (2), int64 (3),
//       int32 in the low 4 bytes (4), nothing (5), opaque pointer (6)
//   +8  u32 flags, not interpreted by the core
//   +12 u32 kind word: the kind in the low 24 bits; the upper 8 bits are zero
//       in values the core makes (containers may set bits 31 and 30)
// All-zero bytes are the real 0.
#pragma once

#include <cstddef>

#include "Base/Types.h"

struct VMArray;

enum VMValueKind : u32 {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_INT64 = 3,
    VALUE_INT32 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_PTR = 6,
    VALUE_VEC = 7,     // tested for, never made
    VALUE_MATRIX = 8,  // tested for, never made
};

constexpr u32 VALUE_KIND_MASK = 0x00FFFFFF;

struct VMValue {
    union {
        double real;
        char* str;
        VMArray* arr;
        s64 v64;
        s32 v32;
        void* ptr;
        u64 bits;
    };
    u32 flags;
    u32 kind;

    u32 Kind() const { return kind & VALUE_KIND_MASK; }
};

static_assert(sizeof(VMValue) == 16, "VMValue must be 16 bytes");
static_assert(offsetof(VMValue, flags) == 8, "VMValue flags at +8");
static_assert(offsetof(VMValue, kind) == 12, "VMValue kind word at +12");
