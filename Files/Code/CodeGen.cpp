// The byte-code generator. One run at a time (main thread); the words it
// writes are those of Code/VMOpcodes.h.
#include "Code/CodeGen.h"

#include <cstring>
#include <new>

#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/ErrorReport.h"
#include "Code/Lexer.h"
#include "Code/StringTable.h"
#include "Code/VMBuffer.h"
#include "Code/VMOpcodes.h"
#include "Code/VMValue.h"
#include "Code/VariableAccess.h"

namespace {

// A jump target: branches to it before it is placed wait on its list.
struct CodeLabel {
    explicit CodeLabel(const char* labelName) : name(labelName) {}
    ~CodeLabel() { MEM_FREE(pending); }
    CodeLabel(const CodeLabel&) = delete;
    CodeLabel& operator=(const CodeLabel&) = delete;

    const char* name;  // for diagnostics: End, Repeat, PopEnv, Switch Clause, Switch Default
    u32 target = 0;
    bool placed = false;
    // Counted by BreakOrContinue for breaks only; With reads it to decide whether to emit its
    // break exit.
    int breakCount = 0;
    // No capacity field is kept; Branch reads the capacity from the allocation size.
    u32* pending = nullptr;  // positions of branch words to patch
    int pendingCount = 0;
};

// Conversion of a binary operator's operands.
enum OperandConversion { CONVERT_NONE, CONVERT_BOOL, CONVERT_INT32, CONVERT_BOOL_TO_INT32 };

struct BinaryOp {
    u32 opcode;
    OperandConversion conversion;
    bool comparison;
};

// Fills in the opcode, the operand conversion, and whether the result is bool. The logical and
// bitwise forms of and, or and xor share opcodes and differ only in converting operands to bool or
// to int32. An unknown token returns false.
bool BinaryOperator(int op, BinaryOp* out)
{
    switch (op) {
    case TOKEN_AND: *out = {VMOP_AND, CONVERT_BOOL, false}; return true;
    case TOKEN_OR: *out = {VMOP_OR, CONVERT_BOOL, false}; return true;
    case TOKEN_XOR: *out = {VMOP_XOR, CONVERT_BOOL, false}; return true;
    case TOKEN_BIT_AND: *out = {VMOP_AND, CONVERT_INT32, false}; return true;
    case TOKEN_BIT_OR: *out = {VMOP_OR, CONVERT_INT32, false}; return true;
    case TOKEN_BIT_XOR: *out = {VMOP_XOR, CONVERT_INT32, false}; return true;
    case TOKEN_SHIFT_LEFT: *out = {VMOP_SHL, CONVERT_INT32, false}; return true;
    case TOKEN_SHIFT_RIGHT: *out = {VMOP_SHR, CONVERT_INT32, false}; return true;
    case TOKEN_PLUS: *out = {VMOP_ADD, CONVERT_BOOL_TO_INT32, false}; return true;
    case TOKEN_MINUS: *out = {VMOP_SUB, CONVERT_BOOL_TO_INT32, false}; return true;
    case TOKEN_TIMES: *out = {VMOP_MUL, CONVERT_BOOL_TO_INT32, false}; return true;
    case TOKEN_DIVIDE: *out = {VMOP_DIV, CONVERT_BOOL_TO_INT32, false}; return true;
    case TOKEN_DIV: *out = {VMOP_REM, CONVERT_BOOL_TO_INT32, false}; return true;
    case TOKEN_MOD: *out = {VMOP_MOD, CONVERT_BOOL_TO_INT32, false}; return true;
    case TOKEN_LESS: *out = {VMOP_SET_LT, CONVERT_NONE, true}; return true;
    case TOKEN_LESS_EQUAL: *out = {VMOP_SET_LE, CONVERT_NONE, true}; return true;
    case TOKEN_ASSIGN:
    case TOKEN_EQUAL: *out = {VMOP_SET_EQ, CONVERT_NONE, true}; return true;
    case TOKEN_NOT_EQUAL: *out = {VMOP_SET_NE, CONVERT_NONE, true}; return true;
    case TOKEN_GREATER_EQUAL: *out = {VMOP_SET_GE, CONVERT_NONE, true}; return true;
    case TOKEN_GREATER: *out = {VMOP_SET_GT, CONVERT_NONE, true}; return true;
    default: return false;
    }
}

// The opcode of a compound assignment's operation.
u32 AssignmentOpcode(int op)
{
    switch (op) {
    case TOKEN_ADD_ASSIGN: return VMOP_ADD;
    case TOKEN_SUB_ASSIGN: return VMOP_SUB;
    case TOKEN_MUL_ASSIGN: return VMOP_MUL;
    case TOKEN_DIV_ASSIGN: return VMOP_DIV;
    case TOKEN_OR_ASSIGN: return VMOP_OR;
    case TOKEN_AND_ASSIGN: return VMOP_AND;
    // Also taken for XOR_ASSIGN and for any token not listed.
    default: return VMOP_XOR;
    }
}

// Binary uses this to choose the result type: the higher rank wins, and on a tie the left type
// stays. int32 + double gives double, float + int32 gives float, and int32 + float gives int32.
int Rank(u32 type)
{
    switch (type) {
    case VMT_DOUBLE: return 8;
    case VMT_FLOAT: return 4;
    case VMT_INT32: return 4;
    case VMT_INT64: return 8;
    case VMT_BOOL: return 4;
    case VMT_VARIABLE: return 16;
    case VMT_STRING: return 8;
    default: return 0;
    }
}

class Generator {
public:
    void Begin(int codeCapacity, int lineCapacity, CCode* object);
    bool Statements(const CodeNode* root);
    bool Expression(const CodeNode* root);
    void Finish(VMBuffer** code, VMBuffer** lineTable);

private:
    VMWriteBuffer* m_code = nullptr;
    VMWriteBuffer* m_lines = nullptr;
    CCode* m_object = nullptr;
    bool m_failed = false;
    int m_position = 0;  // source position of the node being generated
    // The compile-time mirror of the run-time stack's value types: every Push and Pop matches what
    // an emitted word does to the stack.
    u8 m_types[CODEGEN_TYPE_STACK];
    int m_depth = 0;
    // Null outside any loop, with or switch, in which case break and continue emit nothing.
    CodeLabel* m_break = nullptr;
    CodeLabel* m_continue = nullptr;
    // The values of the switches being generated lie on the stack (their
    // types, innermost last); those from m_continueBase on lie above the
    // innermost continue target's stack, and a continue drops them first.
    u8 m_switchTypes[CODEGEN_TYPE_STACK];
    int m_switchDepth = 0;
    int m_continueBase = 0;

