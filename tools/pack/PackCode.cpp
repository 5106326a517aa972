// Compiling the game's code in the packer's own process with the runner's
// compiler (or the byte-code assembler), and turning the ids the compiler
// resolved back into names for VARI and FUNC.
#include "pack/PackCode.h"

#include <cstdlib>
#include <cstring>
#include <functional>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/Compiler.h"
#include "Code/Constants.h"
#include "Code/ErrorReport.h"
#include "Code/ResourceNames.h"
#include "Code/StringTable.h"
#include "Code/VMOpcodes.h"
#include "Run/Run_Global.h"
#include "Run/Run_World.h"
#include "Runner/Runner_Seams.h"
#include "Script/Script_Main.h"
#include "Code/VariableAccess.h"
#include "Code/VariableNames.h"
#include "Function/iPad/Platform_Registration.h"
#include "Variable/Variable_BuiltIn.h"
#include "asm/VMAssembler.h"

namespace twpack {

namespace {

// The game being compiled: its names for the resource lookups and Builtin_Find.
const Game* g_Game = nullptr;

template <typename T>
int FindIn(const std::vector<T>& items, const char* name)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].name == name) return (int)i;
    return -1;
}

int FindObject(const char* name) { return FindIn(g_Game->objects, name); }
int FindScript(const char* name) { return FindIn(g_Game->scripts, name); }
int FindRoom(const char* name) { return FindIn(g_Game->rooms, name); }
int FindPath(const char* name) { return FindIn(g_Game->paths, name); }
int FindTimeline(const char* name) { return FindIn(g_Game->timelines, name); }
int FindShader(const char* name) { return FindIn(g_Game->shaders, name); }
int FindSprite(const char* name) { return FindIn(g_Game->sprites, name); }
int FindBackground(const char* name) { return FindIn(g_Game->backgrounds, name); }
int FindFont(const char* name) { return FindIn(g_Game->fonts, name); }
// The older sound layer's names (the first sound of a name) and the audio
// engine's (the last).
int FindSound(const char* name) { return FindIn(g_Game->sounds, name); }
int FindAudio(const char* name)
{
    for (size_t i = g_Game->sounds.size(); i-- > 0;)
        if (g_Game->sounds[i].name == name) return (int)i;
    return -1;
}

// The game's extension function of that name (the first package that has
// one decides) or id, as the runner finds them.
const ExtensionFunction* ExtensionWith(const std::function<bool(const ExtensionFunction&)>& match)
{
    for (const ExtensionPackage& p : g_Game->extensions)
        for (const ExtensionFile& f : p.files)
            for (const ExtensionFunction& fn : f.functions)
                if (match(fn)) return &fn;
    return nullptr;
}

// The game world with the game's extension functions, which the packer
// does not call.
class PackWorld : public CGameWorld {
public:
    int ExtensionFind(const char* name) override
    {
        const ExtensionFunction* fn = ExtensionWith([name](const ExtensionFunction& f) { return f.name == name; });
        return fn != nullptr ? fn->id : -1;
    }
    int ExtensionArgCount(int id) override
    {
        const ExtensionFunction* fn = ExtensionWith([id](const ExtensionFunction& f) { return f.id == id; });
        if (fn == nullptr) return -100;
        return fn->anyArgs ? -1 : (int)fn->args.size();
    }
    bool ExtensionCall(int, int, VMValue*, VMValue*) override { return false; }
};

// Installs the game's names for the compiler (its scripts as entries of the
// script table, so calls resolve to them) and puts back what was there.
class GameScope {
public:
    explicit GameScope(const Game& game)
    {
        g_Game = &game;
        for (int k = 0; k < RESOURCE_KIND_COUNT; ++k) m_Finders[k] = Resource_GetFinder((ResourceKind)k);
        Script_Reset();
        for (size_t i = 0; i < game.scripts.size(); ++i) Script_Set((int)i, game.scripts[i].name.c_str(), nullptr);
        Resource_SetFinder(RESOURCE_OBJECT, FindObject);
        Resource_SetFinder(RESOURCE_SCRIPT, FindScript);
        Resource_SetFinder(RESOURCE_ROOM, FindRoom);
        Resource_SetFinder(RESOURCE_PATH, FindPath);
        Resource_SetFinder(RESOURCE_TIMELINE, FindTimeline);
        Resource_SetFinder(RESOURCE_SHADER, FindShader);
        Resource_SetFinder(RESOURCE_SPRITE, FindSprite);
        Resource_SetFinder(RESOURCE_BACKGROUND, FindBackground);
        Resource_SetFinder(RESOURCE_FONT, FindFont);
        Resource_SetFinder(RESOURCE_SOUND, game.options.newAudio ? nullptr : FindSound);
        Resource_SetFinder(RESOURCE_AUDIO, game.options.newAudio ? FindAudio : nullptr);
        m_World = World_Get();
        World_Set(&m_PackWorld);
    }
    ~GameScope()
    {
        World_Set(m_World);
        Script_Reset();
        for (int k = 0; k < RESOURCE_KIND_COUNT; ++k) Resource_SetFinder((ResourceKind)k, m_Finders[k]);
        g_Game = nullptr;
    }

private:
    ResourceFindFunction m_Finders[RESOURCE_KIND_COUNT];
    PackWorld m_PackWorld;
    IWorld* m_World = nullptr;
};

