// Name resolution: between the lexer and the parser every token is resolved
// once. Numbers and strings become constants, a name followed by '(' a
// function id, any other name a constant (a resource name or a named
// constant) or a variable id.
#pragma once

#include "Code/Lexer.h"
#include "Code/VMValue.h"

// Resolved token kinds besides the token kinds of the lexer (keywords and
// symbols keep theirs; the end is TOKEN_END).
enum ResolvedKind : int {
    RESOLVED_UNKNOWN = -1,  // a function name that failed to resolve
    RESOLVED_CONSTANT = 5,
    RESOLVED_FUNCTION = 6,
    RESOLVED_VARIABLE = 7,
};

struct ResolvedToken {
    int kind;
    int id;          // function id (6) or variable id (7)
    VMValue value;   // the constant (5), owned by the record
    int position;    // byte offset in the source text
};

struct ResolvedTokenList {
    int count = 0;
    ResolvedToken* tokens = nullptr;  // managed array
};

// Makes out as long as tokens and resolves each token into it. False after
// reporting "Unknown function or script: <name>". Clears g_Code.errorFlag first.
bool Resolver_Run(CCode* code, const CodeTokenList* tokens, ResolvedTokenList* out);

// Releases every record's value and the array.
void ResolvedTokenList_Free(ResolvedTokenList* list);

// The value of a number as the lexer writes it: decimal digits with at most
// one point (possibly leading), or '$' and hexadecimal digits (a lone '$' is
// 0). Digit by digit in double precision.
double Resolver_NumberValue(const char* text);
