// Fixture of the main-loop tests: packed games started with StartGame and
// run step by step (DoAStep, then the end of the frame's room-change code),
// the console captured.
#pragma once

#include <string>

#include "GameTest.h"

class CInstance;

namespace gametest {

class FrameTest : public GameTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the game (failing the test when it does not load) and starts it;
    // the console output of the start.
    std::string Start(const std::string& json, twpack::CodeMode mode = twpack::CodeMode::Source);
    // n steps, each followed by the frame's room-change code; the output.
    std::string Steps(int n = 1);

    // The first active instance of the object (by name), or null.
    static CInstance* Find(const char* object);
    // The x of each active instance, head to tail.
    static std::string ActiveOrder();
};

// Test built-ins of these tests: test_destroy() marks self deleted (the
// instance built-ins come later), test_depth(d) sets self's depth through
// the depth setter, test_set_x(x) moves self.
void RegisterFrameTestBuiltins();

}  // namespace gametest
