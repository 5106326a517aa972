// Operators on constant values, for constant folding: reals and strings, with
// the compiler's own arithmetic (bit operations round to nearest, comparisons
// are exact). Problems are compile errors of the code being compiled.
#pragma once

#include "Code/VMValue.h"

class CCode;

// Operator codes (the compiler's token kinds).
enum ConstOperator : int {
    CONST_OP_ASSIGN_EQUAL = 101,  // "=" used as a comparison
    CONST_OP_AND = 201,
    CONST_OP_OR = 202,
    CONST_OP_NOT = 203,
    CONST_OP_LESS = 204,
    CONST_OP_LESS_EQUAL = 205,
    CONST_OP_EQUAL = 206,
    CONST_OP_NOT_EQUAL = 207,
    CONST_OP_GREATER_EQUAL = 208,
    CONST_OP_GREATER = 209,
    CONST_OP_PLUS = 210,
    CONST_OP_MINUS = 211,
    CONST_OP_TIMES = 212,
    CONST_OP_DIVIDE = 213,
    CONST_OP_DIV = 214,
    CONST_OP_MOD = 215,
    CONST_OP_XOR = 216,
    CONST_OP_BIT_OR = 217,
    CONST_OP_BIT_AND = 218,
    CONST_OP_BIT_XOR = 219,
    CONST_OP_BIT_NOT = 220,
    CONST_OP_SHIFT_LEFT = 221,
    CONST_OP_SHIFT_RIGHT = 222,
};

// The result replaces the operand (left for binary operators); false after
// reporting a compile error at position, leaving the operands unchanged.
bool Const_Unary(CCode* code, int position, int op, VMValue* operand);
bool Const_Binary(CCode* code, int position, int op, VMValue* left, const VMValue* right);

// True for a text repeat (number * text) whose text would pass the longest
// text the compiler folds: it is left to run time, with the count rounded
// in place as the fold would round it (so that run time repeats as often).
bool Const_LeaveRepeat(int op, VMValue* left, const VMValue* right);
