// The named-constant table: built-ins, newest definition first, resource
// names before constants, case-insensitive lookup and user constants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Base/MemoryManager.h"
#include "Code/Constants.h"
#include "Code/ResourceNames.h"
#include "unit/compiler/CompilerTest.h"

namespace {

// The resolved real, or NaN when the name does not resolve.
double Resolve(const char* name)
{
    // v starts zeroed, so the check below on a miss proves Constant_Resolve wrote -1 into real
    // itself and did not leave the value untouched.
    VMValue v{};
    bool found = Constant_Resolve(name, &v);
    // A hit of another kind, such as a string or array, also yields NaN, so callers test misses
    // with isnan and NaN never equals an expected real.
    double d = found && v.Kind() == VALUE_REAL ? v.real : NAN;
    if (!found) {
        EXPECT_EQ(v.real, -1.0) << name;
    }
    // Freed before returning, since a string or array result would otherwise stay held by this
    // local.
    Value_Free(&v);
    return d;
}

TEST(Constants, BuiltinValues)
{
    Test_Init();
    const struct {
        const char* name;
        double value;
    } cases[] = {
        {"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5}, {"local", -7},
        {"true", 1}, {"false", 0}, {"vk_f10", 121}, {"vk_f11", 128}, {"vk_f12", 129},
        {"c_silver", 12632256}, {"c_ltgray", 12632256}, {"c_orange", 4235519}, {"bm_inv_dest_colour", 10},
        {"cr_size_all", -22}, {"dll_stdcall", 1}, {"ugc_match_ControllerBindings", 11},
        {"timezone_utc", 1},
    };
    // c_silver and c_ltgray share 12632256, so both names are checked and not just one per value.
    for (const auto& c : cases) EXPECT_EQ(Resolve(c.name), c.value) << c.name;
    // pi is stored as the float value widened to double; casting through float gives those exact
    // bits, and the next line proves it is not the double pi.
    EXPECT_EQ(Resolve("pi"), (double)(float)3.14159265358979323846);
    EXPECT_NE(Resolve("pi"), 3.141592653589793);
    EXPECT_TRUE(std::isnan(Resolve("not_a_constant_name")));
    // Constant_Resolve is case-sensitive: VK_LEFT misses here, though Constant_FindNoCase finds it
    // in the next test.
    EXPECT_TRUE(std::isnan(Resolve("VK_LEFT")));
}

TEST(Constants, NewestDefinitionWins)
{
    // A second definition of the same name is accepted, and both lookups below must see the later
    // value 2.
    Constant_AddReal("twice_defined", 1);
    Constant_AddReal("twice_defined", 2);
    EXPECT_EQ(Resolve("twice_defined"), 2);
    ASSERT_NE(Constant_FindNoCase("TWICE_Defined"), nullptr);
    EXPECT_EQ(Constant_FindNoCase("TWICE_Defined")->real, 2);
    ASSERT_NE(Constant_FindNoCase("VK_LEFT"), nullptr);
    EXPECT_EQ(Constant_FindNoCase("VK_LEFT")->real, 37);
    // A name absent in every case gives null, not a default entry.
    EXPECT_EQ(Constant_FindNoCase("vk_nothing"), nullptr);
}

TEST(Constants, StringAndArrayValuesAreCopied)
{
    VMValue text{};
    text.kind = VALUE_STRING;
    text.str = MEM_STRDUP("hello");
    Constant_Add("greeting_text", &text);
    VMValue out{};
    ASSERT_TRUE(Constant_Resolve("greeting_text", &out));
    ASSERT_EQ(out.Kind(), (u32)VALUE_STRING);
    EXPECT_STREQ(out.str, "hello");
    // The table keeps its own copy of a string, so text is still owned here and freed below
    // without touching the constant.
    EXPECT_NE(out.str, text.str);
    Value_Free(&out);
    Value_Free(&text);

    VMValue array{};
    array.kind = VALUE_ARRAY;
    // Going by the counts below, the new array starts with one hold.
    array.arr = Array_New(&array);
    Constant_Add("shared_array", &array);
    // Arrays are shared, not copied: the count goes from 1 to 2 for the table's hold, then to 3
    // when the resolve hands out the same array.
    EXPECT_EQ(array.arr->refCount, 2);
    ASSERT_TRUE(Constant_Resolve("shared_array", &out));
    EXPECT_EQ(out.arr, array.arr);
    EXPECT_EQ(array.arr->refCount, 3);
    Value_Free(&out);
    Value_Free(&array);
}

int FindObject(const char* name)
{
    // -1 means the name is not found; only "thing" is an object, at index 4.
    return std::strcmp(name, "thing") == 0 ? 4 : -1;
}
int FindSprite(const char* name)
{
    // "c_red" is also a sprite name, so it collides with the built-in colour constant 255.
    return std::strcmp(name, "thing") == 0 || std::strcmp(name, "c_red") == 0 ? 7 : -1;
}

TEST(Constants, ResourceNamesComeFirst)
{
    Test_Init();
    Resource_SetFinder(RESOURCE_SPRITE, FindSprite);
    // While a sprite is named c_red, the resource index 7 hides the constant.
    EXPECT_EQ(Resolve("c_red"), 7);
    EXPECT_EQ(Resolve("thing"), 7);
    Resource_SetFinder(RESOURCE_OBJECT, FindObject);
    // Once both finders are set, "thing" gives the object's 4 rather than the sprite's 7, so
    // objects are searched before sprites.
    EXPECT_EQ(Resolve("thing"), 4);
    ASSERT_NE(Constant_FindNoCase("c_red"), nullptr);
    // Constant_FindNoCase ignores the finders and still sees the constant 255.
    EXPECT_EQ(Constant_FindNoCase("c_red")->real, 255);
    // The finders are global state, so they are cleared before other tests run.
    Resource_SetFinder(RESOURCE_SPRITE, nullptr);
    Resource_SetFinder(RESOURCE_OBJECT, nullptr);
    // With no finder set, c_red resolves to its constant again.
    EXPECT_EQ(Resolve("c_red"), 255);
}

// Defines a user constant, returning what the message box showed ("" when
// nothing).
std::string Define(const char* name, const char* value, bool* ok)
{
    testing::internal::CaptureStdout();
    *ok = Constant_DefineUser(name, value);
    std::string out = testing::internal::GetCapturedStdout();
    // Only the text after the first occurrence of this prefix is kept, with trailing line feeds
    // removed; output without it counts as no message.
    const char* prefix = "Tarnwick: ";
    size_t at = out.find(prefix);
    if (at == std::string::npos) return "";
    std::string shown = out.substr(at + std::strlen(prefix));
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    return shown;
}

TEST(Constants, UserConstantNames)
{
    Test_Init();
    bool ok = false;
    // Blanks and tabs around a name are trimmed before it is checked and stored.
    EXPECT_EQ(Define(" trimmed_const\t", "5", &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(Resolve("trimmed_const"), 5);
    EXPECT_EQ(Define("9lives", "1", &ok), "Constant name 9lives  is not valid.");
    EXPECT_FALSE(ok);
    // A blank name trims to empty, and the message shows the trimmed name followed by two blanks,
    // so only three blanks remain between "name" and "is".
    EXPECT_EQ(Define("  ", "1", &ok), "Constant name   is not valid.");
    EXPECT_FALSE(ok);

    const char* names[] = {"first_user_const", "bad-name", "never_defined"};
    const char* values[] = {"1", "2", "3"};
    Constants_SetUserConstants(3, names, values);
    testing::internal::CaptureStdout();
    // The run stops at the first invalid name, bad-name: the entry before it is defined and the
    // one after it never is, as the next lines check.
    EXPECT_FALSE(Constants_DefineUserConstants());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Resolve("first_user_const"), 1);
    EXPECT_TRUE(std::isnan(Resolve("never_defined")));
    Constants_SetUserConstants(0, nullptr, nullptr);
    // An empty list defines nothing and still succeeds.
    EXPECT_TRUE(Constants_DefineUserConstants());
}

TEST(Constants, UserConstantValues)
{
    Test_Init();
    bool ok = false;
    const struct {
        const char* value;
        double real;
    } reals[] = {{"12", 12}, {"-2.5", -2.5}, {"$10", 16}, {"c_red + 1", 256}, {"", 0}, {nullptr, 0}, {" ", 0}};
    for (const auto& c : reals) {
        // "$10" is hex for 16, "c_red + 1" is 255 + 1, and an empty, null or blank text each gives
        // 0; each pass redefines user_value, and the newest definition wins.
        EXPECT_EQ(Define("user_value", c.value, &ok), "") << (c.value ? c.value : "null");
        EXPECT_TRUE(ok);
        EXPECT_EQ(Resolve("user_value"), c.real) << (c.value ? c.value : "null");
    }
    EXPECT_EQ(Define("user_text", "'it' + \"s\"", &ok), "");
    VMValue v{};
    ASSERT_TRUE(Constant_Resolve("user_text", &v));
    ASSERT_EQ(v.Kind(), (u32)VALUE_STRING);
    EXPECT_STREQ(v.str, "its");
    Value_Free(&v);

    // Later constants may use earlier ones.
    EXPECT_EQ(Define("user_next", "user_value * 2 + 1", &ok), "");
    // user_value is 0 here, from the last case " ", so 0 * 2 + 1 = 1.
    EXPECT_EQ(Resolve("user_next"), 1);

    const char* bad[] = {"some_variable + 1", "1 2", "1 / 0", "#"};
    // An unknown variable, two values in a row, division by zero and a stray character all fail,
    // and each message ends with the raw text.
    for (const char* text : bad) {
        EXPECT_EQ(Define("bad_value", text, &ok),
                  std::string("Constant bad_value has a value that cannot be evaluated: ") + text);
        EXPECT_FALSE(ok) << text;
    }
    // A failed definition adds no constant.
    EXPECT_TRUE(std::isnan(Resolve("bad_value")));
}

}  // namespace
