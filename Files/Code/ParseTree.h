// Helpers over the compiler's parse tree (Code/CodeNode.h).
#pragma once

#include "Code/CodeNode.h"

// Deepest tree the compiler accepts; deeper code fails with
// "Code is nested too deeply." (the later phases walk the tree recursively).
constexpr int PARSE_TREE_MAX_DEPTH = 4000;

// Appends a fresh child and returns it; the pointer stays valid until the
// next child is added to the same parent.
CodeNode* CodeNode_AddChild(CodeNode* parent);

// Releases the values and child arrays of node's whole subtree, leaving node
// without children (its own value is kept).
void CodeNode_ReleaseChildren(CodeNode* node);

// Releases node's subtree and its own value; node becomes a fresh node.
void CodeNode_Clear(CodeNode* node);

// The height of the tree (a lone node is 1), without recursion.
int CodeNode_Height(const CodeNode* root, const CodeNode** deepest = nullptr);

// A readable one-line rendering of the tree, as a managed text the caller
// frees. Statements and operators as s-expressions:
//   {s1 s2}                 block           (empty-program)  ;  (empty)
//   5  2.5  "text"          constants       x  (. inst x)    variables
//   (index v i j)           indexed variable x@-7           kind-8 variable
//   (call 12 a b)           call by id      (:= x v) (+= x v) assignments
//   (+ a b) (= a b) (== a b) (and a b)      binary    (- a) (not a) unary
//   (if c t e) (while c b) (do b c) (for i c s b) (repeat n b) (with i b)
//   (return v) (exit) (break) (continue) (switch v ...) (case e)
//   (case-const e) (default) (var x y) (globalvar x y)
char* CodeNode_Dump(const CodeNode* root);
