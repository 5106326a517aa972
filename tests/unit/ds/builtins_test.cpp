// The ds_* built-ins called through the registry by name: registration,
// handles and their message, results, and the mends at the built-in level.
#include <cstring>
#include <string>
#include <vector>

#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/VM.h"
#include "Function/Function_DS.h"
#include "Support/Support_DSList.h"
#include "Support/Support_DSMap.h"
#include "support/BuiltinCall.h"
#include "unit/ds/DSSource.h"
#include "unit/ds/DSTest.h"

namespace {

// "3", "-0.5", "'text'", "undefined", "kind N".
std::string Describe(const VMValue& v)
{
    // %g prints whole reals with no fraction, so 3 reads "3" and the tests compare texts.
    switch (v.kind) {
    case VALUE_REAL: {
        char text[64];
        std::snprintf(text, sizeof text, "%g", v.real);
        return text;
    }
    case VALUE_STRING:
        // Texts are quoted, so the text "0" and the real 0 read differently.
        return std::string("'").append(v.str != nullptr ? v.str : "").append("'");
    case VALUE_UNDEFINED:
        return "undefined";
    default:
        return std::string("kind ").append(std::to_string(v.kind));
    }
}

class DSBuiltinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry is emptied before InitDSFunctions, so it holds only the ds built-ins and
        // their count can be checked.
        Builtin_Reset();
        InitDSFunctions();
        DS_Reset();
        Error_Reset();
        g_Code.showErrors = false;
        // Tests that need a type report not to end the run turn silentErrors on themselves.
        g_Code.silentErrors = false;
        g_Code.errorFlag = false;
    }
    void TearDown() override
    {
        DS_Reset();
        Builtin_Reset();
        Error_Reset();
        // showErrors goes back to true for the suites that follow.
        g_Code.showErrors = true;
        g_Code.silentErrors = false;
    }

    // Calls the named built-in; the arguments are released afterwards. The
    // result's description.
    std::string Call(const char* name, std::vector<VMValue> args = {})
    {
        // The result is described first and then freed, so no returned text outlives the call.
        VMValue result = Builtin_Call(name, std::move(args));
        std::string d = Describe(result);
        Value_Free(&result);
        return d;
    }
    // The report that came out since the last check ("" for none).
    static std::string TakeError() { return dssource::TakeError(); }
    // Each check consumes the report, so a later TakeError sees only newer ones.
    bool Reported(const char* message) { return TakeError().find(message) != std::string::npos; }
};

const char* const kNoSuch = "Data structure with index does not exist.";

TEST_F(DSBuiltinTest, RegistersEveryNameInOrder)
{
    // 128 built-ins, spot-checked by position; -1 is the count for those taking a varying number
    // of arguments, such as ds_stack_push and ds_queue_enqueue, which get several values below.
    ASSERT_EQ(g_BuiltinCount, 128);
    struct {
        int at;
        const char* name;
        int args;
    } spots[] = {{0, "ds_set_precision", 1},  {1, "ds_exists", 2},         {8, "ds_stack_push", -1},
                 {19, "ds_queue_enqueue", -1}, {31, "ds_list_add", -1},     {45, "ds_list_set_pre", 3},
                 {46, "ds_map_create", 0},      {70, "ds_map_secure_save", 2}, {71, "ds_map_secure_load", 1},
                 {72, "ds_priority_create", 0}, {88, "ds_grid_create", 2},  {95, "ds_grid_set", 4},
                 {109, "ds_grid_get", 3},       {127, "ds_grid_sort", 3}};
    for (const auto& s : spots) {
        EXPECT_STREQ(g_Builtins[s.at].name, s.name);
        EXPECT_EQ(g_Builtins[s.at].argCount, s.args) << s.name;
    }
    // Every ds built-in is registered with flag 1.
    for (int i = 0; i < g_BuiltinCount; ++i) EXPECT_EQ(g_Builtins[i].flag, 1) << g_Builtins[i].name;
}

