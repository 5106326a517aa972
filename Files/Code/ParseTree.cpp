/*
 * Builds, frees, measures and prints the compiler's parse trees. Children live in a managed array
 * owned by the parent, growing by doubling. Releasing and measuring use explicit stacks, so a deep
 * tree left by a failed parse cannot exhaust the call stack. The dump walks the tree recursively
 * by node kind, appending s-expression text through a growable managed buffer. Variable nodes keep
 * their scope as child 0, and a constant -6 marks the default scope, which the dump leaves out.
 */
#include "Code/ParseTree.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Code/Lexer.h"
#include "Code/VariableNames.h"

CodeNode* CodeNode_AddChild(CodeNode* parent)
{
    // Capacity is taken from the size of the children block as the memory manager reports it, not
    // from a stored field. It grows 2, 4, 8 and so on, and the reallocation moves every existing
    // child.
    int capacity = MemoryManager::GetSize(parent->children) / (int)sizeof(CodeNode);
    if (parent->childCount == capacity) {
        int grown = capacity < 2 ? 2 : capacity * 2;
        parent->children = (CodeNode*)MEM_REALLOC(parent->children, grown * sizeof(CodeNode));
    }
    CodeNode* child = &parent->children[parent->childCount++];
    CodeNode_Init(child);
    return child;
}

namespace {

// A children array still to be freed, with the number of nodes in it.
struct PendingArray {
    CodeNode* nodes;
    int count;
};

}  // namespace

// Without recursion: a failed parse may leave a tree of any depth.
void CodeNode_ReleaseChildren(CodeNode* node)
{
    // The first 32 pending arrays sit in a local array. Wider or deeper trees move the stack to
    // the heap, doubling its size each time.
    PendingArray local[32];
    PendingArray* stack = local;
    int capacity = 32;
    int count = 0;
    // The children are detached before the walk, so node ends childless while its own value stays.
    if (node->children != nullptr) stack[count++] = {node->children, node->childCount};
    node->children = nullptr;
    node->childCount = 0;
    while (count > 0) {
        PendingArray a = stack[--count];
        for (int i = 0; i < a.count; ++i) {
            CodeNode* n = &a.nodes[i];
            // Each node's value is freed and its children queued before the array holding it is
            // freed at the end of the loop body. The queued pointers refer to separate blocks, so
            // they stay valid.
            Value_Free(&n->value);
            if (n->children == nullptr) continue;
            if (count == capacity) {
                capacity *= 2;
                PendingArray* grown = (PendingArray*)MEM_ALLOC_RAW(capacity * sizeof(PendingArray));
                std::memcpy(grown, stack, count * sizeof(PendingArray));
                if (stack != local) MEM_FREE(stack);
                stack = grown;
            }
            stack[count++] = {n->children, n->childCount};
        }
        MEM_FREE(a.nodes);
    }
    if (stack != local) MEM_FREE(stack);
}

void CodeNode_Clear(CodeNode* node)
{
    CodeNode_ReleaseChildren(node);
    Value_Free(&node->value);
    CodeNode_Init(node);
}

// Depth-first walk with an explicit stack of node and depth, where the root is depth 1. A root
// with one child that has one child gives 3. *deepest gets the first node reached at the greatest
// depth.
int CodeNode_Height(const CodeNode* root, const CodeNode** deepest)
{
    struct Entry {
        const CodeNode* node;
        int depth;
    };
    Entry local[64];
    Entry* stack = local;
    int capacity = 64;
    int count = 0;
    int height = 0;
    stack[count++] = {root, 1};
    if (deepest != nullptr) *deepest = root;
    while (count > 0) {
        Entry e = stack[--count];
        if (e.depth > height) {
            height = e.depth;
            if (deepest != nullptr) *deepest = e.node;
        }
        for (int i = 0; i < e.node->childCount; ++i) {
            if (count == capacity) {
                capacity *= 2;
                Entry* grown = (Entry*)MEM_ALLOC_RAW(capacity * sizeof(Entry));
                std::memcpy(grown, stack, count * sizeof(Entry));
                if (stack != local) MEM_FREE(stack);
                stack = grown;
            }
            stack[count++] = {&e.node->children[i], e.depth + 1};
        }
    }
    if (stack != local) MEM_FREE(stack);
    return height;
}

