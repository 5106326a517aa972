// The instruction encoding of the byte-code interpreter.
//
// Instruction word: 32 bits, little-endian, 4-byte aligned.
//   bits 31-24  opcode byte; the handler is slot (opcode byte & 31)
//   bit  30     an inline operand follows the word (its size is set by the
//               first type alone, VM_OperandSize)
//   bits 23-20  second type (the operand below the top, or the destination /
//               value type)
//   bits 19-16  first type (the top operand, or the only type)
//   bits 15-0   immediate: argument count, duplicate count, a 16-bit integer,
//               a sub-code
//   bits 23-0   branches: a signed offset in words from the branch word
//
// Stack entries (the stack grows downward; entries are packed, 4-byte
// aligned): double 8, float 4, int32 4, int64 8, bool 4 (0 or 1), variable 16
// (a VMValue), string 8 (a char* in a manager block owned by the entry).
//
// Variable reference (the 4-byte operand of a variable push or store):
//   bits 28-0  variable id (below 10000 built-in, 100000 and up user)
//   bit  29    the target is the word's signed 16-bit immediate, not a stack
//              entry
//   bit  30    add 100000 to the immediate target (an instance id)
//   bit  31    no array index: the whole value
#pragma once

#include "Base/Types.h"

enum VMType : u32 {
    VMT_DOUBLE = 0,
    VMT_FLOAT = 1,
    VMT_INT32 = 2,
    VMT_INT64 = 3,
    VMT_BOOL = 4,
    VMT_VARIABLE = 5,
    VMT_STRING = 6,
    VMT_DEBUG_STRING = 7,  // pushed as a string from the debugger's table
    VMT_NONE = 15,
};

// Handler slots (opcode byte & 31).
enum VMSlot : u32 {
    VMOP_PUSH = 0,
    VMOP_POP = 1,
    VMOP_DUP = 2,
    VMOP_CONV = 3,
    VMOP_MUL = 4,
    VMOP_DIV = 5,
    VMOP_REM = 6,  // div
    VMOP_MOD = 7,
    VMOP_ADD = 8,
    VMOP_SUB = 9,
    VMOP_AND = 10,
    VMOP_OR = 11,
    VMOP_XOR = 12,
    VMOP_NEG = 13,
    VMOP_NOT = 14,
    VMOP_SHL = 15,
    VMOP_SHR = 16,
    VMOP_SET_LT = 17,
    VMOP_SET_LE = 18,
    VMOP_SET_EQ = 19,
    VMOP_SET_NE = 20,
    VMOP_SET_GE = 21,
    VMOP_SET_GT = 22,
    VMOP_BRANCH = 23,
    VMOP_BRANCH_TRUE = 24,
    VMOP_BRANCH_FALSE = 25,
    VMOP_CALL = 26,
    VMOP_PUSHENV = 27,
    VMOP_POPENV = 28,
    VMOP_RET = 29,
    VMOP_EXIT = 30,
    VMOP_BREAK = 31,  // discard; opcode byte 0xFF: array check, debugger break
};

// The opcode bytes the code generator writes (bit 6: an operand follows).
constexpr u32 VMB_PUSH = 0xC0;
constexpr u32 VMB_POP = 0x41;
constexpr u32 VMB_POP_SWAP = 0x01;  // Pop with first type 15 (no operand)
constexpr u32 VMB_DUP = 0x82;
constexpr u32 VMB_CONV = 0x03;
constexpr u32 VMB_BRANCH = 0xB7;
constexpr u32 VMB_BRANCH_TRUE = 0xB8;
constexpr u32 VMB_BRANCH_FALSE = 0xB9;
constexpr u32 VMB_CALL = 0xDA;
constexpr u32 VMB_PUSHENV = 0xBB;
constexpr u32 VMB_POPENV = 0xBC;
constexpr u32 VMB_RET = 0x9D;
constexpr u32 VMB_EXIT = 0x9E;
constexpr u32 VMB_DISCARD = 0x9F;
constexpr u32 VMB_SPECIAL = 0xFF;  // slot 31 with a sub-code