TEST_F(DSBuiltinTest, ExistsAcrossKindsDestroysAndReuse)
{
    // Before any create, handle 0 of kind 1 does not exist.
    EXPECT_EQ(Call("ds_exists", {R(0), R(1)}), "0");
    EXPECT_EQ(Call("ds_map_create"), "0");
    EXPECT_EQ(Call("ds_exists", {R(0), R(1)}), "1");
    EXPECT_EQ(Call("ds_exists", {R(0), R(2)}), "0");  // lists have their own table
    for (const char* create : {"ds_list_create", "ds_stack_create", "ds_queue_create", "ds_priority_create"})
        EXPECT_EQ(Call(create), "0");
    // Each create took handle 0 in its own table; no structure of kind 5 is made here, so only
    // that kind reads 0.
    for (int kind = 1; kind <= 6; ++kind)
        EXPECT_EQ(Call("ds_exists", {R(0), R(kind)}), kind == 5 ? "0" : "1") << kind;
    Call("ds_map_destroy", {R(0)});
    Call("ds_priority_destroy", {R(0)});
    // Destroying the map and the priority queue clears kinds 1 and 6.
    EXPECT_EQ(Call("ds_exists", {R(0), R(1)}), "0");
    EXPECT_EQ(Call("ds_exists", {R(0), R(6)}), "0");
    EXPECT_EQ(Call("ds_map_create"), "0");  // the freed handle again
    EXPECT_EQ(Call("ds_map_create"), "1");
    Call("ds_map_create");
    // Real handles round to nearest with ties to even: 0.5 names 0 and 1.5 names 2, the destroyed
    // map.
    EXPECT_EQ(Call("ds_exists", {R(0.5), R(1)}), "1");  // handle 0
    Call("ds_map_destroy", {R(2)});
    EXPECT_EQ(Call("ds_exists", {R(1.5), R(1)}), "0");  // handle 2: ties go to even
    // An unknown kind, a negative handle and a text handle each give 0 with no report, as the
    // final check shows.
    EXPECT_EQ(Call("ds_exists", {R(0), R(7)}), "0");
    EXPECT_EQ(Call("ds_exists", {R(-1), R(5)}), "0");
    EXPECT_EQ(Call("ds_exists", {S("0"), R(1)}), "0");
    EXPECT_EQ(TakeError(), "");
}

TEST_F(DSBuiltinTest, BadHandlesReportAndChangeNothing)
{
    // A bad handle returns 0 and reports kNoSuch.
    EXPECT_EQ(Call("ds_list_size", {R(0)}), "0");
    EXPECT_TRUE(Reported(kNoSuch));
    Call("ds_stack_destroy", {R(0)});
    EXPECT_TRUE(Reported(kNoSuch));
    Call("ds_list_create");
    Call("ds_list_destroy", {R(0)});
    // A second destroy of a freed slot inside the table is silent, while handle 5, past the
    // table's end, reports.
    Call("ds_list_destroy", {R(0)});  // an empty slot inside the table: silent
    Call("ds_map_create");
    Call("ds_map_destroy", {R(0)});
    Call("ds_map_destroy", {R(0)});
    EXPECT_EQ(TakeError(), "");
    Call("ds_list_destroy", {R(5)});
    EXPECT_TRUE(Reported(kNoSuch));
    Call("ds_stack_create");
    // A push with only the handle gives the handle message, while a queue enqueue with only the
    // handle gives none.
    Call("ds_stack_push", {R(0)});  // no value
    EXPECT_TRUE(Reported(kNoSuch));
    Call("ds_queue_create");
    Call("ds_queue_enqueue", {R(0)});
    EXPECT_EQ(TakeError(), "");
    // A text where the handle belongs is taken as no structure.
    Call("ds_map_add", {S("0"), S("k"), R(1)});  // a handle that is no number
    EXPECT_TRUE(Reported(kNoSuch));
}

