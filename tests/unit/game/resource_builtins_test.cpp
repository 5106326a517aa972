// The resource group's object, script, room and asset built-ins as game code
// calls them.
#include <cstring>
#include <string>

#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/VM.h"
#include "Code/World.h"
#include "GameTest.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Object/Object_Seams.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "support/HarnessTest.h"
#include "support/VMHarness.h"
#include "support/TestAssets.h"

namespace gametest {
namespace {

class ResourceBuiltins : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        std::string log;
        ASSERT_TRUE(Load(R"({
          "scripts": {"scr_args": "return string(test_argc()) + \":\" + string(test_arg(0)) + string(test_arg(14)) + string(test_arg(15));"},
          "objects": {"obj_a": {}, "obj_b": {"parent": "obj_a"}, "obj_c": {"parent": "obj_b", "depth": 3}},
          "rooms": {"rm_a": {}, "rm_b": {}}
        })",
                         twpack::CodeMode::Source, &log))
            << log;
    }

    // The value of an expression as text, and the message of the error it
    // reported ("" when none).
    std::string Eval(const std::string& text, std::string* error = nullptr)
    {
        std::string s;
        std::string out = Capture([&] { s = VMHarness::EvalText(text, true); });
        size_t at = out.find("\n\n\n");
        if (error != nullptr) *error = at == std::string::npos ? "" : out.substr(at + 3, out.find('\n', at + 3) - at - 3);
        return s;
    }
};

TEST_F(ResourceBuiltins, ObjectQueriesAndParents)
{
    struct Case {
        const char* code;
        const char* value;
        const char* error;
    } cases[] = {
        {"object_exists(obj_c) * 10 + object_exists(9)", "10", ""},
        {"object_get_name(obj_b) + object_name(9)", "obj_b<undefined>", ""},
        {"object_get_depth(obj_c)", "3", ""},
        {"object_get_sprite(9)", "-1", ""},
        {"object_get_parent(obj_c)", "1", ""},
        {"object_is_ancestor(obj_c, obj_a)", "1", ""},
        {"object_is_ancestor(obj_a, obj_c)", "0", ""},
        {"object_is_ancestor(9, obj_a)", "-1", ""},
        {"object_set_parent(obj_a, obj_c)", "0", "Creating a cycle in the parent relation."},
        {"object_get_parent(obj_a)", "-1", ""},
        {"object_set_parent(obj_a, 42)", "0", "Setting a non-existing parent."},
        {"object_set_parent(obj_c, -5)", "0", ""},
        {"object_get_parent(obj_c)", "-1", ""},
        {"object_set_parent(obj_c, obj_a)", "0", ""},
        {"object_is_ancestor(obj_c, obj_a)", "1", ""},
        {"object_set_depth(obj_a, 2.9)", "0", ""},
        {"object_get_depth(obj_a)", "2", ""},
        {"object_set_solid(obj_a, 0.5) + object_get_solid(obj_a)", "1", ""},
        {"object_set_visible(obj_a, 0.4) + object_get_visible(obj_a)", "0", ""},
        {"object_add()", "3", ""},
        {"object_get_name(3)", "__newobject3", ""},
        {"object_delete(9)", "0", "Trying to delete non-existing object."},
        {"object_delete(3)", "1", ""},
        // Deleted with the step's deferred changes.
        {"object_exists(3)", "1", ""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Eval(c.code, &error), c.value) << c.code;
        EXPECT_EQ(error, c.error) << c.code;
    }
    Object_ApplyPendingDeletes();
    EXPECT_FALSE(Object_Exists(3));
    EXPECT_EQ(Object_Data(2)->parent, Object_Data(0));
    EXPECT_EQ(Object_EventListCount(EVENT_CREATE, EVENT_SUB_NONE), 0);  // the lists were rebuilt
    std::string error;
    Eval("object_event_clear(obj_a, 12, 0)", &error);
    EXPECT_EQ(error, "Invalid event argument");
}

