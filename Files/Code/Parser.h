// The parser of the game-code compiler: turns the resolved token list into a
// parse tree (Code/CodeNode.h). Recursive descent; the first syntax error is
// reported through Compile_SetErrorText at the token at fault and stops the
// parse. The caller releases the tree, also a partly built one.
#pragma once

#include "Code/CodeNode.h"
#include "Code/Resolver.h"

// Most arguments a call may pass.
constexpr int PARSER_MAX_ARGUMENTS = 16;
// Deepest nesting of statements and operands the parser follows.
constexpr int PARSER_MAX_NESTING = 1000;

// Parses a program of statements into root (a fresh node). True when no
// error was reported. Clears g_Code.errorFlag first.
bool Parser_Statements(CCode* code, ResolvedTokenList* list, CodeNode* root);

// Parses one expression into root (a fresh node); an empty token list gives
// the constant 0. Tokens after the expression are not examined. Clears
// g_Code.errorFlag first.
bool Parser_Expression(CCode* code, ResolvedTokenList* list, CodeNode* root);

// Parser_Expression, and also the index of the first token after the
// expression (the end token's index when the whole list was used).
bool Parser_ExpressionUpTo(CCode* code, ResolvedTokenList* list, CodeNode* root, int* next);
