// Test helpers over the interpreter harness: source text compiled (a compile
// error fails the test) and run on the dummy instance or another, results as
// text, the console captured, and runs that must end the process.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "Code/Code.h"
#include "Code/VMValue.h"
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

// The lines of text joined by '|'.
inline std::string JoinLines(const std::string& text)
{
    std::string lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines += (lines.empty() ? "" : "|") + line;
    return lines;
}

// For EXPECT_EXIT: compiles text and runs it on the dummy instance with the
// console on stderr. Exits 100 when it does not compile, 0 when it runs to
// the end.
[[noreturn]] inline void RunToDeath(const std::string& text, bool expression = false, const char* name = "harness")
{
    dup2(2, 1);
    std::string error;
    CCode* code = Compile(text, &error, expression, name);
    if (code == nullptr) {
        std::fprintf(stderr, "could not compile: %s\n", error.c_str());
        std::_Exit(100);
    }
    VMValue result{};
    Run(code, &result);
    std::fprintf(stderr, "ran to the end\n");
    std::_Exit(0);
}

// A pattern matching text literally, for EXPECT_EXIT.
inline std::string Literal(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace VMHarness