    // Points break and continue at a statement's labels until the end of
    // the scope, then back at the enclosing statement's.
    class JumpScope {
    public:
        JumpScope(Generator* g, CodeLabel* breakTo, CodeLabel* continueTo)
            : m_g(g), m_outerBreak(g->m_break), m_outerContinue(g->m_continue), m_outerBase(g->m_continueBase)
        {
            g->m_break = breakTo;
            // Only a new continue target resets the base. Switch passes the current one, so inside
            // a loop a continue drops every switch value stacked since the loop began. With two
            // nested switches and base 0, it emits two discards.
            if (continueTo != g->m_continue) g->m_continueBase = g->m_switchDepth;
            g->m_continue = continueTo;
        }
        ~JumpScope()
        {
            m_g->m_break = m_outerBreak;
            m_g->m_continue = m_outerContinue;
            m_g->m_continueBase = m_outerBase;
        }
        JumpScope(const JumpScope&) = delete;
        JumpScope& operator=(const JumpScope&) = delete;

    private:
        Generator* m_g;
        CodeLabel* m_outerBreak;
        CodeLabel* m_outerContinue;
        int m_outerBase;
    };

    u32 Here() const { return m_code->Position(); }
    void Word(u32 word) { m_code->WriteWord(word); }

    void Fail(const char* message)
    {
        // Only the first failure is reported; every later step returns early on m_failed.
        if (m_failed) return;
        m_failed = true;
        if (m_object != nullptr) Compile_SetErrorText(m_object, m_position, message);
    }

    void Push(u32 type)
    {
        // On overflow the compile fails and the type is not recorded.
        if (m_depth == CODEGEN_TYPE_STACK) {
            Fail("Expression is too complex.");
            return;
        }
        m_types[m_depth++] = (u8)type;
    }
    // An empty stack gives VMT_NONE instead of underflowing.
    u32 Pop() { return m_depth > 0 ? (u32)m_types[--m_depth] : (u32)VMT_NONE; }
    u32 Top() const { return m_depth > 0 ? (u32)m_types[m_depth - 1] : (u32)VMT_NONE; }
    void ConvertTo(u32 type);

    void MarkLine(int position);
    void Branch(u32 opcodeByte, CodeLabel* label);
    void Place(CodeLabel* label);
    static void Patch(VMWriteBuffer* code, u32 at, u32 target);

