// Test helpers over the interpreter harness: source text compiled (a compile
// error fails the test) and run on the dummy instance or another, results as
// text, the console captured, and runs that an error ends.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Code/Code.h"
#include "Code/VMValue.h"
#include "Game/Room_Change.h"
#include "support/RunEnd.h"
#include "support/VMHarness.h"

namespace VMHarness {

// A code object compiled from text; null after failing the test with the
// compile error and the text.
inline CCode* CompileOrFail(const std::string& text, bool expression = false, const char* name = "harness")
{
    std::string error;
    CCode* code = Compile(text, &error, expression, name);
    if (code == nullptr) ADD_FAILURE() << error << "\n" << text;
    return code;
}

// Compiles text and runs it on the dummy instance; its result (real 0 for
// statements and after a compile error), for the caller to release.
inline VMValue Eval(const std::string& text, bool expression = false, const char* name = "harness")
{
    VMValue result{};
    CCode* code = CompileOrFail(text, expression, name);
    if (code == nullptr) return result;
    Run(code, &result);
    delete code;
    return result;
}

// The text of Eval's result.
inline std::string EvalText(const std::string& text, bool expression = false, const char* name = "harness")
{
    VMValue result = Eval(text, expression, name);
    std::string shown = ValueText(result);
    Value_Free(&result);
    return shown;
}

// Runs fn; what it wrote to the console.
template <typename Fn>
std::string CaptureConsole(Fn fn)
{
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

// Compiles statements and runs them on self, itself as other (null: the
// dummy instance), with the console captured; what they wrote ("" after a
// compile error).
inline std::string RunCaptured(const std::string& text, CInstance* self = nullptr, const char* name = "harness")
{
    CCode* code = CompileOrFail(text, false, name);
    if (code == nullptr) return "";
    if (self == nullptr) self = Dummy();
    std::string out = CaptureConsole([&] { Code_Execute(self, self, code, nullptr); });
    delete code;
    return out;
}


// Compiles text (a compile error fails the test) and runs it on the dummy
// instance until its end or the error that ends the run.
inline RunEnd RunToEnd(const std::string& text, bool expression = false, const char* name = "harness")
{
    CCode* code = CompileOrFail(text, expression, name);
    if (code == nullptr) return RunEnd{};
    VMValue result{};
    RunEnd end = RunUntilEnd([&] { Run(code, &result); });
    NewRoomCode = ROOM_CODE_NONE;
    Value_Free(&result);
    delete code;
    return end;
}

}  // namespace VMHarness
