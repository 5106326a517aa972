/*
 * Keeps the script table: one owned CScript per index. Slots are filled from the game file's
 * script chunk, then compiled or bound to precompiled code, and run on request. Loading resets and
 * resizes the table, Prepare compiles each slot and stops at the first failure, and lookups treat
 * empty and out-of-range indices alike. Every change to the table notifies the world first.
 */
#include "Script/Script_Main.h"

#include <cstdio>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/ResourceNames.h"
#include "Code/VM.h"
#include "Code/World.h"
#include "Game/GameFile.h"

namespace {

// The area's state: the script table, one slot per index (null: empty).
struct ScriptState {
    // A null slot is an index with no script; count includes the empty slots.
    CScript** scripts = nullptr;
    int count = 0;
};
ScriptState g_Script;

// Script_Reset registers this as the script finder.
int FindScriptByName(const char* name)
{
    return Script_Find(name);
}

// Sizes the table to count empty slots (count 0 frees it).
bool Resize(int count)
{
    World_ScriptsChanged();
    // Slots beyond the new count are deleted before the array shrinks.
    for (int i = count; i < g_Script.count; ++i) delete g_Script.scripts[i];
    if (count == 0) {
        MEM_FREE(g_Script.scripts);
        g_Script.scripts = nullptr;
        g_Script.count = 0;
        return true;
    }
    auto** grown = (CScript**)MEM_REALLOC(g_Script.scripts, (size_t)count * sizeof(CScript*));
    if (grown == nullptr) return false;
    // Only the newly added slots are set to null; existing slots keep their scripts.
    for (int i = g_Script.count; i < count; ++i) grown[i] = nullptr;
    g_Script.scripts = grown;
    g_Script.count = count;
    return true;
}

}  // namespace

// ---- CScript -------------------------------------------------------------------------

CScript::~CScript()
{
    Code_Delete(code);
    MEM_FREE(text);
    MEM_FREE(name);
}

const char* CScript::GetText() const
{
    return text != nullptr ? text : "";
}

bool CScript::Compile()
{
    World_ScriptsChanged();
    // Any earlier code is deleted first, so compiling twice does not keep two copies.
    Code_Delete(code);
    code = new CCode;
    // Compiled games bind the code index read from the chunk and always succeed. Other games
    // compile the text under a name such as "Script.scr_move".
    if (Code_GameData().compiled) {
        CCode_FromIndex(code, codeIndex, false);
        return true;
    }
    CCode_FromSource(code, GetText(), false);
    char codeName[256];
    std::snprintf(codeName, sizeof codeName, "Script.%s", name != nullptr ? name : "");
    return CCode_Compile(code, codeName);
}

// ---- The table ----------------------------------------------------------------------------

void Script_Reset()
{
    Resize(0);
    Resource_SetFinder(RESOURCE_SCRIPT, FindScriptByName);
}

bool Script_Load(u8* payload, u32 length)
{
    u32 count = 0;
    // The count must fit an int. Resize(0) frees the old scripts, so every new slot starts null.
    if (!GameFile_ListCount(payload, length, &count) || count > 0x7FFFFFFFu || !Resize(0) || !Resize((int)count))
        return false;
    bool compiled = Code_GameData().compiled;
    for (u32 i = 0; i < count; ++i) {
        // The payload holds the count, then one file offset per script; an offset of 0 marks an
        // empty slot.
        u32 record = Read_U32(payload + 4 + 4 * i);
        if (record == 0) continue;
        // A record is two u32 values: the name's text offset, then either a code index or the
        // offset of the source text.
        if (!GameFile_Contains(record, 8)) return false;
        u32 nameOffset = Read_U32(g_GameFile.data + record);
        u32 code = Read_U32(g_GameFile.data + record + 4);
        if (!GameFile_TextOk(nameOffset) || (!compiled && !GameFile_TextOk(code))) return false;
        auto* s = new CScript;
        s->name = MEM_STRDUP(GameFile_Text(nameOffset));
        // The same field is read as an index or as a text offset, depending on the game's compiled
        // flag.
        if (compiled) s->codeIndex = (s32)code;
        else s->text = MEM_STRDUP(GameFile_Text(code));
        // If a later record fails, false is returned and the earlier scripts stay in the table.
        g_Script.scripts[i] = s;
    }
    return true;
}

bool Script_Prepare()
{
    for (int i = 0; i < g_Script.count; ++i) {
        CScript* s = g_Script.scripts[i];
        // Empty slots are skipped, and the first failed compile stops preparation.
        if (s == nullptr || s->Compile()) continue;
        char message[1024];
        std::snprintf(message, sizeof message, "COMPILATION ERROR in Script: %s\n%s", s->name != nullptr ? s->name : "",
                      g_Code.lastCompileError != nullptr ? g_Code.lastCompileError : "");
        ShowError(message, true);
        return false;
    }
    return true;
}

int Script_Count()
{
    return g_Script.count;
}

bool Script_Exists(int index)
{
    return index >= 0 && index < g_Script.count && g_Script.scripts[index] != nullptr;
}

CScript* Script_Data(int index)
{
    return Script_Exists(index) ? g_Script.scripts[index] : nullptr;
}

const char* Script_Name(int index)
{
    CScript* s = Script_Data(index);
    // Empty, out-of-range and unnamed slots all give "<undefined>".
    return s != nullptr && s->name != nullptr ? s->name : "<undefined>";
}

int Script_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int i = 0; i < g_Script.count; ++i) {
        CScript* s = g_Script.scripts[i];
        // When names repeat, the lowest matching index wins.
        if (s != nullptr && s->name != nullptr && std::strcmp(s->name, name) == 0) return i;
    }
    return -1;
}

void Script_Set(int index, const char* name, CCode* code)
{
    // Grows the table to index+1 when needed. A negative index or a failed grow deletes code, so
    // the caller gives up ownership either way.
    if (index < 0 || (index >= g_Script.count && !Resize(index + 1))) {
        Code_Delete(code);
        return;
    }
    World_ScriptsChanged();
    // Any existing script at this index is freed and replaced.
    delete g_Script.scripts[index];
    auto* s = new CScript;
    s->name = MEM_STRDUP(name != nullptr ? name : "");
    s->code = code;
    g_Script.scripts[index] = s;
}

// ---- Running --------------------------------------------------------------------------------

bool Script_Run(int index, CInstance* self, CInstance* other, int argc, VMValue* result, const VMValue* args)
{
    CScript* s = Script_Data(index);
    if (s == nullptr) return false;
    CCode* code = s->code;
    // A script with no code, or empty code, counts as run and leaves result untouched.
    if (code == nullptr || code->code == nullptr || code->code->size == 0) return true;
    // The arguments are in scope only for the length of this execution.
    VMArgumentScope arguments(argc, args);
    bool ok = Code_ExecuteScript(self, other, code, result);
    if (!ok) {
        char message[1024];
        // Prefixes the last error with the script's name, for example "In script scr_move:\n...".
        std::snprintf(message, sizeof message, "In script %s:\n%s", Script_Name(index),
                      g_Code.lastCompileError != nullptr ? g_Code.lastCompileError : "");
        Code_SetCompileError(message);
    }
    return ok;
}
