#include "unit/function/FunctionTest.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Constants.h"
#include "Code/ErrorReport.h"
#include "Code/RuntimeError.h"
#include "Code/VM.h"
#include "Code/World.h"
#include "Function/Function_Math.h"
#include "Variable/VariableAccess.h"
#include "Variable/VariableList.h"
#include "support/VMHarness.h"

namespace fntest {

namespace {

// Source text compiled and run on the harness's dummy instance: a program
// when it holds "return", else an expression.
bool RunCode(const std::string& code, VMValue* out, std::string* error)
{
    bool expression = code.find("return") == std::string::npos;
    // The code object refers to its text, which code outlives.
    CCode* compiled = CCode_FromSource(new CCode, code.c_str(), expression);
    Code_ErrorFlag = false;
    bool ok = CCode_Compile(compiled, "test");
    if (ok) VMHarness::Run(compiled, out);
    else *error = Code_LastCompileError != nullptr ? Code_LastCompileError : "compile failed";
    delete compiled;
    return ok;
}

// t_undef() gives an undefined value, t_i32(x) x as an int32 value.
void T_Undef(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    result->bits = 0;
    result->kind = VALUE_UNDEFINED;
}

void T_I32(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    result->v32 = Arg_GetInt32(args, 0);
    result->kind = VALUE_INT32;
}

void RegisterOnce()
{
    static bool done = false;
    if (done) return;
    done = true;
    VMHarness::Start();
    Constants_RegisterBuiltins();
    InitMathFunctions();
    Builtin_Register("t_undef", T_Undef, 0);
    Builtin_Register("t_i32", T_I32, 1);
}

}  // namespace

std::string Kinded(const VMValue& v)
{
    switch (v.Kind()) {
    case VALUE_REAL:
        return "real " + VMHarness::ValueText(v);
    case VALUE_STRING:
        return "string " + VMHarness::ValueText(v);
    case VALUE_INT32:
        return "int32 " + VMHarness::ValueText(v);
    case VALUE_INT64:
        return "int64 " + VMHarness::ValueText(v);
    case VALUE_UNDEFINED:
        return "undefined";
    case VALUE_ARRAY:
        return "array";
    case VALUE_PTR:
        return "ptr " + std::to_string(v.v64);
    default:
        return "kind " + std::to_string(v.Kind());
    }
}

std::string Literal(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

void FunctionTest::SetUp()
{
    RegisterOnce();
    World_Set(&world);
    Error_Reset();
    g_ShowErrors = false;
    g_VMSilentErrors = false;
    g_Epsilon = 1e-5;
    VMHarness::Dummy()->variables->Clear();
}

void FunctionTest::TearDown()
{
    g_Epsilon = 1e-5;
    g_ShowErrors = true;
    Error_Reset();
    World_Set(nullptr);
}

VMValue FunctionTest::Eval(const std::string& code)
{
    VMHarness::Dummy()->variables->Clear();
    VMValue result{};
    std::string error;
    if (!RunCode(code, &result, &error)) ADD_FAILURE() << error;
    return result;
}

std::string FunctionTest::Text(const std::string& code)
{
    VMValue v = Eval(code);
    std::string text = Kinded(v);
    Value_Free(&v);
    return text;
}

double FunctionTest::Real(const std::string& code)
{
    VMValue v = Eval(code);
    EXPECT_EQ(v.Kind(), VALUE_REAL) << code;
    double d = v.Kind() == VALUE_REAL ? v.real : 0.0;
    Value_Free(&v);
    return d;
}

std::string FunctionTest::TakeError()
{
    std::string text = g_ErrorLast != nullptr ? g_ErrorLast : "";
    Error_Reset();
    if (text.empty()) return "";
    // The message follows the context's blank lines and ends its line.
    size_t at = text.find("\n\n\n");
    if (at == std::string::npos) return text;
    at += 3;
    size_t end = text.find('\n', at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

void FunctionTest::Check(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.code), c.want) << c.code;
        EXPECT_EQ(TakeError(), c.error != nullptr ? c.error : "") << c.code;
    }
}

namespace {

[[noreturn]] void RunToDeath(const std::string& code)
{
    dup2(2, 1);
    VMValue result{};
    std::string error;
    if (!RunCode(code, &result, &error)) {
        std::fprintf(stderr, "could not compile: %s\n", error.c_str());
        std::_Exit(100);
    }
    std::fprintf(stderr, "ran to the end\n");
    std::_Exit(0);
}

}  // namespace

void FunctionTest::CheckFatal(std::initializer_list<FatalCase> cases)
{
    for (const FatalCase& c : cases)
        EXPECT_EXIT(RunToDeath(c.code), testing::ExitedWithCode(EXIT_STATUS_RUNTIME_ERROR),
                    Literal(std::string("\n") + c.message + "\n"))
            << c.code;
}

}  // namespace fntest
