/*
 * Supports physics tests by resetting the physics state around each test and turning error boxes
 * off, so errors are logged and the game runs on. A test loads a game from JSON and starts it with
 * its output captured, then runs code or reads expression values on an instance. StartRoom writes
 * the room and its physics settings into that JSON. The free helpers look for an error in a log
 * and count a Box2D body's fixtures.
 */
#include "PhysicsTest.h"

#include <cstdio>

#include <box2d/box2d.h>

#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Physics/Physics_Main.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Run_Room.h"
#include "support/VMHarness.h"

namespace gametest {

void PhysicsTest::SetUp()
{
    FrameTest::SetUp();
    Physics_Reset();
    // Errors are logged; the game goes on.
    g_Code.showErrors = false;
}

void PhysicsTest::TearDown()
{
    FrameTest::TearDown();
    Physics_Reset();
    g_Code.showErrors = true;
}

std::string PhysicsTest::Start(const std::string& json)
{
    std::string log;
    bool loaded = Load(json, twpack::CodeMode::Source, &log);
    EXPECT_TRUE(loaded) << log;
    if (!loaded) return log;
    g_Code.showErrors = false;  // no error box, whose answer would abort
    return Capture([] { StartGame(); });
}

std::string PhysicsTest::Run(CInstance* self, const std::string& code)
{
    std::string error;
    CCode* compiled = VMHarness::Compile(code, &error);
    EXPECT_NE(compiled, nullptr) << error;
    if (compiled == nullptr) return error;
    std::string out = Capture([&] { Code_Execute(self, self, compiled, nullptr); });
    delete compiled;
    return out;
}

std::string PhysicsTest::Eval(CInstance* self, const std::string& expression)
{
    // The expression's value is printed after an "= " marker. The text after the last marker,
    // without trailing newlines, is the result; with no marker the whole output, such as an error,
    // is returned.
    std::string out = Run(self, "show_debug_message('= ' + string(" + expression + "));");
    size_t at = out.rfind("= ");
    if (at == std::string::npos) return out;
    std::string value = out.substr(at + 2);
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

CPhysicsWorld* PhysicsTest::World()
{
    return Physics_CurrentWorld();
}

std::string PhysicsTest::StartRoom(const std::string& objects, const std::string& instances, int speed, float scale,
                                   float gravityY)
{
    char room[256];
    std::snprintf(room, sizeof room,
                  R"("rooms": {"rm": {"speed": %d, "physics": {"gravity_x": 0, "gravity_y": %g, "pixels_to_metres": %g},)",
                  speed, (double)gravityY, (double)scale);
    // The three closing braces end the room "rm", "rooms" and the whole document, in that order.
    return Start("{\"objects\": " + objects + ", " + room + " \"instances\": " + instances + "}}}");
}

bool HasError(const std::string& log, const std::string& message)
{
    // Only a message that follows three newlines and ends with a newline counts as a match.
    return log.find("\n\n\n" + message + "\n") != std::string::npos;
}

int FixtureCount(const b2Body* body)
{
    int n = 0;
    // Box2D keeps a body's fixtures in a linked list that ends in nullptr.
    for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) ++n;
    return n;
}

}  // namespace gametest
