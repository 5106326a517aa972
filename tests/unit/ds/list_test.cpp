// Lists: growth, positions, finds, sorts, shuffles, nested ownership and texts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Base/Random.h"
#include "Support/Support_DSList.h"
#include "Support/Support_DSMap.h"
#include "unit/ds/DSSource.h"
#include "unit/ds/DSTest.h"

namespace {

using ListTest = DSTest;

void AddReal(CDS_List* l, double d)
{
    Val v(d);
    l->Add(v.p());
}

void AddText(CDS_List* l, const char* s)
{
    Val v(s);
    l->Add(v.p());
}

// "1,3,a,b": reals as integers, strings as they are.
std::string Describe(CDS_List* l)
{
    // Reals are cut to integers here, so -2.5 shows as "-2".
    std::string out;
    for (int i = 0; i < l->Size(); ++i) {
        if (i > 0) out += ",";
        const VMValue* v = l->Get(i);
        if (v->kind == VALUE_REAL) out += std::to_string((int)v->real);
        else if (v->kind == VALUE_STRING) out += TextOf(v);
        else out += "?";
    }
    return out;
}

TEST_F(ListTest, GrowsByAnEighthAtLeastSixteen)
{
    CDS_List l;
    std::vector<int> seen;
    for (int i = 0; i < 150; ++i) {
        AddReal(&l, i);
        // A capacity is recorded only when it changes, giving one entry per growth step.
        if (seen.empty() || seen.back() != l.Capacity()) seen.push_back(l.Capacity());
    }
    // Growth adds the larger of 16 and an eighth: 16, 32, ..., 144, then 144 + 144 / 8 = 162.
    EXPECT_EQ(seen, (std::vector<int>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162}));
}

TEST_F(ListTest, PositionsOutsideTheListDoNothing)
{
    CDS_List l;
    AddReal(&l, 1);
    Val v(9);
    // With one element, Insert accepts 0 and 1, so 2 and -1 do nothing. Replace and Delete accept
    // only 0, so 1 is ignored.
    l.Insert(2, v.p());  // count + 1
    l.Insert(-1, v.p());
    l.Replace(1, v.p());
    l.Delete(1);
    EXPECT_EQ(Describe(&l), "1");
    l.Insert(1, v.p());  // at count: appends
    l.Insert(0, v.p());
    EXPECT_EQ(Describe(&l), "9,1,9");
    l.Delete(0);
    EXPECT_EQ(Describe(&l), "1,9");
    // Items() reaches past Size into capacity, where the freed slot shows as a real.
    EXPECT_EQ(l.Items()[2].kind, (u32)VALUE_REAL);  // the freed slot reads real 0
}

TEST_F(ListTest, SetPastTheEndExposesOldSlots)
{
    CDS_List fresh;
    Val five(5);
    // A Set at 5 on an empty list grows it to six elements, and the five skipped slots read as
    // reals.
    fresh.Set(5, five.p(), nullptr);
    ASSERT_EQ(fresh.Size(), 6);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fresh.Get(i)->kind, (u32)VALUE_REAL);

    CDS_List cleared;
    for (int i = 0; i < 5; ++i) AddText(&cleared, "x");
    cleared.Clear();
    cleared.Set(5, five.p(), nullptr);
    // Here the skipped slots read as undefined rather than real, since they are the cleared
    // strings' old slots.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cleared.Get(i)->kind, (u32)VALUE_UNDEFINED);

    Val old, two(2);
    fresh.Set(0, two.p(), nullptr);
    // The third argument receives the value being replaced, here 2.
    fresh.Set(0, five.p(), old.p());
    EXPECT_EQ(old->real, 2);
    EXPECT_EQ(fresh.Get(0)->real, 5);
    // A negative position is ignored, and the size stays 6.
    fresh.Set(-1, five.p(), nullptr);
    EXPECT_EQ(fresh.Size(), 6);
}

