// Compiling the game's code in the packer's own process with the runner's
// compiler (or the byte-code assembler), and turning the ids the compiler
// resolved back into names for VARI and FUNC.
#include "pack/PackCode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/BuiltinReferenceData.h"
#include "Code/Code.h"
#include "Code/CodeNode.h"
#include "Code/Code_State.h"
#include "Code/Compiler.h"
#include "Code/Constants.h"
#include "Code/ErrorReport.h"
#include "Code/Lexer.h"
#include "Code/Parser.h"
#include "Code/ResourceNames.h"
#include "Code/StringTable.h"
#include "Code/VMOpcodes.h"
#include "Run/Run_Global.h"
#include "Run/Run_World.h"
#include "Runner/Tarnwick.h"
#include "Script/Script_Main.h"
#include "Code/VariableAccess.h"
#include "Code/VariableNames.h"
#include "Function/iPad/Platform_Registration.h"
#include "Variable/Variable_BuiltIn.h"
#include "asm/VMAssembler.h"
#include "pack/ManifestKeys.h"

namespace twpack {

namespace {

// The game being compiled: its names for the resource lookups and Builtin_Find.
const Game* g_Game = nullptr;
// The names of the functions its code can call, for suggestions: made at
// the first call of an unknown one, let go with the game.
std::unique_ptr<NameList> g_FunctionNames;

// The resources of one kind by exact name (the keys are the game's own
// texts): the first of a name, or the last when the last one counts.
using NameIndex = std::unordered_map<std::string_view, int>;

template <typename T>
NameIndex IndexOf(const std::vector<T>& items, bool lastCounts = false)
{
    NameIndex index;
    index.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (lastCounts) index[items[i].name] = (int)i;
        else index.emplace(items[i].name, (int)i);
    }
    return index;
}

// The game's names, indexed once when its compiling starts. The older
// sound layer finds the first sound of a name, the audio engine the last.
struct GameNames {
    explicit GameNames(const Game& game)
        : objects(IndexOf(game.objects)), scripts(IndexOf(game.scripts)), rooms(IndexOf(game.rooms)),
          paths(IndexOf(game.paths)), timelines(IndexOf(game.timelines)), shaders(IndexOf(game.shaders)),
          sprites(IndexOf(game.sprites)), backgrounds(IndexOf(game.backgrounds)), fonts(IndexOf(game.fonts)),
          sounds(IndexOf(game.sounds)), audio(IndexOf(game.sounds, true))
    {
    }
    NameIndex objects, scripts, rooms, paths, timelines, shaders, sprites, backgrounds, fonts, sounds, audio;
};
std::unique_ptr<GameNames> g_Names;

int FindIn(const NameIndex& index, const char* name)
{
    if (name == nullptr) return -1;
    auto it = index.find(name);
    return it != index.end() ? it->second : -1;
}

int FindObject(const char* name) { return FindIn(g_Names->objects, name); }
int FindScript(const char* name) { return FindIn(g_Names->scripts, name); }
int FindRoom(const char* name) { return FindIn(g_Names->rooms, name); }
int FindPath(const char* name) { return FindIn(g_Names->paths, name); }
int FindTimeline(const char* name) { return FindIn(g_Names->timelines, name); }
int FindShader(const char* name) { return FindIn(g_Names->shaders, name); }
int FindSprite(const char* name) { return FindIn(g_Names->sprites, name); }
int FindBackground(const char* name) { return FindIn(g_Names->backgrounds, name); }
int FindFont(const char* name) { return FindIn(g_Names->fonts, name); }
int FindSound(const char* name) { return FindIn(g_Names->sounds, name); }
int FindAudio(const char* name) { return FindIn(g_Names->audio, name); }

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
        g_Names = std::make_unique<GameNames>(game);
        g_FunctionNames.reset();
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
        g_FunctionNames.reset();
        World_Set(m_World);
        Script_Reset();
        for (int k = 0; k < RESOURCE_KIND_COUNT; ++k) Resource_SetFinder((ResourceKind)k, m_Finders[k]);
        g_Names.reset();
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
    InitTWLFunctions();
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

// Where byte offset of text stands: line and column as the compiler counts
// them (1-based; carriage returns take no column).
SourcePlace PlaceOfOffset(const Code& code, size_t offset)
{
    int line = 1, column = 1;
    for (size_t i = 0; i < offset && i < code.text.size(); ++i) {
        if (code.text[i] == '\n') {
            ++line;
            column = 1;
        } else if (code.text[i] != '\r') {
            ++column;
        }
    }
    return PlaceIn(code, line, column);
}

// The packer's words after an error or warning at offset of code's text
// that follows a string running over a line end: where that string opened,
// in the file the diagnostic names ("" when no such string precedes).
std::string StringHint(const Code& code, size_t offset)
{
    int open = Lexer_StringOverLineBefore(code.text.c_str(), (int)offset);
    if (open < 0) return "";
    SourcePlace place = PlaceOfOffset(code, (size_t)open);
    return " (" + Compile_StringHint(place.line, place.column) + ")";
}

// Calls fn(word, variable, store, operand) for each one-word operand of a
// variable push or store (variable true; store for a store) and of a call
// (variable false). False when the words end inside an operand.
template <typename Fn>
bool ForEachReference(const std::vector<uint32_t>& words, Fn fn)
{
    for (size_t pos = 0; pos < words.size();) {
        uint32_t w = words[pos];
        uint32_t slot = VM_Slot(w);
        uint32_t first = VM_FirstType(w);
        size_t at = pos++;
        if (!VM_HasOperand(w)) continue;
        size_t operandWords = (size_t)VM_OperandSize((int)first) / 4;
        if (pos + operandWords > words.size()) return false;
        if (operandWords == 1) {
            bool store = slot == VMOP_POP;
            if ((slot == VMOP_PUSH && first == VMT_VARIABLE) || store) fn(at, true, store, words[pos]);
            else if (slot == VMOP_CALL) fn(at, false, false, words[pos]);
        }
        pos += operandWords;
    }
    return true;
}

// The functions game code can call: built-ins, the game's scripts and
// extension functions.
const NameList& FunctionNames()
{
    if (g_FunctionNames == nullptr) {
        std::vector<std::string> names;
        for (int i = 0; i < g_BuiltinCount; ++i) names.emplace_back(g_Builtins[i].name);
        for (const Script& sc : g_Game->scripts) names.push_back(sc.name);
        for (const ExtensionPackage& p : g_Game->extensions)
            for (const ExtensionFile& f : p.files)
                for (const ExtensionFunction& fn : f.functions) names.push_back(fn.name);
        g_FunctionNames = std::make_unique<NameList>(std::move(names));
    }
    return *g_FunctionNames;
}

// The name of function id as game code calls it, or "".
std::string FunctionName(int id)
{
    if (id >= 0 && id < g_BuiltinCount) return g_Builtins[id].name;
    if (id >= FUNCTION_EXTENSION_BASE) {
        int wanted = id - FUNCTION_EXTENSION_BASE;
        auto match = [wanted](const ExtensionFunction& f) { return f.id == wanted; };
        if (const ExtensionFunction* e = ExtensionWith(match)) return e->name;
        return "";
    }
    if (id >= FUNCTION_SCRIPT_BASE && id - FUNCTION_SCRIPT_BASE < (int)g_Game->scripts.size())
        return g_Game->scripts[(size_t)(id - FUNCTION_SCRIPT_BASE)].name;
    if (id == FUNCTION_SCRIPT_EXECUTE) return "script_execute";
    return "";
}

std::string Arguments(int n)
{
    return std::to_string(n) + (n == 1 ? " argument" : " arguments");
}

// The packer's words after the compiler's message: the function an unknown
// name is nearest to, the counts a call takes.
std::string Explained(const std::string& message)
{
    const std::string unknown = "Unknown function or script: ";
    if (message.rfind(unknown, 0) == 0) {
        return message + Pack_DidYouMean(message.substr(unknown.size()), FunctionNames());
    }
    if (message.rfind("Wrong number of arguments", 0) == 0 && g_Code.lastCompileCallId >= 0) {
        std::string fn = FunctionName(g_Code.lastCompileCallId);
        int takes = Builtin_GetArgCount(g_Code.lastCompileCallId);
        int given = g_Code.lastCompileCallArgs;
        if (fn.empty()) return message;
        if (takes >= 0) return message + " (" + fn + " takes " + Arguments(takes) + ", not " + std::to_string(given) + ")";
        return message + " (a call takes at most " + Arguments(PARSER_MAX_ARGUMENTS) + ", not " +
               std::to_string(given) + ")";
    }
    return message;
}

// A compile error as a diagnostic at its place: the compiler's text reads
// "Error in code at line N:\n   <line>\n\nat position P: <message>". An
// unclosed string is the error, at its opening quote, whatever the compiler
// stumbled on after it.
Diagnostic CompileError(const Code& code, const std::string& name, const std::string& text)
{
    int quote = Lexer_UnclosedString(code.text.c_str());
    if (quote >= 0) {
        std::string mark(1, code.text[(size_t)quote]);
        return Diagnostic{PlaceOfOffset(code, (size_t)quote), name + ": this string is never closed (no closing " +
                                                                  mark + ")" + StringHint(code, (size_t)quote)};
    }
    int line = 0, column = 0;
    std::string message = text;
    size_t at = text.find("at line ");
    if (at != std::string::npos) line = std::atoi(text.c_str() + at + 8);
    size_t pos = text.find("at position ");
    if (pos != std::string::npos) {
        column = std::atoi(text.c_str() + pos + 12);
        size_t colon = text.find(": ", pos);
        // The compiler's own line about a string over a line end follows the
        // message; the packer says it with the string's place in the file.
        if (colon != std::string::npos) message = text.substr(colon + 2, text.find('\n', colon) - colon - 2);
    }
    std::string hint = line > 0 ? StringHint(code, OffsetOf(code.text, line, column > 0 ? column : 1)) : "";
    return Diagnostic{PlaceIn(code, line, column), name + ": " + Explained(message) + hint};
}

// What the byte code of the whole game reads, assigns and calls, for the
// warnings: the first read and call of each name, in the order met.
struct CodeUse {
    std::string name;  // the variable or function
    std::string code;  // the code's name ("Object.o.Step.0")
    SourcePlace place;
};
struct CodeScan {
    std::set<std::string> assigned;
    std::vector<CodeUse> reads;
    std::set<std::string> read;
    std::vector<CodeUse> calls;
    std::set<std::string> called;
};

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The offset of name as a whole word in text from offset on, or offset.
size_t WordFrom(const std::string& text, size_t offset, const std::string& name)
{
    for (size_t at = text.find(name, offset); at != std::string::npos; at = text.find(name, at + 1)) {
        bool before = at > 0 && IsNameChar(text[at - 1]);
        bool after = at + name.size() < text.size() && IsNameChar(text[at + name.size()]);
        if (!before && !after) return at;
    }
    return offset;
}

// Records what words read, assign and call; places come from the line
// table (code offset, source offset pairs: the statement's place, then
// the name's first whole-word place from there), else the code's own place.
void ScanWords(const std::vector<uint32_t>& words, const std::vector<uint32_t>& lines, const Code& code,
               const std::string& codeName, CodeScan* scan)
{
    auto use = [&](size_t word, const std::string& name) {
        uint32_t offset = (uint32_t)(word * 4);
        const uint32_t* found = nullptr;
        for (size_t i = 0; i + 1 < lines.size(); i += 2) {
            if (lines[i] > offset) break;
            found = &lines[i + 1];
        }
        SourcePlace place = found != nullptr ? PlaceOfOffset(code, WordFrom(code.text, *found, name)) : code.place;
        return CodeUse{name, codeName, place};
    };
    ForEachReference(words, [&](size_t at, bool variable, bool store, uint32_t operand) {
        if (!variable) {
            std::string fn = FunctionName((int)operand);
            if (!fn.empty() && scan->called.insert(fn).second) scan->calls.push_back(use(at, fn));
            return;
        }
        int id = (int)(operand & VMREF_ID_MASK);
        if (id < VARIABLE_USER_BASE) return;
        std::string name = Variable_GetName(id);
        if (store) scan->assigned.insert(name);
        else if (scan->read.insert(name).second) scan->reads.push_back(use(at, name));
    });
}

// The names a variable's name may be a typo of: the game's resources and
// constants.
NameList ResourceNames(const Game& game)
{
    std::vector<std::string> names;
    auto add = [&names](const auto& items) {
        for (const auto& item : items) names.push_back(item.name);
    };
    add(game.objects);
    add(game.rooms);
    add(game.scripts);
    add(game.sprites);
    add(game.vectorSprites);
    add(game.backgrounds);
    add(game.sounds);
    add(game.paths);
    add(game.timelines);
    add(game.fonts);
    add(game.shaders);
    add(game.options.constants);
    return NameList(std::move(names));
}

// The warnings of the whole game's code.
void WarnAbout(const Game& game, const CodeScan& scan, std::vector<Diagnostic>* warnings)
{
    const NameList resources = ResourceNames(game);
    for (const CodeUse& r : scan.reads) {
        if (scan.assigned.count(r.name) != 0) continue;
        std::string near = resources.Nearest(r.name);
        if (near.empty() || near == r.name) continue;
        warnings->push_back(
            Diagnostic{r.place, r.code + ": " + r.name + " is read but never assigned" + Pack_Suggest(near), true});
    }
    if (!game.options.newAudio) {
        for (const CodeUse& c : scan.calls) {
            if (c.name.rfind("audio_", 0) != 0 || c.name == "audio_system") continue;
            warnings->push_back(Diagnostic{c.place, c.code + ": " + c.name + " does nothing: the options choose the "
                                                    "older sound layer (sound_* functions); set \"new_audio\": true "
                                                    "in options for the audio engine", true});
        }
    }
}

// The kinds of each built-in's arguments as the reference data gives them
// (tools/reference/builtins.txt, whose header describes its lines): the
// kind written with the argument ("obj:object"), else that of an "arg" line
// of the function's area, else of one before the first area; "" when none
// says. repeats: the last kind stands for any number more.
struct ArgumentKinds {
    std::vector<std::string> kinds;
    bool repeats = false;
};

const std::map<std::string, ArgumentKinds>& BuiltinArgumentKinds()
{
    static const std::map<std::string, ArgumentKinds> table = [] {
        const BuiltinReference& reference = BuiltinReference_Get();
        std::map<std::string, ArgumentKinds> kinds;
        for (const BuiltinReferenceFunction& f : reference.functions) {
            if (f.arguments.empty() || f.arguments[0].name.empty()) continue;
            ArgumentKinds& k = kinds[f.name];
            k.repeats = f.repeats;
            for (const BuiltinReferenceArgument& a : f.arguments) {
                std::string kind = a.kind;
                for (size_t area : {f.area, (size_t)0}) {
                    auto it = reference.areaKinds[area].find(a.name);
                    if (kind.empty() && it != reference.areaKinds[area].end()) kind = it->second;
                }
                k.kinds.push_back(kind);
            }
        }
        return kinds;
    }();
    return table;
}

// The kind of argument i (from 0) of the built-in, or "".
std::string ArgumentKind(const std::string& function, int i)
{
    auto it = BuiltinArgumentKinds().find(function);
    if (it == BuiltinArgumentKinds().end() || i < 0 || it->second.kinds.empty()) return "";
    const ArgumentKinds& k = it->second;
    if ((size_t)i < k.kinds.size()) return k.kinds[(size_t)i];
    return k.repeats ? k.kinds.back() : "";
}

// The game's resources by the reference's kinds: which kinds take which
// resource, named by the noun messages use. "resource" takes any.
struct ResourceKind {
    const char* noun;
    int (*find)(const char* name);
};
const ResourceKind kResourceKinds[] = {
    {"sprite", FindSprite}, {"background", FindBackground}, {"font", FindFont},
    {"sound", FindSound},   {"room", FindRoom},             {"path", FindPath},
    {"script", FindScript}, {"object", FindObject},         {"timeline", FindTimeline},
    {"shader", FindShader},
};
// Argument kinds that take a resource of another kind's name: a playing
// sound's id (or a sound), an instance (or an object).
const std::pair<const char*, const char*> kKindTakes[] = {{"voice", "sound"}, {"instance", "object"}};

// The noun of the resource of the game being compiled named text that an
// argument of kind takes, or null.
const char* ResourceFor(const std::string& kind, const std::string& text)
{
    std::string wanted = kind;
    for (const auto& [argKind, resource] : kKindTakes)
        if (kind == argKind) wanted = resource;
    for (const ResourceKind& r : kResourceKinds)
        if ((wanted == r.noun || wanted == "resource") && r.find(text.c_str()) >= 0) return r.noun;
    return nullptr;
}

// Warns about each text constant passed to a built-in where it takes a
// resource, when the text is the name of such a resource: a text is not the
// resource (most built-ins read it as 0, the first one).
void WarnQuotedResources(const CodeNode& node, const Code& code, const std::string& codeName,
                         std::vector<Diagnostic>* warnings)
{
    if (node.kind == NODE_CALL && ((node.id >= 0 && node.id < g_BuiltinCount) || node.id == FUNCTION_SCRIPT_EXECUTE)) {
        std::string function = FunctionName(node.id);
        for (int i = 0; i < node.childCount; ++i) {
            const CodeNode& arg = node.children[i];
            if (arg.kind != NODE_CONSTANT || arg.value.Kind() != VALUE_STRING || arg.value.str == nullptr) continue;
            std::string text = arg.value.str;
            const char* noun = ResourceFor(ArgumentKind(function, i), text);
            if (noun == nullptr) continue;
            // A string's node stands at the character after its quote.
            size_t at = (size_t)std::max(arg.position, 0);
            if (at > 0 && at <= code.text.size() && (code.text[at - 1] == '"' || code.text[at - 1] == '\'')) --at;
            warnings->push_back(Diagnostic{PlaceOfOffset(code, at),
                                           codeName + ": " + function + "'s argument " + std::to_string(i + 1) +
                                               " is the text \"" + text + "\"; the " + noun + " " + text +
                                               " is meant without quotes",
                                           true});
        }
    }
    for (int i = 0; i < node.childCount; ++i) WarnQuotedResources(node.children[i], code, codeName, warnings);
}

// Evaluates the game's constants as the runner will at start-up and adds
// them to the engine's table, so code compiled here sees them.
void DefineConstants(const Game& game, std::vector<Diagnostic>* errors)
{
    for (const Constant& c : game.options.constants) {
        VMValue value{};
        Code_ClearError();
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
                std::replace(reason.begin(), reason.end(), '\n', ' ');
            }
            errors->push_back(Diagnostic{c.place, "constant " + c.name + " has a value that cannot be evaluated (" +
                                                      reason + "): " + c.value});
        }
        Value_Free(&value);
    }
    Code_ClearErrorFlag();
}

