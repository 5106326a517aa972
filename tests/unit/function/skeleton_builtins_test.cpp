// The skeleton built-ins' registration (place, order, counts), their count
// and kind checks with the reports, and their preset results for a caller
// without a skeleton and sprites that are no skeletons. What they do on a
// skeleton is played by the game test skeleton_control.
#include <string>
#include <vector>

#include "Code/Builtin.h"
#include "Function/Function_Graphics.h"
#include "Sprite/Sprite_Main.h"
#include "support/BuiltinCall.h"
#include "unit/function/FunctionTest.h"

namespace fntest {
namespace {

// Runs the skeleton built-ins through their table entries and through game code, with no skeleton
// sprite loaded, so only their checks and preset results are exercised.
class SkeletonBuiltinsTest : public FunctionTest {
protected:
    void SetUp() override
    {
        FunctionTest::SetUp();
        int id;
        // A failed lookup of one skeleton name means the graphic table is not yet registered, so
        // InitGraphicFunctions runs only then and not again for each test.
        if (!Builtin_Find("skeleton_animation_set", &id)) InitGraphicFunctions();
    }

    // Value-initialises the whole VMValue before setting the real, so a value built here carries
    // nothing beyond the real field set below.
    static VMValue Real(double d)
    {
        VMValue v{};
        v.real = d;
        return v;
    }
    // A call of name with count real arguments: its result and its report.
    std::pair<double, std::string> CallWith(const char* name, int count)
    {
        // Every argument is the real 0, so a call here tests only the argument count, never the
        // argument kinds.
        std::vector<VMValue> args;
        for (int i = 0; i < count; ++i) args.push_back(Real(0));
        // The report is taken right after the call, so a report from one call cannot carry over
        // into the next call's check.
        VMValue r = Builtin_Call(name, args);
        return {r.real, TakeError()};
    }
};

TEST_F(SkeletonBuiltinsTest, RegisteredAfterTheSurfacesWithTheCountsTheyTake)
{
    // Each row is a built-in name and the argument count it is registered with, in table order;
    // draw_skeleton takes 11 and draw_skeleton_collision 9.
    const std::vector<std::pair<const char*, int>> rows = {
        {"skeleton_animation_set", 1},     {"skeleton_animation_get", 0},   {"skeleton_animation_mix", 3},
        {"skeleton_animation_set_ext", 2}, {"skeleton_animation_get_ext", 1},
        {"skeleton_animation_get_duration", 1}, {"skeleton_animation_clear", 1}, {"skeleton_skin_set", 1},
        {"skeleton_skin_get", 0},          {"skeleton_attachment_set", 2},  {"skeleton_attachment_get", 1},
        {"skeleton_attachment_create", 8}, {"skeleton_collision_draw_set", 1}, {"skeleton_bone_data_get", 2},
        {"skeleton_bone_data_set", 2},     {"skeleton_bone_state_get", 2},  {"skeleton_bone_state_set", 2},
        {"draw_skeleton", 11},             {"draw_skeleton_time", 11},      {"draw_skeleton_collision", 9},
        {"skeleton_animation_list", 2},    {"skeleton_skin_list", 2},       {"skeleton_slot_data", 2}};
    int id = -1;
    // The skeleton block is expected to start at the slot right after surface_copy_part; the loop
    // moves id forward before each row, so the first row is checked against that next slot.
    ASSERT_TRUE(Builtin_Find("surface_copy_part", &id));
    for (const auto& [name, count] : rows) {
        ++id;
        // Stops the test before g_Builtins is read past its registered count if the table is
        // shorter than the rows.
        ASSERT_LT(id, g_BuiltinCount);
        EXPECT_STREQ(g_Builtins[id].name, name);
        EXPECT_EQ(g_Builtins[id].argCount, count) << name;
    }
    // id now points at the last row, so this checks that the skeleton block ends there and the
    // table goes on with draw_enable_swf_aa.
    EXPECT_STREQ(g_Builtins[id + 1].name, "draw_enable_swf_aa");
}

TEST_F(SkeletonBuiltinsTest, OtherCountsAreReportedAndDoNothing)
{
    // Each count is one off from the registered count, either above or below, e.g.
    // skeleton_animation_mix with 2 instead of 3.
    const std::vector<std::pair<const char*, int>> calls = {
        {"skeleton_animation_set", 0},     {"skeleton_animation_mix", 2},      {"skeleton_animation_set_ext", 1},
        {"skeleton_skin_set", 2},          {"skeleton_attachment_set", 3},     {"skeleton_attachment_create", 7},
        {"skeleton_collision_draw_set", 0}, {"skeleton_bone_data_get", 1},     {"skeleton_bone_state_set", 3},
        {"draw_skeleton", 10},             {"draw_skeleton_time", 12},         {"draw_skeleton_collision", 8},
        {"skeleton_animation_list", 1},    {"skeleton_slot_data", 3}};
    for (const auto& [name, count] : calls) {
        const auto [result, error] = CallWith(name, count);
        // A wrong count gives the real -1 and a report naming the built-in, e.g. "draw_skeleton:
        // Illegal argument count".
        EXPECT_EQ(result, -1) << name;
        EXPECT_EQ(error, std::string(name) + ": Illegal argument count");
    }
    // Without a count of their own: no report.
    EXPECT_EQ(CallWith("skeleton_animation_clear", 3), (std::pair<double, std::string>{-1, ""}));
    EXPECT_EQ(CallWith("skeleton_animation_get_duration", 0), (std::pair<double, std::string>{0, ""}));
}

TEST_F(SkeletonBuiltinsTest, KindsAndPresetsWithoutASkeleton)
{
    // The first rows pass a real where a string is expected or a string where a real is expected;
    // each gives -1 and a type report. The later rows have valid kinds and expect only a preset
    // result: -1, 0 or an empty string.
    Check({
        {"skeleton_animation_set(5)", "real -1", "skeleton_animation_set: Illegal argument type"},
        {"skeleton_animation_set_ext(\"walk\", \"1\")", "real -1", "skeleton_animation_set_ext: Illegal argument type"},
        {"skeleton_animation_set_ext(1, 1)", "real -1", "skeleton_animation_set_ext: Illegal argument type"},
        {"skeleton_skin_set(0)", "real -1", "skeleton_skin_set: Illegal argument type"},
        {"skeleton_attachment_set(0, \"body\")", "real -1", "skeleton_attachment_set: Illegal argument type"},
        {"skeleton_collision_draw_set(\"1\")", "real -1", "skeleton_collision_draw_set: Illegal argument type"},
        // The caller has no skeleton.
        {"skeleton_animation_set(\"walk\")", "real -1"},
        {"skeleton_animation_get()", "string "},
        {"skeleton_animation_get_ext(1)", "string "},
        {"skeleton_animation_get_duration(\"walk\")", "real 0"},
        {"skeleton_animation_clear(0)", "real -1"},
        {"skeleton_animation_mix(\"a\", \"b\", 1)", "real -1"},
        {"skeleton_skin_get()", "string "},
        {"skeleton_attachment_get(\"body\")", "string "},
        {"skeleton_attachment_create(\"a\", 0, 0, 0, 0, 1, 1, 0)", "real -1"},
        {"skeleton_bone_data_get(\"arm\", 0)", "real -1"},
        {"skeleton_bone_state_set(\"arm\", 0)", "real -1"},
    });
}

TEST_F(SkeletonBuiltinsTest, DrawsAndListsOfSpritesThatAreNoSkeletons)
{
    // Guards the rows below: if sprite 999 existed, they would test a real sprite and not a
    // missing one.
    ASSERT_FALSE(Sprite_Exists(999));
    // The draw built-ins return -1 without a report, while the list and slot built-ins also
    // report. skeleton_skin_list is given -1 to show that a negative id is handled the same way.
    Check({
        {"draw_skeleton(999, \"walk\", \"\", 0, 0, 0, 1, 1, 0, 0, 1)", "real -1"},
        {"draw_skeleton_time(999, \"walk\", \"\", 0, 0, 0, 1, 1, 0, 0, 1)", "real -1"},
        {"draw_skeleton_collision(999, \"walk\", 0, 0, 0, 1, 1, 0, 0)", "real -1"},
        {"skeleton_animation_list(999, 0)", "real -1", "skeleton_animation_list: Sprite is not a Skeleton"},
        {"skeleton_skin_list(-1, 0)", "real -1", "skeleton_skin_list: Sprite is not a Skeleton"},
        {"skeleton_slot_data(999, 0)", "real -1", "skeleton_slot_data: Sprite is not a Skeleton"},
    });
}

}  // namespace
}  // namespace fntest
