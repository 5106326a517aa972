// The lexer. One process-wide work buffer holds a copy of the source followed
// by three spaces and a terminator; it lives from one compilation to the next
// and only grows.
#include "Code/Lexer.h"

#include <cstring>

#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"

namespace {

char* g_work = nullptr;
int g_workCapacity = 0;
int g_scanLength = 0;
int g_scanPos = 0;

struct Word {
    const char* text;
    int kind;
};

// Keywords and word operators (2 to 9 characters), matched exactly.
constexpr Word kWords[] = {
    {"begin", TOKEN_BEGIN},    {"end", TOKEN_END_BLOCK},   {"if", TOKEN_IF},
    {"then", TOKEN_THEN},      {"else", TOKEN_ELSE},       {"while", TOKEN_WHILE},
    {"do", TOKEN_DO},          {"for", TOKEN_FOR},         {"until", TOKEN_UNTIL},
    {"repeat", TOKEN_REPEAT},  {"exit", TOKEN_EXIT},       {"break", TOKEN_BREAK},
    {"continue", TOKEN_CONTINUE}, {"with", TOKEN_WITH},    {"return", TOKEN_RETURN},
    {"switch", TOKEN_SWITCH},  {"case", TOKEN_CASE},       {"default", TOKEN_DEFAULT},
    {"var", TOKEN_VAR},        {"globalvar", TOKEN_GLOBALVAR}, {"and", TOKEN_AND},
    {"or", TOKEN_OR},          {"not", TOKEN_NOT},         {"div", TOKEN_DIV},
    {"mod", TOKEN_MOD},        {"xor", TOKEN_XOR},
};

struct Symbol2 {
    char a, b;
    int kind;
};

constexpr Symbol2 kSymbols2[] = {
    {':', '=', TOKEN_ASSIGN},       {'+', '=', TOKEN_ADD_ASSIGN},  {'-', '=', TOKEN_SUB_ASSIGN},
    {'*', '=', TOKEN_MUL_ASSIGN},   {'/', '=', TOKEN_DIV_ASSIGN},  {'&', '&', TOKEN_AND},
    {'|', '|', TOKEN_OR},           {'<', '=', TOKEN_LESS_EQUAL},  {'=', '=', TOKEN_EQUAL},
    {'!', '=', TOKEN_NOT_EQUAL},    {'<', '>', TOKEN_NOT_EQUAL},   {'>', '=', TOKEN_GREATER_EQUAL},
    {'|', '=', TOKEN_OR_ASSIGN},    {'&', '=', TOKEN_AND_ASSIGN},  {'^', '=', TOKEN_XOR_ASSIGN},
    {'<', '<', TOKEN_SHIFT_LEFT},   {'>', '>', TOKEN_SHIFT_RIGHT}, {'^', '^', TOKEN_XOR},
};

int SymbolKind1(char c)
{
    switch (c) {
    case '{': return TOKEN_BEGIN;
    case '}': return TOKEN_END_BLOCK;
    case '!': return TOKEN_NOT;
    case '%': return TOKEN_MOD;
    case '&': return TOKEN_BIT_AND;
    case '(': return TOKEN_OPEN;
    case ')': return TOKEN_CLOSE;
    case '*': return TOKEN_TIMES;
    case '+': return TOKEN_PLUS;
    case ',': return TOKEN_COMMA;
    case '-': return TOKEN_MINUS;
    case '.': return TOKEN_DOT;
    case '/': return TOKEN_DIVIDE;
    case ':': return TOKEN_COLON;
    case ';': return TOKEN_SEMICOLON;
    case '<': return TOKEN_LESS;
    case '=': return TOKEN_ASSIGN;
    case '>': return TOKEN_GREATER;
    case '[': return TOKEN_OPEN_INDEX;
    case ']': return TOKEN_CLOSE_INDEX;
    case '^': return TOKEN_BIT_XOR;
    case '|': return TOKEN_BIT_OR;
    case '~': return TOKEN_BIT_NOT;
    default: return TOKEN_STRAY;
    }
}

inline bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

char* CopyText(int start, int length)
{
    char* text = (char*)MEM_ALLOC_RAW(length + 1);
    std::memcpy(text, g_work + start, length);
    text[length] = '\0';
    return text;
}

int WordKind(int start, int length)
{
    if (length < 2 || length > 9) return TOKEN_IDENTIFIER;
    for (const Word& w : kWords)
        if ((int)std::strlen(w.text) == length && std::memcmp(w.text, g_work + start, length) == 0)
            return w.kind;
    return TOKEN_IDENTIFIER;
}

// A directive line starts at pos: "#line " right after a line feed.
inline bool AtDirective(const char* s, int pos)
{
    return pos > 0 && s[pos - 1] == '\n' && std::strncmp(s + pos, "#line ", 6) == 0;
}

// The position after the white space, comments and directive lines at pos
// of s (length bytes, then a terminator or padding).
int SkipBlanksIn(const char* s, int pos, int length)
{
    while (pos < length) {
        char c = s[pos];
        if ((signed char)c <= 32) {
            ++pos;
        } else if (c == '/' && s[pos + 1] == '/') {
            pos += 2;
            while (pos < length && s[pos] != '\n' && s[pos] != '\r') ++pos;
            if (pos < length && s[pos] == '\n') ++pos;
        } else if (c == '#' && AtDirective(s, pos)) {
            while (pos < length && s[pos] != '\n' && s[pos] != '\r') ++pos;
        } else if (c == '/' && s[pos + 1] == '*') {
            // The opening '*' may close the comment too: "/*/" is complete.
            ++pos;
            while (pos < length && !(s[pos] == '*' && s[pos + 1] == '/')) ++pos;
            pos = pos < length ? pos + 2 : length;
        } else {
            break;
        }
    }
    return pos;
}

void SkipBlanks()
{
    g_scanPos = SkipBlanksIn(g_work, g_scanPos, g_scanLength);
}

// The position of the quote that closes the string whose text starts at
// start, or length when none does.
inline int StringEnd(const char* s, int start, int length, char quote)
{
    int end = start;
    while (end < length && s[end] != quote) ++end;
    return end;
}

// Calls fn(open, close) for each string literal of text as the lexer reads
// it: the offsets of its quotes, close -1 when none closes it. Other tokens
// are passed over a byte at a time (none holds a quote or starts a comment);
// a stray character ends the walk, as it ends a run. fn returns false to
// stop.
template <typename Fn>
void ForEachString(const char* text, Fn fn)
{
    int length = (int)std::strlen(text);
    for (int pos = SkipBlanksIn(text, 0, length); pos < length; pos = SkipBlanksIn(text, pos, length)) {
        char c = text[pos];
        if (c == '"' || c == '\'') {
            int end = StringEnd(text, pos + 1, length, c);
            if (!fn(pos, end < length ? end : -1) || end >= length) return;
            pos = end + 1;
        } else if (IsLetter(c) || IsDigit(c) || c == '$' || SymbolKind1(c) != TOKEN_STRAY) {
            ++pos;
        } else {
            return;
        }
    }
}

}  // namespace

