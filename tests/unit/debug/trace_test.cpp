// The debugger's trace of the console.
#include <gtest/gtest.h>

#include <string>

#include "Debug/Debug_Trace.h"

namespace {

TEST(DebugTrace, TextPastTheLimitIsDroppedWhole)
{
    // The trace starts empty, so the lengths count only this test's text.
    Debug_ClearTrace();
    std::string big(32760, 'x');
    Debug_AppendOutput(big.c_str());
    Debug_AppendOutput("123456");  // 32766: fits
    EXPECT_EQ(Debug_TraceLength(), 32766);
    // Appending 1 more character would make 32767, past the limit, so the whole text is dropped
    // rather than cut.
    Debug_AppendOutput("z");
    EXPECT_EQ(Debug_TraceLength(), 32766);
    Debug_ClearTrace();
}

}  // namespace