// ---- Dump -----------------------------------------------------------------

namespace {

// Text_Append advances cursor and grows buffer, updating capacity; the buffer is a managed text.
struct Writer {
    char* buffer = nullptr;
    char* cursor = nullptr;
    int capacity = 0;

    void Put(const char* text) { Text_Append(&cursor, &buffer, &capacity, text, (int)std::strlen(text)); }
};

// TOKEN_ASSIGN prints "=" here because, as a binary operator, a lone '=' compares. Assignments
// print ":=" instead. Unknown kinds print "?".
const char* OperatorText(int op)
{
    switch (op) {
    case TOKEN_ASSIGN: return "=";
    case TOKEN_ADD_ASSIGN: return "+=";
    case TOKEN_SUB_ASSIGN: return "-=";
    case TOKEN_MUL_ASSIGN: return "*=";
    case TOKEN_DIV_ASSIGN: return "/=";
    case TOKEN_OR_ASSIGN: return "|=";
    case TOKEN_AND_ASSIGN: return "&=";
    case TOKEN_XOR_ASSIGN: return "^=";
    case TOKEN_AND: return "and";
    case TOKEN_OR: return "or";
    case TOKEN_NOT: return "not";
    case TOKEN_LESS: return "<";
    case TOKEN_LESS_EQUAL: return "<=";
    case TOKEN_EQUAL: return "==";
    case TOKEN_NOT_EQUAL: return "!=";
    case TOKEN_GREATER_EQUAL: return ">=";
    case TOKEN_GREATER: return ">";
    case TOKEN_PLUS: return "+";
    case TOKEN_MINUS: return "-";
    case TOKEN_TIMES: return "*";
    case TOKEN_DIVIDE: return "/";
    case TOKEN_DIV: return "div";
    case TOKEN_MOD: return "mod";
    case TOKEN_XOR: return "xor";
    case TOKEN_BIT_OR: return "|";
    case TOKEN_BIT_AND: return "&";
    case TOKEN_BIT_XOR: return "^";
    case TOKEN_BIT_NOT: return "~";
    case TOKEN_SHIFT_LEFT: return "<<";
    case TOKEN_SHIFT_RIGHT: return ">>";
    default: return "?";
    }
}

// Fifteen digits are tried first and 17 are used only when the text does not read back as the same
// double. For 0.1 + 0.2, "%.15g" gives "0.3", which reads back as a different value, so
// "0.30000000000000004" is printed.
void PutReal(Writer& w, double d)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", d);
    if (std::strtod(text, nullptr) != d) std::snprintf(text, sizeof text, "%.17g", d);
    w.Put(text);
}

void PutValue(Writer& w, const VMValue& v)
{
    switch (v.Kind()) {
    case VALUE_REAL:
        PutReal(w, v.real);
        break;
    case VALUE_STRING:
        w.Put("\"");
        // String contents are written without escaping, and a null string prints as "".
        w.Put(v.str != nullptr ? v.str : "");
        w.Put("\"");
        break;
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "<kind %u>", v.Kind());
        w.Put(text);
    }
    }
}

void PutInt(Writer& w, int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    w.Put(text);
}

// The parser gives an unqualified variable a real constant -6 as its scope child.
bool IsDefaultScope(const CodeNode& n)
{
    return n.kind == NODE_CONSTANT && n.value.Kind() == VALUE_REAL && n.value.real == -6.0;
}

void Dump(Writer& w, const CodeNode& n);

void DumpChildren(Writer& w, const CodeNode& n, int from)
{
    for (int i = from; i < n.childCount; ++i) {
        w.Put(" ");
        Dump(w, n.children[i]);
    }
}