// Special words.
constexpr u32 VM_WORD_BREAKPOINT = 0xFFFF0000;   // armed breakpoint
constexpr u32 VM_WORD_STEP_BREAK = 0xFF0F0000;   // debugger step stop
constexpr u32 VM_WORD_ARRAY_CHECK = 0xFFFFFFFF;  // check the int32 on top
constexpr u32 VM_WORD_POPENV_BREAK = 0xBCF00000; // leave a with-environment

// Variable reference bits.
constexpr u32 VMREF_ID_MASK = 0x1FFFFFFF;
constexpr u32 VMREF_IMMEDIATE_TARGET = 1u << 29;
constexpr u32 VMREF_INSTANCE_ID = 1u << 30;
constexpr u32 VMREF_WHOLE = 1u << 31;

// Targets.
constexpr int VMTARGET_SELF = -1;
constexpr int VMTARGET_OTHER = -2;
constexpr int VMTARGET_ALL = -3;
constexpr int VMTARGET_NOONE = -4;
constexpr int VMTARGET_GLOBAL = -5;
constexpr int VMTARGET_GLOBAL_OR_SELF = -6;  // global when declared globalvar
constexpr int VMTARGET_LOCAL = -7;
constexpr int VMTARGET_LOCAL_OR_SELF = -8;   // local when present
constexpr int VMTARGET_INSTANCE_BASE = 100000;

// Function ids of a call's operand.
constexpr int FUNCTION_SCRIPT_BASE = 100000;
constexpr int FUNCTION_SCRIPT_EXECUTE = 499999;
constexpr int FUNCTION_EXTENSION_BASE = 500000;

// Inline operand size of a type (only the low 4 bits are used): 8, 4, 4, 8,
// 4, 4 (variable reference), 4 (string index), 4 (debugger string index),
// then 0.
inline constexpr unsigned char kVMOperandSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
inline int VM_OperandSize(int type)
{
    return kVMOperandSizes[type & 15];
}

// Instruction sizes in bytes: a word alone (an operation, a push of its
// 16-bit immediate), and a word with an int32 operand (push.i, a call and
// its function id).
constexpr u32 VM_WORD_BYTES = 4;
constexpr u32 VM_WORD_INT32_BYTES = VM_WORD_BYTES + kVMOperandSizes[VMT_INT32];
constexpr u32 VM_CALL_BYTES = VM_WORD_INT32_BYTES;

