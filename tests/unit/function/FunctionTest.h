// Shared fixture of the built-in group tests: source text of game code is
// compiled and run on the harness's dummy instance and its result compared
// as a kinded text ("real 3", "string ab"). Test built-ins: t_undef() gives
// an undefined value, t_i32(x) x as an int32 value.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "Code/VMValue.h"
#include "support/FakeWorld.h"

namespace fntest {

// A run of code, the kinded text of its result, and the message of the
// non-fatal error it reports (null: none).
struct Case {
    const char* code;
    const char* want;
    const char* error = nullptr;
};

// A case that ends the run with a fatal runtime error.
struct FatalCase {
    const char* code;
    const char* message;
};

class FunctionTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Compiles and runs code, an expression, or a program when it holds
    // "return", and gives its result.
    VMValue Eval(const std::string& code);
    // The same as a kinded text.
    std::string Text(const std::string& code);
    // The result as a real; fails the test for another kind.
    double Real(const std::string& code);

    void Check(std::initializer_list<Case> cases);
    // Each case must end the run with the runtime-error status and the
    // message on its own line.
    void CheckFatal(std::initializer_list<FatalCase> cases);

    // The message of the last non-fatal error since the last call ("" when
    // none was reported).
    std::string TakeError();

    FakeWorld world;
};

}  // namespace fntest
