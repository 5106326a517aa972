// Code objects: one piece of game code (an event, a script, a timeline
// moment, a creation code or a debugger expression), either source text that
// the runner compiles or a compiled entry of the game data; the global code
// array; and Code_Execute, the one entry through which the engine runs code.
#pragma once

#include "Base/Types.h"
#include "Code/CodeNode.h"
#include "Code/VMBuffer.h"
#include "Code/VMValue.h"

class CInstance;
struct VMCheckResult;

enum CodeKind : int {
    CODE_STATEMENTS = 1,
    CODE_EXPRESSION = 2,
    CODE_CONSTANT = 3,  // an expression that folded to one value
};

class CCode {
public:
    CCode();
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    CCode* liveNext = nullptr;      // live list of compiled-entry objects
    int kind = CODE_STATEMENTS;
    bool compiled = false;
    const char* text = nullptr;     // source text, not owned
    CodeNode tree;                  // parse tree root
    VMValue constant{};             // the value of a kind-3 object
    VMBuffer* code = nullptr;       // byte code, or null
    VMBuffer* lineTable = nullptr;  // {code offset, source offset} pairs, or null
    const char* keptText = nullptr; // the text kept for the debugger
    char* name = nullptr;           // owned when nameOwned
    int index = -1;                 // compiled entry index, -1 for source code
    // Source code's number, given when the compiler makes its byte code
    // (Code_SourceByNumber); 0 before, without byte code, or for an entry.
    u32 sourceNumber = 0;
    bool fromSource = false;
    bool nameOwned = false;
    bool onLiveList = false;
    // Runs of this code in progress (nested and script calls included), and
    // a deletion waiting for the last of them to end.
    int runs = 0;
    bool deleteAfterRuns = false;
};

// Deletes code, or, while it runs, once its last run ends: whatever deletes
// or replaces code (an object, an event, a timeline moment, a script) goes
// through here, as game code may do it from the code itself.
void Code_Delete(CCode* code);
// A run of code begins and ends (Code_Execute and script calls).
inline void Code_BeginRun(CCode* code)
{
    if (code != nullptr) ++code->runs;
}
inline void Code_EndRun(CCode* code)
{
    if (code != nullptr && --code->runs == 0 && code->deleteAfterRuns) delete code;
}

// ---- The game data's code, as the loader records it ----------------------
//
// Compiled code entry, at entryOffsets[i] from the start of the data:
//   +0 u32 offset of the entry's name (a zero-terminated text; 0: none)
//   +4 u32 length of the byte code in bytes
//   +8 the byte code (32-bit little-endian words)
// Debug-symbol file (optional): per entry a source-text offset and a
// line-table offset into that file (0: none); a line table is a u32 count
// followed by count u32 words ({code offset, source offset} pairs). Its
// source places (games compiled or not): placeCount offsets of records
// (Code_SourcePlace) from placeTable on.
struct CodeGameData {
    const u8* base = nullptr;
    u32 size = 0;
    int entryCount = 0;
    const u32* entryOffsets = nullptr;
    bool compiled = false;  // the game carries compiled code

    const u8* debugBase = nullptr;
    u32 debugSize = 0;
    int debugCount = 0;
    const u32* debugSourceOffsets = nullptr;
    const u32* debugLineOffsets = nullptr;
    int placeCount = 0;
    u32 placeTable = 0;
};

// Installs the game data's code description (the loader calls it once the
// code chunk is read; the block stays valid for the run).
void Code_SetGameData(const CodeGameData& data);
const CodeGameData& Code_GameData();

// Where a byte of a code object's text stands in the game's own files, from
// the source places of the debug-symbol file. A record: u32 offset of the
// code's name and u32 offset of its file's name (zero-terminated texts of
// the debug file), u32 run count, then per run u32 text offset, line and
// column: from that offset on the bytes follow one another in the file (a
// line feed starts the next line at column 1, a carriage return takes no
// column, any other byte one).
struct CodeSourcePlace {
    const char* file = nullptr;  // as the game's folder names it
    int line = 0;
    int column = 0;
};
// The place of byte offset of text, the text of the code named name; false
// when no record names that code, no run covers offset, offset lies past
// the end of text, or the place cannot be right (a line or column of 0, or
// past the int range).
bool Code_SourcePlace(const char* name, const char* text, u32 offset, CodeSourcePlace* place);

// Checks the byte code of every compiled entry (Code/VMCheck.h), once the
// loader has patched the ids into it; the code objects made over the entries
// afterwards run without checking again. False with the first entry refused
// and why.
bool Code_CheckGameData(int* entry, VMCheckResult* failure);

// ---- Construction --------------------------------------------------------

// Initialises code as uncompiled source (kind 2 for an expression, else 1).
// Not on the live list.
CCode* CCode_FromSource(CCode* code, const char* text, bool expression);

// Initialises code over compiled entry index. An index outside the entries,
// or an entry that does not fit in the data, gives no name, empty text and
// no code. An index of 0 or more links the object into the live list.
CCode* CCode_FromIndex(CCode* code, int index, bool expression);

// Appends a new code object to the code array and returns its position: from
// source (reference = offset of the text in the game data, 0: none) when the
// game carries no compiled code, else over compiled entry `reference`
// (0xFFFFFFFF appends a null entry).
int Code_Add(u32 reference, bool expression);
CCode* Code_GetByIndex(int index);
int Code_Count();
int Code_Capacity();

// Destroys every code object of the array and empties it (game data
// release).
void Code_ReleaseAll();

// The live list of code objects made from compiled entries, newest first.
CCode* Code_LiveHead();
int Code_LiveCount();

const char* CCode_GetText(const CCode* code);

// Source code that the compiler turned into byte code is numbered from 1 in
// the order compiled, each number once in the run (kMaxSourceNumber is the
// last; code compiled after it has none). The live code object of a number
// or of a byte-code block, or null; Code_SourceAfter gives the live one with
// the next higher number (after 0: the first).
constexpr u32 kMaxSourceNumber = 0x7FFFFFFF;
CCode* Code_SourceByNumber(u32 number);
CCode* Code_SourceOfBuffer(const VMBuffer* code);
CCode* Code_SourceAfter(u32 number);

// Compiles source text: the name is copied (white space becomes '_'); a
// compiled object reports "Internal Error: Recompiling compiled code.".
bool CCode_Compile(CCode* code, const char* name);

// The compiler's phases (lexer, parser, checks, folding, kind 3 for a folded
// constant expression, compiled flag, byte code when generation is on). The
// compiler supplies it in Code_CompileSeam.cpp.
bool Code_CompileSource(CCode* code);

// ---- Running ---------------------------------------------------------------

// Runs the code for self and other: kinds 1 and 2 through the interpreter
// (nothing without byte code), kind 3 copies the constant into result.
// Clears g_Code.errorFlag first. Always true.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, VMValue* result);

// The same run for scripts; false when the run reported an error.
bool Code_ExecuteScript(CInstance* self, CInstance* other, CCode* code, VMValue* result);

// The error flag and the byte-code switch are g_Code's (Code_State.h).