    void Expr(const CodeNode* n);
    void Constant(const VMValue& v);
    void PushInt32(s32 value);
    void InstanceAndIndex(const CodeNode* n);
    void PushVariable(const CodeNode* n);
    void Call(const CodeNode* n);
    void Unary(const CodeNode* n);
    void Binary(const CodeNode* n);

    void Stmt(const CodeNode* n);
    void Assign(const CodeNode* n);
    void Store(const CodeNode* target, u32 valueType);
    void If(const CodeNode* n);
    void While(const CodeNode* n);
    void Do(const CodeNode* n);
    void For(const CodeNode* n);
    void Repeat(const CodeNode* n);
    void With(const CodeNode* n);
    void Switch(const CodeNode* n);
    void BreakOrContinue(CodeLabel* label, bool isBreak);
};

Generator g_generator;

void Generator::Begin(int codeCapacity, int lineCapacity, CCode* object)
{
    // Fresh buffers each time, so the previous pair must have been taken by Finish.
    m_code = new VMWriteBuffer(codeCapacity);
    m_lines = new VMWriteBuffer(lineCapacity);
    m_object = object;
    m_failed = false;
    m_position = 0;
    m_depth = 0;
    m_break = nullptr;
    m_continue = nullptr;
    m_switchDepth = 0;
    m_continueBase = 0;
}

void Generator::Finish(VMBuffer** code, VMBuffer** lineTable)
{
    // Both buffers are finished and handed to the caller, who owns them from then on; the
    // generator keeps no pointer.
    m_code->Finish();
    m_lines->Finish();
    *code = m_code;
    *lineTable = m_lines;
    m_code = nullptr;
    m_lines = nullptr;
    m_object = nullptr;
}

bool Generator::Statements(const CodeNode* root)
{
    // A root that is not a block generates nothing and succeeds.
    if (root->kind == NODE_BLOCK)
        for (int i = 0; i < root->childCount && !m_failed; ++i) Stmt(&root->children[i]);
    return !m_failed;
}

bool Generator::Expression(const CodeNode* root)
{
    MarkLine(root->position);
    Expr(root);
    // An expression always ends as one variable-typed value.
    if (Top() != VMT_VARIABLE) ConvertTo(VMT_VARIABLE);
    return !m_failed;
}

void Generator::ConvertTo(u32 type)
{
    u32 t = Pop();
    // The CONV word carries the target type and then the source type; no word is written when the
    // types already match.
    if (t != type) Word(VM_Word(VMB_CONV, type, t, 0));
    Push(type);
}

// One pair per code position: a later mark at the same position replaces the
// source offset of the earlier one.
void Generator::MarkLine(int position)
{
    u32 at = Here();
    u32 size = m_lines->Position();
    // The last pair is reused when no code was written since it was made, e.g. by two statements
    // in a row that emit no code.
    if (size >= 8 && m_lines->ReadWord(size - 8) == at) {
        m_lines->PatchWord(size - 4, (u32)position);
        return;
    }
    m_lines->WriteWord(at);
    m_lines->WriteWord((u32)position);
}

void Generator::Patch(VMWriteBuffer* code, u32 at, u32 target)
{
    // The offset counts words from the branch word itself: a branch at 24 to a target at 40 gets
    // 4, and a backward branch gets a negative offset.
    code->PatchWord(at, VM_BranchWord(VM_OpcodeByte(code->ReadWord(at)), ((s32)target - (s32)at) / 4));
}

void Generator::Branch(u32 opcodeByte, CodeLabel* label)
{
    u32 at = Here();
    // Writes a placeholder holding only the opcode byte. It is patched now when the label is
    // placed, or else queued on the label.
    Word(opcodeByte << 24);
    if (label->placed) {
        Patch(m_code, at, label->target);
        return;
    }
    int capacity = MemoryManager::GetSize(label->pending) / (int)sizeof(u32);
    if (label->pendingCount == capacity) {
        // The queue grows through 4, 8, 16 and so on.
        int grown = capacity < 4 ? 4 : capacity * 2;
        label->pending = (u32*)MEM_REALLOC(label->pending, grown * sizeof(u32));
    }
    label->pending[label->pendingCount++] = at;
}

void Generator::Place(CodeLabel* label)
{
    label->target = Here();
    label->placed = true;
    // After placing, later branches to this label are patched at once by Branch.
    for (int i = 0; i < label->pendingCount; ++i) Patch(m_code, label->pending[i], label->target);
    label->pendingCount = 0;
}

// ---- Expressions ------------------------------------------------------------

void Generator::Expr(const CodeNode* n)
{
    if (m_failed) return;
    m_position = n->position;
    switch (n->kind) {
    case NODE_CONSTANT: Constant(n->value); break;
    case NODE_VARIABLE_AT:
    case NODE_VARIABLE: PushVariable(n); break;
    case NODE_CALL: Call(n); break;
    case NODE_UNARY: Unary(n); break;
    case NODE_BINARY: Binary(n); break;
    default: break;
    }
}

void Generator::PushInt32(s32 value)
{
    // A value that fits in 16 signed bits rides in the word with type NONE; any other takes a
    // second word as an int32.
    if (value >= -32768 && value <= 32767) {
        Word(VM_Word(VMB_PUSH, 0, VMT_NONE, (u32)value));
    } else {
        Word(VM_Word(VMB_PUSH, 0, VMT_INT32, 0));
        m_code->WriteInt32(value);
    }
    Push(VMT_INT32);
}

void Generator::Constant(const VMValue& v)
{
    if (v.Kind() == VALUE_REAL) {
        double d = v.real;
        // Integral: its truncation to a 64-bit integer gives it back.
        bool integral = d >= -9223372036854775808.0 && d < 9223372036854775808.0 && (double)(s64)d == d;
        // The range test comes before the cast, which keeps the conversion defined. 3.0 pushes an
        // int32, 3.5 a double, and 5e9 an int64.
        if (!integral) {
            Word(VM_Word(VMB_PUSH, 0, VMT_DOUBLE, 0));
            m_code->WriteDouble(d);
            Push(VMT_DOUBLE);
        } else if (d >= -2147483648.0 && d <= 2147483647.0) {
            PushInt32((s32)d);
        } else {
            Word(VM_Word(VMB_PUSH, 0, VMT_INT64, 0));
            m_code->WriteInt64((s64)d);
            Push(VMT_INT64);
        }
    } else if (v.Kind() == VALUE_STRING) {
        const char* text = v.str != nullptr ? v.str : "";
        // Strings are referenced by string-table index; a negative index fails the compile.
        int index = StringTable_Add(text, (int)std::strlen(text));
        if (index < 0) {
            Fail("Too many string constants.");
            return;
        }
        Word(VM_Word(VMB_PUSH, 0, VMT_STRING, 0));
        m_code->WriteInt32(index);
        Push(VMT_STRING);
    }
}

// Pushes a variable's instance and its element number as int32 entries.
// The interpreter's index note (VMExecState::IndexNote; VMOps.h:
// VM_NoteIndex) reads this code's instructions in this order and at these
// distances: a change here is a change there.
void Generator::InstanceAndIndex(const CodeNode* n)
{
    Expr(&n->children[0]);
    ConvertTo(VMT_INT32);
    // One child is the whole variable. Two children add a single index. Three children combine the
    // indices as row * ARRAY_ROW_STRIDE + column, so a[2,3] gives 2 * stride + 3.
    if (n->childCount == 2) {
        Expr(&n->children[1]);
        ConvertTo(VMT_INT32);
    } else if (n->childCount == 3) {
        Expr(&n->children[1]);
        ConvertTo(VMT_INT32);
        Word(VM_Word(VMB_PUSH, 0, VMT_INT32, 0));
        m_code->WriteInt32(ARRAY_ROW_STRIDE);
        Push(VMT_INT32);
        Word(VM_Word(VMOP_MUL, VMT_INT32, VMT_INT32, 0));
        // The MUL here and the ADD below each take two int32 entries and leave one, hence one Pop
        // each.
        Pop();
        Expr(&n->children[2]);
        ConvertTo(VMT_INT32);
        Word(VM_Word(VMOP_ADD, VMT_INT32, VMT_INT32, 0));
        Pop();
    }
}

// The short form carries the instance in the word when it fits in 16 bits
// (instance ids from 100000 to 132767 with the instance-id bit); any other
// instance is pushed as an int32 before the word.
bool ShortInstance(int instance, u32* immediate, u32* flags)
{
    if (instance >= -32768 && instance <= 32767) {
        *immediate = (u32)instance & VM_IMMEDIATE_MASK;
        *flags = VMREF_IMMEDIATE_TARGET | VMREF_WHOLE;
        return true;
    }
    if (instance >= VMTARGET_INSTANCE_BASE && instance <= VMTARGET_INSTANCE_BASE + 32767) {
        *immediate = (u32)(instance - VMTARGET_INSTANCE_BASE);
        *flags = VMREF_IMMEDIATE_TARGET | VMREF_INSTANCE_ID | VMREF_WHOLE;
        return true;
    }
    return false;
}

void Generator::PushVariable(const CodeNode* n)
{
    if (n->kind == NODE_VARIABLE_AT) {
        u32 immediate, flags;
        if (ShortInstance(n->instance, &immediate, &flags)) {
            Word(VM_Word(VMB_PUSH, 0, VMT_VARIABLE, immediate));
            Word((u32)n->id | flags);
        } else {
            // The long form: the pushed instance is taken by the variable push, hence the Pop.
            PushInt32(n->instance);
            Word(VM_Word(VMB_PUSH, 0, VMT_VARIABLE, 0));
            Word((u32)n->id | VMREF_WHOLE);
            Pop();
        }
    } else {
        InstanceAndIndex(n);
        Word(VM_Word(VMB_PUSH, 0, VMT_VARIABLE, 0));
        // The whole-variable flag goes only on an unindexed variable. The push word takes the
        // instance and, when there is one, the element number.
        Word((u32)n->id | (n->childCount == 1 ? VMREF_WHOLE : 0));
        Pop();
        if (n->childCount > 1) Pop();
    }
    Push(VMT_VARIABLE);
}

void Generator::Call(const CodeNode* n)
{
    // Arguments are pushed last to first, each as a variable, so the first ends on top. The count
    // goes in the word and the function id in the next word.
    for (int i = n->childCount - 1; i >= 0 && !m_failed; --i) {
        Expr(&n->children[i]);
        ConvertTo(VMT_VARIABLE);
    }
    Word(VM_Word(VMB_CALL, 0, VMT_INT32, (u32)n->childCount));
    Word((u32)n->id);
    for (int i = 0; i < n->childCount; ++i) Pop();
    Push(VMT_VARIABLE);
}

void Generator::Unary(const CodeNode* n)
{
    Expr(&n->children[0]);
    u32 t = Top();
    switch (n->id) {
    case TOKEN_NOT:
        // The operand is converted to bool unless it is already bool or of a type numbered above
        // VMT_VARIABLE.
        if (t != VMT_BOOL && t <= VMT_VARIABLE) ConvertTo(VMT_BOOL);
        t = Top();
        Word(VM_Word(VMOP_NOT, 0, t, 0));
        break;
    case TOKEN_BIT_NOT:
        if (t == VMT_DOUBLE || t == VMT_FLOAT || t == VMT_VARIABLE) ConvertTo(VMT_INT32);
        t = Top();
        Word(VM_Word(VMOP_NOT, 0, t, 0));
        break;
    case TOKEN_MINUS:
        // NEG keeps the operand type, so the tracked stack stays as it is.
        Word(VM_Word(VMOP_NEG, 0, t, 0));
        break;
    default:  // unary plus
        break;
    }
}

void Generator::Binary(const CodeNode* n)
{
    BinaryOp op;
    // An unknown operator emits and pushes nothing.
    if (!BinaryOperator(n->id, &op)) return;
    for (int side = 0; side < 2; ++side) {
        Expr(&n->children[side]);
        switch (op.conversion) {
        case CONVERT_BOOL: ConvertTo(VMT_BOOL); break;
        case CONVERT_INT32: ConvertTo(VMT_INT32); break;
        case CONVERT_BOOL_TO_INT32:
            // Arithmetic converts only bool operands, to int32; other types are kept, and Rank
            // picks the result type.
            if (Top() == VMT_BOOL) ConvertTo(VMT_INT32);
            break;
        default: break;
        }
    }
    u32 r = Pop();
    u32 l = Pop();
    // The word carries both operand types, left then right.
    Word(VM_Word(op.opcode, l, r, 0));
    Push(op.comparison ? VMT_BOOL : (Rank(r) > Rank(l) ? r : l));
}

// ---- Statements -------------------------------------------------------------

void Generator::Stmt(const CodeNode* n)
{
    if (m_failed) return;
    // A block gets no mark; each of its statements marks its own.
    if (n->kind != NODE_BLOCK) MarkLine(n->position);
    m_position = n->position;
    switch (n->kind) {
    case NODE_BLOCK:
        for (int i = 0; i < n->childCount && !m_failed; ++i) Stmt(&n->children[i]);
        break;
    case NODE_ASSIGN: Assign(n); break;
    case NODE_CALL: {
        Call(n);
        u32 t = Pop();
        // A call used as a statement drops its result.
        Word(VM_Word(VMB_DISCARD, 0, t, 0));
        break;
    }
    case NODE_IF: If(n); break;
    case NODE_WHILE: While(n); break;
    case NODE_DO: Do(n); break;
    case NODE_FOR: For(n); break;
    case NODE_REPEAT: Repeat(n); break;
    case NODE_EXIT: Word(VM_Word(VMB_EXIT, 0, VMT_INT32, 0)); break;
    case NODE_BREAK: BreakOrContinue(m_break, true); break;
    case NODE_CONTINUE: BreakOrContinue(m_continue, false); break;
    case NODE_WITH: With(n); break;
    case NODE_RETURN:
        Expr(&n->children[0]);
        ConvertTo(VMT_VARIABLE);
        Pop();
        Word(VM_Word(VMB_RET, 0, VMT_VARIABLE, 0));
        break;
    case NODE_SWITCH: Switch(n); break;
    case NODE_GLOBALVAR:
        // globalvar emits no code; its ids are declared during generation.
        for (int i = 0; i < n->childCount; ++i) Global_Declare(n->children[i].id);
        break;
    default:  // var, labels outside a switch, empty statements
        break;
    }
}

void Generator::Assign(const CodeNode* n)
{
    const CodeNode* target = &n->children[0];
    const CodeNode* value = &n->children[1];
    if (n->id == TOKEN_ASSIGN) {
        Expr(value);
        Store(target, Pop());
        return;
    }
    // Compound form: the target's value is pushed, combined with the value, and stored as a
    // variable. Bitwise operators convert a value that is not an integer to int32, and the others
    // convert only bool, so x += true adds an int32 1.
    Expr(target);
    Pop();
    Expr(value);
    bool bitwise = n->id == TOKEN_OR_ASSIGN || n->id == TOKEN_AND_ASSIGN || n->id == TOKEN_XOR_ASSIGN;
    u32 t = Top();
    if (bitwise ? (t != VMT_INT32 && t != VMT_INT64) : t == VMT_BOOL) ConvertTo(VMT_INT32);
    u32 v = Pop();
    Word(VM_Word(AssignmentOpcode(n->id), VMT_VARIABLE, v, 0));
    Store(target, VMT_VARIABLE);
}

// Stores the value on top of the stack (its type already popped) into target;
// the target's instance and index are evaluated after the value.
void Generator::Store(const CodeNode* target, u32 valueType)
{
    // The value lies below the instance and index pushed here; the POP word takes them all.
    if (m_failed) return;
    if (target->kind == NODE_VARIABLE_AT) {
        u32 immediate, flags;
        if (ShortInstance(target->instance, &immediate, &flags)) {
            Word(VM_Word(VMB_POP, valueType, VMT_VARIABLE, immediate));
            Word((u32)target->id | flags);
        } else {
            PushInt32(target->instance);
            Word(VM_Word(VMB_POP, valueType, VMT_VARIABLE, 0));
            Word((u32)target->id | VMREF_WHOLE);
            Pop();
        }
        return;
    }
    InstanceAndIndex(target);
    Word(VM_Word(VMB_POP, valueType, VMT_VARIABLE, 0));
    Word((u32)target->id | (target->childCount == 1 ? VMREF_WHOLE : 0));
    Pop();
    if (target->childCount > 1) Pop();
}

void Generator::If(const CodeNode* n)
{
    Expr(&n->children[0]);
    ConvertTo(VMT_BOOL);
    Pop();
    CodeLabel otherwise("Else");
    // A false condition skips the then-branch.
    Branch(VMB_BRANCH_FALSE, &otherwise);
    Stmt(&n->children[1]);
    if (n->childCount < 3) {
        Place(&otherwise);
        return;
    }
    CodeLabel after("EndIf");
    // With an else, the then-branch jumps over it.
    Branch(VMB_BRANCH, &after);
    Place(&otherwise);
    Stmt(&n->children[2]);
    Place(&after);
}

void Generator::While(const CodeNode* n)
{
    CodeLabel end("End"), repeat("Repeat");
    // Both the loop-back and a continue re-test the condition at repeat.
    JumpScope jumps(this, &end, &repeat);
    Place(&repeat);
    Expr(&n->children[0]);
    ConvertTo(VMT_BOOL);
    Pop();
    Branch(VMB_BRANCH_FALSE, &end);
    Stmt(&n->children[1]);
    Branch(VMB_BRANCH, &repeat);
    Place(&end);
}

void Generator::Do(const CodeNode* n)
{
    CodeLabel end("End"), repeat("Repeat");
    JumpScope jumps(this, &end, &repeat);
    // repeat is the body's start, so a continue lands there without the test.
    Place(&repeat);
    Stmt(&n->children[0]);
    MarkLine(n->children[1].position);
    Expr(&n->children[1]);
    ConvertTo(VMT_BOOL);
    Pop();
    // Loops back while the condition is false and leaves once it is true.
    Branch(VMB_BRANCH_FALSE, &repeat);
    Place(&end);
}

void Generator::For(const CodeNode* n)
{
    // The initialiser is generated before the loop's scope, so a break or continue in it goes to
    // the enclosing statement.
    Stmt(&n->children[0]);
    CodeLabel end("End"), repeat("Repeat");
    JumpScope jumps(this, &end, &repeat);
    CodeLabel condition("Condition");
    MarkLine(n->children[1].position);
    Place(&condition);
    Expr(&n->children[1]);
    ConvertTo(VMT_BOOL);
    Pop();
    Branch(VMB_BRANCH_FALSE, &end);
    Stmt(&n->children[3]);
    // A continue runs the step statement and then the condition.
    Place(&repeat);
    Stmt(&n->children[2]);
    Branch(VMB_BRANCH, &condition);
    Place(&end);
}

void Generator::Repeat(const CodeNode* n)
{
    CodeLabel end("End"), repeat("Repeat");
    Expr(&n->children[0]);
    ConvertTo(VMT_INT32);
    // The count is duplicated and tested against 0. When the count is 0 or below, the body is
    // skipped and the count stays on the stack for the discard at end.
    Word(VM_Word(VMB_DUP, 0, VMT_INT32, 0));
    Push(VMT_INT32);
    Word(VM_Word(VMB_PUSH, 0, VMT_INT32, 0));
    m_code->WriteInt32(0);
    Push(VMT_INT32);
    Word(VM_Word(VMOP_SET_LE, VMT_INT32, VMT_INT32, 0));
    // The duplicate and the 0 become a bool that the branch takes; the count itself is still
    // tracked.
    Pop();
    Pop();
    Branch(VMB_BRANCH_TRUE, &end);

    JumpScope jumps(this, &end, &repeat);
    Place(&repeat);
    Stmt(&n->children[1]);
    Word(VM_Word(VMB_PUSH, 0, VMT_INT32, 0));
    m_code->WriteInt32(1);
    // The decremented count is duplicated and turned into a bool for the branch, leaving one
    // int32, so the tracked types need no change. With a count of 2 the body runs twice, then 0
    // falls through.
    Word(VM_Word(VMOP_SUB, VMT_INT32, VMT_INT32, 0));
    Word(VM_Word(VMB_DUP, 0, VMT_INT32, 0));
    Word(VM_Word(VMB_CONV, VMT_BOOL, VMT_INT32, 0));
    Branch(VMB_BRANCH_TRUE, &repeat);
    Place(&end);
    // The loop's end and any break both reach this discard of the count.
    Word(VM_Word(VMB_DISCARD, 0, VMT_INT32, 0));
    Pop();  // the count
}

void Generator::BreakOrContinue(CodeLabel* label, bool isBreak)
{
    if (label == nullptr) return;
    if (isBreak) ++label->breakCount;
    // A continue out of switches leaves their values behind.
    if (!isBreak)
        for (int i = m_switchDepth - 1; i >= m_continueBase; --i)
            Word(VM_Word(VMB_DISCARD, 0, m_switchTypes[i], 0));
    // A continue first discards the values of the switches above its loop, innermost first.
    Branch(VMB_BRANCH, label);
}

void Generator::With(const CodeNode* n)
{
    Expr(&n->children[0]);
    ConvertTo(VMT_INT32);
    Pop();
    CodeLabel end("End"), popEnv("PopEnv");
    JumpScope jumps(this, &end, &popEnv);
    // PUSHENV is written as a branch to popEnv and patched when popEnv is placed. The instance id
    // converted above is its operand.
    Branch(VMB_PUSHENV, &popEnv);
    u32 body = Here();
    Stmt(&n->children[1]);
    Place(&popEnv);
    u32 at = Here();
    Word(VMB_POPENV << 24);
    // POPENV's offset points back at the body's first word. A continue inside the body lands on
    // this word.
    Patch(m_code, at, body);
    // Breaks need their own exit word, VM_WORD_POPENV_BREAK, which the normal exit jumps over. It
    // is emitted only when a break was generated.
    if (end.breakCount > 0) {
        CodeLabel over("Over");
        Branch(VMB_BRANCH, &over);
        Place(&end);
        Word(VM_WORD_POPENV_BREAK);
        Place(&over);
    } else {
        Place(&end);
    }
}

bool IsLabel(const CodeNode& n)
{
    return n.kind == NODE_CASE || n.kind == NODE_CASE_CONSTANT || n.kind == NODE_DEFAULT;
}

void Generator::Switch(const CodeNode* n)
{
    Expr(&n->children[0]);
    u32 s = Pop();
    if (m_switchDepth == CODEGEN_TYPE_STACK) {
        Fail("Expression is too complex.");
        return;
    }
    CodeLabel end("End");
    // A break leaves the switch, and a continue keeps the enclosing loop's target.
    JumpScope jumps(this, &end, m_continue);
    m_switchTypes[m_switchDepth++] = (u8)s;
    struct SwitchValue {
        // Drops the switch depth on every way out of this method.
        int& depth;
        ~SwitchValue() { --depth; }
    } value{m_switchDepth};

    // One label per case or default of the body, in order.
    int labelCount = 0;
    for (int i = 1; i < n->childCount; ++i)
        if (IsLabel(n->children[i])) ++labelCount;
    CodeLabel* labels = nullptr;
    if (labelCount > 0) {
        // Raw memory built with placement new; the destructors are called by hand at the end.
        labels = (CodeLabel*)MEM_ALLOC_RAW(labelCount * sizeof(CodeLabel));
        for (int i = 0, k = 0; i < n->childCount; ++i)
            if (i > 0 && IsLabel(n->children[i]))
                new (&labels[k++]) CodeLabel(n->children[i].kind == NODE_DEFAULT ? "Switch Default" : "Switch Clause");
    }

    // The tests, in order; a default branches at its place in the sequence.
    for (int i = 1, k = 0; i < n->childCount && !m_failed; ++i) {
        // Each case duplicates the switch value, compares it with the case value for equality, and
        // branches to its clause when they match.
        const CodeNode& c = n->children[i];
        if (!IsLabel(c)) continue;
        CodeLabel* label = &labels[k++];
        if (c.kind == NODE_DEFAULT) {
            Branch(VMB_BRANCH, label);
            continue;
        }
        MarkLine(c.position);
        Word(VM_Word(VMB_DUP, 0, s, 0));
        Push(s);
        Expr(&c.children[0]);
        u32 t = Pop();
        Pop();
        Word(VM_Word(VMOP_SET_EQ, s, t, 0));
        Branch(VMB_BRANCH_TRUE, label);
    }
    // No match jumps to the end.
    Branch(VMB_BRANCH, &end);

    // The clauses: labels met since the last statement are placed before the
    // next statement; those that no statement follows go to the end.
    int waiting = 0;
    // For "case 1: case 2: a(); default:", both case labels are placed before a(), and the default
    // goes to the end.
    int placed = 0;
    for (int i = 1; i < n->childCount && !m_failed; ++i) {
        const CodeNode& c = n->children[i];
        if (IsLabel(c)) {
            ++waiting;
            continue;
        }
        for (; placed < waiting; ++placed) Place(&labels[placed]);
        Stmt(&c);
    }
    for (; placed < waiting; ++placed) Place(&labels[placed]);
    Place(&end);
    // A break, a fall off the last clause, and no match all drop the switch value here.
    Word(VM_Word(VMB_DISCARD, 0, s, 0));

    // The destructors free each label's pending queue.
    for (int k = 0; k < labelCount; ++k) labels[k].~CodeLabel();
    MEM_FREE(labels);
}

}  // namespace

// Calls go in this order: Begin, then Statements or Expression, then Finish. A single generator
// serves every compile, so one runs at a time.
void CodeGen_Begin(int codeCapacity, int lineTableCapacity, CCode* code)
{
    g_generator.Begin(codeCapacity, lineTableCapacity, code);
}

bool CodeGen_Statements(const CodeNode* root)
{
    return g_generator.Statements(root);
}

bool CodeGen_Expression(const CodeNode* root)
{
    return g_generator.Expression(root);
}

void CodeGen_Finish(VMBuffer** code, VMBuffer** lineTable)
{
    g_generator.Finish(code, lineTable);
}
