// The resource group's object, script, room and asset built-ins as game code
// calls them.
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>
#include <string>

#include "Background/Background_Main.h"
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

// The loaded game has one script, three objects chained obj_c to obj_b to obj_a, and two rooms,
// numbered in order from 0. The script answers with its argument count, then argument 0, 14 and 15
// joined, so scr_args(7) would read "1:700".
class ResourceBuiltins : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        std::string log;
        // When loading fails, the collected log is streamed into the assertion message.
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
        // A reported error appears in the captured output after three newlines. The message is
        // taken up to the next newline, so output ending "\n\n\nSetting a non-existing parent.\n"
        // gives "Setting a non-existing parent.".
        size_t at = out.find("\n\n\n");
        if (error != nullptr) *error = at == std::string::npos ? "" : out.substr(at + 3, out.find('\n', at + 3) - at - 3);
        return s;
    }
};

TEST_F(ResourceBuiltins, ObjectQueriesAndParents)
{
    // Cases run in order against the same game, so each one sees the edits of those before it. For
    // example, obj_c loses its parent to -5 and later gets obj_a as its parent.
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
        {"asset_get_index(\"__newobject3\")", "3", ""},
        {"object_delete(9)", "0", "Trying to delete non-existing object."},
        {"object_delete(3)", "1", ""},
        // Deleted with the step's deferred changes.
        {"object_exists(3)", "1", ""},
    };
    // Booleans come back as 1 and 0, and an unknown object asked about ancestry gives -1.
    // set_depth truncates 2.9 to 2, and a flag of 0.5 reads as on while 0.4 reads as off. A
    // rejected cycle leaves obj_a without a parent.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Eval(c.code, &error), c.value) << c.code;
        EXPECT_EQ(error, c.error) << c.code;
    }
    // object_delete only marks object 3. Applying the pending deletes removes it, and its name no
    // longer resolves.
    Object_ApplyPendingDeletes();
    EXPECT_FALSE(Object_Exists(3));
    EXPECT_EQ(Eval("asset_get_index(\"__newobject3\")"), "-1");
    // obj_c's parent is obj_a's data, as set by the later object_set_parent(obj_c, obj_a).
    EXPECT_EQ(Object_Data(2)->parent, Object_Data(0));
    EXPECT_EQ(Object_EventListCount(EVENT_CREATE, EVENT_SUB_NONE), 0);  // the lists were rebuilt
    std::string error;
    // An event kind of 12 is rejected with an error rather than clearing anything.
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
        // NaN (exp(1000) - exp(1000)) and the infinities name no script,
        // though scr_args is script 0.
        {"script_exists(exp(1000) - exp(1000)) + script_exists(exp(1000)) + script_exists(-exp(1000))", "0", ""},
        {"script_get_name(exp(1000) - exp(1000)) + script_name(-exp(1000))", "<undefined><undefined>", ""},
        {"script_get_text(exp(1000) - exp(1000))", "", ""},
        // Nor do numbers past int32, whatever their low 32 bits (0 for 2^32).
        {"script_exists(power(2, 32)) + script_exists(power(2, 32) + 0.5) + script_exists(-power(2, 32))"
         " + script_exists(power(2, 31))",
         "0", ""},
        {"script_get_name(power(2, 32)) + script_name(-power(2, 31) - 1) + script_get_text(power(2, 32))",
         "<undefined><undefined>", ""},
    };
    // In the first case the three extra arguments give an argc of 3. Argument 0 is 7, and
    // arguments 14 and 15 read as 0, so the text is "3:" + "7" + "0" + "0". Only script 0 exists,
    // and a missing script gives an empty text and an undefined name.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Eval(c.code, &error), c.value) << c.code;
        EXPECT_EQ(error, c.error) << c.code;
    }
    // No script call leaves its argument count behind once it returns.
    EXPECT_EQ(g_Code.argumentCount, 0);
    // script_execute is the interpreter's own call; the registered built-in
    // does the same work for a caller that reaches it by id.
    int id = -1;
    // Finds the built-in by scanning the registered names, keeping the last match.
    for (int i = 0; i < g_BuiltinCount; ++i)
        if (std::strcmp(g_Builtins[i].name, "script_execute") == 0) id = i;
    ASSERT_GE(id, 0);
    // By id the built-in takes a string as no script name at all, so it reports a missing script.
    // It is called here with null self and other.
    VMValue args[2] = {};
    args[0].kind = VALUE_STRING;
    args[0].str = (char*)MEM_STRDUP("scr_args");
    VMValue result{};
    std::string out = Capture([&] { g_Builtins[id].function(&result, nullptr, nullptr, 1, args); });
    EXPECT_NE(out.find("\n\n\nTrying to execute non-existing script.\n"), std::string::npos) << out;
    // Releases the string duplicated for args[0].
    Value_Free(&args[0]);
    // NaN and both infinities report a missing script and give 0.
    for (double none : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        args[0] = VMValue{};
        args[0].real = none;
        out = Capture([&] { g_Builtins[id].function(&result, VMHarness::Dummy(), VMHarness::Dummy(), 1, args); });
        EXPECT_NE(out.find("\n\n\nTrying to execute non-existing script.\n"), std::string::npos) << none << out;
        EXPECT_EQ(VMHarness::ValueText(result), "0") << none;
    }
    // A number of any kind names a script, an int64 as its real does.
    const struct {
        VMValueKind kind;
        s64 value;
        const char* result;
    } numbers[] = {{VALUE_REAL, 0, "1:500"},
                   {VALUE_INT32, 0, "1:500"},
                   {VALUE_INT64, 0, "1:500"},
                   {VALUE_INT64, 1ll << 32, "undefined"}};
    // Each call passes two values, a script id and 5, so the script sees one argument and answers
    // "1:" + "5" + "0" + "0". An int64 of 2^32 is read as its full value, not its low 32 bits (0),
    // so it names no script and gives undefined with the error.
    for (const auto& n : numbers) {
        args[0] = VMValue{};
        args[0].kind = n.kind;
        if (n.kind == VALUE_REAL) args[0].real = (double)n.value;
        else if (n.kind == VALUE_INT32) args[0].v32 = (s32)n.value;
        else args[0].v64 = n.value;
        args[1].real = 5;
        // Releases whatever the previous call left in result before it is filled again.
        Value_Free(&result);
        out = Capture([&] { g_Builtins[id].function(&result, VMHarness::Dummy(), VMHarness::Dummy(), 2, args); });
        EXPECT_EQ(VMHarness::ValueText(result), n.result) << n.kind << " " << n.value;
        // The missing-script error is printed exactly when the result is undefined.
        EXPECT_EQ(out.find("Trying to execute non-existing script.") != std::string::npos,
                  std::string(n.result) == "undefined")
            << n.kind << " " << n.value << ": " << out;
    }
    // A zeroed value also names script 0.
    args[0] = VMValue{};
    args[1].real = 5;
    g_Builtins[id].function(&result, VMHarness::Dummy(), VMHarness::Dummy(), 2, args);
    EXPECT_EQ(VMHarness::ValueText(result), "1:500");
    // At most 15 arguments reach the script.
    VMValue many[20] = {};
    // many[0] stays zero and so names script 0, while many[i] = i gives 19 would-be arguments.
    // Only 15 reach the script: argc 15, argument 0 is 1, argument 14 is 15, and argument 15 reads
    // 0, giving "15:1150".
    for (int i = 1; i < 20; ++i) many[i].real = i;
    g_Builtins[id].function(&result, VMHarness::Dummy(), VMHarness::Dummy(), 20, many);
    EXPECT_EQ(VMHarness::ValueText(result), "15:1150");
    Value_Free(&result);
}

