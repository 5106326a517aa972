// The handles the debugger gives the IDE instead of memory addresses.
//
// Code: (code index + 1) << 32 | byte offset; the IDE adds instruction
// offsets to a code's handle as to an address. A compiled entry of the game
// data has its entry index as code index; source code the runner compiled
// has kSourceCodeIndexBase - 1 + its number (Code_SourceByNumber), so the two
// never meet. Other code (made without the compiler) has none (0).
//
// Arrays: a serial number per array, issued when a reply first carries the
// array and forgotten when the array is freed; a forgotten or unknown handle
// names nothing.
#pragma once

#include "Base/Types.h"

class CCode;
class VMBuffer;
struct VMArray;

constexpr u32 kSourceCodeIndexBase = 0x80000000u;

// The code index of a code object, or kDebugMissing when it has none.
u32 DebugHandle_CodeIndex(const CCode* code);
// The handle of the start of a code object's byte code, or 0.
u64 DebugHandle_OfCode(const CCode* code);
// The handle of a byte-code block (a frame's code), or 0.
u64 DebugHandle_OfBuffer(const VMBuffer* code);

// The instruction a breakpoint handle names: inside a live code object, on
// an instruction boundary. Null otherwise, with the reason in *why.
u32* DebugHandle_Instruction(u64 handle, const char** why);

// Whether the byte code decodes: every instruction's operand inside it.
// The offsets where instructions start are marked in starts (size / 4
// entries) when given.
bool DebugCode_Decodes(const u8* code, u32 size, bool* starts);

u64 DebugHandle_OfArray(VMArray* array);
// The live array of a handle, or null.
VMArray* DebugHandle_Array(u64 handle);

// Starts the array bookkeeping (the arrays' frees are watched) or ends it
// and forgets every handle.
void DebugHandle_Start();
void DebugHandle_Reset();
// Forgets the handle of an array about to be freed (VMArray_SetFreedHook,
// Engine_Wire).
void DebugHandle_ArrayFreed(VMArray* array);
