// Recursive descent over the resolved tokens. Every parsing function fills a
// fresh node in place and returns the index of the first token it did not
// consume; nodes are attached to their parent before they are parsed, so a
// failed parse leaves everything it built in the caller's tree.
//
// Binary operators are parsed by precedence climbing over the six levels
// (lowest first): and or xor; comparisons (a lone '=' compares); | & ^;
// << >>; + -; * / div mod. All are left-associative.
#include "Code/Parser.h"

#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/ParseTree.h"
#include "Code/VariableNames.h"

namespace {

// Level 0 marks a token that is not a binary operator and stops the climb. '=' sits at level 2, so
// inside an expression "a = b" compares.
int BinaryLevel(int kind)
{
    switch (kind) {
    case TOKEN_AND:
    case TOKEN_OR:
    case TOKEN_XOR:
        return 1;
    case TOKEN_ASSIGN:
    case TOKEN_LESS:
    case TOKEN_LESS_EQUAL:
    case TOKEN_EQUAL:
    case TOKEN_NOT_EQUAL:
    case TOKEN_GREATER_EQUAL:
    case TOKEN_GREATER:
        return 2;
    case TOKEN_BIT_OR:
    case TOKEN_BIT_AND:
    case TOKEN_BIT_XOR:
        return 3;
    case TOKEN_SHIFT_LEFT:
    case TOKEN_SHIFT_RIGHT:
        return 4;
    case TOKEN_PLUS:
    case TOKEN_MINUS:
        return 5;
    case TOKEN_TIMES:
    case TOKEN_DIVIDE:
    case TOKEN_DIV:
    case TOKEN_MOD:
        return 6;
    default:
        return 0;
    }
}

bool IsAssignmentOperator(int kind)
{
    switch (kind) {
    case TOKEN_ASSIGN:
    case TOKEN_ADD_ASSIGN:
    case TOKEN_SUB_ASSIGN:
    case TOKEN_MUL_ASSIGN:
    case TOKEN_DIV_ASSIGN:
    case TOKEN_OR_ASSIGN:
    case TOKEN_AND_ASSIGN:
    case TOKEN_XOR_ASSIGN:
        return true;
    default:
        return false;
    }
}

// One Parser serves one parse. m_failed latches after the first error, and m_depth counts the
// Statement and Operand calls currently open.
class Parser {
public:
    Parser(CCode* code, const ResolvedTokenList* list) : m_code(code), m_list(list) {}

    bool Program(CodeNode* root);
    bool Expression(CodeNode* root, int* next);

private:
    CCode* m_code;
    const ResolvedTokenList* m_list;
    bool m_failed = false;
    int m_depth = 0;

    // Returned for every index past the list, so lookahead such as Kind(i + 1) never reads outside
    // the tokens.
    static const ResolvedToken kEnd;

    // Past the last token (a list without its end token) reads as the end.
    const ResolvedToken& Token(int i) const
    {
        return i < m_list->count ? m_list->tokens[i] : kEnd;
    }
    int Kind(int i) const { return Token(i).kind; }

    // Only the first error is reported. Returning i lets callers write "return Fail(...)", and
    // every later step checks m_failed and returns at once.
    int Fail(int i, const char* message)
    {
        if (!m_failed) Compile_SetErrorText(m_code, Token(i).position, message);
        m_failed = true;
        return i;
    }

    // The depth is raised even when the limit is exceeded, so every caller decrements it whether
    // Enter succeeded or not.
    bool Enter(int i)
    {
        if (++m_depth <= PARSER_MAX_NESTING) return true;
        Fail(i, "Code is nested too deeply.");
        return false;
    }