// The built-in functions, variables and constants the runner registers, once
// per process.
void InitEngine()
{
    static bool done = false;
    if (done) return;
    done = true;
    if (!MemoryManager::Initialised()) MemoryManager::Init();
    World_SetDefault(GameWorld());
    // The registration's labels are engine lines, not the packer's.
    bool shown = Console_Shown(ConsoleLevel::Engine);
    Console_SetShown(ConsoleLevel::Engine, false);
    if (g_BuiltinCount == 0) InitTWLFunctions();
    if (Variable_BuiltinCount() == 0) {
        Variable_InitBuiltins();
        OS_RegisterVariables();
    }
    if (Constant_FindNoCase("c_white") == nullptr) {
        Constants_RegisterBuiltins();
        OS_RegisterConstants();
        Game_RegisterConstants();
    }
    Console_SetShown(ConsoleLevel::Engine, shown);
}

// The byte offset of a line (1-based) and column (1-based, bytes without
// carriage returns, as the compiler counts them) in text.
size_t OffsetOf(const std::string& text, int line, int column)
{
    size_t at = 0;
    for (int l = 1; l < line && at < text.size(); ++at)
        if (text[at] == '\n') ++l;
    for (int c = 1; c < column && at < text.size() && text[at] != '\n'; ++at)
        if (text[at] != '\r') ++c;
    return at;
}

// Where line and column of code stand: in its file, or in the manifest for
// inline code (the manifest column of that byte).
SourcePlace PlaceIn(const Code& code, int line, int column)
{
    SourcePlace place = code.place;
    if (line <= 0) return place;
    if (!code.inlineText) {
        place.line = code.place.line + line - 1;
        place.column = column;
        return place;
    }
    size_t offset = OffsetOf(code.text, line, column > 0 ? column : 1);
    if (offset < code.columns.size()) place.column = code.columns[offset];
    return place;
}

// A compile error as a diagnostic at its place: the compiler's text reads
// "Error in code at line N:\n   <line>\n\nat position P: <message>".
Diagnostic CompileError(const Code& code, const std::string& name, const std::string& text)
{
    int line = 0, column = 0;
    std::string message = text;
    size_t at = text.find("at line ");
    if (at != std::string::npos) line = std::atoi(text.c_str() + at + 8);
    size_t pos = text.find("at position ");
    if (pos != std::string::npos) {
        column = std::atoi(text.c_str() + pos + 12);
        size_t colon = text.find(": ", pos);
        if (colon != std::string::npos) message = text.substr(colon + 2);
    }
    return Diagnostic{PlaceIn(code, line, column), name + ": " + message};
}

// Evaluates the game's constants as the runner will at start-up and adds
// them to the engine's table, so code compiled here sees them.
void DefineConstants(const Game& game, std::vector<Diagnostic>* errors)
{
    for (const Constant& c : game.options.constants) {
        VMValue value{};
        g_Code.errorFlag = false;
        MEM_FREE(g_Code.lastCompileError);
        g_Code.lastCompileError = nullptr;
        if (Compile_ConstantText(c.value.c_str(), &value)) {
            Constant_Add(c.name.c_str(), &value);
        } else {
            // "Error in expression: <text>\n position P: <message>"
            std::string reason = "it is not a constant expression";
            if (g_Code.lastCompileError != nullptr) {
                std::string text = g_Code.lastCompileError;
                size_t pos = text.rfind(" position ");
                size_t colon = pos == std::string::npos ? pos : text.find(": ", pos);
                if (colon != std::string::npos) reason = text.substr(colon + 2);
            }
            errors->push_back(Diagnostic{c.place, "constant " + c.name + " has a value that cannot be evaluated (" +
                                                      reason + "): " + c.value});
        }
        Value_Free(&value);
    }
    g_Code.errorFlag = false;
}

