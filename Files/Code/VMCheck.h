// The byte-code check: every buffer is checked once, before it first runs
// (the loader checks the game's code entries, the compiler what it made, the
// interpreter anything else on its first run), so the dispatch loop can
// trust what it reads.
//
// The check walks every path through the code from its start, keeping the
// layout of the stack before each instruction: plain numbers by size, texts,
// values and with-environments. Each instruction must find on the stack the
// entries its type fields name (a text or a value is never read as anything
// else, nor plain bytes as one), its operand must lie inside the code, its
// branches must land on words of the code (or its end), the ids it names
// must exist (string indexes, built-in functions with their argument
// counts, built-in variables), and paths that meet must meet with the same
// layout (the end of the code included). Instructions whose type fields no handler takes are refused;
// those that always end in a run-time error (a text where only numbers are
// taken) end their path.
#pragma once

#include <vector>

#include "Base/Types.h"

class VMBuffer;

// What lies on the stack.
enum VMItemKind : u8 {
    VMITEM_PLAIN,  // a number or bool of `size` bytes
    VMITEM_TEXT,   // a text (8 bytes, owned by the entry)
    VMITEM_VALUE,  // a VMValue (16 bytes)
    VMITEM_WITH,   // a with-environment (its size is read on the stack)
};

struct VMStackItem {
    u8 kind;
    u8 type;   // the stack type that made a plain entry (for messages)
    u32 size;  // bytes; 0 for a with-environment
};

// The entries in use, from the bottom up.
using VMLayout = std::vector<VMStackItem>;

// The largest with-environment: saved self and other and three words.
constexpr u32 VM_WITH_MAX_BYTES = 40;
// The deepest stack one buffer may use.
constexpr u32 VM_CHECK_MAX_DEPTH = 1u << 20;

struct VMCheckResult {
    u32 maxDepth = 0;          // most stack bytes in use (with-environments at their largest)
    bool valueAtEnd = false;   // the code leaves exactly one value when it runs off its end
    bool ownedAtExit = false;  // a return, exit or the end leaves texts or values behind
    u32 offset = 0;           // the refused instruction
    char message[192] = {};
};

// Checks length bytes of code; false with the offset and the reason.
bool VMCheck_Code(const u8* code, u32 length, VMCheckResult* result);

// The buffer's check, made once and kept in the buffer; false (with the
// reason) for a buffer that fails, every time it is asked.
bool VMCheck_Buffer(VMBuffer* buffer, VMCheckResult* failure);

// The word at pos of code, an armed breakpoint read as the word it stands
// for.
u32 VMCheck_WordAt(const u8* code, u32 pos);

// The layout before the instruction at position (or at the end: the first
// word position past the last whole word); false when no path of the walk
// reaches it or the code fails the check.
bool VMCheck_LayoutAt(const u8* code, u32 length, u32 position, VMLayout* out);