TEST_F(DSBuiltinTest, StacksAndQueues)
{
    Call("ds_stack_create");
    // Here handles truncate, so 0.7 names stack 0, while ds_exists rounds.
    Call("ds_stack_push", {R(0.7), R(1), R(2), S("three")});  // handle truncated
    EXPECT_EQ(Call("ds_stack_size", {R(0)}), "3");
    EXPECT_EQ(Call("ds_stack_top", {R(0)}), "'three'");
    EXPECT_EQ(Call("ds_stack_pop", {R(0)}), "'three'");
    EXPECT_EQ(Call("ds_stack_pop", {R(0)}), "2");
    EXPECT_EQ(Call("ds_stack_pop", {R(0)}), "1");
    // Popping the empty stack returns the real 0.
    EXPECT_EQ(Call("ds_stack_pop", {R(0)}), "0");
    EXPECT_EQ(Call("ds_stack_empty", {R(0)}), "1");

    Call("ds_queue_create");
    Call("ds_queue_enqueue", {R(0), S("a"), S("b"), S("c")});
    EXPECT_EQ(Call("ds_queue_head", {R(0)}), "'a'");
    EXPECT_EQ(Call("ds_queue_tail", {R(0)}), "'c'");
    EXPECT_EQ(Call("ds_queue_dequeue", {R(0)}), "'a'");
    // The described write text has its quotes stripped before it is read into queue 1, which then
    // holds b and c.
    std::string text = Call("ds_queue_write", {R(0)});
    Call("ds_queue_create");
    Call("ds_queue_read", {R(1), S(text.substr(1, text.size() - 2).c_str())});
    EXPECT_EQ(Call("ds_queue_size", {R(1)}), "2");
    EXPECT_EQ(Call("ds_queue_dequeue", {R(1)}), "'b'");
    // Copying a queue onto itself keeps its one value.
    Call("ds_queue_copy", {R(1), R(1)});
    EXPECT_EQ(Call("ds_queue_size", {R(1)}), "1");
    EXPECT_EQ(TakeError(), "");
}

TEST_F(DSBuiltinTest, ReadBuiltinsTakeTheLegacyFlagOnlyAsAThirdArgument)
{
    // A legacy list text with one text entry, a raw real before the raw text.
    std::string legacy = HexText().Int(301).Int(1).Int(VALUE_STRING).RawReal(0).RawStr("old").Text();
    Call("ds_list_create");
    // Only the third argument R(1) makes the reader take the legacy form.
    Call("ds_list_read", {R(0), S(legacy.c_str()), R(1)});
    EXPECT_EQ(Call("ds_list_find_value", {R(0), R(0)}), "'old'");
    // Read as a current text it is malformed: nothing changes.
    Call("ds_list_read", {R(0), S(legacy.c_str())});
    EXPECT_EQ(Call("ds_list_size", {R(0)}), "1");
    // A text with a different header is refused, and the list keeps its one value.
    Call("ds_list_read", {R(0), S(HexText().Int(101).Int(0).Text().c_str())});  // a stack text
    EXPECT_EQ(Call("ds_list_size", {R(0)}), "1");
    EXPECT_EQ(TakeError(), "");

    // With silentErrors, the type report for a non-text argument only sets errorFlag, and the list
    // stays as it was.
    g_Code.silentErrors = true;  // the readers' type reports end the run otherwise
    Call("ds_list_read", {R(0), R(5)});
    EXPECT_TRUE(g_Code.errorFlag);
    EXPECT_EQ(Call("ds_list_size", {R(0)}), "1");
}

TEST_F(DSBuiltinTest, ListsReturnUnmarkedCopies)
{
    Call("ds_list_create");
    Call("ds_map_create");
    Call("ds_list_add", {R(0), R(0), S("x")});
    // Marking position 0 as a map returns 0.
    EXPECT_EQ(Call("ds_list_mark_as_map", {R(0), R(0)}), "0");
    VMValue result = Builtin_Call("ds_list_find_value", {R(0), R(0)});
    // find_value returns the real without the mark, while the stored value keeps VALUE_REAL |
    // DS_MARK_MAP.
    EXPECT_EQ(result.kind, (u32)VALUE_REAL);  // the mark stays inside the list
    EXPECT_EQ(g_DSLists.Get(0)->Get(0)->kind, VALUE_REAL | DS_MARK_MAP);
    EXPECT_EQ(Call("ds_list_find_value", {R(0), R(9)}), "undefined");
    // Handle 0.9 truncates to list 0, and 'x' is found at position 1.
    EXPECT_EQ(Call("ds_list_find_index", {R(0.9), S("x")}), "1");  // handle truncated
    // set_post returns the old value and set_pre the new one; at position -1 nothing is set, and
    // set_post gives 0.
    EXPECT_EQ(Call("ds_list_set_post", {R(0), R(1), R(5)}), "'x'");
    EXPECT_EQ(Call("ds_list_set_pre", {R(0), R(1), R(6)}), "6");
    EXPECT_EQ(Call("ds_list_set_post", {R(0), R(-1), R(6)}), "0");
    Call("ds_list_create");
    Call("ds_list_add", {R(1), R(1), R(3), R(2)});
    // The second argument chooses the order: below 0.5 sorts descending, so 3 comes first, while
    // 0.5 sorts ascending.
    Call("ds_list_sort", {R(1), R(0.4)});  // below 0.5: descending
    EXPECT_EQ(Call("ds_list_find_value", {R(1), R(0)}), "3");
    Call("ds_list_sort", {R(1), R(0.5)});
    EXPECT_EQ(Call("ds_list_find_value", {R(1), R(0)}), "1");
    Call("ds_list_destroy", {R(0)});
    // Destroying the list also destroyed the map marked inside it.
    EXPECT_EQ(Call("ds_exists", {R(0), R(1)}), "0");  // the marked map went with it
    EXPECT_EQ(TakeError(), "");
}

