/*
 * Runs the shared fixture for the built-in group tests. Registration of constants, math built-ins
 * and the two test built-ins happens once per process. Each test then gets its code state reset,
 * the fake world set and the dummy instance's variables cleared. Eval picks expression or program
 * mode by whether the source holds "return". Text and Real reduce the result and free it. Check
 * pairs each case's result with the error that TakeError drains, so one case's error cannot show
 * up in the next case.
 */
#include "unit/function/FunctionTest.h"

#include <cstdlib>

#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Function/iPad/Platform_Registration.h"
#include "Code/ErrorReport.h"
#include "Code/RuntimeError.h"
#include "Code/VM.h"
#include "Code/World.h"
#include "Object/Instance_Class.h"
#include "Function/Function_Math.h"
#include "Code/VariableAccess.h"
#include "Code/VariableList.h"
#include "Run/Run_Global.h"
#include "support/BuiltinCall.h"
#include "support/HarnessTest.h"
#include "support/VMHarness.h"

namespace fntest {

namespace {

// Source text: a program when it holds "return", else an expression.
bool IsExpression(const std::string& code)
{
    // Any "return" in the text counts, even one inside a string literal.
    return code.find("return") == std::string::npos;
}

// t_undef() gives an undefined value, t_i32(x) x as an int32 value.
void T_Undef(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // bits is zeroed so that no stale payload travels with the undefined kind.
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
    // Registration fills process-wide tables, so the static flag makes it happen only once however
    // many fixtures start.
    static bool done = false;
    if (done) return;
    done = true;
    VMHarness::Start();
    Constants_RegisterBuiltins();
    OS_RegisterConstants();
    Game_RegisterConstants();
    InitMathFunctions();
    Builtin_Register("t_undef", T_Undef, 0);
    Builtin_Register("t_i32", T_I32, 1);
}

}  // namespace

void FunctionTest::SetUp()
{
    RegisterOnce();
    World_Set(&world);
    Code_Reset();
    // Errors are only recorded, not shown, so TakeError can compare their text.
    g_Code.showErrors = false;
    VMHarness::Dummy()->variables->Clear();
}

void FunctionTest::TearDown()
{
    Code_Reset();
    World_Set(nullptr);
}

VMValue FunctionTest::Eval(const std::string& code)
{
    // Clearing here again means each case in one Check starts with no variables left by the case
    // before it.
    VMHarness::Dummy()->variables->Clear();
    return VMHarness::Eval(code, IsExpression(code), "test");
}

std::string FunctionTest::Text(const std::string& code)
{
    VMValue v = Eval(code);
    std::string text = VMHarness::KindedText(v);
    Value_Free(&v);
    return text;
}

double FunctionTest::Real(const std::string& code)
{
    VMValue v = Eval(code);
    EXPECT_EQ(v.Kind(), VALUE_REAL) << code;
    // A wrong kind has already failed the expectation above; 0.0 just gives the caller a value to
    // go on with.
    double d = v.Kind() == VALUE_REAL ? v.real : 0.0;
    Value_Free(&v);
    return d;
}

std::string FunctionTest::TakeError()
{
    std::string text = Error_LastMessage();
    // The reset lets the next TakeError see only errors reported after this one.
    Error_Reset();
    return text;
}

void FunctionTest::Check(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.code), c.want) << c.code;
        // A null error in a case means no error at all, which compares as "".
        EXPECT_EQ(TakeError(), c.error != nullptr ? c.error : "") << c.code;
    }
}

void FunctionTest::CheckFatal(std::initializer_list<FatalCase> cases)
{
    for (const FatalCase& c : cases)
        EXPECT_TRUE(EndedWithText(VMHarness::RunToEnd(c.code, IsExpression(c.code), "test"), EXIT_STATUS_RUNTIME_ERROR,
                                  std::string("\n") + c.message + "\n"))
            << c.code;
}

}  // namespace fntest