void DumpList(Writer& w, const char* head, const CodeNode& n)
{
    w.Put("(");
    w.Put(head);
    DumpChildren(w, n, 0);
    w.Put(")");
}

// Child 0 is the scope and any further children are indices. A default-scope a[i] prints "(index a
// i)", and obj.a prints "(. obj a)".
void DumpVariable(Writer& w, const CodeNode& n)
{
    bool indexed = n.childCount > 1;
    if (indexed) w.Put("(index ");
    if (n.childCount == 0 || IsDefaultScope(n.children[0])) {
        w.Put(Variable_GetName(n.id));
    } else {
        w.Put("(. ");
        Dump(w, n.children[0]);
        w.Put(" ");
        w.Put(Variable_GetName(n.id));
        w.Put(")");
    }
    if (indexed) {
        DumpChildren(w, n, 1);
        w.Put(")");
    }
}

void Dump(Writer& w, const CodeNode& n)
{
    switch (n.kind) {
    case NODE_EMPTY_PROGRAM: w.Put("(empty-program)"); break;
    case NODE_EMPTY: w.Put("(empty)"); break;
    case NODE_CONSTANT: PutValue(w, n.value); break;
    case NODE_CALL:
        w.Put("(call ");
        PutInt(w, n.id);
        DumpChildren(w, n, 0);
        w.Put(")");
        break;
    case NODE_VARIABLE: DumpVariable(w, n); break;
    case NODE_VARIABLE_AT:
        w.Put(Variable_GetName(n.id));
        w.Put("@");
        PutInt(w, n.instance);
        break;
    case NODE_IF: DumpList(w, "if", n); break;
    case NODE_WHILE: DumpList(w, "while", n); break;
    case NODE_DO: DumpList(w, "do", n); break;
    case NODE_FOR: DumpList(w, "for", n); break;
    case NODE_REPEAT: DumpList(w, "repeat", n); break;
    case NODE_EXIT: w.Put("(exit)"); break;
    case NODE_BREAK: w.Put("(break)"); break;
    case NODE_CONTINUE: w.Put("(continue)"); break;
    case NODE_WITH: DumpList(w, "with", n); break;
    case NODE_RETURN: DumpList(w, "return", n); break;
    case NODE_SWITCH: DumpList(w, "switch", n); break;
    case NODE_CASE: DumpList(w, "case", n); break;
    case NODE_DEFAULT: w.Put("(default)"); break;
    case NODE_CASE_CONSTANT: DumpList(w, "case-const", n); break;
    // The children of a declaration carry variable ids, so only their names are printed.
    case NODE_VAR:
    case NODE_GLOBALVAR:
        w.Put(n.kind == NODE_VAR ? "(var" : "(globalvar");
        for (int i = 0; i < n.childCount; ++i) {
            w.Put(" ");
            w.Put(Variable_GetName(n.children[i].id));
        }
        w.Put(")");
        break;
    case NODE_ASSIGN:
        // A plain assignment prints ":=" to tell it apart from the "=" comparison. Compound
        // assignments print their operator, such as "+=".
        DumpList(w, n.id == TOKEN_ASSIGN ? ":=" : OperatorText(n.id), n);
        break;
    case NODE_BLOCK:
        w.Put("{");
        for (int i = 0; i < n.childCount; ++i) {
            if (i > 0) w.Put(" ");
            Dump(w, n.children[i]);
        }
        w.Put("}");
        break;
    case NODE_UNARY:
    case NODE_BINARY:
        DumpList(w, OperatorText(n.id), n);
        break;
    // Kinds without a case print their number followed by their children.
    default:
        w.Put("(kind ");
        PutInt(w, n.kind);
        DumpChildren(w, n, 0);
        w.Put(")");
        break;
    }
}

}  // namespace

// The returned buffer is the writer's managed text, and the caller owns and frees it.
char* CodeNode_Dump(const CodeNode* root)
{
    Writer w;
    w.Put("");
    Dump(w, *root);
    return w.buffer;
}