TEST_F(ListTest, FindComparesInSinglePrecision)
{
    CDS_List l;
    AddReal(&l, 0.10000000149);
    AddText(&l, "3");
    VMValue marked = Marked(DS_MARK_MAP, 7);
    l.Add(&marked);

    Val probe(0.1), near(0.1000001), three(3), text("3"), seven(7);
    // Both reals become the same float, so 0.1 finds 0.10000000149; 0.1000001 is a different float
    // and is not found.
    EXPECT_EQ(l.FindIndex(probe.p()), 0);
    EXPECT_EQ(l.FindIndex(near.p()), -1);
    // Real 3 does not match the string "3", although the string probe does.
    EXPECT_EQ(l.FindIndex(three.p()), -1);
    EXPECT_EQ(l.FindIndex(text.p()), 1);
    EXPECT_EQ(l.FindIndex(seven.p()), -1);  // a marked element is never found
    DS_SetPrecision(0);
    Val exact(0.10000000149);
    // With precision 0, even the identical value is not found.
    EXPECT_EQ(l.FindIndex(exact.p()), -1);
    l.Get(2)->kind = VALUE_REAL;  // unmark before the list goes
}

TEST_F(ListTest, SortOrdersRealsThenStrings)
{
    CDS_List l;
    AddReal(&l, 3);
    AddText(&l, "b");
    AddReal(&l, 1);
    AddText(&l, "a");
    l.Sort(true);
    // Ascending puts every real before every string; descending reverses both groups and their
    // order.
    EXPECT_EQ(Describe(&l), "1,3,a,b");
    l.Sort(false);
    EXPECT_EQ(Describe(&l), "b,a,3,1");
}

// The insertion sort every list order is defined by.
void ReferenceSort(std::vector<VMValue>& items, bool ascending, double p)
{
    // before(a, b) says whether a must move past b. For reals in ascending order it holds when b
    // is smaller by at least p; with p = 0 every difference passes, so equal reals also swap.
    // Descending swaps whenever the two are within p or a is smaller. For example, with p = 0.5,
    // 1.2 before 1.0 stays in ascending order but swaps in descending order.
    auto before = [&](const VMValue& a, const VMValue& b) {
        switch (a.kind) {
        case VALUE_REAL:
            if (b.kind == VALUE_REAL) {
                float d = (float)a.real - (float)b.real;
                return ascending ? (std::fabs(d) >= p && d >= 0) : (std::fabs(d) < p || d < 0);
            }
            // A real stays ahead of a string in ascending order and moves past it in descending
            // order.
            return !ascending;
        case VALUE_STRING:
            if (b.kind == VALUE_STRING) return ascending ? strcmp(a.str, b.str) > 0 : strcmp(a.str, b.str) <= 0;
            // A string, or any other kind, moves past whatever follows it in ascending order.
            return ascending;
        default:
            return ascending;
        }
    };
    // An item moves left while before(left neighbour, item) holds. Ties that swap are reversed and
    // ties that do not keep their order, so every tie has one fixed outcome for the tags to check.
    for (size_t i = 1; i < items.size(); ++i)
        for (size_t j = i; j > 0 && before(items[j - 1], items[j]); --j) std::swap(items[j], items[j - 1]);
}