void Lexer_NextToken(CodeToken* out)
{
    SkipBlanks();
    const char* s = g_work;
    int pos = g_scanPos;
    out->position = pos;
    out->text = nullptr;
    if (pos >= g_scanLength) {
        out->kind = TOKEN_END;
        return;
    }
    char c = s[pos];
    int end = pos;
    if (IsLetter(c)) {
        while (IsLetter(s[end]) || IsDigit(s[end])) ++end;
        out->kind = WordKind(pos, end - pos);
        out->text = CopyText(pos, end - pos);
    } else if (IsDigit(c) || (c == '.' && IsDigit(s[pos + 1]))) {
        bool point = false;
        while (IsDigit(s[end]) || (s[end] == '.' && !point)) {
            if (s[end] == '.') point = true;
            ++end;
        }
        out->kind = TOKEN_NUMBER;
        out->text = CopyText(pos, end - pos);
    } else if (c == '$') {
        ++end;
        while (IsHexDigit(s[end])) ++end;
        out->kind = TOKEN_NUMBER;
        out->text = CopyText(pos, end - pos);
    } else if (c == '"' || c == '\'') {
        int start = pos + 1;
        end = StringEnd(s, start, g_scanLength, c);
        out->kind = TOKEN_STRING;
        out->position = start;
        if (end < g_scanLength) {
            out->text = CopyText(start, end - start);
            ++end;
        } else {
            // Unterminated: the rest of the text and two of the three spaces.
            out->text = CopyText(start, g_scanLength - 1 - start);
        }
    } else {
        out->kind = TOKEN_STRAY;
        for (const Symbol2& sym : kSymbols2) {
            if (sym.a == c && sym.b == s[pos + 1]) {
                out->kind = sym.kind;
                end = pos + 2;
                break;
            }
        }
        if (out->kind == TOKEN_STRAY) {
            out->kind = SymbolKind1(c);
            end = pos + 1;
        }
        if (out->kind != TOKEN_STRAY) out->text = CopyText(pos, end - pos);
    }
    g_scanPos = end;
}

