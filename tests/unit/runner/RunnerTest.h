// Helpers of the runner tests: games packed in-process, an offscreen GL view,
// and the console captured as lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "IO/IO_Main.h"
#include "support/RunEnd.h"
#include "iPad/EAGLView.h"
#include "iPad/Shell_State.h"
#include "pack/Pack.h"
#include "support/PackTest.h"
#include "support/TempFolder.h"

namespace runnertest {

// A fixture with a 64 x 48 offscreen GL view (the software renderer), at
// content scale 1 and with the device buttons up.
class OffscreenViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        MemoryManager::Init();
        Shell_Reset();
        view = EAGLView::InitWithCoder({HostGLMode::Offscreen, 64, 48, "test"});
        ASSERT_NE(view, nullptr);
        IO_Reset();
    }
    void TearDown() override
    {
        delete view;
        Shell_Reset();
    }

    EAGLView* view = nullptr;
};

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Whether want appears in lines in this order (others may come between).
inline ::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& want)
{
    std::vector<std::string> lines = Lines(text);
    size_t at = 0;
    for (const std::string& w : want) {
        while (at < lines.size() && lines[at] != w) ++at;
        if (at == lines.size()) return ::testing::AssertionFailure() << "missing (in order): \"" << w << "\"\n" << text;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace runnertest