// The group's names after the sprite family, in their order, with their
// argument counts; an alias names the entry whose function it shares.
TEST_F(ResourceBuiltins, TheGroupRegistersItsNamesInOrder)
{
    struct Row {
        const char* name;
        int count;
        const char* alias;
    };
    // A count of -1 marks a variable number of arguments. An alias row must share the function of
    // the row it names.
    static const Row rows[] = {
        {"background_exists", 1, nullptr}, {"background_get_name", 1, nullptr},
        {"background_name", 1, "background_get_name"}, {"background_get_width", 1, nullptr},
        {"background_get_height", 1, nullptr}, {"background_get_transparent", 1, nullptr},
        {"background_get_smooth", 1, nullptr}, {"background_get_preload", 1, nullptr},
        {"background_set_alpha_from_background", 2, nullptr}, {"background_create_from_screen", 6, nullptr},
        {"background_create_from_surface", 7, nullptr}, {"background_create_color", 3, nullptr},
        {"background_create_colour", 3, "background_create_color"}, {"background_create_gradient", 5, nullptr},
        {"background_add", 3, nullptr}, {"background_replace", 4, nullptr},
        {"background_add_background", 1, nullptr}, {"background_replace_background", 2, nullptr},
        {"background_delete", 1, nullptr}, {"background_duplicate", 1, nullptr},
        {"background_assign", 2, nullptr}, {"background_save", 2, nullptr},
        {"sound_exists", 1, nullptr}, {"sound_get_name", 1, nullptr}, {"sound_name", 1, "sound_get_name"},
        {"sound_get_kind", 1, nullptr}, {"sound_get_preload", 1, nullptr}, {"sound_discard", 1, nullptr},
        {"sound_restore", 1, nullptr}, {"sound_add", 3, nullptr}, {"sound_replace", 4, nullptr},
        {"sound_delete", 1, nullptr},
        {"font_exists", 1, nullptr}, {"font_get_name", 1, nullptr}, {"font_name", 1, "font_get_name"},
        {"font_get_fontname", 1, nullptr}, {"font_get_size", 1, nullptr}, {"font_get_bold", 1, nullptr},
        {"font_get_italic", 1, nullptr}, {"font_get_first", 1, nullptr}, {"font_get_last", 1, nullptr},
        {"font_add", 6, nullptr}, {"font_add_sprite", 4, nullptr}, {"font_add_sprite_ext", 4, nullptr},
        {"font_replace", 7, nullptr}, {"font_replace_sprite", 5, nullptr}, {"font_replace_sprite_ext", 5, nullptr},
        {"font_delete", 1, nullptr}, {"font_set_cache_size", 2, nullptr},
        {"script_exists", 1, nullptr}, {"script_get_name", 1, nullptr}, {"script_name", 1, "script_get_name"},
        {"script_get_text", 1, nullptr}, {"script_execute", -1, nullptr},
        {"path_exists", 1, nullptr}, {"path_get_name", 1, nullptr}, {"path_name", 1, "path_get_name"},
        {"path_get_length", 1, nullptr}, {"path_get_kind", 1, nullptr}, {"path_get_closed", 1, nullptr},
        {"path_get_precision", 1, nullptr}, {"path_get_number", 1, nullptr}, {"path_get_point_x", 2, nullptr},
        {"path_get_point_y", 2, nullptr}, {"path_get_point_speed", 2, nullptr}, {"path_get_x", 2, nullptr},
        {"path_get_y", 2, nullptr}, {"path_get_speed", 2, nullptr}, {"path_set_kind", 2, nullptr},
        {"path_set_closed", 2, nullptr}, {"path_set_precision", 2, nullptr}, {"path_add", 0, nullptr},
        {"path_duplicate", 1, nullptr}, {"path_assign", 2, nullptr}, {"path_append", 2, nullptr},
        {"path_delete", 1, nullptr}, {"path_add_point", 4, nullptr}, {"path_insert_point", 5, nullptr},
        {"path_change_point", 5, nullptr}, {"path_delete_point", 2, nullptr}, {"path_clear_points", 1, nullptr},
        {"path_reverse", 1, nullptr}, {"path_mirror", 1, nullptr}, {"path_flip", 1, nullptr},
        {"path_rotate", 2, nullptr}, {"path_rescale", 3, nullptr}, {"path_shift", 3, nullptr},
        {"timeline_exists", 1, nullptr}, {"timeline_get_name", 1, nullptr}, {"timeline_name", 1, "timeline_get_name"},
        {"timeline_add", 0, nullptr}, {"timeline_delete", 1, nullptr}, {"timeline_moment_clear", 2, nullptr},
        {"timeline_clear", 1, nullptr}, {"timeline_moment_add_script", 3, nullptr},
        {"timeline_moment_add", 3, nullptr}, {"timeline_size", 1, nullptr}, {"timeline_max_moment", 1, nullptr},
        {"object_exists", 1, nullptr}, {"object_get_name", 1, nullptr}, {"object_name", 1, "object_get_name"},
        {"object_get_sprite", 1, nullptr}, {"object_get_depth", 1, nullptr}, {"object_get_mask", 1, nullptr},
        {"object_get_parent", 1, nullptr}, {"object_get_solid", 1, nullptr}, {"object_get_visible", 1, nullptr},
        {"object_get_persistent", 1, nullptr}, {"object_get_physics", 1, nullptr},
        {"object_is_ancestor", 2, nullptr}, {"object_set_sprite", 2, nullptr}, {"object_set_mask", 2, nullptr},
        {"object_set_solid", 2, nullptr}, {"object_set_visible", 2, nullptr}, {"object_set_persistent", 2, nullptr},
        {"object_set_depth", 2, nullptr}, {"object_set_parent", 2, nullptr}, {"object_add", 0, nullptr},
        {"object_delete", 1, nullptr}, {"object_event_clear", 3, nullptr}, {"object_event_add", 4, nullptr},
        {"room_exists", 1, nullptr}, {"room_get_name", 1, nullptr}, {"room_name", 1, "room_get_name"},
        {"room_set_width", 2, nullptr}, {"room_set_height", 2, nullptr}, {"room_set_caption", 2, nullptr},
        {"room_set_persistent", 2, nullptr}, {"room_set_code", 2, nullptr},
        {"room_set_background_color", 3, nullptr}, {"room_set_background_colour", 3, "room_set_background_color"},
        {"room_set_background", 12, nullptr}, {"room_set_view", 16, nullptr}, {"room_set_view_enabled", 2, nullptr},
        {"room_add", 0, nullptr}, {"room_duplicate", 1, nullptr}, {"room_assign", 2, nullptr},
        {"room_instance_add", 4, nullptr}, {"room_instance_clear", 1, nullptr}, {"room_tile_add", 9, nullptr},
        {"room_tile_add_ext", 12, nullptr}, {"room_tile_clear", 1, nullptr},
        {"asset_get_index", 1, nullptr}, {"asset_get_type", 1, nullptr},
    };
    int first = -1;
    // The rows must lie contiguously in the built-in table from the first one's index, and must
    // fit within it.
    ASSERT_TRUE(Builtin_Find(rows[0].name, &first));
    ASSERT_LE(first + (int)std::size(rows), g_BuiltinCount);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const BuiltinFunctionEntry& e = g_Builtins[first + (int)i];
        EXPECT_STREQ(e.name, rows[i].name) << "at " << i;
        EXPECT_EQ(e.argCount, rows[i].count) << rows[i].name;
        // Aliases are checked by comparing function pointers with the entry they name, found again
        // by name.
        if (rows[i].alias == nullptr) continue;
        int id = -1;
        ASSERT_TRUE(Builtin_Find(rows[i].alias, &id)) << rows[i].alias;
        EXPECT_EQ(e.function, g_Builtins[id].function) << rows[i].name;
    }
}