// A position at int's bound, as a real or an int64, grows no list: the
// position past it overflowed and the list wrote far beyond its block.
TEST_F(DSBuiltinTest, ListPositionsAtIntsBoundChangeNothing)
{
    Call("ds_list_create");
    Call("ds_list_add", {R(0), R(1), R(2)});
    for (const char* name : {"ds_list_set", "ds_list_set_pre", "ds_list_set_post", "ds_list_insert",
                             "ds_list_replace", "ds_list_delete"}) {
        // Each position is at or past int's range: 2147483647 as a real and as an int64, 2^32,
        // int64's maximum and int's minimum.
        for (VMValue pos : {R(2147483647), OfKind(VALUE_INT64, 2147483647), R(4294967296.0),
                            OfKind(VALUE_INT64, INT64_MAX), R(-2147483648.0)}) {
            std::vector<VMValue> args = {R(0), pos};
            // ds_list_delete takes no value; the other built-ins get 9 to store.
            if (std::string(name) != "ds_list_delete") args.push_back(R(9));
            Call(name, args);
            // After every call the list of two values keeps its size.
            EXPECT_EQ(Call("ds_list_size", {R(0)}), "2") << name << " at " << Describe(pos);
        }
    }
    // The second value is still 2, so no position was written.
    EXPECT_EQ(Call("ds_list_find_value", {R(0), R(1)}), "2");
    EXPECT_EQ(TakeError(), "");
}

TEST_F(DSBuiltinTest, MapsAddReplaceAndWalk)
{
    Call("ds_map_create");
    // add returns 1 for a new key, and 0 for a present one, whose value stays.
    EXPECT_EQ(Call("ds_map_add", {R(0), S("a"), R(1)}), "1");
    EXPECT_EQ(Call("ds_map_add", {R(0), S("a"), R(2)}), "0");
    EXPECT_EQ(Call("ds_map_replace", {R(0), S("a"), R(3)}), "1");
    // replace returns 1 when the key was present; for the absent real key 1 it returns 0 but still
    // adds it, giving three keys with a and b.
    EXPECT_EQ(Call("ds_map_replace", {R(0), R(1), S("one")}), "0");
    // set_post returns the value before the call, 3; for the new key b it returns the value given,
    // 7.
    EXPECT_EQ(Call("ds_map_set_post", {R(0), S("a"), R(4)}), "3");
    EXPECT_EQ(Call("ds_map_set_post", {R(0), S("b"), R(7)}), "7");
    EXPECT_EQ(Call("ds_map_set_pre", {R(0), S("b"), R(8)}), "8");
    // The value is copied to the result before the handle check, so missing map 5 still returns 8
    // and reports.
    EXPECT_EQ(Call("ds_map_set_pre", {R(5), S("b"), R(8)}), "8");  // copied before the handle check
    EXPECT_TRUE(Reported(kNoSuch));
    EXPECT_EQ(Call("ds_map_find_value", {R(0), R(1)}), "'one'");
    // Keys keep their kind: the real 1 finds 'one', while the text "1" finds nothing.
    EXPECT_EQ(Call("ds_map_find_value", {R(0), S("1")}), "undefined");
    EXPECT_EQ(Call("ds_map_size", {R(0)}), "3");

    std::vector<std::string> keys;
    std::string key = Call("ds_map_find_first", {R(0)});
    while (key != "undefined") {
        keys.push_back(key);
        // Each described key turns back into a value: a quoted one becomes a text, any other a
        // real.
        VMValue k = key[0] == '\'' ? S(key.substr(1, key.size() - 2).c_str()) : R(std::stod(key));
        key = Call("ds_map_find_next", {R(0), k});
    }
    EXPECT_EQ(keys.size(), 3u);
    // find_last names the walk's final key.
    EXPECT_EQ(Call("ds_map_find_last", {R(0)}), keys.back());
    Call("ds_map_delete", {R(0), S("a")});
    EXPECT_EQ(Call("ds_map_exists", {R(0), S("a")}), "0");
    // find_next from a deleted key gives undefined.
    EXPECT_EQ(Call("ds_map_find_next", {R(0), S("a")}), "undefined");
    EXPECT_EQ(TakeError(), "");
}

