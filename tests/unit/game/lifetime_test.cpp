// Code and objects stay alive while they run: game code that deletes its own
// object, timeline or moment goes on to its end, and the deletion takes
// effect afterwards; in source text (the compiler's own code blocks) and in
// compiled code.
#include "FrameTest.h"

#include "Object/Object_Main.h"
#include "TimeLine/TimeLine_Main.h"

namespace gametest {
namespace {

// Each case runs twice, once from source text and once from compiled code.
class Lifetime : public FrameTest, public testing::WithParamInterface<twpack::CodeMode> {};

// The test names end in Source or Compiled, so a failure shows which mode it came from.
INSTANTIATE_TEST_SUITE_P(Modes, Lifetime, testing::Values(twpack::CodeMode::Source, twpack::CodeMode::Compiled),
                         [](const testing::TestParamInfo<twpack::CodeMode>& info) {
                             return info.param == twpack::CodeMode::Source ? "Source" : "Compiled";
                         });

TEST_P(Lifetime, DeletesDuringOwnEvents)
{
    // In the Create case, "created" prints during instance_create, before the first "made"; on the
    // second step n is 1, so no new instance is made. Clearing the running moment still lets
    // moment 1 run on the next step, while timeline_clear stops it.
    struct Case {
        const char* what;
        const char* json;  // the objects, scripts and timelines of a game of one room
        const char* steps;     // the output of two steps
        const char* resource;  // the object or timeline deleted or cleared
        bool left;             // it exists afterwards
    } cases[] = {
        {"object_delete of its own object, two instances in the pass",
         R"("objects": {"obj_a": {"events": {"step": "object_delete(obj_a); show_debug_message(\"after \" + string(x));"}}},
            "rooms": {"rm": {"instances": [{"object": "obj_a", "x": 1}, {"object": "obj_a", "x": 2}]}})",
         "after 1\nafter 2\n", "obj_a", false},
        {"object_delete from a script its event calls",
         R"("scripts": {"scr_del": "object_delete(obj_a); show_debug_message(\"in script\");"},
            "objects": {"obj_a": {"events": {"step": "scr_del(); show_debug_message(\"back\");"}}},
            "rooms": {"rm": {"instances": [{"object": "obj_a"}]}})",
         "in script\nback\n", "obj_a", false},
        {"object_delete in the Create event of an instance made in another's Step",
         R"("objects": {"obj_a": {"events": {"create": "object_delete(obj_a); show_debug_message(\"created\");"}},
                        "obj_maker": {"events": {"create": "n = 0;",
                                                 "step": "if (n == 0) instance_create(0, 0, obj_a); n += 1; show_debug_message(\"made\");"}}},
            "rooms": {"rm": {"instances": [{"object": "obj_maker"}]}})",
         "created\nmade\nmade\n", "obj_a", false},
        {"object_delete twice in one event",
         R"("objects": {"obj_a": {"events": {"step": "object_delete(obj_a); object_delete(obj_a); show_debug_message(\"twice\");"}}},
            "rooms": {"rm": {"instances": [{"object": "obj_a"}]}})",
         "twice\n", "obj_a", false},
        {"timeline_moment_clear of the moment running",
         R"("objects": {"obj_t": {"events": {"create": "timeline_index = tl; timeline_running = true;"}}},
            "timelines": {"tl": {"0": "timeline_moment_clear(tl, 0); show_debug_message(\"moment goes on\");",
                                 "1": "show_debug_message(\"moment 1\");"}},
            "rooms": {"rm": {"instances": [{"object": "obj_t"}]}})",
         "moment goes on\nmoment 1\n", "tl", true},
        {"timeline_clear from its own moment",
         R"("objects": {"obj_t": {"events": {"create": "timeline_index = tl; timeline_running = true;"}}},
            "timelines": {"tl": {"0": "timeline_clear(tl); show_debug_message(\"cleared\");",
                                 "1": "show_debug_message(\"moment 1\");"}},
            "rooms": {"rm": {"instances": [{"object": "obj_t"}]}})",
         "cleared\n", "tl", true},
        {"timeline_delete from its own moment",
         R"("objects": {"obj_t": {"events": {"create": "timeline_index = tl; timeline_running = true;"}}},
            "timelines": {"tl": {"0": "timeline_delete(tl); show_debug_message(\"deleted\");",
                                 "1": "show_debug_message(\"moment 1\");"}},
            "rooms": {"rm": {"instances": [{"object": "obj_t"}]}})",
         "deleted\n", "tl", false},
    };
    // Each case starts its own game from the wrapped JSON. TearDown and SetUp then give the next
    // case a fresh fixture; the framework runs the last TearDown itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(std::string("{") + c.json + "}", GetParam());
        EXPECT_EQ(Steps(2), c.steps);
        // rfind at position 0 is a starts-with test: names starting with obj_ are objects, all
        // others are timelines.
        bool object = std::string(c.resource).rfind("obj_", 0) == 0;
        // Deleted objects and timelines are gone after the two steps, while cleared timelines
        // still exist.
        EXPECT_EQ(object ? Object_Exists(Object_Find(c.resource)) : TimeLine_Exists(TimeLine_Find(c.resource)), c.left);
        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace gametest
