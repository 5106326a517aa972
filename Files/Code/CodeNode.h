// One node of the compiler's parse tree, a plain record; its children are
// held by value in one memory-manager array. The code object embeds a root
// node and releases trees (Code.h); the compiler's helpers are in
// ParseTree.h.
#pragma once

#include "Code/VMValue.h"

// Node kinds. Operator nodes keep the operator's token kind in id.
enum CodeNodeKind : int {
    NODE_EMPTY_PROGRAM = -2,
    NODE_EMPTY = -1,
    NODE_CONSTANT = 5,      // value
    NODE_CALL = 6,          // id = function id; children: the arguments
    NODE_VARIABLE = 7,      // id = variable id; children: instance, 0-2 indexes
    NODE_VARIABLE_AT = 8,   // id and a constant instance; no children
    NODE_IF = 13,           // condition, then, optional else
    NODE_WHILE = 16,        // condition, body
    NODE_DO = 17,           // body, condition
    NODE_FOR = 18,          // initial statement, condition, step, body
    NODE_REPEAT = 20,       // count, body
    NODE_EXIT = 21,
    NODE_BREAK = 22,
    NODE_CONTINUE = 23,
    NODE_WITH = 24,         // instance, body
    NODE_RETURN = 25,       // value
    NODE_SWITCH = 26,       // value, then the body's statements and labels
    NODE_CASE = 27,         // expression
    NODE_DEFAULT = 28,
    NODE_VAR = 29,          // one constant node per name, id = variable id
    NODE_GLOBALVAR = 30,
    NODE_CASE_CONSTANT = 31,  // the constant
    NODE_ASSIGN = 101,      // target, value; id = operator token kind
    NODE_BLOCK = 1000,      // the statements
    NODE_UNARY = 1010,      // operand; id = operator token kind
    NODE_BINARY = 1011,     // left, right; id = operator token kind
};

struct CodeNode {
    int kind = -1;              // node kind; -1 empty statement
    int id = 0;                 // function id, variable id or operator token
    int instance = 0;           // kind 8: the variable's constant instance
    VMValue value{};            // kind 5: the constant
    int childCount = 0;
    CodeNode* children = nullptr;  // manager block of childCount nodes
    int position = 0;           // byte position in the source text
};

// A fresh node: kind -1, no children, a zero value.
void CodeNode_Init(CodeNode* node);

// Releases the values of every node and each child array once; the root
// node itself is freed (MEM_FREE) only when freeRoot is set. The root is left
// as a fresh node otherwise.
void CodeNode_ReleaseTree(CodeNode* root, bool freeRoot);
