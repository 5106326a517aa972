// Runs that an error ends (EngineExit, Base/EngineExit.h), caught in the
// test's own process.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "Base/EngineExit.h"
#include "Code/ErrorReport.h"

// How a run ended: the exit status of the error that ended it (-1 when it
// ran to its end) and what it wrote to the console.
struct RunEnd {
    int status = -1;
    std::string output;
};

// Runs fn with the console captured and catches the error that ends the
// run. The error's aftermath (the aborting flag, the last error texts) is
// cleared, so the test goes on as a new run would; the game's pending abort
// code is the game model's (the harness over it clears that too).
template <typename Fn>
RunEnd RunUntilEnd(Fn fn)
{
    RunEnd end;
    testing::internal::CaptureStdout();
    try {
        fn();
    } catch (const EngineExit& e) {
        end.status = e.status;
        Error_Reset();
    }
    end.output = testing::internal::GetCapturedStdout();
    return end;
}

// The run ended with status and its output holds a match of pattern (a
// regular expression, as gtest's ContainsRegex reads it).
inline testing::AssertionResult EndedWith(const RunEnd& end, int status, const std::string& pattern)
{
    if (end.status != status)
        return testing::AssertionFailure() << "the run ended with status " << end.status << ", not " << status
                                           << "; its output:\n"
                                           << end.output;
    if (!testing::Value(end.output, testing::ContainsRegex(pattern)))
        return testing::AssertionFailure() << "the output does not match \"" << pattern << "\":\n" << end.output;
    return testing::AssertionSuccess();
}

// The same with a text that the output holds as it is.
inline testing::AssertionResult EndedWithText(const RunEnd& end, int status, const std::string& text)
{
    if (end.status != status)
        return testing::AssertionFailure() << "the run ended with status " << end.status << ", not " << status
                                           << "; its output:\n"
                                           << end.output;
    if (end.output.find(text) == std::string::npos)
        return testing::AssertionFailure() << "the output does not hold \"" << text << "\":\n" << end.output;
    return testing::AssertionSuccess();
}