// Finds the references of the words: variable operands of pushes and
// stores, and the function ids of calls.
bool Link(const std::vector<uint32_t>& words, const std::string& name, const Code& code, CodeEntry* entry,
          std::vector<Diagnostic>* errors)
{
    for (size_t pos = 0; pos < words.size();) {
        uint32_t w = words[pos];
        uint32_t slot = VM_Slot(w);
        uint32_t first = VM_FirstType(w);
        size_t at = pos;
        ++pos;
        if (!VM_HasOperand(w)) continue;
        size_t operandWords = (size_t)VM_OperandSize((int)first) / 4;
        if (pos + operandWords > words.size()) {
            errors->push_back(Diagnostic{code.place, name + ": byte code ends inside an operand"});
            return false;
        }
        bool variable = (slot == VMOP_PUSH && first == VMT_VARIABLE) || slot == VMOP_POP;
        if (variable && operandWords == 1) {
            int id = (int)(words[pos] & VMREF_ID_MASK);
            entry->variables.emplace_back((int)at, Variable_GetName(id));
        } else if (slot == VMOP_CALL && operandWords == 1) {
            int id = (int)words[pos];
            std::string fn;
            if (id >= 0 && id < g_BuiltinCount) fn = g_Builtins[id].name;
            else if (id == FUNCTION_SCRIPT_EXECUTE) fn = "script_execute";
            else if (id >= FUNCTION_EXTENSION_BASE) {
                int wanted = id - FUNCTION_EXTENSION_BASE;
                auto match = [wanted](const ExtensionFunction& f) { return f.id == wanted; };
                if (const ExtensionFunction* e = ExtensionWith(match)) fn = e->name;
            } else if (id >= FUNCTION_SCRIPT_BASE && id - FUNCTION_SCRIPT_BASE < (int)g_Game->scripts.size())
                fn = g_Game->scripts[(size_t)(id - FUNCTION_SCRIPT_BASE)].name;
            if (fn.empty()) {
                errors->push_back(Diagnostic{code.place, name + ": a call to function id " + std::to_string(id) +
                                                             ", which names no built-in or script"});
                return false;
            }
            entry->functions.emplace_back((int)at, fn);
        }
        pos += operandWords;
    }
    return true;
}

// Compiles (or assembles) one piece of code; false with a diagnostic.
bool CompileOne(const Code& code, const std::string& name, bool keep, CodeEntry* entry,
                std::vector<Diagnostic>* errors)
{
    std::vector<uint32_t> words;
    if (code.assembly) {
        VMAsmError e;
        if (!VMAsm_Assemble(code.text, VMAsm_EngineHooks(), &words, &e)) {
            errors->push_back(Diagnostic{PlaceIn(code, e.line, 0), name + ": " + e.message});
            return false;
        }
    } else {
        CCode c;
        CCode_FromSource(&c, code.text.c_str(), false);
        g_Code.errorFlag = false;
        if (!CCode_Compile(&c, name.c_str())) {
            std::string text = g_Code.lastCompileError != nullptr ? g_Code.lastCompileError : "the code does not compile";
            errors->push_back(CompileError(code, name, text));
            return false;
        }
        if (c.code != nullptr)
            for (u32 i = 0; i + 4 <= c.code->size; i += 4) words.push_back(Read32(c.code->data + i));
        if (keep && c.lineTable != nullptr)
            for (u32 i = 0; i + 4 <= c.lineTable->size; i += 4) entry->lineTable.push_back(Read32(c.lineTable->data + i));
    }
    if (!keep) return true;
    entry->name = name;
    entry->source = code.text;
    if (!Link(words, name, code, entry, errors)) return false;
    entry->words = std::move(words);
    return true;
}

}  // namespace

uint32_t Read32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

bool Pack_PrepareCode(const Game& game, const PackSettings& settings, PackContext* ctx,
                      std::vector<Diagnostic>* errors)
{
    bool compiled = settings.mode == CodeMode::Compiled;
    if (!compiled) {
        // Assembly has no source form.
        bool ok = true;
        Pack_ForEachCode(game, [&](const Code& code, const std::string& name) {
            if (code.assembly) {
                errors->push_back(Diagnostic{code.place, name + ": assembly code needs --compiled"});
                ok = false;
            }
        });
        if (!ok || !settings.check) return ok;
    }

    InitEngine();
    GameScope scope(game);
    size_t before = errors->size();
    DefineConstants(game, errors);
    // String constants are numbered from 0 in the packed file.
    if (compiled) StringTable_Clear();

    Pack_ForEachCode(game, [&](const Code& code, const std::string& name) {
        CodeEntry entry;
        if (!CompileOne(code, name, compiled, &entry, errors) || !compiled) return;
        ctx->code.index[&code] = (int)ctx->code.entries.size();
        ctx->code.entries.push_back(std::move(entry));
    });
    if (compiled) {
        for (int i = 0; i < StringTable_Count(); ++i) {
            int length = 0;
            const char* text = StringTable_Get(i, &length);
            ctx->code.strings.emplace_back(text != nullptr ? text : "", text != nullptr ? (size_t)length : 0);
        }
    }
    return errors->size() == before;
}

}  // namespace twpack
