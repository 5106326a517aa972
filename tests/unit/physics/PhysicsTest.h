// Fixture of the physics tests: packed games started and stepped as the
// main loop runs them (FrameTest), errors logged without ending the game,
// and game code run on an instance.
#pragma once

#include <string>

#include "unit/game/FrameTest.h"

class CInstance;
class CPhysicsWorld;
class b2Body;

namespace gametest {

class PhysicsTest : public FrameTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // FrameTest::Start with errors logged, not shown: the game goes on.
    std::string Start(const std::string& json);
    // Runs source text on the instance (self and other); the console output.
    std::string Run(CInstance* self, const std::string& code);
    // The first argument's value text after running "r = <expression>;".
    std::string Eval(CInstance* self, const std::string& expression);
    // The current room's world.
    static CPhysicsWorld* World();

    // A game with one room "rm" (speed, physics world of the scale and
    // gravity) holding the instances; objects is the manifest's "objects".
    std::string StartRoom(const std::string& objects, const std::string& instances, int speed = 30,
                          float scale = 0.1f, float gravityY = 10);
};

// The console's error lines carry the runtime error's message last.
bool HasError(const std::string& log, const std::string& message);
// How many fixtures the body holds.
int FixtureCount(const b2Body* body);

}  // namespace gametest
