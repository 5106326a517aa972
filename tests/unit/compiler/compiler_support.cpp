/*
 * Test_Init does the one-time registration of built-ins, constants and the test world's two
 * scripts, guarded by a static flag so every helper may call it freely. Test_World and
 * Test_Instance create their objects on first use and keep them for the whole process. Test_Tree
 * runs the lexer, the resolver, a parser and an optional fold in turn, stopping at the first
 * failing stage, then returns the tree's dump or the last compile error as formatted by
 * Test_LastError. A global gtest environment calls Test_Init before any test runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Code/ErrorReport.h"
#include "Code/Fold.h"
#include "Code/Lexer.h"
#include "Code/ParseTree.h"
#include "Code/Parser.h"
#include "Code/Resolver.h"
#include "Code/VM.h"
#include "Code/VariableAccess.h"
#include "support/CoreWorld.h"
#include "support/VMHarness.h"
#include "unit/compiler/CompilerTest.h"

namespace {

// The registered built-ins do nothing, because the compiler tests need only their names and
// argument counts, with -1 meaning any number.
void F_Nothing(VMValue*, CInstance*, CInstance*, int, VMValue*) {}

// The built-in variables always read as 0 and report success; no setter is passed for them.
bool GetNothing(CInstance*, int, VMValue* out)
{
    Value_SetReal(out, 0);
    return true;
}

}  // namespace

void Test_Init()
{
    static bool done = false;
    if (done) return;
    done = true;
    VMHarness::StartCore();
    VMHarness::RegisterPrint();
    Builtin_Register("test_one", F_Nothing, 1);
    Builtin_Register("test_any", F_Nothing, -1);
    Builtin_Register("test_four", F_Nothing, 4);
    Variable_AddBuiltin("direction", GetNothing, nullptr);
    Variable_AddBuiltin("speed", GetNothing, nullptr);
    Constants_RegisterBuiltins();
    CoreWorld& world = Test_World();
    World_SetDefault(&world);
    // scr_test() returns 42 after leaving one line; scr_exit() exits early.
    const char* scripts[] = {"show_debug_message(\"in script\"); return 40 + 2",
                             "exit; show_debug_message(\"not here\")"};
    const char* names[] = {"scr_test", "scr_exit"};
    for (int i = 0; i < 2; ++i) {
        CCode* code = CCode_FromSource(new CCode, scripts[i], false);
        CCode_Compile(code, names[i]);
        world.AddScript(i, names[i], code);
    }
}

CoreWorld& Test_World()
{
    static auto* world = new CoreWorld;  // kept for the process
    return *world;
}

CInstance* Test_Instance()
{
    // The instance is created in the test world on the first call only, and later calls return the
    // same one.
    static CInstance* instance = Test_World().AddInstance();
    return instance;
}

std::string Test_LastError()
{
    const char* text = g_Code.lastCompileError != nullptr ? g_Code.lastCompileError : "";
    const char* at = std::strstr(text, "position ");
    if (at == nullptr) return text;
    // "position " is nine characters long, so an error holding "position 7: Bad token" becomes
    // "Bad token @7"; text without that marker is returned unchanged.
    int column = std::atoi(at + 9);
    const char* message = std::strstr(at, ": ");
    return std::string(message != nullptr ? message + 2 : "") + " @" + std::to_string(column);
}

std::string Test_Tree(const char* text, bool expression, bool fold)
{
    Test_Init();
    CCode code;
    CCode_FromSource(&code, text, expression);
    CodeTokenList tokens;
    ResolvedTokenList resolved;
    CodeNode root;
    bool ok = Lexer_Run(&code, &tokens) && Resolver_Run(&code, &tokens, &resolved) &&
              (expression ? Parser_Expression(&code, &resolved, &root) : Parser_Statements(&code, &resolved, &root)) &&
              (!fold || Fold_Tree(&code, &root));
    std::string out;
    if (ok) {
        char* dump = CodeNode_Dump(&root);
        out = dump;
        MEM_FREE(dump);
    } else {
        out = "error: " + Test_LastError();
    }
    // The tree and the token lists are freed on both paths, including after a failed stage.
    CodeNode_Clear(&root);
    ResolvedTokenList_Free(&resolved);
    TokenList_Free(&tokens);
    return out;
}

namespace {

class CompilerEnvironment : public testing::Environment {
public:
    void SetUp() override { Test_Init(); }
};

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new CompilerEnvironment);

}  // namespace