// Finds the references of the words: variable operands of pushes and
// stores, and the function ids of calls.
bool Link(const std::vector<uint32_t>& words, const std::string& name, const Code& code, CodeEntry* entry,
          std::vector<Diagnostic>* errors)
{
    bool ok = true;
    bool whole = ForEachReference(words, [&](size_t at, bool variable, bool, uint32_t operand) {
        if (!ok) return;
        if (variable) {
            entry->variables.emplace_back((int)at, Variable_GetName((int)(operand & VMREF_ID_MASK)));
            return;
        }
        std::string fn = FunctionName((int)operand);
        if (fn.empty()) {
            errors->push_back(Diagnostic{code.place, name + ": a call to function id " + std::to_string((int)operand) +
                                                         ", which names no built-in or script"});
            ok = false;
            return;
        }
        entry->functions.emplace_back((int)at, fn);
    });
    if (!whole) {
        errors->push_back(Diagnostic{code.place, name + ": byte code ends inside an operand"});
        return false;
    }
    return ok;
}

// Compiles (or assembles) one piece of code; false with a diagnostic. What
// it reads, assigns and calls goes into scan; a string left open that still
// compiles is a warning.
bool CompileOne(const Code& code, const std::string& name, bool keep, CodeEntry* entry,
                std::vector<Diagnostic>* errors, CodeScan* scan, std::vector<Diagnostic>* warnings)
{
    std::vector<uint32_t> words;
    std::vector<uint32_t> lines;
    if (code.assembly) {
        VMAsmError e;
        if (!VMAsm_Assemble(code.text, VMAsm_EngineHooks(), &words, &e)) {
            errors->push_back(Diagnostic{PlaceIn(code, e.line, 0), name + ": " + e.message});
            return false;
        }
    } else {
        CCode c;
        CCode_FromSource(&c, code.text.c_str(), false);
        Code_ClearErrorFlag();
        Code_ClearLastCompileCall();
        if (!CCode_Compile(&c, name.c_str())) {
            std::string text = g_Code.lastCompileError != nullptr ? g_Code.lastCompileError : "the code does not compile";
            errors->push_back(CompileError(code, name, text));
            return false;
        }
        if (c.code != nullptr)
            for (u32 i = 0; i + 4 <= c.code->size; i += 4) words.push_back(Read32(c.code->data + i));
        if (c.lineTable != nullptr)
            for (u32 i = 0; i + 4 <= c.lineTable->size; i += 4) lines.push_back(Read32(c.lineTable->data + i));
        WarnQuotedResources(c.tree, code, name, warnings);
        int quote = Lexer_UnclosedString(code.text.c_str());
        if (quote >= 0)
            warnings->push_back(Diagnostic{PlaceOfOffset(code, (size_t)quote),
                                           name + ": this string is never closed; it runs to the end of the code" +
                                               StringHint(code, (size_t)quote),
                                           true});
    }
    ScanWords(words, lines, code, name, scan);
    if (!keep) return true;
    entry->lineTable = lines;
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
                      std::vector<Diagnostic>* errors, std::vector<Diagnostic>* warnings)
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

    CodeScan scan;
    Pack_ForEachCode(game, [&](const Code& code, const std::string& name) {
        CodeEntry entry;
        if (!CompileOne(code, name, compiled, &entry, errors, &scan, warnings) || !compiled) return;
        ctx->code.index[&code] = (int)ctx->code.entries.size();
        ctx->code.entries.push_back(std::move(entry));
    });
    WarnAbout(game, scan, warnings);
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
