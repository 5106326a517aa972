// Scripts: named pieces of game code that other code calls like functions
// (function id 100000 + script index), their table, the SCPT reader, their
// preparation and Script_Run for callers outside the interpreter.
//
// SCPT payload: u32 count, then count u32 offsets of script records (0: the
// index is empty). Record: u32 offset of the name, then the code: the index
// of its compiled code entry when the game carries compiled code, else the
// offset of its source text (0: none).
#pragma once

#include "Base/Types.h"
#include "Code/VMValue.h"

class CCode;
class CInstance;
class CStream;

class CScript {
public:
    CScript() = default;
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Makes the code object: over the compiled entry, or compiled from the
    // source text under "Script.%s". False when the text does not compile.
    bool Compile();
    CCode* GetCode() const { return code; }
    // The source text; "" when there is none.
    const char* GetText() const;

    CStream* oldStream = nullptr;  // the old format's text stream (never filled)
    CCode* code = nullptr;         // owned, made at preparation
    char* text = nullptr;          // owned copy of the source text
    int codeIndex = -1;            // compiled entry index
    char* name = nullptr;          // owned copy
};

// The area's reset: destroys every script and empties the table (all of the
// area's state); installs the script-name lookup of the compiler.
void Script_Reset();
// SCPT reader (payload of length bytes inside the loaded game file). False
// for a malformed payload.
bool Script_Load(u8* payload, u32 length);
// Compiles every script; the first failure shows "COMPILATION ERROR in
// Script: %s\n%s" (aborting) and gives false.
bool Script_Prepare();

int Script_Count();
bool Script_Exists(int index);
CScript* Script_Data(int index);
const char* Script_Name(int index);  // "<undefined>" when missing
int Script_Find(const char* name);   // the lowest index, -1 when none

// Puts a script made in memory (name copied, code owned) at index, growing
// the table; replaces what was there. Tests and tools.
void Script_Set(int index, const char* name, CCode* code);

// Runs script index for self and other with argc (at most 16) arguments
// copied into the argument slots (the caller's slots come back afterwards);
// the result goes into result (may be null). False for a missing script or
// when the run reported an error ("In script %s:\n%s" becomes the last
// error text); an empty script returns true at once.
bool Script_Run(int index, CInstance* self, CInstance* other, int argc, VMValue* result, const VMValue* args);
