// One node of the compiler's parse tree. The compiler completes this record;
// the code object embeds a root node and releases trees (Code.h).
#pragma once

#include "Code/VMValue.h"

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
