/*
 * Resolves each lexer token into a record at the same index: numbers are converted digit by digit,
 * strings are copied, and names are looked up. A name followed by '(' is looked up as a built-in
 * function. Any other name is tried as a constant, and failing that it becomes a variable id.
 * Resolution stops at the first token after which g_Code.errorFlag is set.
 */
#include "Code/Resolver.h"

#include "Base/MemoryManager.h"
#include "Base/TextHelpers.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/Constants.h"
#include "Code/VariableNames.h"

// Reads digits left to right: "12.5" gives 1, then 12, the point switches to fraction mode, then
// scale 0.1 adds 0.5 for 12.5. "$1F" gives 1, then 1*16+15 = 31.
double Resolver_NumberValue(const char* text)
{
    double value = 0.0;
    double scale = 1.0;
    bool hex = false;
    bool fraction = false;
    for (const char* p = text; *p != '\0'; ++p) {
        char c = *p;
        if (c == '$') {
            hex = true;
        } else if (c == '.') {
            fraction = true;
        } else if (hex) {
            int digit = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : c - 'a' + 10;
            value = value * 16.0 + digit;
        } else if (!fraction) {
            value = value * 10.0 + (c - '0');
        } else {
            // Each digit after the point is worth a tenth of the one before it, so scale is
            // divided before the digit is added.
            scale = scale / 10.0;
            value = value + scale * (c - '0');
        }
    }
    return value;
}

bool Resolver_Run(CCode* code, const CodeTokenList* tokens, ResolvedTokenList* out)
{
    g_Code.errorFlag = false;
    int count = tokens->count;
    out->count = count;
    // The output always has as many records as the input, so token i and record i share a
    // position.
    out->tokens = (ResolvedToken*)MEM_ALLOC(count * sizeof(ResolvedToken));
    for (int i = 0; i < count; ++i) {
        const CodeToken& token = tokens->tokens[i];
        ResolvedToken& r = out->tokens[i];
        r.position = token.position;
        switch (token.kind) {
        case TOKEN_NUMBER:
            r.kind = RESOLVED_CONSTANT;
            r.value.real = Resolver_NumberValue(token.text);
            break;
        case TOKEN_STRING:
            r.kind = RESOLVED_CONSTANT;
            r.value.kind = VALUE_STRING;
            r.value.str = MEM_STRDUP(token.text);
            break;
        case TOKEN_IDENTIFIER:
            // A name counts as a call only when the very next token is an opening parenthesis. The
            // last token has no next one, so it is never a call.
            if (i + 1 < count && tokens->tokens[i + 1].kind == TOKEN_OPEN) {
                if (Builtin_Find(token.text, &r.id)) {
                    r.kind = RESOLVED_FUNCTION;
                } else {
                    r.kind = RESOLVED_UNKNOWN;
                    char* message = Text_Concat(nullptr, "Unknown function or script: ", token.text);
                    Compile_SetErrorText(code, token.position, message);
                    MEM_FREE(message);
                }
            } else if (Constant_Resolve(token.text, &r.value)) {
                r.kind = RESOLVED_CONSTANT;
            } else {
                r.kind = RESOLVED_VARIABLE;
                r.value.real = 0.0;
                r.id = Variable_FindOrAddId(token.text);
            }
            break;
        default:
            // Keywords, symbols and the end token keep the lexer's kind unchanged.
            r.kind = token.kind;
            break;
        }
        // Checked after every token, so the first reported error ends the run right away.
        if (g_Code.errorFlag) return false;
    }
    return true;
}

void ResolvedTokenList_Free(ResolvedTokenList* list)
{
    // Each record's value is released before the array is released. Setting tokens to null
    // afterwards makes a second call do nothing.
    if (list->tokens != nullptr) {
        for (int i = 0; i < list->count; ++i) Value_Free(&list->tokens[i].value);
        MEM_FREE(list->tokens);
    }
    list->tokens = nullptr;
}
