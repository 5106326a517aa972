// json_encode and json_decode: the printed text, the mapping of values, the
// wrapping of json_decode, and input that must fail cleanly.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Base/Random.h"
#include "Function/Function_File.h"
#include "Support/Support_DSList.h"
#include "Support/Support_DSMap.h"
#include "Support/Support_JSON.h"
#include "support/BuiltinCall.h"
#include "unit/ds/DSSource.h"
#include "unit/ds/DSTest.h"

namespace {

using dssource::MapTree;

// A negative result from JSON_Decode comes back as its number, such as "-1", so failures and trees
// compare as plain strings.
std::string Decoded(const char* text)
{
    Val arg(text);
    int h = JSON_Decode(arg.p());
    return h < 0 ? std::to_string(h) : MapTree(h);
}

std::string Encoded(int handle)
{
    char* text = nullptr;
    if (!DSMap_ToJSONText(handle, &text)) return "<none>";
    return Take(text);
}

// Structures alive in the map and list tables.
int LiveStructures()
{
    // Freed slots hold null, so counting non-null items below count measures what is left. Leak
    // checks expect 0 after every destroy.
    int n = 0;
    for (int i = 0; i < g_DSMaps.count; ++i) n += g_DSMaps.items[i] != nullptr;
    for (int i = 0; i < g_DSLists.count; ++i) n += g_DSLists.items[i] != nullptr;
    return n;
}

using JSONTest = DSSourceTest;

TEST_F(JSONTest, DecodeMapsObjectsArraysAndScalars)
{
    // The inner map {"b": null} takes map handle 0, so the top map is 1. true reads as 1, so c + f
    // is 1 + -25 = -24, and the list under "a" starts with 1.
    EXPECT_EQ(Run("m = json_decode('{\"a\": [1, {\"b\": null}], \"c\": true, \"d\": false, \"e\": \"t\", \"f\": -2.5e1}');"
                  "show_debug_message(m); show_debug_message(ds_map_size(m));"
                  "show_debug_message(ds_map_find_value(m, \"c\") + ds_map_find_value(m, \"f\"));"
                  "show_debug_message(ds_list_find_value(ds_map_find_value(m, \"a\"), 0))"),
              "1|5|-24|1");
    // The tree shows the inner object {"b": null} as an empty map, and the booleans as 1 and 0.
    EXPECT_EQ(MapTree(1), "{a=[1,{}];c=1;d=0;e='t';f=-25}");
    // Nested structures take their handles first, the top-level map last.
    EXPECT_EQ(Run("show_debug_message(json_decode('{\"x\": {\"y\": {}}, \"z\": {}}'))"), "5");
    // The three nested maps take handles 2 to 4, which leaves 5 for the top map.
    EXPECT_EQ(MapTree(5), "{x={y={}};z={}}");
    // A whole integer keeps its value past 32 bits.
    EXPECT_EQ(Decoded("{\"big\": 3000000000, \"neg\": -9007199254740993, \"n\": [null, 7]}"),
              "{big=3000000000;n=[0,7];neg=-9007199254740992}");
    // Destroying the top map destroys everything decoded with it.
    Run("ds_map_destroy(5); ds_map_destroy(1)");
    // Maps 0 to 5 and list 0 all came from the two decodes; none may be left.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g_DSMaps.Get(i), nullptr) << i;
    EXPECT_EQ(g_DSLists.Get(0), nullptr);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(JSONTest, DecodeWrapsWhatIsNotAnObject)
{
    const struct {
        const char* text;
        const char* tree;
    } cases[] = {
        {"[1,2]", "{default=[1,2]}"},
        {" [1, \"a\", [ ]] ", "{default=[1,'a',[]]}"},
        {"42", "{default='42'}"},
        {"", "{default=''}"},
        {"   ", "{default='   '}"},
        {"{abc}", "{default='{abc}'}"},
        {"[1,2", "{default='[1,2'}"},
        {"[1,2] x", "{default='[1,2] x'}"},
        {"{\"a\":1}}", "{a=1}"},  // the parser stops after the first object
        {"he said \"hi\"", "-1"},
        {"[\"a\" \"b\"]", "-1"},
        {"{\"a\" 1}", "-1"},
        {"{\"a\":1, \"b\": {}", "-1"},
        {"back\\slash", "-1"},
    };
    // An array is wrapped as a list under "default", and some other texts are wrapped as their raw
    // string. Certain broken texts give -1 instead, and the table pins down which texts fall on
    // each side.
    for (const auto& c : cases) EXPECT_EQ(Decoded(c.text), c.tree) << c.text;

    // Real arguments are also accepted and land under "default"; the printed values here are 2.50
    // and -3.14.
    EXPECT_EQ(Run("m = json_decode(2.5); show_debug_message(ds_map_find_value(m, \"default\"));"
                  "m = json_decode(-3.14159); show_debug_message(ds_map_find_value(m, \"default\"))"),
              "2.50|-3.14");
    Val undefinedArg, nullText("x");
    undefinedArg->kind = VALUE_UNDEFINED;
    MEM_FREE(nullText->str);
    nullText->str = nullptr;
    // An undefined argument and a string with no text both give -1 without raising an error.
    EXPECT_EQ(JSON_Decode(undefinedArg.p()), -1);
    EXPECT_EQ(JSON_Decode(nullText.p()), -1);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(JSONTest, EncodeText)
{
    // The real key 3 becomes the name "3", and the undefined value read from a missing key is
    // written as { }. Reals print with six decimals and "/" as "\/". o + 0.9 is 3.9 and still
    // finds map 3, so the handle is cut, not rounded. The key -7.9 likewise becomes "-7", and the
    // 2D array is written row by row as one flat list.
    EXPECT_EQ(Run("m = ds_map_create(); show_debug_message(json_encode(m));"
                  "ds_map_add(m, 3, \"x\"); show_debug_message(json_encode(m));"
                  "n = ds_map_create(); ds_map_add(n, \"k\", ds_map_find_value(n, \"missing\"));"
                  "show_debug_message(json_encode(n));"
                  "l = ds_list_create(); ds_list_add(l, 1, -0.5, \"a/b\", \"\", 1234567.125, -3);"
                  "e = ds_map_create(); ds_list_add(l, e); ds_list_mark_as_map(l, 6);"
                  "z = ds_list_create(); ds_list_add(l, z); ds_list_mark_as_list(l, 7);"
                  "o = ds_map_create(); ds_map_add_list(o, 'list', l); show_debug_message(json_encode(o + 0.9));"
                  "a[0] = 1; a[1] = 's'; a[1, 0] = 3; p = ds_map_create(); ds_map_add(p, -7.9, a);"
                  "show_debug_message(json_encode(p))"),
              "{ }|{ \"3\": \"x\" }|{ \"k\": { } }"
              "|{ \"list\": [ 1.000000, -0.500000, \"a\\/b\", \"\", 1234567.125000, -3.000000, { }, [ ] ] }"
              "|{ \"-7\": [ 1.000000, \"s\", 3.000000 ] }");
    EXPECT_EQ(TakeError(), "");
}

TEST_F(DSTest, EncodeValuesOfEveryKind)
{
    CDS_Map* m = new CDS_Map();
    int h = g_DSMaps.Add(m);
    auto one = [&](const VMValue& v) {
        // Each call clears the map and stores the one value under "v", so the encoded text shows
        // only how that value is written.
        m->Clear();
        Val key("v");
        m->Add(key.p(), &v);
        return Encoded(h);
    };
    // Integer and pointer kinds are written as null, and so is a mark that names no live
    // structure.
    EXPECT_EQ(one(OfKind(VALUE_INT32, 5)), "{ \"v\": null }");
    EXPECT_EQ(one(OfKind(VALUE_INT64, 5)), "{ \"v\": null }");
    EXPECT_EQ(one(OfKind(VALUE_PTR, 0x1234)), "{ \"v\": null }");
    EXPECT_EQ(one(Marked(DS_MARK_MAP, 40)), "{ \"v\": null }");  // names no live map
    EXPECT_EQ(one(Marked(DS_MARK_LIST, 3)), "{ \"v\": null }");
    // NaN and infinities are written as the bare words NaN and -Infinity.
    EXPECT_EQ(one(RealValue(NAN)), "{ \"v\": NaN }");
    EXPECT_EQ(one(RealValue(-INFINITY)), "{ \"v\": -Infinity }");
    char big[400];
    // The expected text uses the same %lf format, so the writer must print every integer digit of
    // 1e300.
    std::snprintf(big, sizeof big, "%lf", 1e300);
    EXPECT_EQ(one(RealValue(1e300)), std::string("{ \"v\": ") + big + " }");  // no digit lost
    Val text("\b\t\n\r\f\x01\x1f\"\\/\x7f\xc3\xa9 end");
    EXPECT_EQ(one(text.v), "{ \"v\": \"\\b\\t\\n\\r\\f\\u0001\\u001f\\\"\\\\\\/\x7f\xc3\xa9 end\" }");
    m->Clear();
    Val keyText("na\"me"), ten(10);
    m->Add(keyText.p(), ten.p());
    // Key names are escaped the same way as string values.
    EXPECT_EQ(Encoded(h), "{ \"na\\\"me\": 10.000000 }");
    EXPECT_EQ(Encoded(h + 1), "<none>");
}

TEST_F(DSTest, EncodeKeepsTheLaterOfTwoEqualNames)
{
    CDS_Map* m = new CDS_Map();
    int h = g_DSMaps.Add(m);
    // 1.2 and 1.7 are both written under the name "1", since real keys are cut to integers as in
    // EncodeText.
    Val k1(1.2), k2(1.7), kz("z"), kw("w"), a("a"), b("b"), c("c"), d("d");
    m->Add(k1.p(), a.p());
    m->Add(kz.p(), b.p());
    m->Add(k2.p(), c.p());
    m->Add(kw.p(), d.p());
    // Members follow the map's order, except that the name "1" comes once,
    // with the value of the later of its two keys, at the end.
    std::vector<std::string> members;
    std::string ones;
    // The expectation is built from PairAt rather than written out, because the map's own pair
    // order decides which real key counts as the later one.
    for (int i = 0; i < m->Size(); ++i) {
        const DSMapPair* p = m->PairAt(i);
        std::string member = " \"";
        member += p->key.kind == VALUE_REAL ? "1" : TextOf(&p->key);
        member += "\": \"";
        member += TextOf(&p->value);
        member += '"';
        // ones is overwritten on each real key, so it ends with the last one met in pair order.
        if (p->key.kind == VALUE_REAL) ones = member;
        else members.push_back(member);
    }
    members.push_back(ones);
    std::string want = "{";
    for (size_t i = 0; i < members.size(); ++i) want += (i > 0 ? "," : "") + members[i];
    EXPECT_EQ(Encoded(h), want + " }");
}

TEST_F(JSONTest, RoundTripOfNestedMapsAndLists)
{
    const char* text =
        "{\"name\": \"hero\", \"hp\": 12.5, \"pos\": [3, 4], \"inv\": [{\"id\": 1, \"n\": 2}, {\"id\": \"k\"}],"
        " \"flags\": {\"a\": true, \"b\": false, \"c\": {\"d\": [[], [1, [2]]]}}, \"s\": \"a/b\\\"c\\\\\\n\"}";
    Val arg(text);
    int h = JSON_Decode(arg.p());
    ASSERT_GE(h, 0);
    // Encoding once, decoding that text and encoding again must give the same text, so the first
    // pass is already stable.
    std::string once = Encoded(h);
    Val again(once.c_str());
    int h2 = JSON_Decode(again.p());
    ASSERT_GE(h2, 0);
    EXPECT_EQ(Encoded(h2), once);
    EXPECT_EQ(MapTree(h2), MapTree(h));
    // The escapes in "s" decode to a quote, a backslash and a newline, and the integers come back
    // whole.
    EXPECT_EQ(MapTree(h),
              "{flags={a=1;b=0;c={d=[[],[1,[2]]]}};hp=12.5;inv=[{id=1;n=2},{id='k'}];name='hero';pos=[3,4];"
              "s='a/b\"c\\\n'}");
    // Through the built-ins as well.
    EXPECT_EQ(Run("m = json_decode(json_encode(" + std::to_string(h) + ")); show_debug_message(json_encode(m) == '" +
                  once + "')"),
              "1");
}

TEST_F(JSONTest, CyclesAndDepthFailCleanly)
{
    // A map that holds itself writes the inner reference as null, and so does the list that holds
    // itself as its second element. Destroying m then still leaves nothing alive.
    EXPECT_EQ(Run("m = ds_map_create(); ds_map_add_map(m, \"self\", m); show_debug_message(json_encode(m));"
                  "l = ds_list_create(); ds_list_add(l, 1, l); ds_list_mark_as_list(l, 1); ds_map_add_list(m, \"l\", l);"
                  "ds_map_delete(m, \"self\"); show_debug_message(json_encode(m)); ds_map_destroy(m)"),
              "{ \"self\": null }|{ \"l\": [ 1.000000, null ] }");
    EXPECT_EQ(LiveStructures(), 0);

    auto nested = [](int depth, const char* open, const char* close) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += open;
        for (int i = 0; i < depth; ++i) s += close;
        return s;
    };
    // 511 arrays inside the wrapping object decode; one more does not, and
    // the text comes back as the string under "default".
    std::string deep = nested(JSON_MAX_DEPTH - 1, "[", "]");
    Val ok(deep.c_str());
    int h = JSON_Decode(ok.p());
    ASSERT_GE(h, 0);
    const VMValue* v = &g_DSMaps.Get(h)->PairAt(0)->value;
    int levels = 0;
    // Follows element 0 of each nested list through its mark. The walk stops at the innermost,
    // empty list, where Get(0) gives null.
    while (v != nullptr && v->kind == (VALUE_REAL | DS_MARK_LIST)) {
        ++levels;
        v = g_DSLists.Get((int)v->real)->Get(0);
    }
    EXPECT_EQ(levels, JSON_MAX_DEPTH - 1);
    std::string again = Encoded(h);
    std::string inner = "[ ]";  // json-c's empty array
    // Builds the writer's nesting from the inside out, one "[ ... ]" per level.
    for (int i = 1; i < JSON_MAX_DEPTH - 1; ++i) inner = "[ " + inner + " ]";
    EXPECT_EQ(again, "{ \"default\": " + inner + " }");
    DSMap_Destroy(h);
    EXPECT_EQ(LiveStructures(), 0);

    std::string deeper = nested(JSON_MAX_DEPTH, "[", "]");
    // One more level and the whole text is kept as a string under "default".
    EXPECT_EQ(Decoded(deeper.c_str()), "{default='" + deeper + "'}");
    std::string huge = nested(200000, "[", "]");
    Val hugeArg(huge.c_str());
    h = JSON_Decode(hugeArg.p());
    ASSERT_GE(h, 0);
    // Even 200000 levels come back wrapped, with all 400000 characters kept under "default".
    EXPECT_EQ(TextOf(&g_DSMaps.Get(h)->PairAt(0)->value).size(), huge.size());
    std::string objects = nested(JSON_MAX_DEPTH + 5, "{\"a\":", "}");
    // Objects nested past the limit give -1, whereas arrays are wrapped.
    EXPECT_EQ(Decoded(objects.c_str()), "-1");

    // A chain of maps deeper than the writer goes ends in null.
    DS_Reset();
    int below = -1;
    // Each new map links to the one before it under "a", so the last handle is the outermost map.
    for (int i = 0; i < JSON_MAX_DEPTH + 10; ++i) {
        CDS_Map* m = new CDS_Map();
        if (below >= 0) {
            Val key("a");
            VMValue link = Marked(DS_MARK_MAP, below);
            m->Add(key.p(), &link);
        }
        below = g_DSMaps.Add(m);
    }
    std::string chain = Encoded(below);
    // The writer stops at JSON_MAX_DEPTH: exactly that many braces appear, and the deepest written
    // map shows its link as null.
    EXPECT_NE(chain.find("{ \"a\": null }"), std::string::npos);
    EXPECT_EQ(std::count(chain.begin(), chain.end(), '{'), JSON_MAX_DEPTH);
}

TEST_F(DSTest, MalformedInputNeverCrashesOrLeaks)
{
    const std::string doc = "{\"a\": [1, 2.5e-3, {\"b\": \"x\\u00e9\\n\"}], \"c\": {\"d\": [true, null, false]},"
                            " \"e\": -0, \"f\": \"\\ud83d\\ude00\"}";
    // Whatever decodes must also encode and destroy. Both decoders run on the same text, and
    // neither may leave a structure behind.
    auto check = [](const std::string& text) {
        Val arg(text.c_str());
        int h = JSON_Decode(arg.p());
        if (h >= 0) {
            char* out = nullptr;
            EXPECT_TRUE(DSMap_ToJSONText(h, &out));
            MEM_FREE(out);
            DSMap_Destroy(h);
        }
        int h2 = JSON_DecodeToMap(text.c_str());
        if (h2 >= 0) DSMap_Destroy(h2);
        EXPECT_EQ(LiveStructures(), 0) << text;
    };
    // Every prefix is tried, from the empty text to the whole document.
    for (size_t n = 0; n <= doc.size(); ++n) check(doc.substr(0, n));
    // A fixed seed makes any failing edit sequence reproducible.
    Random_SetSeed(1234);
    const char alphabet[] = "{}[]\",:\\ utrfn0-.e9\x01\xff";
    for (int round = 0; round < 3000; ++round) {
        std::string text = doc;
        int edits = 1 + (int)Random_Int(4);
        for (int e = 0; e < edits; ++e) {
            size_t at = Random_Int((int)text.size());
            // sizeof alphabet - 1 leaves out the terminating NUL, so only the listed characters
            // are inserted.
            char c = alphabet[Random_Int((int)sizeof alphabet - 1)];
            switch (Random_Int(3)) {
            case 0: text[at] = c; break;
            case 1: text.insert(at, 1, c); break;
            default: text.erase(at, 1); break;
            }
        }
        check(text);
        // Stops at the first failing round so that one bug does not flood the output.
        if (HasFailure()) break;
    }
    // Not an object at the top: no map.
    for (const char* top : {"[1]", "3", "\"s\"", "null", "true"}) EXPECT_EQ(JSON_DecodeToMap(top), -1) << top;
}

TEST_F(JSONTest, RegisteredAndSilent)
{
    int id = -1;
    ASSERT_TRUE(Builtin_Find("json_encode", &id));
    EXPECT_EQ(g_Builtins[id].argCount, 1);
    // json_decode is registered right after json_encode, and each takes one argument.
    EXPECT_STREQ(g_Builtins[id + 1].name, "json_decode");
    EXPECT_EQ(g_Builtins[id + 1].argCount, 1);
    // A handle naming no map gives a string without text.
    VMValue args[1] = {RealValue(7.9)};
    // 7.9 names no map, so the call still gives the string kind, with a null text.
    VMValue result = Builtin_CallRaw("json_encode", 1, args);
    EXPECT_EQ(result.kind, (u32)VALUE_STRING);
    EXPECT_EQ(result.str, nullptr);
    // A lone quote gives -1 and raises no error.
    EXPECT_EQ(Run("show_debug_message(json_decode('\"'))"), "-1");
    EXPECT_EQ(TakeError(), "");

    // The file group registers the two, just before zip_unzip.
    Builtin_Reset();
    InitFileFunctions();
    int zip = -1;
    ASSERT_TRUE(Builtin_Find("zip_unzip", &zip));
    ASSERT_GE(zip, 2);
    EXPECT_STREQ(g_Builtins[zip - 2].name, "json_encode");
    EXPECT_STREQ(g_Builtins[zip - 1].name, "json_decode");
    // The registry is emptied again so that later tests do not see the file group.
    Builtin_Reset();
}

}  // namespace
