// Shared fixture of the file built-in tests: fresh bundle and save areas,
// the file group registered once, game code compiled from source text and
// run on the harness's dummy instance, and calls of built-ins by name with
// argument arrays, as the interpreter makes them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Function/iPad/Platform_Registration.h"
#include "Code/ErrorReport.h"
#include "Code/VM.h"
#include "Code/VMValue.h"
#include "Object/Instance_Class.h"
#include "Code/World.h"
#include "Function/Function_File.h"
#include "Function/Function_Math.h"
#include "Game/Runner_State.h"
#include "Runner/Tarnwick.h"
#include "Support/Support_FileTable.h"
#include "Support/Support_Registry.h"
#include "Code/VariableAccess.h"
#include "Support/Support_State.h"
#include "support/BuiltinCall.h"
#include "support/FakeWorld.h"
#include "support/HarnessTest.h"
#include "support/TestValues.h"
#include "support/VMHarness.h"
#include "support/TempFolder.h"

namespace filefn {

inline VMValue Undefined()
{
    VMValue v{};
    v.kind = VALUE_UNDEFINED;
    return v;
}

// "real 3", "string abc", "undefined" (VMHarness::KindedText); the value is
// released.
inline std::string Kinded(VMValue v)
{
    std::string text = VMHarness::KindedText(v);
    Value_Free(&v);
    return text;
}

class FileFnTest : public FileAreas {
protected:
    void SetUp() override
    {
        FileAreas::SetUp();
        static bool registered = false;
        if (!registered) {
            VMHarness::Start();
            Constants_RegisterBuiltins();
            OS_RegisterConstants();
            InitMathFunctions();
            InitFileFunctions();
            registered = true;
        }
        World_Set(&world);
        VMHarness::Dummy()->variables->Clear();
        FileTable_Reset();
        Error_Reset();
        g_Code.headless = true;
    }

    void TearDown() override
    {
        IniFunctions_Reset();
        Support_Reset();
        Game_Reset();
        Error_Reset();
        World_Set(nullptr);
        FileAreas::TearDown();
    }

    // Compiles and runs a program of game code; its result as kinded text.
    static std::string Run(const std::string& code) { return Kinded(VMHarness::Eval(code, false, "test")); }

    FakeWorld world;

public:
    // Calls the built-in name with args (released afterwards); the result.
    static VMValue Value(const char* name, std::vector<VMValue> args)
    {
        return Builtin_Call(name, std::move(args), VMHarness::Dummy(), VMHarness::Dummy());
    }

    // The same, dropping the result.
    static void Call(const char* name, std::vector<VMValue> args)
    {
        VMValue result = Value(name, std::move(args));
        Value_Free(&result);
    }

    // The result as a number (the value released).
    static double Num(const char* name, std::vector<VMValue> args)
    {
        VMValue v = Value(name, std::move(args));
        double d = v.Kind() == VALUE_REAL ? v.real : -12345.0;
        Value_Free(&v);
        return d;
    }

    // The result as a text ("<not a string>" for other kinds).
    static std::string Str(const char* name, std::vector<VMValue> args)
    {
        VMValue v = Value(name, std::move(args));
        std::string text = v.Kind() == VALUE_STRING ? (v.str != nullptr ? v.str : "") : "<not a string>";
        Value_Free(&v);
        return text;
    }

    // Runs fn and returns what it wrote to the console.
    template <typename Fn>
    static std::string Console(Fn fn)
    {
        return VMHarness::CaptureConsole(fn);
    }

    static bool Has(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }
};

}  // namespace filefn
