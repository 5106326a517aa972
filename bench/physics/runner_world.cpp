// The physics benchmark's runner side: the scene of BenchScene.h as a game
// (a floor instance and BOXES box instances binding their fixtures in their
// Create events; boxes have collision events with boxes and the floor, so
// every contact is recorded and dispatched), stepped by the runner's world.
// Prints the median milliseconds per step of the world's step (library
// steps, contact recording, write-back), the microseconds per dispatched
// collision event, and the events dispatched.
//
//     tarnwick-bench-physics-runner BOXES FRAMES
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Code/ErrorReport.h"
#include "Code/VM.h"
#include "Code/VariableAccess.h"
#include "Code/World.h"
#include "Function/iPad/Platform_Registration.h"
#include "Object/Object_Main.h"
#include "Physics/Physics_World.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Run_Global.h"
#include "Run/Run_Room.h"
#include "Run/Run_World.h"
#include "Runner/Runner_Form.h"
#include "Runner/Tarnwick.h"
#include "Script/Script_Main.h"
#include "TimeLine/TimeLine_Main.h"
#include "pack/Pack.h"
#include "physics/BenchScene.h"

namespace {

// Builds the game's manifest as JSON. obj_floor's Create event puts a 5 x 5 half-size box fixture
// (the 10-pixel box) in global.box and binds its own 600 x 10 half-size fixture. Each obj_box
// binds the shared global.box in its own Create event. The floor is listed before the boxes, as in
// BenchScene.h.
std::string Manifest(int boxes)
{
    // One instance entry at a time is formatted here. An entry such as `, {"object": "obj_box",
    // "x": 1094, "y": 1984}` is well under 160 characters.
    char line[160];
    std::string json = R"({"name": "bench", "objects": {
      "obj_floor": {"events": {"create": "global.box = physics_fixture_create(); physics_fixture_set_box_shape(global.box, 5, 5); physics_fixture_set_density(global.box, 1); f = physics_fixture_create(); physics_fixture_set_box_shape(f, )" +
                       std::to_string((int)kBenchFloorHalfWidth) + ", " + std::to_string((int)kBenchFloorHalfHeight) +
                       R"(); physics_fixture_bind(f, id); physics_fixture_delete(f);"}},
      "obj_box": {"events": {"create": "physics_fixture_bind(global.box, id);", "collision:obj_box": "", "collision:obj_floor": ""}}},
      "rooms": {"rm": {"speed": 60, "width": 1200, "height": 2100,
        "physics": {"gravity_x": 0, "gravity_y": 10, "pixels_to_metres": 0.1},
        "instances": [)";
    // The floor's centre is at x 600 with half width 600, so it spans 0 to 1200 pixels, the room's
    // full width.
    std::snprintf(line, sizeof line, R"({"object": "obj_floor", "x": %g, "y": %g})", (double)kBenchFloorHalfWidth,
                  (double)kBenchFloorY);
    json += line;
    for (int i = 0; i < boxes; ++i) {
        float x, y;
        BenchBoxPosition(i, &x, &y);
        // Box 0 lands at (5, 1984), which is 2000 - 10 - 6. Box 100 starts the second row at (5,
        // 1973).
        std::snprintf(line, sizeof line, R"(, {"object": "obj_box", "x": %g, "y": %g})", (double)x, (double)y);
        json += line;
    }
    // Closes the instances array, the room, the rooms object and the root object.
    return json + "]}}}";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BOXES FRAMES\n", argv[0]);
        return 2;
    }
    // atoi gives 0 for text that is not a number, so such input runs with no boxes or no frames.
    int boxes = std::atoi(argv[1]), frames = std::atoi(argv[2]);
    MemoryManager::Init();
    Console_SetShown(ConsoleLevel::Engine, false);
    World_SetDefault(GameWorld());
    InitTWLFunctions();
    Constants_RegisterBuiltins();
    OS_RegisterConstants();
    Game_RegisterConstants();
    VM_Init();
    Globals_Init();
    g_Code.headless = false;

    twpack::PackSettings settings;
    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    // On failure, every diagnostic is printed before exiting.
    if (!twpack::PackManifest(Manifest(boxes), settings, &out, &errors)) {
        for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.Text().c_str());
        return 1;
    }
    u8* data = (u8*)MEM_ALLOC(out.data.size());
    std::copy(out.data.begin(), out.data.end(), data);
    Code_Load(data, (u32)out.data.size());
    if (!(LoadGameData() && Script_Prepare() && TimeLine_Prepare() && Object_PrepareAll() && Room_Prepare())) {
        std::fprintf(stderr, "the game did not load\n");
        return 1;
    }
    StartGame();
    CPhysicsWorld* world = g_Room.current != nullptr ? g_Room.current->physicsWorld : nullptr;
    // Expects one body for the floor plus one per box. A different count means the scene did not
    // build as described.
    if (world == nullptr || world->world->GetBodyCount() != boxes + 1) {
        std::fprintf(stderr, "the scene was not made (%d bodies)\n", world ? world->world->GetBodyCount() : 0);
        return 1;
    }

    std::vector<double> steps;
    double dispatch = 0;
    long events = 0;
    for (int f = 0; f < frames; ++f) {
        double t0 = BenchMilliseconds();
        // Clearing before the step leaves contacts.Count() holding only this step's contacts.
        world->contacts.Clear();
        world->Simulate(kBenchSpeed);
        double t1 = BenchMilliseconds();
        // Each recorded contact counts as two events, so 1,500 contacts give 3,000.
        events += 2L * world->contacts.Count();
        world->DispatchContacts();
        double t2 = BenchMilliseconds();
        // The step time covers only Simulate, while the dispatch time is summed separately across
        // all frames.
        steps.push_back(t1 - t0);
        dispatch += t2 - t1;
    }
    // Converts total dispatch milliseconds into microseconds per event. When no events were
    // dispatched it prints 0 instead of dividing by zero.
    std::printf("%.3f %.3f %ld\n", BenchMedian(steps), events > 0 ? 1000.0 * dispatch / (double)events : 0.0, events);
    return 0;
}