    int Statement(int i, CodeNode* node);
    int StatementBody(int i, CodeNode* node);
    int Block(int i, CodeNode* node);
    int Assignment(int i, CodeNode* node);
    int Declarations(int i, CodeNode* node);
    int Expr(int i, CodeNode* node) { return Binary(i, node, 1); }
    int Binary(int i, CodeNode* node, int minLevel);
    int Postfix(int i, CodeNode* node);
    int DotChain(int i, CodeNode* node);
    int Operand(int i, CodeNode* node);
    int Variable(int i, CodeNode* node, CodeNode* instance);
    int Call(int i, CodeNode* node);
    bool CheckHeight(const CodeNode* root);
};

const ResolvedToken Parser::kEnd = {TOKEN_END, 0, {}, 0};

// Trailing semicolons are consumed here, so "a = 1;;;" is one statement. After a failure they are
// left in place.
int Parser::Statement(int i, CodeNode* node)
{
    if (Enter(i)) i = StatementBody(i, node);
    --m_depth;
    if (!m_failed)
        while (Kind(i) == TOKEN_SEMICOLON) ++i;
    return i;
}

int Parser::StatementBody(int i, CodeNode* node)
{
    node->position = Token(i).position;
    int kind = Kind(i);
    switch (kind) {
    case TOKEN_END:
        return Fail(i, "Unexpected end of code reached.");
    case TOKEN_SEMICOLON:
        node->kind = NODE_EMPTY;
        return i;
    case RESOLVED_FUNCTION:
        return Call(i, node);
    case TOKEN_BEGIN:
        return Block(i, node);
    case TOKEN_IF:
        node->kind = NODE_IF;
        // Children are the condition, the then-branch and an optional else-branch. "then" may be
        // left out.
        i = Expr(i + 1, CodeNode_AddChild(node));
        if (m_failed) return i;
        if (Kind(i) == TOKEN_THEN) ++i;
        i = Statement(i, CodeNode_AddChild(node));
        if (m_failed) return i;
        if (Kind(i) == TOKEN_ELSE) i = Statement(i + 1, CodeNode_AddChild(node));
        return i;
    case TOKEN_WHILE:
    case TOKEN_WITH:
        // Children are the expression and the body, and "do" may be left out.
        node->kind = kind == TOKEN_WHILE ? NODE_WHILE : NODE_WITH;
        i = Expr(i + 1, CodeNode_AddChild(node));
        if (m_failed) return i;
        if (Kind(i) == TOKEN_DO) ++i;
        return Statement(i, CodeNode_AddChild(node));
    // Children are the body and then the "until" condition.
    case TOKEN_DO:
        node->kind = NODE_DO;
        i = Statement(i + 1, CodeNode_AddChild(node));
        if (m_failed) return i;
        if (Kind(i) != TOKEN_UNTIL) return Fail(i, "Keyword until expected.");
        return Expr(i + 1, CodeNode_AddChild(node));
    // After '(' come the init statement, the condition, the step statement and the body, which
    // make four children. The condition is an expression and does not eat its semicolon, so the
    // check after it is needed.
    case TOKEN_FOR:
        node->kind = NODE_FOR;
        if (Kind(i + 1) != TOKEN_OPEN) return Fail(i + 1, "Symbol ( expected.");
        i = Statement(i + 2, CodeNode_AddChild(node));
        if (m_failed) return i;
        if (Kind(i) == TOKEN_SEMICOLON) ++i;
        i = Expr(i, CodeNode_AddChild(node));
        if (m_failed) return i;
        if (Kind(i) == TOKEN_SEMICOLON) ++i;
        i = Statement(i, CodeNode_AddChild(node));
        if (m_failed) return i;
        if (Kind(i) != TOKEN_CLOSE) return Fail(i, "Symbol ) expected.");
        return Statement(i + 1, CodeNode_AddChild(node));
    // Children are the count expression followed by the body, with nothing required between them.
    case TOKEN_REPEAT:
        node->kind = NODE_REPEAT;
        i = Expr(i + 1, CodeNode_AddChild(node));
        if (m_failed) return i;
        return Statement(i, CodeNode_AddChild(node));
    case TOKEN_EXIT:
    case TOKEN_BREAK:
    case TOKEN_CONTINUE:
        node->kind = kind;  // the node kinds equal the keywords' token kinds
        return i + 1;
    case TOKEN_RETURN:
        node->kind = NODE_RETURN;
        // A return always takes an expression, so a bare "return;" fails in Operand.
        return Expr(i + 1, CodeNode_AddChild(node));
    // Case labels and statements are parsed as ordinary statements and become flat siblings after
    // the switch expression.
    case TOKEN_SWITCH:
        node->kind = NODE_SWITCH;
        i = Expr(i + 1, CodeNode_AddChild(node));
        if (m_failed) return i;
        if (Kind(i) != TOKEN_BEGIN) return Fail(i, "Symbol {  expected.");
        for (++i; Kind(i) != TOKEN_END_BLOCK;) {
            if (Kind(i) == TOKEN_END) return Fail(i, "Symbol  } expected.");
            i = Statement(i, CodeNode_AddChild(node));
            if (m_failed) return i;
        }
        return i + 1;
    // The label holds only its expression, and the statements under it follow as its siblings.
    case TOKEN_CASE:
        node->kind = NODE_CASE;
        i = Expr(i + 1, CodeNode_AddChild(node));
        if (m_failed) return i;
        if (Kind(i) != TOKEN_COLON) return Fail(i, "Symbol : expected.");
        return i + 1;
    case TOKEN_DEFAULT:
        node->kind = NODE_DEFAULT;
        if (Kind(i + 1) != TOKEN_COLON) return Fail(i + 1, "Symbol : expected.");
        return i + 2;
    case TOKEN_VAR:
    case TOKEN_GLOBALVAR:
        node->kind = kind == TOKEN_VAR ? NODE_VAR : NODE_GLOBALVAR;
        // The names become children of this node. The list ends at the first token that is not a
        // variable, leaving ';' for Statement to consume.
        return Declarations(i + 1, node);
    default:
        return Assignment(i, node);
    }
}

int Parser::Block(int i, CodeNode* node)
{
    node->kind = NODE_BLOCK;
    node->position = Token(i).position;
    for (++i; Kind(i) != TOKEN_END_BLOCK;) {
        if (Kind(i) == TOKEN_END) return Fail(i, "Symbol  } expected.");
        i = Statement(i, CodeNode_AddChild(node));
        if (m_failed) return i;
    }
    return i + 1;
}

int Parser::Declarations(int i, CodeNode* node)
{
    while (Kind(i) == RESOLVED_VARIABLE) {
        const ResolvedToken& t = Token(i);
        // Ids below VARIABLE_USER_BASE belong to builtin variables.
        if (t.id < VARIABLE_USER_BASE) return Fail(i, "Cannot redeclare a builtin variable.");
        CodeNode* name = CodeNode_AddChild(node);
        name->kind = NODE_CONSTANT;
        name->id = t.id;
        name->position = t.position;
        ++i;
        if (Kind(i) == TOKEN_COMMA) ++i;
    }
    return i;
}

// The target is parsed as a full postfix expression, including dots and indices, and must come out
// as a variable. For example, "f() = 1" fails, with the error reported at the target's first
// token.
int Parser::Assignment(int i, CodeNode* node)
{
    node->kind = NODE_ASSIGN;
    int start = i;
    CodeNode* target = CodeNode_AddChild(node);
    i = Postfix(i, target);
    if (m_failed) return i;
    if (target->kind != NODE_VARIABLE) return Fail(start, "Variable name expected.");
    int op = Kind(i);
    if (!IsAssignmentOperator(op)) return Fail(i, "Assignment operator expected.");
    node->id = op;
    return Expr(i + 1, CodeNode_AddChild(node));
}

// Precedence climbing: after an operand, every operator at or above minLevel wraps the current
// node as the left child, and the right side is parsed at level + 1. For "a - b - c", the right of
// the first '-' is parsed at level 6 and stops at the second '-', giving (- (- a b) c). For "a + b
// * c", the right side at level 6 takes b * c.
int Parser::Binary(int i, CodeNode* node, int minLevel)
{
    i = Postfix(i, node);
    while (!m_failed) {
        int op = Kind(i);
        int level = BinaryLevel(op);
        if (level == 0 || level < minLevel) break;
        // The struct copy moves the value and children into the left child. Node is reset with
        // CodeNode_Init rather than cleared, so nothing that was moved is freed.
        CodeNode left = *node;
        CodeNode_Init(node);
        node->kind = NODE_BINARY;
        node->id = op;
        node->position = Token(i).position;
        *CodeNode_AddChild(node) = left;
        i = Binary(i + 1, CodeNode_AddChild(node), level + 1);
    }
    return i;
}

int Parser::Postfix(int i, CodeNode* node)
{
    i = Operand(i, node);
    return m_failed ? i : DotChain(i, node);
}

int Parser::DotChain(int i, CodeNode* node)
{
    // Each '.' makes the node built so far the scope of a new variable node: "a.b.c" becomes (. (.
    // a b) c).
    while (!m_failed && Kind(i) == TOKEN_DOT) {
        if (Kind(i + 1) != RESOLVED_VARIABLE) return Fail(i + 1, "Variable name expected.");
        CodeNode instance = *node;
        i = Variable(i + 1, node, &instance);
    }
    return i;
}

// Operand holds the depth count for nested expressions. A unary operand is parsed with Postfix,
// not Binary, so "-a * b" becomes (* (- a) b) while "-a.b" negates a.b.
int Parser::Operand(int i, CodeNode* node)
{
    if (!Enter(i)) {
        --m_depth;
        return i;
    }
    const ResolvedToken& t = Token(i);
    node->position = t.position;
    switch (t.kind) {
    case RESOLVED_CONSTANT:
        node->kind = NODE_CONSTANT;
        // The constant's value is shared with the token rather than rebuilt.
        Value_ShareCopy(&node->value, &t.value);
        ++i;
        break;
    case RESOLVED_VARIABLE:
        i = Variable(i, node, nullptr);
        break;
    case RESOLVED_FUNCTION:
        i = Call(i, node);
        break;
    case TOKEN_NOT:
    case TOKEN_PLUS:
    case TOKEN_MINUS:
    case TOKEN_BIT_NOT:
        node->kind = NODE_UNARY;
        node->id = t.kind;
        i = Postfix(i + 1, CodeNode_AddChild(node));
        break;
    case TOKEN_OPEN:
        // Parentheses produce no node of their own: the inner expression fills this node directly.
        i = Expr(i + 1, node);
        if (!m_failed) i = Kind(i) == TOKEN_CLOSE ? i + 1 : Fail(i, "Symbol ) expected.");
        break;
    default:
        Fail(i, "Unexpected symbol in expression.");
        break;
    }
    --m_depth;
    return i;
}

// A variable at token i; instance (moved into the node) is the expression
// before its '.', or null for the default scope.
int Parser::Variable(int i, CodeNode* node, CodeNode* instance)
{
    const ResolvedToken& t = Token(i);
    // When called from DotChain, the old contents were already copied into instance, so resetting
    // node loses nothing.
    CodeNode_Init(node);
    node->kind = NODE_VARIABLE;
    node->id = t.id;
    node->position = t.position;
    CodeNode* scope = CodeNode_AddChild(node);
    if (instance != nullptr) {
        *scope = *instance;
    } else {
        scope->kind = NODE_CONSTANT;
        scope->value.real = -6.0;
        scope->position = t.position;
    }
    ++i;
    if (Kind(i) != TOKEN_OPEN_INDEX) return i;
    for (++i;;) {
        if (Kind(i) == TOKEN_CLOSE_INDEX) return i + 1;
        if (Kind(i) == TOKEN_END) return Fail(i, "Symbol ] expected.");
        if (node->childCount == 3) return Fail(i, "Only 1- and 2-dimensional arrays are supported.");
        i = Expr(i, CodeNode_AddChild(node));
        if (m_failed) return i;
        int kind = Kind(i);
        if (kind == TOKEN_COMMA) {
            ++i;
        } else if (kind == TOKEN_CLOSE_INDEX) {
            return i + 1;
        } else {
            return Fail(i, kind == TOKEN_END ? "Symbol ] expected." : "Symbol , or ] expected.");
        }
    }
}

int Parser::Call(int i, CodeNode* node)
{
    const ResolvedToken& t = Token(i);
    node->kind = NODE_CALL;
    node->id = t.id;
    node->position = t.position;
    // '(' is required even for a call without arguments.
    if (Kind(i + 1) != TOKEN_OPEN) return Fail(i + 1, "Symbol ( expected.");
    for (i += 2;;) {
        int kind = Kind(i);
        if (kind == TOKEN_CLOSE) break;
        if (kind == TOKEN_END) return Fail(i, "Symbol ) expected.");
        i = Expr(i, CodeNode_AddChild(node));
        if (m_failed) return i;
        kind = Kind(i);
        if (kind == TOKEN_COMMA) {
            ++i;
        } else if (kind == TOKEN_CLOSE) {
            break;
        } else {
            return Fail(i, kind == TOKEN_END ? "Symbol ) expected." : "Symbol , or ) expected.");
        }
    }
    // A declared count of -1 accepts any number of arguments up to PARSER_MAX_ARGUMENTS. On a
    // mismatch, the call's id and argument count are left in g_Code before the error is reported.
    int declared = Builtin_GetArgCount(node->id);
    if (node->childCount > PARSER_MAX_ARGUMENTS || (declared != -1 && declared != node->childCount)) {
        g_Code.lastCompileCallId = node->id;
        g_Code.lastCompileCallArgs = node->childCount;
        return Fail(i, "Wrong number of arguments to function or script.");
    }
    return i + 1;
}

// The nesting limit counts only Statement and Operand calls, and a left-associative chain does not
// raise it. For example, "1+1+...+1" with 5000 terms stays shallow in m_depth but builds a tree
// over 4000 deep. The error is reported at the deepest node.
bool Parser::CheckHeight(const CodeNode* root)
{
    const CodeNode* deepest = nullptr;
    if (CodeNode_Height(root, &deepest) <= PARSE_TREE_MAX_DEPTH) return true;
    Compile_SetErrorText(m_code, deepest->position, "Code is nested too deeply.");
    m_failed = true;
    return false;
}

bool Parser::Program(CodeNode* root)
{
    CodeNode_Init(root);
    root->position = Token(0).position;
    int kind = Kind(0);
    // A program that opens with a block must end there, so "{a = 1} b = 2" fails. An empty token
    // list becomes the empty program, and anything else is parsed as statements of an implicit
    // block.
    if (kind == TOKEN_BEGIN) {
        int i = 0;
        if (Enter(0)) i = Block(0, root);
        --m_depth;
        if (!m_failed && Kind(i) != TOKEN_END) Fail(i, "Program ends before end of the code.");
    } else if (kind == TOKEN_END) {
        root->kind = NODE_EMPTY_PROGRAM;
    } else {
        root->kind = NODE_BLOCK;
        for (int i = 0; !m_failed && Kind(i) != TOKEN_END;) i = Statement(i, CodeNode_AddChild(root));
    }
    return !m_failed && CheckHeight(root);
}

bool Parser::Expression(CodeNode* root, int* next)
{
    CodeNode_Init(root);
    root->position = Token(0).position;
    // An empty token list gives a constant node with its initial value.
    if (Kind(0) == TOKEN_END) {
        root->kind = NODE_CONSTANT;
        if (next != nullptr) *next = 0;
        return true;
    }
    // The expression need not reach the end token; *next tells the caller where it stopped.
    int i = Expr(0, root);
    if (next != nullptr) *next = i;
    return !m_failed && CheckHeight(root);
}

}  // namespace

bool Parser_Statements(CCode* code, ResolvedTokenList* list, CodeNode* root)
{
    // The global error flag is cleared before each parse.
    g_Code.errorFlag = false;
    Parser parser(code, list);
    return parser.Program(root);
}

bool Parser_Expression(CCode* code, ResolvedTokenList* list, CodeNode* root)
{
    return Parser_ExpressionUpTo(code, list, root, nullptr);
}

bool Parser_ExpressionUpTo(CCode* code, ResolvedTokenList* list, CodeNode* root, int* next)
{
    g_Code.errorFlag = false;
    Parser parser(code, list);
    return parser.Expression(root, next);
}