TEST_F(ResourceBuiltins, ScriptExecutePassesItsArguments)
{
    struct Case {
        const char* code;
        const char* value;
        const char* error;
    } cases[] = {
        {"script_execute(scr_args, 7, 2, 3)", "3:700", ""},
        {"script_exists(scr_args) + script_exists(1)", "1", ""},
        {"script_get_name(scr_args) + script_name(-1)", "scr_args<undefined>", ""},
        {"script_get_text(9)", "", ""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Eval(c.code, &error), c.value) << c.code;
        EXPECT_EQ(error, c.error) << c.code;
    }
    EXPECT_EQ(g_Code.argumentCount, 0);
    // script_execute is the interpreter's own call; the registered built-in
    // does the same work for a caller that reaches it by id.
    int id = -1;
    for (int i = 0; i < g_BuiltinCount; ++i)
        if (std::strcmp(g_Builtins[i].name, "script_execute") == 0) id = i;
    ASSERT_GE(id, 0);
    VMValue args[2] = {};
    args[0].kind = VALUE_STRING;
    args[0].str = (char*)MEM_STRDUP("scr_args");
    VMValue result{};
    std::string out = Capture([&] { g_Builtins[id].function(&result, nullptr, nullptr, 1, args); });
    EXPECT_NE(out.find("\n\n\nTrying to execute non-existing script.\n"), std::string::npos) << out;
    Value_Free(&args[0]);
    args[0] = VMValue{};
    args[1].real = 5;
    g_Builtins[id].function(&result, VMHarness::Dummy(), VMHarness::Dummy(), 2, args);
    EXPECT_EQ(VMHarness::ValueText(result), "1:500");
    // At most 15 arguments reach the script.
    VMValue many[20] = {};
    for (int i = 1; i < 20; ++i) many[i].real = i;
    g_Builtins[id].function(&result, VMHarness::Dummy(), VMHarness::Dummy(), 20, many);
    EXPECT_EQ(VMHarness::ValueText(result), "15:1150");
    Value_Free(&result);
}

TEST_F(ResourceBuiltins, RoomEditsAndAssetLookups)
{
    TestBackground_Set(1, 16, 16);
    struct Case {
        const char* code;
        const char* value;
        const char* error;
    } cases[] = {
        {"room_exists(rm_b) * 10 + room_exists(2)", "10", ""},
        {"room_get_name(rm_b) + room_name(2)", "rm_b<undefined>", ""},
        {"room_set_view(rm_a, 8, 1, 5, 5, 5, 5, 0, 0, 5, 5, 0, 0, -1, -1, -1)", "0", ""},
        {"room_set_view(rm_a, 0, 1, 10.4, 20.6, 100, 50, 1, 2, 3, 4, 5, 6, 7, 8, obj_b)", "0", ""},
        {"room_set_background(rm_a, 8, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)", "0", ""},
        {"room_set_caption(rm_a, \"abc\")", "0", ""},
        {"room_tile_add_ext(rm_b, 1, 0, 0, 8, 8, 1, 2, 3, 1, 1, 2) - 10000000", "1", ""},  // the header's last tile id
        {"room_tile_add_ext(rm_b, 1, 0, 0, 8, 8, 1, 2, 3, 1, 1, 0.5) - 10000000", "2", ""},
        {"room_tile_add(rm_b, 1, 0, 0, 8, 8, 1.5, 2.5, 3) - 10000000", "3", ""},
        {"room_tile_add(9, 0, 0, 0, 8, 8, 1, 2, 3)", "-1", "Background does not exist."},
        {"room_tile_add(9, 1, 0, 0, 8, 8, 1, 2, 3)", "-1", ""},
        {"room_instance_add(9, 0, 0, obj_a)", "-1", ""},
        {"room_instance_add(rm_b, 4.7, 5, obj_a) - 100000", "1", ""},
        {"asset_get_index(\"obj_b\")", "1", ""},
        {"asset_get_index(\"rm_b\")", "1", ""},
        {"asset_get_index(5)", "-1", ""},
        {"asset_get_index(\"\")", "-1", ""},
        {"asset_get_index(\"nothing_here\")", "-1", ""},
        {"asset_get_index(\"c_white\")", "16777215", ""},
        {"asset_get_type(\"scr_args\") * 100 + asset_get_type(\"rm_a\") * 10 + asset_get_type(\"obj_a\")", "630", ""},
        {"asset_get_type(\"c_white\")", "-1", ""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Eval(c.code, &error), c.value) << c.code;
        EXPECT_EQ(error, c.error) << c.code;
    }
    CRoom* a = Room_Data(0);
    EXPECT_EQ(a->views[0].viewX, 10.0f);
    EXPECT_EQ(a->views[0].viewY, 21.0f);
    EXPECT_EQ(a->views[0].portH, 4);
    EXPECT_EQ(a->views[0].object, 1);
    EXPECT_TRUE(a->views[0].visible);
    EXPECT_FALSE(a->views[1].visible);
    EXPECT_STREQ(a->caption, "abc");
    const RoomDataList* tiles = Room_Data(1)->storedTiles;
    ASSERT_EQ(tiles->count, 3);
    u32 colours[3];
    for (int i = 0; i < 3; ++i) std::memcpy(&colours[i], tiles->Records()[i] + 44, 4);
    EXPECT_EQ(colours[0], 0xFFFFFFFFu);
    EXPECT_EQ(colours[1], 0x7FFFFFFFu);
    EXPECT_EQ(colours[2], 0xFFFFFFFFu);
    s32 x;
    std::memcpy(&x, tiles->Records()[2] + 0, 4);
    EXPECT_EQ(x, 2);  // rounded, ties to even
}

}  // namespace
}  // namespace gametest