bool Lexer_Run(CCode* code, CodeTokenList* list)
{
    g_Code.errorFlag = false;
    const char* text = CCode_GetText(code);
    int length = text != nullptr ? (int)std::strlen(text) : 0;
    if (g_workCapacity < length + 4) {
        MEM_FREE(g_work);
        g_work = (char*)MEM_ALLOC_RAW(length + 4);
        g_workCapacity = length + 4;
    }
    if (length > 0) std::memcpy(g_work, text, length);
    std::memcpy(g_work + length, "   ", 4);
    g_scanLength = length + 3;
    g_scanPos = 0;

    // The list grows by doubling; a run starts with room for one token.
    list->count = 0;
    int capacity = 1;
    list->tokens = (CodeToken*)MEM_ALLOC_RAW(sizeof(CodeToken));
    for (;;) {
        if (list->count == capacity) {
            capacity *= 2;
            list->tokens = (CodeToken*)MEM_REALLOC(list->tokens, capacity * sizeof(CodeToken));
        }
        CodeToken* token = &list->tokens[list->count++];
        Lexer_NextToken(token);
        if (token->kind == TOKEN_END) return true;
        if (token->kind == TOKEN_STRAY) {
            Compile_SetErrorText(code, token->position, "Unexpected symbol.");
            return false;
        }
    }
}

void TokenList_Free(CodeTokenList* list)
{
    if (list->tokens != nullptr) {
        for (int i = 0; i < list->count; ++i) MEM_FREE(list->tokens[i].text);
        MEM_FREE(list->tokens);
    }
    list->tokens = nullptr;
}

int Lexer_UnclosedString(const char* text)
{
    int open = -1;
    if (text == nullptr) return open;
    ForEachString(text, [&](int at, int close) {
        if (close < 0) open = at;
        return true;
    });
    return open;
}

int Lexer_StringOverLineBefore(const char* text, int position)
{
    if (text == nullptr) return -1;
    auto lineEndIn = [text](int from, int to) {
        return to > from && std::memchr(text + from, '\n', (size_t)(to - from)) != nullptr;
    };
    // A missing quote turns the strings after it inside out: each then runs
    // from one line into the next, opening on the line where the one before
    // it closed. The chain of such strings goes back to where it began.
    int lastClose = -1;  // of the last string over a line end
    int chainOpen = -1;
    ForEachString(text, [&](int open, int close) {
        if (close < 0 || close >= position) return false;
        if (!lineEndIn(open, close)) return true;
        if (lastClose < 0 || lineEndIn(lastClose, open)) chainOpen = open;
        lastClose = close;
        return true;
    });
    // The error stands on the line where that string closed.
    return lastClose >= 0 && !lineEndIn(lastClose, position) ? chainOpen : -1;
}