// Called with exactly the arguments of their registered forms (on a block
// of that size), the built-ins read nothing beyond them; the flags the
// shorter forms leave out read as off.
TEST_F(ResourceBuiltins, BuiltInsReadOnlyTheArgumentsGiven)
{
    // Each call gets a block of exactly reals.size() zeroed values with the reals filled in, or a
    // null block when there are none, plus null self and other. It returns the real result, or
    // -100 when the result is not real, after freeing the result.
    auto call = [](const char* name, std::vector<double> reals) {
        int id = -1;
        EXPECT_TRUE(Builtin_Find(name, &id)) << name;
        std::unique_ptr<VMValue[]> args(reals.empty() ? nullptr : new VMValue[reals.size()]());
        for (size_t i = 0; i < reals.size(); ++i) args[i].real = reals[i];
        VMValue result{};
        g_Builtins[id].function(&result, nullptr, nullptr, (int)reals.size(), args.get());
        double r = result.kind == VALUE_REAL ? result.real : -100;
        Value_Free(&result);
        return r;
    };
    // Gradient arguments are width 4, height 2, two colours and kind 0. Its background is not
    // preloaded and is 4 wide.
    int gradient = (int)call("background_create_gradient", {4, 2, 0, 0xFFFFFF, 0});
    EXPECT_FALSE(Background_Data(gradient)->GetPreload());
    EXPECT_EQ(Background_GetWidth(gradient), 4);
    // The colour form has no preload argument, and its background comes back preloaded.
    int colour = (int)call("background_create_colour", {4, 2, 0xFF});
    EXPECT_TRUE(Background_Data(colour)->GetPreload());
    // Surface 9 does not exist: an empty background all the same.
    int surface = (int)call("background_create_from_surface", {9, 0, 0, 4, 4, 1, 1});
    EXPECT_EQ(surface, colour + 1);
    EXPECT_TRUE(Background_Exists(surface));
    EXPECT_EQ(Background_GetWidth(surface), 0);
    // Every background and path built-in with its registered count (numbers
    // where names are due read as no name).
    int first = -1, last = -1;
    ASSERT_TRUE(Builtin_Find("background_exists", &first));
    ASSERT_TRUE(Builtin_Find("path_shift", &last));
    // Silent errors plus captured output keep the messages from these zero-argument calls out of
    // the results. The flag is turned off again so that later tests report errors as usual.
    g_Code.silentErrors = true;
    Capture([&] {
        for (int id = first; id <= last; ++id) {
            const BuiltinFunctionEntry& e = g_Builtins[id];
            // The name filter skips the sound, font, script and timeline entries between the two
            // ends. This includes script_execute, whose count of -1 would not give a usable vector
            // size.
            if (std::strncmp(e.name, "background_", 11) != 0 && std::strncmp(e.name, "path_", 5) != 0) continue;
            // All-zero arguments of the registered count. The test only requires that every call
            // returns.
            call(e.name, std::vector<double>((size_t)e.argCount, 0.0));
        }
    });
    g_Code.silentErrors = false;
}