// Stack entry size of a type: 8, 4, 4, 8, 4, 16, 8 for types 0 to 6, else 0.
inline constexpr unsigned char kVMEntrySizes[16] = {8, 4, 4, 8, 4, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline int VM_EntrySize(int type)
{
    return kVMEntrySizes[type & 15];
}

// ---- Fields of an instruction word (the layout at the top) ----
constexpr u32 VM_WORD_HAS_OPERAND = 1u << 30;
constexpr u32 VM_BRANCH_OFFSET_MASK = 0xFFFFFF;
constexpr u32 VM_IMMEDIATE_MASK = 0xFFFF;

inline constexpr u32 VM_OpcodeByte(u32 word)
{
    return word >> 24;
}
inline constexpr u32 VM_Slot(u32 word)
{
    return (word >> 24) & 31;
}
inline constexpr bool VM_HasOperand(u32 word)
{
    return (word & VM_WORD_HAS_OPERAND) != 0;
}
inline constexpr u32 VM_FirstType(u32 word)
{
    return (word >> 16) & 15;
}
inline constexpr u32 VM_SecondType(u32 word)
{
    return (word >> 20) & 15;
}
inline constexpr u32 VM_Immediate(u32 word)
{
    return word & VM_IMMEDIATE_MASK;
}
// The immediate as a signed 16-bit number (push.e, an immediate target).
inline constexpr s32 VM_ImmediateS16(u32 word)
{
    return (s16)(word & VM_IMMEDIATE_MASK);
}
// A branch's offset in words from the branch word.
inline constexpr s32 VM_BranchWords(u32 word)
{
    return (s32)(word << 8) >> 8;
}

// Both types as one byte, the second type high: VM_Pair(second, first). For
// a conversion that is the target and the source; for an operation the
// operand below and the one on top.
inline constexpr u32 VM_Pair(u32 secondType, u32 firstType)
{
    return ((secondType & 15) << 4) | (firstType & 15);
}
inline constexpr u32 VM_TypePair(u32 word)
{
    return (word >> 16) & 0xFF;
}
// The opcode byte with the type pair (the word's top 16 bits), as a whole
// instruction is matched by its head.
inline constexpr u32 VM_Head(u32 word)
{
    return word >> 16;
}
inline constexpr u32 VM_HeadOf(u32 opcodeByte, u32 secondType, u32 firstType)
{
    return (opcodeByte << 8) | VM_Pair(secondType, firstType);
}

inline constexpr u32 VM_Word(u32 opcodeByte, u32 secondType, u32 firstType, u32 immediate)
{
    return (VM_HeadOf(opcodeByte, secondType, firstType) << 16) | (immediate & VM_IMMEDIATE_MASK);
}
// A branch word (the offset in words from the branch word).
inline constexpr u32 VM_BranchWord(u32 opcodeByte, s32 offsetWords)
{
    return (opcodeByte << 24) | ((u32)offsetWords & VM_BRANCH_OFFSET_MASK);
}

// The rearranging pop (first type 15): its immediate holds the depth D (bits
// 7-0) and the stack pointer's move A (bits 15-8), signed, in 4-byte units.
inline constexpr int VM_RearrangeDepth(u32 word)
{
    return 4 * (int)(s8)(word & 0xFF);
}
inline constexpr int VM_RearrangeMove(u32 word)
{
    return 4 * (int)(s8)((word >> 8) & 0xFF);
}
inline constexpr u32 VM_RearrangeImmediate(int depthUnits, int moveUnits)
{
    return (((u32)moveUnits & 0xFF) << 8) | ((u32)depthUnits & 0xFF);
}

// popenv's type pair when it breaks out of the with-statement.
constexpr u32 VM_POPENV_BREAK_PAIR = 0xF0;
// Sub-codes (immediate) of the special word (opcode byte 0xFF): the debugger
// break and the array-index check (an index from 0 to ARRAY_ROW_STRIDE - 1,
// VMValue.h).
constexpr u32 VM_SPECIAL_BREAK = 0;
constexpr u32 VM_SPECIAL_ARRAY_CHECK = 0xFFFF;

// Type pairs the dispatch loop takes on its fast paths.
constexpr u32 VMTP_DOUBLE_DOUBLE = VM_Pair(VMT_DOUBLE, VMT_DOUBLE);
constexpr u32 VMTP_INT32_INT32 = VM_Pair(VMT_INT32, VMT_INT32);
constexpr u32 VMTP_VARIABLE_VARIABLE = VM_Pair(VMT_VARIABLE, VMT_VARIABLE);
constexpr u32 VMTP_VARIABLE_INT32 = VM_Pair(VMT_VARIABLE, VMT_INT32);    // int32 on a variable; int32 to variable
constexpr u32 VMTP_VARIABLE_DOUBLE = VM_Pair(VMT_VARIABLE, VMT_DOUBLE);  // double on a variable
constexpr u32 VMTP_BOOL_INT32 = VM_Pair(VMT_BOOL, VMT_INT32);            // int32 to bool
constexpr u32 VMTP_BOOL_VARIABLE = VM_Pair(VMT_BOOL, VMT_VARIABLE);      // variable to bool
constexpr u32 VMTP_INT32_VARIABLE = VM_Pair(VMT_INT32, VMT_VARIABLE);    // variable to int32