TEST_F(ListTest, SortMatchesTheInsertionOrderIncludingTies)
{
    // Ties are told apart by their tags: "k" strings carry an index, reals a
    // tiny offset that single precision drops (or not, for spaced values).
    static const char* const kWords[] = {"k", "m", "k", "a", "m", "z"};
    // 1e-8 is below any gap between distinct floats here, 0 makes every equal pair swap, and 0.5
    // turns neighbouring values into ties.
    for (double precision : {1e-8, 0.0, 0.5}) {
        for (int seed = 0; seed < 20; ++seed) {
            Random_SetSeed((u32)seed);
            std::vector<VMValue> ref;
            int n = 5 + (int)Random_Int(60);
            // Every third seed uses reals only.
            bool strings = seed % 3 != 0;
            for (int i = 0; i < n; ++i) {
                VMValue v{};
                if (strings && Random_Int(2) == 0) {
                    v.kind = VALUE_STRING;
                    v.str = (char*)kWords[Random_Int(6)];
                } else {
                    // On odd seeds the values are multiples of 0.3, which single precision rounds.
                    v.real = (double)Random_Int(8) * (seed % 2 ? 0.3 : 1.0);
                    // Scaled by 0.4, the steps become 0.4 or 0.12, both below the 0.5 precision,
                    // so distinct values compare as ties.
                    if (precision == 0.5) v.real *= 0.4;  // values closer than the precision
                }
                // Tag each value through its position so that ties are visible.
                v.flags = (u32)i;
                ref.push_back(v);
            }
            for (bool ascending : {true, false}) {
                DS_SetPrecision(precision);
                std::vector<VMValue> expected = ref;
                ReferenceSort(expected, ascending, precision);
                // The list holds copies; compare positions through the tags.
                CDS_List probe;
                for (const VMValue& v : ref) {
                    VMValue tagged{};
                    tagged.kind = v.kind;
                    if (v.kind == VALUE_REAL) tagged.real = v.real;
                    else tagged.str = v.str;
                    probe.Add(&tagged);
                    // The tag is set on the list's stored element after Add, so it travels with
                    // that element through Sort.
                    probe.Items()[probe.Size() - 1].flags = v.flags;
                }
                probe.Sort(ascending);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(probe.Items()[i].flags, expected[i].flags)
                        << "precision " << precision << " seed " << seed << " ascending " << ascending << " at " << i;
            }
        }
    }
}

TEST_F(ListTest, ShuffleIsASeededPermutation)
{
    // The same seed must give the same order, and a different seed a different order of the 30
    // values.
    auto shuffled = [](u32 seed) {
        CDS_List l;
        for (int i = 0; i < 30; ++i) AddReal(&l, i);
        Random_SetSeed(seed);
        l.Shuffle();
        return Describe(&l);
    };
    std::string a = shuffled(5);
    EXPECT_EQ(a, shuffled(5));
    EXPECT_NE(a, shuffled(6));
    std::vector<int> seen;
    CDS_List l;
    for (int i = 0; i < 30; ++i) AddReal(&l, i);
    l.Shuffle();
    for (int i = 0; i < 30; ++i) seen.push_back((int)l.Get(i)->real);
    // Sorting the shuffled values must give back 0 to 29, so nothing was lost or duplicated.
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 30; ++i) EXPECT_EQ(seen[i], i);
}

TEST_F(ListTest, MarkedElementsOwnTheirStructures)
{
    int inner = g_DSMaps.Add(new CDS_Map());
    int outer = g_DSLists.Add(new CDS_List());
    VMValue mark = Marked(DS_MARK_MAP, inner);
    g_DSLists.Get(outer)->Add(&mark);
    // Delete removes the marked element and leaves the map it names alive.
    g_DSLists.Get(outer)->Delete(0);
    EXPECT_TRUE(DS_Exists(inner, DS_TYPE_MAP));  // deleting the element does not destroy

    g_DSLists.Get(outer)->Add(&mark);
    // Destroying the list destroys the map its marked element names.
    EXPECT_TRUE(DSList_Destroy(outer));
    EXPECT_FALSE(DS_Exists(inner, DS_TYPE_MAP));
    EXPECT_FALSE(DS_Exists(outer, DS_TYPE_LIST));
}

TEST_F(ListTest, StructuresThatOwnThemselvesAreDestroyedOnce)
{
    // A list marked inside itself, and a list and a map that own each other.
    int self = g_DSLists.Add(new CDS_List());
    VMValue me = Marked(DS_MARK_LIST, self);
    g_DSLists.Get(self)->Add(&me);
    // Clearing a list that holds its own mark leaves the list itself in place.
    g_DSLists.Get(self)->Clear();
    EXPECT_TRUE(DS_Exists(self, DS_TYPE_LIST));
    g_DSLists.Get(self)->Add(&me);
    // With the self mark added again, destroying the list still succeeds.
    EXPECT_TRUE(DSList_Destroy(self));

    int l = g_DSLists.Add(new CDS_List());
    int m = g_DSMaps.Add(new CDS_Map());
    VMValue toMap = Marked(DS_MARK_MAP, m), toList = Marked(DS_MARK_LIST, l);
    Val key("back");
    g_DSLists.Get(l)->Add(&toMap);
    g_DSMaps.Get(m)->Add(key.p(), &toList);
    g_DSLists.Get(l)->Clear();  // destroys the map, which must skip the list being cleared
    EXPECT_FALSE(DS_Exists(m, DS_TYPE_MAP));
    EXPECT_TRUE(DS_Exists(l, DS_TYPE_LIST));
    EXPECT_EQ(g_DSLists.Get(l)->Size(), 0);
}