TEST_F(ResourceBuiltins, BackgroundAndPathMisuseIsReported)
{
    TestBackground_Set(1, 16, 16);
    struct Case {
        const char* code;
        const char* value;
        const char* error;
    } cases[] = {
        {"background_delete(9)", "0", "Trying to delete non-existing background."},
        {"background_duplicate(-1)", "0", "Trying to duplicate non-existing background."},
        {"background_replace(0, \"a.png\", 0, 0)", "0", "Trying to replace non-existing background."},
        {"background_save(9, \"a.png\")", "0", "Trying to save non-existing background bitmap."},
        {"background_save(1, \"\")", "0", "Trying to save background bitmap to empty image file name."},
        {"background_save(1, 7)", "0", "Trying to save background bitmap to empty image file name."},
        {"background_assign(1, 0)", "0", "Error assigning a background."},
        {"background_assign(2, 1)", "0", "Error assigning a background."},
        {"background_set_alpha_from_background(1, 0)", "0", ""},
        {"background_replace_background(1, 1)", "-1", ""},
        {"path_append(path_add(), 10)", "0", "Appending a non-existing path."},
        {"path_append(9, 10)", "0", "Appending to non-existing path."},
        {"path_duplicate(9)", "0", "Trying to duplicate non-existing path."},
        {"path_delete(-1)", "0", "Trying to delete non-existing path."},
        {"path_assign(path_add(), 0)", "0", ""},
        {"path_get_number(1)", "0", ""},
        {"path_assign(5, 0)", "0", "Error assigning a path."},
        {"path_get_kind(7) + path_get_x(7, 0.5)", "-2", ""},
    };
    // A number where a file name is due counts as an empty name. Each unknown path gives -1 for
    // both kind and x, adding up to -2 with no error. path_append names the missing path
    // differently depending on whether the source or the target is unknown.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Eval(c.code, &error), c.value) << c.code;
        EXPECT_EQ(error, c.error) << c.code;
    }
    EXPECT_EQ(Background_Count(), 2);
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
    // Rooms 0 and 1 exist, so room 2 gives 0 and no name. View 8 is ignored without an error. Tile
    // ids count up from 10000000 and instance ids from 100000. A background 0 tile reports a
    // missing background before the missing room 9 is checked. asset_get_index also resolves a
    // colour constant, which has no asset type.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Eval(c.code, &error), c.value) << c.code;
        EXPECT_EQ(error, c.error) << c.code;
    }
    CRoom* a = Room_Data(0);
    // The view's x and y of 10.4 and 20.6 are stored rounded. The tenth argument, 4, lands in
    // portH, and obj_b is stored as object 1.
    EXPECT_EQ(a->views[0].viewX, 10.0f);
    EXPECT_EQ(a->views[0].viewY, 21.0f);
    EXPECT_EQ(a->views[0].portH, 4);
    EXPECT_EQ(a->views[0].object, 1);
    EXPECT_TRUE(a->views[0].visible);
    // The call for view 8 did not make view 1 visible.
    EXPECT_FALSE(a->views[1].visible);
    EXPECT_STREQ(a->caption, "abc");
    const RoomDataList* tiles = Room_Data(1)->storedTiles;
    ASSERT_EQ(tiles->count, 3);
    u32 colours[3];
    // Each stored tile record holds its colour at byte 44 and its x at byte 0, read here straight
    // from the record's bytes.
    for (int i = 0; i < 3; ++i) std::memcpy(&colours[i], tiles->Records()[i] + 44, 4);
    // An alpha of 2 clamps to full, giving 0xFF in the top byte, and an alpha of 0.5 gives 0x7F.
    // The short room_tile_add form has no alpha argument, and its tile is fully opaque.
    EXPECT_EQ(colours[0], 0xFFFFFFFFu);
    EXPECT_EQ(colours[1], 0x7FFFFFFFu);
    EXPECT_EQ(colours[2], 0xFFFFFFFFu);
    s32 x;
    std::memcpy(&x, tiles->Records()[2] + 0, 4);
    EXPECT_EQ(x, 2);  // rounded, ties to even
}

}  // namespace
}  // namespace gametest