TEST_F(DSBuiltinTest, NestedValuesAreCheckedAndMarked)
{
    Call("ds_map_create");
    Call("ds_list_create");
    // A text where a map handle belongs returns 0 with its own report and adds nothing, so the
    // size stays 0.
    EXPECT_EQ(Call("ds_map_add_map", {R(0), S("m"), S("0")}), "0");
    EXPECT_TRUE(Reported("Invalid map index for value"));
    EXPECT_EQ(Call("ds_map_add_list", {R(0), S("l"), R(3)}), "0");
    EXPECT_TRUE(Reported("Invalid list index for value"));
    EXPECT_EQ(Call("ds_map_size", {R(0)}), "0");
    // Adding list 0 under a new key returns 1; under an existing key it returns 0.
    EXPECT_EQ(Call("ds_map_add_list", {R(0), S("l"), R(0)}), "1");
    // An int64 names the structure its real names, and is kept as that real.
    EXPECT_EQ(Call("ds_map_add_list", {R(0), S("l64"), OfKind(VALUE_INT64, 0)}), "1");
    Val key("l64");
    // The int64 0 is stored as the real 0 with the list mark.
    EXPECT_EQ(g_DSMaps.Get(0)->FindValue(key.p())->kind, VALUE_REAL | DS_MARK_LIST);
    EXPECT_EQ(Call("ds_map_add_list", {R(0), S("l"), R(0)}), "0");
    // A missing target map, handle 3, reports kNoSuch.
    EXPECT_EQ(Call("ds_map_add_map", {R(3), S("m"), R(0)}), "0");
    EXPECT_TRUE(Reported(kNoSuch));

    // set_post keeps the stored kind word whole; find_value clears the marks.
    VMValue post = Builtin_Call("ds_map_set_post", {R(0), S("l"), R(0)});
    // set_post returns the whole stored kind word, mark included.
    EXPECT_EQ(post.kind, VALUE_REAL | DS_MARK_LIST);
    Value_Free(&post);
    Call("ds_map_replace_list", {R(0), S("l"), R(0)});
    VMValue found = Builtin_Call("ds_map_find_value", {R(0), S("l")});
    // find_value clears the mark and returns the plain real.
    EXPECT_EQ(found.kind, (u32)VALUE_REAL);

    Call("ds_map_destroy", {R(0)});
    // Destroying map 0 also destroyed list 0, which it held as nested.
    EXPECT_EQ(Call("ds_exists", {R(0), R(2)}), "0");
}

TEST_F(DSBuiltinTest, CopiesOntoThemselvesKeepTheirContent)
{
    Call("ds_map_create");
    Call("ds_map_add", {R(0), S("k"), S("v")});
    // Copying a map, list, priority queue or stack onto itself keeps its content.
    Call("ds_map_copy", {R(0), R(0)});
    EXPECT_EQ(Call("ds_map_find_value", {R(0), S("k")}), "'v'");
    Call("ds_list_create");
    Call("ds_list_add", {R(0), R(1)});
    Call("ds_list_copy", {R(0), R(0)});
    EXPECT_EQ(Call("ds_list_size", {R(0)}), "1");
    Call("ds_priority_create");
    Call("ds_priority_add", {R(0), S("x"), R(1)});
    Call("ds_priority_copy", {R(0), R(0)});
    EXPECT_EQ(Call("ds_priority_size", {R(0)}), "1");
    Call("ds_stack_create");
    Call("ds_stack_push", {R(0), R(1)});
    Call("ds_stack_copy", {R(0), R(0)});
    EXPECT_EQ(Call("ds_stack_top", {R(0)}), "1");
}