TEST_F(ListTest, CopiesOwnTheirOwnNestedStructures)
{
    int src = g_DSLists.Add(new CDS_List());
    int dst = g_DSLists.Add(new CDS_List());
    int nested = g_DSMaps.Add(new CDS_Map());
    Val key("k"), value("v");
    g_DSMaps.Get(nested)->Add(key.p(), value.p());
    VMValue mark = Marked(DS_MARK_MAP, nested);
    g_DSLists.Get(src)->Add(&mark);
    VMValue self = Marked(DS_MARK_LIST, src);  // a cycle back to the source
    g_DSLists.Get(src)->Add(&self);

    // Assign makes a new map for the marked element. The mark back to the source becomes a plain
    // number.
    g_DSLists.Get(dst)->Assign(g_DSLists.Get(src));
    const VMValue* copied = g_DSLists.Get(dst)->Get(0);
    ASSERT_EQ(copied->kind, VALUE_REAL | DS_MARK_MAP);
    int copyHandle = (int)copied->real;
    EXPECT_NE(copyHandle, nested);
    ASSERT_NE(g_DSMaps.Get(copyHandle), nullptr);
    EXPECT_EQ(TextOf(g_DSMaps.Get(copyHandle)->FindValue(key.p())), "v");
    // The cycle is copied as the plain number: shared, not owned.
    EXPECT_EQ(g_DSLists.Get(dst)->Get(1)->kind, (u32)VALUE_REAL);
    EXPECT_EQ(g_DSLists.Get(dst)->Get(1)->real, src);

    // Destroying the source leaves the copy whole; a map created at the freed
    // handle is not touched when the copy goes.
    DSList_Destroy(src);
    EXPECT_FALSE(DS_Exists(nested, DS_TYPE_MAP));
    EXPECT_TRUE(DS_Exists(copyHandle, DS_TYPE_MAP));
    // The new map reuses the handle that the source's nested map freed.
    int later = g_DSMaps.Add(new CDS_Map());
    EXPECT_EQ(later, nested);
    // Destroying the copy frees only its own map, not the new map at the reused handle.
    DSList_Destroy(dst);
    EXPECT_FALSE(DS_Exists(copyHandle, DS_TYPE_MAP));
    EXPECT_TRUE(DS_Exists(later, DS_TYPE_MAP));

    CDS_List l;
    AddText(&l, "x");
    // Assigning a list to itself keeps its contents.
    l.Assign(&l);
    EXPECT_EQ(Describe(&l), "x");
}

TEST_F(ListTest, TextRoundTripsAndMarksReadBackEmpty)
{
    int nested = g_DSMaps.Add(new CDS_Map());
    CDS_List l;
    AddReal(&l, -2.5);
    AddText(&l, "hi");
    VMValue mark = Marked(DS_MARK_MAP, nested);
    l.Add(&mark);
    char* text = nullptr;
    l.WriteToString(&text);
    std::string hex = Take(text);
    // The marked element is written as its mark alone, without the map it names, which is why it
    // reads back as undefined.
    EXPECT_EQ(hex, HexText().Int(301).Int(3).Real(-2.5).Str("hi").Int((s32)DS_MARK_MAP).Text());

    {
        CDS_List back;
        ASSERT_TRUE(back.ReadFromString(hex.c_str(), false));
        EXPECT_EQ(Describe(&back), "-2,hi,?");
        EXPECT_EQ(back.Get(0)->real, -2.5);
        EXPECT_EQ(back.Get(2)->kind, (u32)VALUE_UNDEFINED);
    }
    // Reading restores no mark, so destroying the read copy left the map alive.
    EXPECT_TRUE(DS_Exists(nested, DS_TYPE_MAP));  // the read copy owned nothing
    // Lower-case hex reads the same.
    std::string lower = hex;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    CDS_List back;
    ASSERT_TRUE(back.ReadFromString(lower.c_str(), false));
    EXPECT_EQ(TextOf(back.Get(1)), "hi");
    // A negative count fails the read, and the three elements already read stay.
    EXPECT_FALSE(back.ReadFromString(HexText().Int(301).Int(-4).Text().c_str(), false));
    EXPECT_EQ(back.Size(), 3);
    // As in the find test, the mark is cleared before the local list goes.
    l.Get(2)->kind = VALUE_REAL;
}

