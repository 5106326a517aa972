// The compiler's phases behind CCode_Compile: lexer, name resolution, parser
// (a program or one expression, by the code's kind), constant folding, and
// byte code when generation is on.
#include <cstdio>

#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/CodeGen.h"
#include "Code/Code_State.h"
#include "Code/Compiler.h"
#include "Code/ErrorReport.h"
#include "Code/Fold.h"
#include "Code/Lexer.h"
#include "Code/ParseTree.h"
#include "Code/Parser.h"
#include "Code/Resolver.h"
#include "Code/VMCheck.h"

namespace {

// Lexes, resolves, parses (a program, or one expression) and folds code's
// text into root. With wholeText, an expression must use every token.
bool Front(CCode* code, CodeNode* root, bool expression, bool wholeText)
{
    // Both token lists are freed at the end of this function on every path, including when an
    // earlier phase fails.
    CodeTokenList tokens;
    ResolvedTokenList resolved;
    bool ok = Lexer_Run(code, &tokens) && Resolver_Run(code, &tokens, &resolved);
    if (ok) {
        if (!expression) {
            ok = Parser_Statements(code, &resolved, root);
        } else {
            int next = 0;
            ok = Parser_ExpressionUpTo(code, &resolved, root, &next);
            // next is the index of the first token the expression did not use; only running out of
            // tokens or stopping at TOKEN_END counts as using the whole text, and any other token
            // is reported at its position.
            if (ok && wholeText && next < resolved.count && resolved.tokens[next].kind != TOKEN_END) {
                Compile_SetErrorText(code, resolved.tokens[next].position, "Unexpected symbol in expression.");
                ok = false;
            }
        }
    }
    // Folding runs only when lexing, resolving and parsing all succeeded.
    ok = ok && Fold_Tree(code, root);
    ResolvedTokenList_Free(&resolved);
    TokenList_Free(&tokens);
    return ok;
}

}  // namespace

bool Code_CompileSource(CCode* code)
{
    // Every kind other than CODE_STATEMENTS is parsed as a single expression.
    bool expression = code->kind != CODE_STATEMENTS;
    CodeNode root;
    CodeNode_Init(&root);
    if (!Front(code, &root, expression, false)) {
        CodeNode_Clear(&root);
        return false;
    }
    // An expression that folds down to one constant turns the code into CODE_CONSTANT and moves
    // the value into code->constant, so the check below generates no byte code for it.
    if (expression && root.kind == NODE_CONSTANT) {
        code->kind = CODE_CONSTANT;
        Value_Free(&code->constant);
        Value_Move(&code->constant, &root.value);
    }

    if (g_Code.byteCodeGeneration && code->kind != CODE_CONSTANT) {
        code->keptText = code->text;
        CodeGen_Begin(16, 16, code);
        bool generated = expression ? CodeGen_Expression(&root) : CodeGen_Statements(&root);
        VMBuffer* bytes = nullptr;
        VMBuffer* lines = nullptr;
        CodeGen_Finish(&bytes, &lines);
        // On failure both buffers and the tree are dropped, and the code's previous byte code and
        // line table stay as they were.
        if (!generated) {
            delete bytes;
            delete lines;
            CodeNode_Clear(&root);
            return false;
        }
        // An empty program is stored as a null buffer and skips the check.
        if (bytes->size == 0) {
            delete bytes;
            bytes = nullptr;
        }
        // What the generator wrote passes the check it will run under.
        VMCheckResult failure;
        if (bytes != nullptr && !VMCheck_Buffer(bytes, &failure)) {
            char message[256];
            std::snprintf(message, sizeof message, "Internal Error: the code made is malformed at offset %u: %s",
                          failure.offset, failure.message);
            Compile_SetErrorText(code, 0, message);
            delete bytes;
            delete lines;
            CodeNode_Clear(&root);
            return false;
        }
        // An empty line table is likewise stored as null.
        if (lines->size == 0) {
            delete lines;
            lines = nullptr;
        }
        // The old buffers are replaced only after generation and the check have both passed.
        delete code->code;
        delete code->lineTable;
        code->code = bytes;
        code->lineTable = lines;
    }

    // The previous tree is released without freeing the embedded root node; root is then copied in
    // by value, so code->tree now owns its child arrays.
    CodeNode_ReleaseTree(&code->tree, false);
    code->tree = root;
    code->compiled = true;
    return true;
}

bool Compile_ConstantText(const char* text, VMValue* out)
{
    // out starts as the real 0, which is also the successful result for null text.
    Value_SetReal(out, 0.0);
    if (text == nullptr) return true;
    CCode code;
    CCode_FromSource(&code, text, true);
    CodeNode root;
    CodeNode_Init(&root);
    // Success needs the whole text to form one expression that folds to a constant.
    bool ok = Front(&code, &root, true, true) && root.kind == NODE_CONSTANT;
    if (ok) {
        Value_Free(out);
        Value_Move(out, &root.value);
    }
    CodeNode_Clear(&root);
    return ok;
}