TEST_F(DSBuiltinTest, MapCopiesDoNotShareOwnership)
{
    Call("ds_map_create");          // 0: source
    Call("ds_list_create");         // 0: nested
    Call("ds_list_add", {R(0), S("inside")});
    Call("ds_map_add_list", {R(0), S("l"), R(0)});
    Call("ds_map_create");          // 1: copy
    Call("ds_map_copy", {R(1), R(0)});
    std::string copied = Call("ds_map_find_value", {R(1), S("l")});
    // The copy gets its own nested list at a new handle, not list 0.
    EXPECT_NE(copied, "0");
    Call("ds_map_destroy", {R(0)});
    // Destroying the source destroys list 0, but the copy's list still holds 'inside'.
    EXPECT_EQ(Call("ds_exists", {R(0), R(2)}), "0");
    EXPECT_EQ(Call("ds_list_find_value", {R(std::stod(copied)), R(0)}), "'inside'");
    // A new list takes the freed handle 0.
    EXPECT_EQ(Call("ds_list_create"), "0");  // a new list at the freed handle
    Call("ds_map_destroy", {R(1)});
    // Destroying the copy frees only its own list, so the new list 0 lives on.
    EXPECT_EQ(Call("ds_exists", {R(0), R(2)}), "1");
    EXPECT_EQ(Call("ds_exists", {R(std::stod(copied)), R(2)}), "0");
}

TEST_F(DSBuiltinTest, MapTextsAndShortTexts)
{
    Call("ds_map_create");
    Call("ds_map_add", {R(0), S("a"), R(1)});
    EXPECT_EQ(Call("ds_map_write", {R(0)}), "'1:61:3FF0'");
    // After this read, the real key 2.5 maps to 'x'.
    Call("ds_map_read", {R(0), S("2:4004:78")});
    EXPECT_EQ(Call("ds_map_find_value", {R(0), R(2.5)}), "'x'");
    // Each of these short texts leaves the map empty.
    for (const char* text : {"1", "1:61", ""}) {
        Call("ds_map_read", {R(0), S(text)});
        EXPECT_EQ(Call("ds_map_size", {R(0)}), "0") << text;
    }
    // Text after the first entry is ignored: one entry, written back unchanged.
    Call("ds_map_read", {R(0), S("1:61:3FF0,1:62")});
    EXPECT_EQ(Call("ds_map_size", {R(0)}), "1");
    EXPECT_EQ(Call("ds_map_write", {R(0)}), "'1:61:3FF0'");
    EXPECT_EQ(TakeError(), "");

    // One bucket: insertion order.
    EXPECT_EQ(Call("ds_map_create", {R(1)}), "1");
    // Keys added from 9 down to 0 into a single bucket come back in insertion order: first 9, last
    // 0.
    for (int i = 9; i >= 0; --i) Call("ds_map_add", {R(1), R(i), R(i)});
    EXPECT_EQ(Call("ds_map_find_first", {R(1)}), "9");
    EXPECT_EQ(Call("ds_map_find_last", {R(1)}), "0");
}

TEST_F(DSBuiltinTest, PriorityQueues)
{
    Call("ds_priority_create");
    Call("ds_priority_add", {R(0), S("a"), R(5)});
    Call("ds_priority_add", {R(0), S("b"), R(1)});
    Call("ds_priority_add", {R(0), S("c"), R(9)});
    // find_min and find_max go by priority: b at 1, c at 9.
    EXPECT_EQ(Call("ds_priority_find_min", {R(0)}), "'b'");
    EXPECT_EQ(Call("ds_priority_find_max", {R(0)}), "'c'");
    Call("ds_priority_change_priority", {R(0), S("a"), R(0)});
    EXPECT_EQ(Call("ds_priority_find_priority", {R(0), S("a")}), "0");
    // A value not in the queue has no priority, so the result is undefined.
    EXPECT_EQ(Call("ds_priority_find_priority", {R(0), S("z")}), "undefined");
    EXPECT_EQ(Call("ds_priority_delete_min", {R(0)}), "'a'");
    EXPECT_EQ(Call("ds_priority_delete_max", {R(0)}), "'c'");
    Call("ds_priority_delete_value", {R(0), S("b")});
    // delete_min on the empty queue returns 0, and find_min gives undefined.
    EXPECT_EQ(Call("ds_priority_delete_min", {R(0)}), "0");
    EXPECT_EQ(Call("ds_priority_find_min", {R(0)}), "undefined");
    // set_precision stores the magnitude: -0.25 becomes 0.25.
    Call("ds_set_precision", {R(-0.25)});
    EXPECT_EQ(g_DSPrecision, 0.25);
    EXPECT_EQ(TakeError(), "");
}

}  // namespace