using ListSourceTest = DSSourceTest;

// List built-ins called from loops over locals (the calls the interpreter
// makes directly) give what the whole built-ins give one instruction at a
// time: positions to round or out of range, growth by a set past the end,
// texts, arrays and marked values, a handle to round, a bad handle, and an
// add of one value and of several.
TEST_F(ListSourceTest, PlannedCallsMatchTheWholeBuiltins)
{
    // The sum is 0 + 10 + ... + 50 + 60 + 70 = 280. Position 1.5 and position 2.5 both give 20, so
    // halves round to even. Position 11.5 rounds to 12, which is past the end of the 12 elements,
    // so nothing is deleted and the two later deletes leave 10. A cut to 11 would have left 9. l +
    // 7 names no list, so the error is printed and the run goes on to "after".
    const char* source =
        "var l, i, s, k, h, a, t;"
        "l = ds_list_create();"
        "for (i = 0; i < 6; i += 1) ds_list_add(l, i * 10);"
        "ds_list_add(l, 60, 70);"
        "s = 0;"
        "for (i = 0; i < ds_list_size(l); i += 1) s += ds_list_find_value(l, i);"
        "show_debug_message(s);"
        "show_debug_message(ds_list_find_value(l, 1.5));"
        "show_debug_message(ds_list_find_value(l, 2.5));"
        "show_debug_message(ds_list_find_value(l, -1));"
        "show_debug_message(ds_list_find_value(l, 8));"
        "k = \"key\";"
        "ds_list_set(l, 2, k);"
        "ds_list_replace(l, 3, k);"
        "ds_list_insert(l, 0, -5);"
        "show_debug_message(ds_list_find_value(l, 3));"
        "ds_list_delete(l, 0);"
        "ds_list_set(l, 10, 1);"
        "show_debug_message(ds_list_size(l));"
        "show_debug_message(ds_list_empty(l));"
        "a[1] = 4;"
        "ds_list_set(l, 4, a);"
        "t = ds_list_find_value(l, 4);"
        "show_debug_message(t[1]);"
        "ds_list_add(l, ds_map_create());"
        "ds_list_mark_as_map(l, 11);"
        "show_debug_message(ds_list_find_value(l, 11));"
        "h = l + 0.4;"
        "show_debug_message(ds_list_find_value(h, 1));"
        "ds_list_delete(l, 11.5);"
        "for (i = 0; i < 2; i += 1) ds_list_delete(l, ds_list_size(l) - 2);"
        "show_debug_message(ds_list_size(l));"
        "ds_list_replace(l, 4, 40);"
        "show_debug_message(ds_list_write(l));"
        "t = ds_list_find_value(l + 7, 0);"
        "show_debug_message(\"after\");";
    // The two runs must agree on both their output and their error text.
    dssource::BothWays r = dssource::RunBothWays(source);
    const std::string* output = r.output;
    const std::string* error = r.error;
    const std::string values = "280|20|20|undefined|undefined|key|11|0|4|0|10|10|";
    EXPECT_EQ(output[0].substr(0, values.size()), values);
    EXPECT_NE(output[0].find("|Data structure with index does not exist.|"), std::string::npos);
    EXPECT_EQ(output[0].substr(output[0].size() - 6), "|after");  // the run went on
    EXPECT_NE(error[0].find("Data structure with index does not exist."), std::string::npos);
    EXPECT_EQ(output[1], output[0]);
    EXPECT_EQ(error[1], error[0]);
}

}  // namespace
