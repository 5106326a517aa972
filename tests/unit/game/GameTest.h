// Fixture of the game model tests: games packed in-process (source text or
// compiled code), loaded by the loader's two walks and prepared as start-up
// prepares them; a bare room start and event pass that a test drives one at a
// time (none of the frame's other stages runs), and test built-ins that reach
// the event dispatch (PerformEvent and its relatives), the event context and
// the argument slots directly.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Code/VMValue.h"
#include "pack/Pack.h"
#include "support/HarnessTest.h"

class CInstance;

namespace gametest {

// Test built-ins: test_perform(type, sub) and test_perform_object(object,
// type, sub) dispatch on self; test_inherited() runs the current event's
// parent handler; test_event_object(), test_event_type(), test_event_number()
// read the event context; test_arg(i) and test_argc() the argument slots;
// test_timeline(index, speed, loop) starts a timeline on self; test_x() is
// self's x (the fixture registers no built-in variables).
void RegisterTestBuiltins();

class GameTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Packs the manifest (failing the test on pack errors), loads it and
    // prepares scripts, timelines, objects and rooms. The console output goes
    // to *log; false when loading or preparing failed.
    bool Load(const std::string& json, twpack::CodeMode mode, std::string* log = nullptr, bool check = true);
    bool LoadGame(twpack::Game& game, twpack::CodeMode mode, std::string* log = nullptr);

    // The room start for the first room of the order: a run-time copy of its
    // template, Create events and instance creation codes in placement
    // order, Game Start, the room's creation code, Room Start.
    void StartFirstRoom();
    // One event pass as the step runs it: for each object of the event's
    // list, its own instances in list order, each with itself as other.
    void Pass(int type, int subEvent);
    // One step of the timeline stage.
    void Timelines();

    // Runs f with the console captured; its output.
    template <typename F>
    std::string Capture(F f)
    {
        return VMHarness::CaptureConsole(f);
    }

    // A global variable's value as text ("" when unset).
    static std::string Global(const char* name);
};

}  // namespace gametest
