// The lexer of the game-code compiler: turns a code object's source text into
// tokens. It works on bytes: ASCII letters, digits and punctuation make
// tokens; every byte of 128 or more outside strings and comments is white
// space.
#pragma once

class CCode;

// Token kinds. Keywords and word operators share their symbol's kind.
enum TokenKind : int {
    TOKEN_END = -2,
    TOKEN_STRAY = -1,
    TOKEN_IDENTIFIER = 0,
    TOKEN_NUMBER = 1,
    TOKEN_STRING = 2,
    TOKEN_BEGIN = 11,     // begin {
    TOKEN_END_BLOCK = 12, // end }
    TOKEN_IF = 13,
    TOKEN_THEN = 14,
    TOKEN_ELSE = 15,
    TOKEN_WHILE = 16,
    TOKEN_DO = 17,
    TOKEN_FOR = 18,
    TOKEN_UNTIL = 19,
    TOKEN_REPEAT = 20,
    TOKEN_EXIT = 21,
    TOKEN_BREAK = 22,
    TOKEN_CONTINUE = 23,
    TOKEN_WITH = 24,
    TOKEN_RETURN = 25,
    TOKEN_SWITCH = 26,
    TOKEN_CASE = 27,
    TOKEN_DEFAULT = 28,
    TOKEN_VAR = 29,
    TOKEN_GLOBALVAR = 30,
    TOKEN_ASSIGN = 101,   // = :=
    TOKEN_ADD_ASSIGN = 102,
    TOKEN_SUB_ASSIGN = 103,
    TOKEN_MUL_ASSIGN = 104,
    TOKEN_DIV_ASSIGN = 105,
    TOKEN_OPEN = 106,     // (
    TOKEN_CLOSE = 107,    // )
    TOKEN_SEMICOLON = 108,
    TOKEN_COMMA = 109,
    TOKEN_OPEN_INDEX = 110,   // [
    TOKEN_CLOSE_INDEX = 111,  // ]
    TOKEN_DOT = 112,
    TOKEN_COLON = 113,
    TOKEN_OR_ASSIGN = 114,
    TOKEN_AND_ASSIGN = 115,
    TOKEN_XOR_ASSIGN = 116,
    TOKEN_AND = 201,      // and &&
    TOKEN_OR = 202,       // or ||
    TOKEN_NOT = 203,      // not !
    TOKEN_LESS = 204,
    TOKEN_LESS_EQUAL = 205,
    TOKEN_EQUAL = 206,    // ==
    TOKEN_NOT_EQUAL = 207,  // != <>
    TOKEN_GREATER_EQUAL = 208,
    TOKEN_GREATER = 209,
    TOKEN_PLUS = 210,
    TOKEN_MINUS = 211,
    TOKEN_TIMES = 212,
    TOKEN_DIVIDE = 213,
    TOKEN_DIV = 214,
    TOKEN_MOD = 215,      // mod %
    TOKEN_XOR = 216,      // xor ^^
    TOKEN_BIT_OR = 217,
    TOKEN_BIT_AND = 218,
    TOKEN_BIT_XOR = 219,
    TOKEN_BIT_NOT = 220,
    TOKEN_SHIFT_LEFT = 221,
    TOKEN_SHIFT_RIGHT = 222,
};

struct CodeToken {
    int kind;
    char* text;    // managed copy of the characters (a string's contents);
                   // null for the end token and a stray character
    int position;  // byte offset of the first character (of a string: the
                   // character after the opening quote)
};

struct CodeTokenList {
    int count = 0;
    CodeToken* tokens = nullptr;  // managed array
};

// Fills list (which must be empty or freed) from the code's source text.
// True when the end was reached; false after reporting "Unexpected symbol."
// at the first stray character. A directive line (a line feed followed by
// "#line ") is skipped like a comment. Clears g_Code.errorFlag first.
bool Lexer_Run(CCode* code, CodeTokenList* list);

// Reads the token at the scan position of the current run and moves past it.
void Lexer_NextToken(CodeToken* out);

// Frees every token's text and the array.
void TokenList_Free(CodeTokenList* list);

// The string literals of a source text as a run reads them (comments and
// directive lines passed over; the walk ends at a stray character):

// The offset of the opening quote of the string that no quote closes (it
// runs to the end of the text), or -1.
int Lexer_UnclosedString(const char* text);

// When position stands on the line where a string running over a line end
// closed: the offset of the opening quote of the string where that began
// (strings running from line to line, each opening on the line where the
// one before it closed, go back to the first); -1 otherwise.
int Lexer_StringOverLineBefore(const char* text, int position);
