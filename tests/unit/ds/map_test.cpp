// Maps: keys, iteration order, walks, text form, malformed texts, copies and
// a randomised check of the index against a reference map.
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Base/CRC32.h"
#include "Base/Random.h"
#include "Support/Support_DSList.h"
#include "Support/Support_DSMap.h"
#include "unit/ds/DSTest.h"

namespace {

using MapTest = DSTest;

std::string Written(CDS_Map* m)
{
    char* text = nullptr;
    m->WriteToString(&text);
    return Take(text);
}

TEST_F(MapTest, AddSetReplaceDelete)
{
    CDS_Map m;
    Val k("k"), one(1), two(2), three(3), out;
    EXPECT_TRUE(m.Add(k.p(), one.p()));
    EXPECT_FALSE(m.Add(k.p(), two.p()));
    EXPECT_EQ(m.Find(k.p())->value.real, 1);
    EXPECT_TRUE(m.Replace(k.p(), two.p()));
    m.Set(k.p(), three.p(), out.p());
    EXPECT_EQ(out->real, 2);  // the old value
    Val fresh("fresh");
    m.Set(fresh.p(), one.p(), out.p());
    EXPECT_EQ(out->real, 1);  // the new value
    EXPECT_FALSE(m.Replace(two.p(), two.p()));
    EXPECT_EQ(m.Size(), 3);
    m.Delete(k.p());
    m.Delete(k.p());
    EXPECT_FALSE(m.Exists(k.p()));
    EXPECT_EQ(m.Size(), 2);
}

TEST_F(MapTest, KeysOfDifferentKindsAreDifferent)
{
    CDS_Map m;
    Val realKey(1), textKey("1"), a("real"), b("text");
    m.Add(realKey.p(), a.p());
    m.Add(textKey.p(), b.p());
    EXPECT_EQ(m.Size(), 2);
    EXPECT_EQ(TextOf(&m.Find(realKey.p())->value), "real");
    EXPECT_EQ(TextOf(&m.Find(textKey.p())->value), "text");
    VMValue i64 = OfKind(VALUE_INT64, 1);
    EXPECT_EQ(m.Find(&i64), nullptr);
}

TEST_F(MapTest, IterationFollowsBucketsThenInsertion)
{
    CDS_Map m;
    std::vector<std::pair<u32, int>> expected;  // (bucket, insertion)
    for (int i = 0; i < 300; ++i) {
        std::string key = std::string("key").append(std::to_string(i * 7919 % 1000));
        Val k(key.c_str()), v(i);
        m.Add(k.p(), v.p());
        expected.push_back({Crc32_Text(key.c_str()) & 4095, i});
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A full walk with find-first / find-next.
    std::vector<int> walked;
    for (DSMapPair* p = m.FindFirst(); p != nullptr; p = m.FindNext(&p->key)) walked.push_back((int)p->value.real);
    ASSERT_EQ(walked.size(), expected.size());
    for (size_t i = 0; i < walked.size(); ++i) EXPECT_EQ(walked[i], expected[i].second);

    EXPECT_EQ(m.FindLast()->value.real, expected.back().second);
    EXPECT_EQ(m.FindNext(&m.FindLast()->key), nullptr);
    EXPECT_EQ(m.FindPrevious(&m.FindFirst()->key), nullptr);
    Val second(0.0);
    Value_Copy(second.p(), &m.PairAt(1)->key);
    EXPECT_EQ(m.FindPrevious(second.p()), m.PairAt(0));
    m.Delete(second.p());
    EXPECT_EQ(m.FindNext(second.p()), nullptr);  // a deleted key ends the walk

    // One bucket: insertion order.
    CDS_Map single(1);
    for (int i = 0; i < 10; ++i) {
        Val k(1000.0 - i), v(i);
        single.Add(k.p(), v.p());
    }
    for (int i = 0; i < 10; ++i) EXPECT_EQ(single.PairAt(i)->value.real, i);
}

TEST_F(MapTest, NextMatchesKeysExactly)
{
    CDS_Map m(1);  // one bucket: insertion order
    Val zero(0.0), a("a"), b("b"), v(1);
    m.Add(zero.p(), a.p());
    m.Add(b.p(), b.p());
    VMValue int32Key = OfKind(VALUE_INT32, 3);
    m.Add(&int32Key, v.p());
    Val negZero(-0.0);
    EXPECT_EQ(m.FindNext(negZero.p()), m.PairAt(1));  // 0.0 == -0.0
    EXPECT_EQ(m.FindPrevious(b.p()), m.PairAt(0));
    EXPECT_NE(m.Find(&int32Key), nullptr);
    EXPECT_EQ(m.FindNext(&int32Key), nullptr);  // int32 keys never match a walk
    VMValue markedProbe = Marked(DS_MARK_MAP, 0);
    EXPECT_EQ(m.FindNext(&markedProbe), nullptr);
}

TEST_F(MapTest, TextFormOfPairs)
{
    CDS_Map m;
    Val a("a"), one(1.0);
    m.Add(a.p(), one.p());
    EXPECT_EQ(Written(&m), "1:61:3FF0");

    CDS_Map n;
    Val k(2.5), x("x");
    n.Add(k.p(), x.p());
    EXPECT_EQ(Written(&n), "2:4004:78");

    CDS_Map z;
    Val zero(0.0);
    z.Add(zero.p(), zero.p());
    EXPECT_EQ(Written(&z), "0::");

    for (const char* text : {"1:61:3FF0", "2:4004:78", "0::"}) {
        CDS_Map back;
        ASSERT_TRUE(back.ReadFromString(text));
        ASSERT_EQ(back.Size(), 1) << text;
        EXPECT_EQ(Written(&back), text);
    }
    CDS_Map back;
    back.ReadFromString("1:61:3FF0");
    EXPECT_EQ(back.Find(a.p())->value.real, 1.0);
}

TEST_F(MapTest, WrittenTextsReadBackInOrder)
{
    CDS_Map m;
    for (int i = 0; i < 50; ++i) {
        std::string n = std::to_string(i);
        Val k(i * 1.25), t(std::string("v").append(n).c_str());
        Val sk(std::string("s").append(n).c_str()), r(-i);
        m.Add(k.p(), t.p());
        m.Add(sk.p(), r.p());
    }
    VMValue i64 = OfKind(VALUE_INT64, 0x0102030405060708);
    Val r(9);
    m.Add(&i64, r.p());
    std::string text = Written(&m);
    CDS_Map back;
    back.ReadFromString(text.c_str());
    ASSERT_EQ(back.Size(), m.Size());
    EXPECT_EQ(Written(&back), text);
    for (int i = 0; i < m.Size(); ++i) {
        const VMValue* was = &m.PairAt(i)->key;
        const VMValue* is = &back.PairAt(i)->key;
        if (was->kind == VALUE_STRING) {
            EXPECT_EQ(TextOf(is), TextOf(was));
        } else {
            EXPECT_EQ(is->kind, (u32)VALUE_REAL);  // int64 keys come back as reals of the same bits
            EXPECT_EQ(is->bits, was->bits);
        }
    }
}

TEST_F(MapTest, DuplicateKeysInATextStayTwoPairs)
{
    CDS_Map m;
    m.ReadFromString("1:61:3FF0,1:61:4000");
    ASSERT_EQ(m.Size(), 2);
    Val a("a");
    EXPECT_EQ(m.Find(a.p())->value.real, 1.0);  // the first in order
    m.Delete(a.p());
    ASSERT_EQ(m.Size(), 1);
    EXPECT_EQ(m.Find(a.p())->value.real, 2.0);
    m.Delete(a.p());
    EXPECT_TRUE(m.Empty());
}

// Short and malformed texts stop where a field or separator would begin past
// the end, keeping the pairs read before.
TEST_F(MapTest, MalformedTextsStopSafely)
{
    struct Case {
        const char* text;
        int pairs;
    } cases[] = {
        {"", 0},
        {"1", 0},
        {"1:", 0},
        {"1:61", 0},
        {"1:61:", 1},
        {",", 0},
        {"1:61:3FF0,", 1},
        {"1:61:3FF0,1", 1},
        {"1:61:3FF0,1:62", 1},
        {"0:3FF0000000000000FFFFFFFF:1", 1},
        {"3:;;:<<", 1},
    };
    for (const Case& c : cases) {
        CDS_Map m;
        Val keep("keep");
        m.Add(keep.p(), keep.p());
        EXPECT_TRUE(m.ReadFromString(c.text));
        EXPECT_EQ(m.Size(), c.pairs) << c.text;
    }
    CDS_Map m;
    m.ReadFromString("0:3FF0000000000000FFFFFFFF:1");
    EXPECT_EQ(m.PairAt(0)->key.real, 1.0);  // digits past 16 are ignored
    m.ReadFromString("1:6162:2");
    Val ab("ab");
    ASSERT_NE(m.Find(ab.p()), nullptr);
    EXPECT_EQ(m.Find(ab.p())->value.bits, 0x2000000000000000ull);
}

// Keys of the reference test: whole numbers (with runs that share a home
// slot in small indexes and negative ones), fractions and texts.
struct RefKey {
    std::string text;
    double real = 0;
    bool operator<(const RefKey& o) const { return text != o.text ? text < o.text : real < o.real; }
};

RefKey RandomKey()
{
    int n = (int)Random_Int(5000);
    switch (Random_Int(5)) {
    case 0: return {"", (double)(n % 40) * 255};
    case 1: return {"", -(double)(n + 1)};
    case 2: return {"", n + 0.25};
    case 3: return {"k" + std::to_string(n % 500), 0};
    default: return {"", (double)n};
    }
}

TEST_F(MapTest, AgreesWithAReferenceMapUnderRandomChanges)
{
    CDS_Map m(64);
    std::map<RefKey, int> ref;
    Random_SetSeed(7);
    for (int step = 0; step < 60000; ++step) {
        RefKey key = RandomKey();
        int op = (int)Random_Int(10);
        Val k(key.real);
        if (!key.text.empty()) k.v = TextValue(key.text.c_str());
        if (op < 6) {
            Val v(step);
            m.Set(k.p(), v.p(), nullptr);
            ref[key] = step;
        } else if (op < 9) {
            m.Delete(k.p());
            ref.erase(key);
        } else {
            DSMapPair* p = m.Find(k.p());
            auto it = ref.find(key);
            ASSERT_EQ(p != nullptr, it != ref.end()) << step;
            if (p != nullptr) {
                ASSERT_EQ(p->value.real, it->second);
            }
        }
        ASSERT_EQ(m.Size(), (int)ref.size());
    }
    for (const auto& [key, value] : ref) {
        Val k(key.real);
        if (!key.text.empty()) k.v = TextValue(key.text.c_str());
        ASSERT_NE(m.Find(k.p()), nullptr);
        EXPECT_EQ(m.Find(k.p())->value.real, value);
    }
    int walked = 0;
    for (DSMapPair* p = m.FindFirst(); p != nullptr; p = m.FindNext(&p->key)) ++walked;
    EXPECT_EQ(walked, (int)ref.size());
}

TEST_F(MapTest, LookupsAllocateNothing)
{
    CDS_Map m;
    for (int i = 0; i < 1000; ++i) {
        Val k(i), v(i);
        m.Set(k.p(), v.p(), nullptr);
    }
    Val present(500), absent(5000), text("k");
    int blocks = MemoryManager::BlockCount();
    for (int i = 0; i < 100; ++i) {
        EXPECT_NE(m.Find(present.p()), nullptr);
        EXPECT_EQ(m.Find(absent.p()), nullptr);
        EXPECT_FALSE(m.Exists(text.p()));
        m.Set(present.p(), absent.p(), nullptr);  // replacing a real allocates nothing either
    }
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);
}

TEST_F(MapTest, ClearDestroysNestedValuesButNotKeys)
{
    int keyMap = g_DSMaps.Add(new CDS_Map());
    int nestedList = g_DSLists.Add(new CDS_List());
    int outer = g_DSMaps.Add(new CDS_Map());
    VMValue markedKey = Marked(DS_MARK_MAP, keyMap);
    VMValue markedValue = Marked(DS_MARK_LIST, nestedList);
    Val plain(1);
    g_DSMaps.Get(outer)->Add(&markedKey, plain.p());
    Val k("list");
    g_DSMaps.Get(outer)->Add(k.p(), &markedValue);
    g_DSMaps.Get(outer)->Clear();
    EXPECT_TRUE(DS_Exists(keyMap, DS_TYPE_MAP));
    EXPECT_FALSE(DS_Exists(nestedList, DS_TYPE_LIST));

    // A map that owns itself goes once.
    VMValue self = Marked(DS_MARK_MAP, outer);
    g_DSMaps.Get(outer)->Add(k.p(), &self);
    EXPECT_TRUE(DSMap_Destroy(outer));
    EXPECT_FALSE(DSMap_Destroy(outer));
}

TEST_F(MapTest, CopiesAreDeepAndSelfCopiesDoNothing)
{
    int src = g_DSMaps.Add(new CDS_Map());
    int nested = g_DSLists.Add(new CDS_List());
    Val item("item"), k("list"), other("n"), num(4);
    g_DSLists.Get(nested)->Add(item.p());
    VMValue mark = Marked(DS_MARK_LIST, nested);
    g_DSMaps.Get(src)->Add(k.p(), &mark);
    g_DSMaps.Get(src)->Add(other.p(), num.p());

    g_DSMaps.Get(src)->Assign(g_DSMaps.Get(src));
    EXPECT_EQ(g_DSMaps.Get(src)->Size(), 2);

    int dst = g_DSMaps.Add(new CDS_Map());
    g_DSMaps.Get(dst)->Assign(g_DSMaps.Get(src));
    EXPECT_EQ(g_DSMaps.Get(dst)->Size(), 2);
    const VMValue* copied = &g_DSMaps.Get(dst)->Find(k.p())->value;
    ASSERT_EQ(copied->kind, VALUE_REAL | DS_MARK_LIST);
    int copyList = (int)copied->real;
    EXPECT_NE(copyList, nested);
    DSMap_Destroy(dst);
    EXPECT_FALSE(DS_Exists(copyList, DS_TYPE_LIST));
    EXPECT_TRUE(DS_Exists(nested, DS_TYPE_LIST));
    EXPECT_EQ(TextOf(g_DSLists.Get(nested)->Get(0)), "item");
}

TEST_F(MapTest, NativeAddOfTexts)
{
    CDS_Map m;
    EXPECT_TRUE(m.AddCValue("a", nullptr, 1.0));
    EXPECT_TRUE(m.AddCValue("b", "x", 5.0));
    EXPECT_FALSE(m.AddCValue("a", nullptr, 2.0));
    Val a("a"), b("b");
    EXPECT_EQ(m.Find(a.p())->value.real, 1.0);
    EXPECT_EQ(TextOf(&m.Find(b.p())->value), "x");
}

// Keys whose bits or kinds sit close together: both zeros, NaN, whole numbers
// around 2^53 as reals and as int64, fractions, texts, and a key a text read
// holds twice. Their order in eight buckets was recorded once; it is part of
// what games see (find-first/next, written texts) and must never move.
TEST_F(MapTest, OrderOfAwkwardKeysIsTheRecordedOne)
{
    const double big = 9007199254740992.0;  // 2^53
    CDS_Map m(8);
    std::vector<VMValue> keys = {
        RealValue(0.0),      RealValue(-0.0),         RealValue(std::nan("")), RealValue(big - 1),
        RealValue(big),      RealValue(big + 2),      RealValue(-big),         OfKind(VALUE_INT64, (s64)big + 1),
        OfKind(VALUE_INT64, -1), RealValue(-1),        RealValue(2.5),          RealValue(1e300),
        TextValue("a"),      TextValue(""),           TextValue("0"),          RealValue(7),
    };
    for (size_t i = 0; i < keys.size(); ++i) {
        Val v((double)i);
        EXPECT_TRUE(m.Add(&keys[i], v.p())) << i;
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        Val v(-1);
        EXPECT_FALSE(m.Add(&keys[i], v.p())) << i;  // NaN too: the same bits are the same key
    }
    auto order = [](CDS_Map* map) {
        std::string s;
        for (int i = 0; i < map->Size(); ++i) s += std::to_string((int)map->PairAt(i)->value.real) + " ";
        return s;
    };
    EXPECT_EQ(order(&m), "4 6 3 7 10 8 15 12 11 0 1 2 9 14 5 13 ");
    m.Delete(&keys[4]);
    m.Delete(&keys[12]);
    Val again(99);
    m.Add(&keys[4], again.p());
    EXPECT_EQ(order(&m), "6 99 3 7 10 8 15 11 0 1 2 9 14 5 13 ");
    // A written text read back keeps the order; a duplicate in it is shadowed.
    std::string text = Written(&m) + ",0:3FF0:4059";  // 1.0 -> 100
    text = text + ",0:3FF0:405A";                      // 1.0 again -> 104
    CDS_Map back(8);
    back.ReadFromString(text.c_str());
    EXPECT_EQ(order(&back), "6 99 3 7 10 8 15 11 0 1 2 9 14 100 104 5 13 ");
    Val one(1.0);
    EXPECT_EQ(back.Find(one.p())->value.real, 100);
    back.Delete(one.p());
    EXPECT_EQ(back.Find(one.p())->value.real, 104);
    for (VMValue& k : keys) Value_Free(&k);
}

// Many sizes with deletes and re-adds interleaved, checked against a model of
// the order: by bucket (the key's CRC-32 masked), then by insertion.
TEST_F(MapTest, OrderFollowsTheModelThroughGrowthAndDeletes)
{
    struct Entry {
        VMValue key;
        u32 hash;
        u32 seq;
        int value;
    };
    for (int buckets : {4096, 64, 1}) {
        CDS_Map m(buckets);
        std::vector<Entry> model;
        Random_SetSeed(buckets);
        u32 seq = 0;
        auto keyOf = [](int n) {
            switch (n % 4) {
            case 0: return RealValue(n / 4);
            case 1: return RealValue(-(double)(n / 4) - 0.5);
            case 2: return OfKind(VALUE_INT64, 9007199254740993ll - n);
            default: return TextValue("t" + std::to_string(n));
            }
        };
        auto hashOf = [](const VMValue& k) {
            return k.Kind() == VALUE_STRING ? Crc32_Text(k.str) : Crc32_Buffer((const u8*)&k.bits, 8);
        };
        auto identity = [](const VMValue& k) {
            return std::to_string(k.kind) + ":" + (k.Kind() == VALUE_STRING ? std::string(k.str) : std::to_string(k.bits));
        };
        std::set<std::string> present;
        int limit = buckets == 1 ? 3000 : 40000;
        for (int step = 0; step < limit; ++step) {
            bool remove = !model.empty() && Random_Int(3) == 0;
            if (remove) {
                size_t i = (size_t)Random_Int((int)model.size());
                m.Delete(&model[i].key);
                present.erase(identity(model[i].key));
                Value_Free(&model[i].key);
                model.erase(model.begin() + (long)i);
            } else {
                VMValue k = keyOf((int)Random_Int(limit));
                Val v(step);
                bool known = present.count(identity(k)) != 0;
                ASSERT_EQ(m.Add(&k, v.p()), !known) << step;
                if (known) {
                    Value_Free(&k);
                } else {
                    present.insert(identity(k));
                    model.push_back({k, hashOf(k), seq++, step});
                }
            }
            ASSERT_EQ(m.Size(), (int)model.size());
            if (step % 997 != 0 && step != limit - 1) continue;
            std::vector<Entry> sorted = model;
            std::stable_sort(sorted.begin(), sorted.end(), [&](const Entry& a, const Entry& b) {
                u32 ba = a.hash & (u32)(buckets - 1), bb = b.hash & (u32)(buckets - 1);
                return ba != bb ? ba < bb : a.seq < b.seq;
            });
            for (size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(m.PairAt((int)i)->value.real, sorted[i].value) << step;
            if (!sorted.empty()) {
                EXPECT_EQ(m.FindNext(&sorted.front().key), sorted.size() > 1 ? m.PairAt(1) : nullptr);
                EXPECT_EQ(m.FindPrevious(&sorted.back().key), sorted.size() > 1 ? m.PairAt((int)sorted.size() - 2) : nullptr);
            }
            for (const Entry& e : model) ASSERT_EQ(m.Find(&e.key)->value.real, e.value);
        }
        for (Entry& e : model) Value_Free(&e.key);
    }
}

}  // namespace
