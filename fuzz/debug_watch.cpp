// The debugger's watches: a watch request as a peer sends it (command 9's
// parameters: the watches' byte code, the names to link into it, their
// string tables), read, linked, checked and run as the link runs it, with an
// IDE attached, under an instruction budget. Input: byte 0 bit 0 set runs
// the watches in code stopped at a breakpoint (its locals, self and other),
// clear on the watch instance; the rest is the parameters.
#include "FuzzSupport.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Base/EngineExit.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/VM.h"
#include "Code/VMOpcodes.h"
#include "Code/VMValue.h"
#include "Code/VariableAccess.h"
#include "Code/VariableList.h"
#include "Code/VariableNames.h"
#include "Debug/Debug_Handles.h"
#include "Debug/Debug_Protocol.h"
#include "Debug/Debugger.h"
#include "Networking/Network_Protocol.h"
#include "Object/Instance_Class.h"

namespace {

// The code a stopped watch runs in: locals, an array and a text, stopped at
// its last instruction.
constexpr char kStoppedSource[] =
    "var loc, txt, arr; loc = 5; txt = \"local\"; arr[2] = loc; x = 3; other_value = txt; exit;";

std::vector<u8> g_request;

void Serve()
{
    ProcessDebugPacket(nullptr, g_request.data(), (int)g_request.size());
}

// The stop serves the request; a break inside a watch's own code is passed
// over, as the link's break loop passes it over while it answers a request.
int BreakLoop()
{
    if (!g_Debugger.serving) Serve();
    return 0;
}

// Compiled for each input: the game's reset takes its texts away.
void RunStopped()
{
    std::unique_ptr<CCode> code(new CCode);
    CCode_FromSource(code.get(), kStoppedSource, false);
    fuzz::Require(CCode_Compile(code.get(), "fuzz_stopped") && code->code != nullptr, "the stopped code compiles");
    u32 size = code->code->size;
    std::unique_ptr<bool[]> starts(new bool[size / 4]());
    fuzz::Require(DebugCode_Decodes(code->code->data, size, starts.get()), "the stopped code decodes");
    u32 last = 0;
    for (u32 pos = 0; pos < size; pos += 4)
        if (starts[pos / 4]) last = pos;

    std::unique_ptr<CInstance> self(new CInstance);
    self->id = 100001;
    self->objectIndex = -1;
    VMDebuggerHooks hooks = Code_DebuggerHooks();
    hooks.breakLoop = BreakLoop;
    Code_SetDebuggerHooks(hooks);
    Breakpoint_Add((u32*)(void*)(code->code->data + last));
    Breakpoints_Arm();
    try {
        Code_Execute(self.get(), self.get(), code.get(), nullptr);
    } catch (...) {
        Breakpoints_Disarm();
        Breakpoints_Clear();
        throw;
    }
    Breakpoints_Disarm();
    Breakpoints_Clear();
}

// ---- Seeds -----------------------------------------------------------------------------

struct Out {
    std::vector<u8> bytes;
    Out& U8(u8 v) { return Raw(&v, 1); }
    Out& U32(u32 v) { return Raw(&v, 4); }
    Out& String(const std::string& s)
    {
        U32((u32)s.size() + 1);
        return Raw(s.c_str(), s.size() + 1);
    }
    Out& Raw(const void* p, size_t n)
    {
        bytes.insert(bytes.end(), (const u8*)p, (const u8*)p + n);
        return *this;
    }
};

struct Ref {
    std::string name;
    std::vector<u32> offsets;
};

// One watch of the request.
void Watch(Out& o, u32 id, const std::string& text, const std::vector<u32>& words, const std::vector<Ref>& variables,
           const std::vector<Ref>& functions, const std::vector<std::string>& strings, const std::vector<u32>& pushes)
{
    o.U32(id).String(text).U32((u32)words.size() * 4);
    for (u32 w : words) o.U32(w);
    for (const std::vector<Ref>* refs : {&variables, &functions}) {
        o.U32((u32)refs->size());
        for (const Ref& r : *refs) {
            o.String(r.name).U32((u32)r.offsets.size());
            for (u32 off : r.offsets) o.U32(off);
        }
    }
    o.U32((u32)strings.size());
    for (const std::string& s : strings) o.String(s);
    o.U32((u32)pushes.size());
    for (u32 p : pushes) o.U32(p);
}

// The words of an expression as the compiler makes them (names linked
// already; no string constants, whose table the game's reset empties).
std::vector<u32> Compiled(const char* expression)
{
    CCode code;
    CCode_FromSource(&code, expression, true);
    std::vector<u32> words;
    if (CCode_Compile(&code, "seed") && code.code != nullptr) {
        words.resize(code.code->size / 4);
        std::memcpy(words.data(), code.code->data, words.size() * 4);
    }
    return words;
}

void WriteSeed(const char* dir, const std::string& name, u8 mode, const Out& params)
{
    fuzz::WriteSeedFile(dir, name, mode, params.bytes.data(), params.bytes.size());
}

// TW_FUZZ_WRITE_SEEDS=DIR: watch requests, running and stopped.
void WriteSeeds(const char* dir)
{
    constexpr u32 kPushGlobal = 0xC005FFFB;      // push.v global.NAME
    constexpr u32 kPushLocal = 0xC005FFF9;       // push.v local.NAME
    constexpr u32 kVariableRef = (1u << 31) | (1u << 29);
    constexpr u32 kCall = 0xDA020000;            // call, no arguments
    constexpr u32 kConvStringToVariable = 0x03560000;
    constexpr u32 kBranchToItself = 0xB7000000;
    const std::vector<Ref> none;
    const std::vector<std::string> noStrings;

    Out linked;
    linked.U32(4);
    Watch(linked, 1, "global.answer", {kPushGlobal, kVariableRef}, {{"answer", {0}}}, none, noStrings, {});
    Watch(linked, 2, "\"hello\"", {0, 1, kConvStringToVariable}, none, none, {"first", "hello"}, {4});
    Watch(linked, 3, "random_get_seed()", {kCall, 0}, none, {{"random_get_seed", {0}}}, noStrings, {});
    Watch(linked, 4, "id", {0xC005FFFF, kVariableRef}, {{"id", {0}}}, none, noStrings, {});
    WriteSeed(dir, "seed_linked", 0, linked);

    Out compiled;
    const char* expressions[] = {
        "global.answer * 2 + 1",
        "abs(-3) + sqrt(16) * point_distance(0, 0, 3, 4)",
        "string(x) + chr(65)",
        "ds_list_size(ds_list_create())",
        "x > 2 && y < 5 || !visible",
    };
    compiled.U32((u32)(sizeof expressions / sizeof expressions[0]));
    u32 id = 10;
    for (const char* e : expressions) Watch(compiled, id++, e, Compiled(e), none, none, noStrings, {});
    WriteSeed(dir, "seed_compiled", 0, compiled);

    Out locals;
    locals.U32(3);
    Watch(locals, 1, "loc", {kPushLocal, kVariableRef}, {{"loc", {0}}}, none, noStrings, {});
    Watch(locals, 2, "arr", {kPushLocal, kVariableRef}, {{"arr", {0}}}, none, noStrings, {});
    Watch(locals, 3, "x", {0xC005FFFF, kVariableRef}, {{"x", {0}}}, none, noStrings, {});
    WriteSeed(dir, "seed_stopped", 1, locals);

    Out endless;
    endless.U32(2);
    Watch(endless, 1, "while (true) {}", {kBranchToItself}, none, none, noStrings, {});
    Watch(endless, 2, "global.answer", {kPushGlobal, kVariableRef}, {{"answer", {0}}}, none, noStrings, {});
    WriteSeed(dir, "seed_endless", 0, endless);
    WriteSeed(dir, "seed_endless_stopped", 1, endless);

    // The debugger's break word inside a watch, in stopped code.
    Out breaks;
    breaks.U32(1);
    Watch(breaks, 1, "break", {VM_WORD_BREAKPOINT, kPushGlobal, kVariableRef}, {{"answer", {4}}}, none, noStrings, {});
    WriteSeed(dir, "seed_break_stopped", 1, breaks);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzz::StartEngineOrWriteSeeds(WriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return -1;
    fuzz::StartEngine();
    bool stopped = (data[0] & 1) != 0;
    u32 length = (u32)(kDebugRequestHeaderSize + size - 1);
    u32 header[4] = {kDebugMagic, kDebugRequestWord, length, eDbg_Watches};
    g_request.assign((const u8*)header, (const u8*)header + sizeof header);
    g_request.insert(g_request.end(), data + 1, data + size);

    VMValue answer{};
    answer.real = 42;
    answer.kind = VALUE_REAL;
    Globals()->Set(Variable_FindOrAddId("answer"), ARRAY_WHOLE, &answer);
    g_Code.debuggerAttached = true;
    {
        fuzz::CodeBudget budget;
        try {
            if (stopped) RunStopped();
            else Serve();
        } catch (const EngineExit&) {
        }
    }
    g_Code.debuggerAttached = false;
    Debugger_Reset();
    fuzz::ResetGame();
    fuzz::ClearSaveFolder();
    return 0;
}
