// Shared fixture of the interpreter tests: a fake world, assembled code run
// on the harness's dummy instance, and a few test built-ins.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/ErrorReport.h"
#include "Code/VM.h"
#include "Code/World.h"
#include "Code/VariableAccess.h"
#include "Code/VariableList.h"
#include "Code/VariableNames.h"
#include "Object/Instance_Class.h"
#include "support/FakeWorld.h"
#include "support/RunEnd.h"
#include "support/VMHarness.h"

namespace vmtest {

// "real 3", "int32 3", "int64 3", "string ab", "undefined", "array", "ptr N".
inline std::string Kinded(const VMValue& v)
{
    return VMHarness::KindedText(v);
}

// Test built-ins: t_i32(x) and t_i64(x) give x as an int32 / int64 value,
// t_undef() an undefined value, t_ptr() a pointer, t_array() a 1-row array
// [1, 2], t_args(...) the argument count and kinds as text, t_slot(i) and
// t_argc() the argument slots, t_self() / t_other() the id - 100000 of self
// and other, t_report(text) a non-fatal report of the running code,
// t_interrupt(kind) asks for an interrupt (VMInterrupt).
void RegisterTestBuiltins();

class VMTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Assembles and runs text on the dummy instance; the result value.
    VMValue Run(const std::string& text);
    // The same, as the kinded text of the result (freed).
    std::string RunText(const std::string& text);
    // Assembles text and runs it until its end or the error that ends the
    // run.
    static RunEnd RunToEnd(const std::string& text);
    // An assembled code object (for scripts); fails the test on errors.
    static CCode* Code(const std::string& text, const char* name = "harness");
    // The kinded text of the global variable name.
    static std::string Global(const char* name);

    FakeWorld world;
};

}  // namespace vmtest
