#include "unit/function/FunctionTest.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/ErrorReport.h"
#include "Code/RuntimeError.h"
#include "Code/VM.h"
#include "Code/World.h"
#include "Function/Function_Math.h"
#include "support/VMHarness.h"

namespace fntest {

namespace {

// Calls of built-ins with literal arguments: numbers, "texts", undefined and
// nested calls.
class CallEvaluator {
public:
    explicit CallEvaluator(const std::string& text) : text_(text) {}

    bool Evaluate(VMValue* out)
    {
        bool ok = Expression(out);
        Skip();
        if (ok && pos_ != text_.size()) ok = Fail("trailing text");
        return ok;
    }
    const std::string& Error() const { return error_; }

private:
    bool Fail(const std::string& why)
    {
        if (error_.empty()) error_ = why + " at " + std::to_string(pos_) + " in " + text_;
        return false;
    }
    void Skip()
    {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }
    bool Expression(VMValue* out)
    {
        Skip();
        if (pos_ >= text_.size()) return Fail("missing value");
        char c = text_[pos_];
        if (c == '"') {
            size_t end = text_.find('"', pos_ + 1);
            if (end == std::string::npos) return Fail("open text");
            out->kind = VALUE_STRING;
            out->str = MEM_STRDUP(text_.substr(pos_ + 1, end - pos_ - 1).c_str());
            pos_ = end + 1;
            return true;
        }
        if (c == '-' || c == '.' || (c >= '0' && c <= '9')) {
            const char* start = text_.c_str() + pos_;
            char* end;
            double d = std::strtod(start, &end);
            if (end == start) return Fail("bad number");
            pos_ += end - start;
            out->kind = VALUE_REAL;
            out->real = d;
            return true;
        }
        size_t start = pos_;
        while (pos_ < text_.size() && (std::isalnum((unsigned char)text_[pos_]) || text_[pos_] == '_')) ++pos_;
        std::string name = text_.substr(start, pos_ - start);
        if (name.empty()) return Fail("unexpected character");
        if (name == "undefined") {
            out->kind = VALUE_UNDEFINED;
            return true;
        }
        Skip();
        if (pos_ >= text_.size() || text_[pos_] != '(') return Fail("expected a call");
        ++pos_;
        std::vector<VMValue> args;
        Skip();
        bool ok = true;
        if (pos_ < text_.size() && text_[pos_] == ')') {
            ++pos_;
        } else {
            for (;;) {
                VMValue v{};
                ok = Expression(&v);
                args.push_back(v);
                if (!ok) break;
                Skip();
                if (pos_ < text_.size() && text_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                if (pos_ < text_.size() && text_[pos_] == ')') {
                    ++pos_;
                    break;
                }
                ok = Fail("expected , or )");
                break;
            }
        }
        int id;
        if (ok && !Builtin_Find(name.c_str(), &id)) ok = Fail("unknown function " + name);
        if (ok) {
            const BuiltinFunctionEntry* entry = &g_Builtins[id];
            if (entry->argCount >= 0 && entry->argCount != (int)args.size()) {
                ok = Fail("wrong argument count for " + name);
            } else {
                g_CurrentBuiltin = entry;
                out->kind = VALUE_REAL;
                out->real = 0;
                entry->function(out, VMHarness::Dummy(), VMHarness::Dummy(), (int)args.size(), args.data());
                g_CurrentBuiltin = nullptr;
            }
        }
        for (VMValue& v : args) Value_Free(&v);
        return ok;
    }

    std::string text_;
    size_t pos_ = 0;
    std::string error_;
};

bool RunCode(const std::string& code, VMValue* out, std::string* error)
{
    CallEvaluator evaluator(code);
    if (evaluator.Evaluate(out)) return true;
    *error = evaluator.Error();
    return false;
}

void RegisterOnce()
{
    static bool done = false;
    if (done) return;
    done = true;
    InitMathFunctions();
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
    MemoryManager::Init();
    RegisterOnce();
    World_Set(&world);
    Error_Reset();
    g_ShowErrors = false;
    g_VMSilentErrors = false;
    g_Epsilon = 1e-5;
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
        std::fprintf(stderr, "could not run: %s\n", error.c_str());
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
