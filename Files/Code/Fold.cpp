/*
 * Folds the parse tree in place, children before parents, so each operation sees its operands
 * already reduced. A unary or binary node with constant operands becomes a constant holding the
 * result of Const_Unary or Const_Binary. Var declarations fill a process-wide table of local ids
 * that later variable nodes are checked against. Fold_Tree resets that table and g_Code.errorFlag,
 * so Compile_SetErrorText records this fold's first error, and any error stops the walk.
 */
#include "Code/Fold.h"

#include <cmath>
#include <cstdint>

#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/ConstOps.h"
#include "Code/ErrorReport.h"
#include "Code/ParseTree.h"

namespace {

// Ids declared with var so far in the walk (in text order).
int g_locals[FOLD_MAX_LOCALS];
// Only var nodes reached earlier in the walk count, so a use before its declaration keeps scope
// -6.
int g_localCount = 0;

bool IsLocal(int id)
{
    for (int i = 0; i < g_localCount; ++i)
        if (g_locals[i] == id) return true;
    return false;
}

bool IsConstant(const CodeNode& n)
{
    return n.kind == NODE_CONSTANT;
}

// The node becomes a constant taking over value.
void BecomeConstant(CodeNode* node, VMValue* value)
{
    CodeNode_ReleaseChildren(node);
    Value_Free(&node->value);
    Value_Move(&node->value, value);
    node->kind = NODE_CONSTANT;
}

bool Fold(CCode* code, CodeNode* node)
{
    for (int i = 0; i < node->childCount; ++i)
        if (!Fold(code, &node->children[i])) return false;

    switch (node->kind) {
    case NODE_VAR:
        for (int i = 0; i < node->childCount; ++i) {
            // Checked before each id is stored: the 10001st declared id fails.
            if (g_localCount == FOLD_MAX_LOCALS) {
                Compile_SetErrorText(code, node->children[i].position, "Too many local variables.");
                return false;
            }
            g_locals[g_localCount++] = node->children[i].id;
        }
        break;
    case NODE_VARIABLE: {
        CodeNode& scope = node->children[0];
        if (!IsConstant(scope)) break;
        if (scope.value.Kind() == VALUE_REAL && scope.value.real == -6.0 && IsLocal(node->id))
            scope.value.real = -7.0;
        // An indexed variable keeps its node; only a bare constant scope becomes NODE_VARIABLE_AT.
        if (node->childCount != 1) break;
        if (scope.value.Kind() != VALUE_REAL) {
            Compile_SetErrorText(code, scope.position, "Left hand side must be a real value.");
            return false;
        }
        // For example, scope 2.5 gives instance 2.
        node->instance = Fold_RoundToInt(scope.value.real);
        node->kind = NODE_VARIABLE_AT;
        CodeNode_ReleaseChildren(node);
        break;
    }
    case NODE_UNARY:
        if (IsConstant(node->children[0])) {
            VMValue value{};
            // The operand is moved out before BecomeConstant releases the children; Const_Unary
            // then rewrites it in place.
            Value_Move(&value, &node->children[0].value);
            BecomeConstant(node, &value);
            if (!Const_Unary(code, node->position, node->id, &node->value)) return false;
        }
        break;
    case NODE_BINARY: {
        CodeNode& left = node->children[0];
        CodeNode& right = node->children[1];
        if (IsConstant(left) && IsConstant(right)) {
            if (Const_LeaveRepeat(node->id, &left.value, &right.value)) break;
            // The result is left in left.value and moved out before the children are released.
            if (!Const_Binary(code, node->position, node->id, &left.value, &right.value)) return false;
            VMValue value{};
            Value_Move(&value, &left.value);
            BecomeConstant(node, &value);
        }
        break;
    }
    case NODE_CASE:
        if (IsConstant(node->children[0])) node->kind = NODE_CASE_CONSTANT;
        break;
    default:
        break;
    }
    return true;
}

}  // namespace

int Fold_RoundToInt(double d)
{
    if (std::isnan(d)) return 0;
    // For example, 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0, while 1e10 clamps to INT32_MAX.
    double r = std::nearbyint(d);  // the default rounding mode: ties to even
    if (r <= -2147483648.0) return INT32_MIN;
    if (r >= 2147483647.0) return INT32_MAX;
    return (int)r;
}

bool Fold_Tree(CCode* code, CodeNode* root)
{
    g_localCount = 0;
    g_Code.errorFlag = false;
    return Fold(code, root);
}
