// Maps: keys, iteration order, walks, text form, malformed texts, copies and
// a randomised check of the index against a reference map.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Base/CRC32.h"
#include "Base/Random.h"
#include "Base/ScopedValue.h"
#include "Code/Code_State.h"
#include "Support/Support_DSList.h"
#include "Support/Support_DSMap.h"
#include "unit/ds/DSSource.h"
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
    EXPECT_EQ(m.FindValue(k.p())->real, 1);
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
    EXPECT_EQ(TextOf(m.FindValue(realKey.p())), "real");
    EXPECT_EQ(TextOf(m.FindValue(textKey.p())), "text");
    VMValue i64 = OfKind(VALUE_INT64, 1);
    EXPECT_EQ(m.FindValue(&i64), nullptr);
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
    EXPECT_NE(m.FindValue(&int32Key), nullptr);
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
    EXPECT_EQ(back.FindValue(a.p())->real, 1.0);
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
    EXPECT_EQ(m.FindValue(a.p())->real, 1.0);  // the first in order
    m.Delete(a.p());
    ASSERT_EQ(m.Size(), 1);
    EXPECT_EQ(m.FindValue(a.p())->real, 2.0);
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
    ASSERT_NE(m.FindValue(ab.p()), nullptr);
    EXPECT_EQ(m.FindValue(ab.p())->bits, 0x2000000000000000ull);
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
    switch (Random_Int(6)) {
    case 0: return {"", (double)(n % 40) * 251};
    case 1: return {"", -(double)(n + 1)};
    case 2: return {"", n + 0.25};
    case 5: return {"", n + 1e-7};  // within the epsilon of n, hashed apart: another key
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
            const VMValue* p = m.FindValue(k.p());
            auto it = ref.find(key);
            ASSERT_EQ(p != nullptr, it != ref.end()) << step;
            if (p != nullptr) {
                ASSERT_EQ(p->real, it->second);
            }
        }
        ASSERT_EQ(m.Size(), (int)ref.size());
    }
    for (const auto& [key, value] : ref) {
        Val k(key.real);
        if (!key.text.empty()) k.v = TextValue(key.text.c_str());
        ASSERT_NE(m.FindValue(k.p()), nullptr);
        EXPECT_EQ(m.FindValue(k.p())->real, value);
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
        EXPECT_NE(m.FindValue(present.p()), nullptr);
        EXPECT_EQ(m.FindValue(absent.p()), nullptr);
        EXPECT_FALSE(m.Exists(text.p()));
        m.Set(present.p(), absent.p(), nullptr);  // replacing a real allocates nothing either
    }
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);
}

// A delete releases what its pair owns, whichever way it goes: whole reals
// of a map with pairs (taken straight from their probe), a fraction, a text
// key; values that are texts, reals and int64s; the last pair and others.
TEST_F(MapTest, DeletesReleaseWhatTheirPairsOwn)
{
    CDS_Map m;
    Val spacer("spacer"), zero(0.0);
    m.Add(spacer.p(), zero.p());  // pairs from the start
    for (int i = 1; i <= 12; ++i) {
        Val k(i * 100.0);
        m.Add(k.p(), zero.p());
    }
    for (int i = 1; i <= 12; ++i) {
        Val k(i * 100.0);
        m.Delete(k.p());
    }
    std::vector<VMValue> keys = {R(3), R(-7), S("text key"), R(1e6), R(0.5)};
    std::vector<VMValue> values = {S("owned"), R(2), OfKind(VALUE_INT64, 9), S("")};
    int blocks = MemoryManager::BlockCount();
    for (const VMValue& value : values) {
        for (const VMValue& key : keys) EXPECT_TRUE(m.Add(&key, &value));
        for (size_t i = 0; i < keys.size(); ++i) {
            m.Delete(&keys[(i * 2) % keys.size()]);  // middle pairs and the last
            EXPECT_EQ(m.Size(), 1 + (int)(keys.size() - i - 1));
        }
        EXPECT_EQ(MemoryManager::BlockCount(), blocks);
    }
    for (VMValue& v : keys) Value_Free(&v);
    for (VMValue& v : values) Value_Free(&v);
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
    const VMValue* copied = g_DSMaps.Get(dst)->FindValue(k.p());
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
    EXPECT_EQ(m.FindValue(a.p())->real, 1.0);
    EXPECT_EQ(TextOf(m.FindValue(b.p())), "x");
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
    EXPECT_EQ(back.FindValue(one.p())->real, 100);
    back.Delete(one.p());
    EXPECT_EQ(back.FindValue(one.p())->real, 104);
    for (VMValue& k : keys) Value_Free(&k);
}

// A model of a map whose keys never equal each other unless identical: the
// pairs in insertion order, and the order they must walk in (by bucket, the
// key's CRC-32 masked, then by insertion).
class ModelMap {
public:
    explicit ModelMap(int buckets) : m_Buckets(buckets), m(buckets) {}
    ~ModelMap()
    {
        for (Entry& e : m_Entries) Value_Free(&e.key);
    }

    // Takes the key; the map's answer must be the model's.
    void Add(VMValue key, int value)
    {
        Val v(value);
        bool known = m_Present.count(Identity(key)) != 0;
        ASSERT_EQ(m.Add(&key, v.p()), !known) << Identity(key);
        if (known) {
            Value_Free(&key);
            return;
        }
        m_Present.insert(Identity(key));
        m_Entries.push_back({key, Hash(key), m_Seq++, value});
        m_Sorted.clear();
    }
    void DeleteAt(size_t i)
    {
        m.Delete(&m_Entries[i].key);
        m_Present.erase(Identity(m_Entries[i].key));
        Value_Free(&m_Entries[i].key);
        m_Entries.erase(m_Entries.begin() + (long)i);
        m_Sorted.clear();
    }
    void Clear()
    {
        m.Clear();
        for (Entry& e : m_Entries) Value_Free(&e.key);
        m_Entries.clear();
        m_Present.clear();
        m_Sorted.clear();
    }
    // The map becomes a copy of source's (ds_map_copy): its pairs added in
    // source's order.
    void CopyFrom(const ModelMap& source)
    {
        Clear();
        m.Assign(&source.m);
        for (int value : source.Order()) {
            VMValue key{};
            Value_Copy(&key, source.KeyOf(value));
            m_Present.insert(Identity(key));
            m_Entries.push_back({key, Hash(key), m_Seq++, value});
        }
    }
    size_t Size() const { return m_Entries.size(); }
    int Buckets() const { return m_Buckets; }
    u32 Bucket(const VMValue& key) const { return Hash(key) & (u32)(m_Buckets - 1); }
    static u32 Hash(const VMValue& key)
    {
        return key.Kind() == VALUE_STRING ? Crc32_Text(key.str) : Crc32_Buffer((const u8*)&key.bits, 8);
    }

    // Every pair found with its value and absent probes (given) found
    // nowhere; then, with walk, the whole order and the walk's ends (a walk
    // hands out pairs, which a map of values only has to make).
    void Check(const std::vector<VMValue>& absent = {}, bool walk = true)
    {
        ASSERT_EQ(m.Size(), (int)m_Entries.size());
        for (const Entry& e : m_Entries) {
            const VMValue* p = m.FindValue(&e.key);
            ASSERT_NE(p, nullptr) << Identity(e.key);
            ASSERT_EQ(p->real, e.value) << Identity(e.key);
        }
        for (const VMValue& k : absent)
            if (m_Present.count(Identity(k)) == 0) {
                EXPECT_EQ(m.FindValue(&k), nullptr) << Identity(k);
            }
        if (!walk) return;
        std::vector<Entry> sorted = m_Entries;
        u32 mask = (u32)(m_Buckets - 1);
        std::stable_sort(sorted.begin(), sorted.end(), [&](const Entry& a, const Entry& b) {
            u32 ba = a.hash & mask, bb = b.hash & mask;
            return ba != bb ? ba < bb : a.seq < b.seq;
        });
        for (size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(m.PairAt((int)i)->value.real, sorted[i].value) << i;
        if (!sorted.empty()) {
            EXPECT_EQ(m.FindNext(&sorted.front().key), sorted.size() > 1 ? m.PairAt(1) : nullptr);
            EXPECT_EQ(m.FindPrevious(&sorted.back().key),
                      sorted.size() > 1 ? m.PairAt((int)sorted.size() - 2) : nullptr);
        }
    }

    CDS_Map* Map() { return &m; }

    // The values of the pairs in walk order, sorted afresh after a change.
    const std::vector<int>& Order() const
    {
        if (m_Sorted.size() == m_Entries.size()) return m_Sorted;
        // By bucket, then insertion number (no two alike).
        std::vector<std::pair<u64, int>> sorted;
        u32 mask = (u32)(m_Buckets - 1);
        for (const Entry& e : m_Entries) sorted.push_back({(u64)(e.hash & mask) << 32 | e.seq, e.value});
        std::sort(sorted.begin(), sorted.end());
        m_Sorted.clear();
        for (const auto& e : sorted) m_Sorted.push_back(e.second);
        return m_Sorted;
    }
    // The pair holding value is deleted (nothing when none does).
    void DeleteValue(int value)
    {
        for (size_t i = 0; i < m_Entries.size(); ++i)
            if (m_Entries[i].value == value) return DeleteAt(i);
    }
    const VMValue* KeyOf(int value) const
    {
        for (const Entry& e : m_Entries)
            if (e.value == value) return &e.key;
        return nullptr;
    }

private:
    struct Entry {
        VMValue key;
        u32 hash;
        u32 seq;
        int value;
    };
    static std::string Identity(const VMValue& k)
    {
        return std::to_string(k.kind) + ":" + (k.Kind() == VALUE_STRING ? std::string(k.str) : std::to_string(k.bits));
    }
    int m_Buckets;
    CDS_Map m;
    std::vector<Entry> m_Entries;
    std::set<std::string> m_Present;
    u32 m_Seq = 0;
    mutable std::vector<int> m_Sorted;  // Order(); emptied by a change
};

// Keys of all kinds (whole and fractional reals, int64s, texts) by number.
VMValue MixedKey(int n)
{
    switch (n % 4) {
    case 0: return RealValue(n);
    case 1: return RealValue(-(double)n - 0.5);
    case 2: return OfKind(VALUE_INT64, 9007199254740993ll - n);
    default: return TextValue("t" + std::to_string(n));
    }
}

// Numbers of mixed keys from 100,000 on, by the bucket of their key in a map
// of a given bucket count: where a walk's adds are taken from.
class KeyPool {
public:
    KeyPool(int buckets, int count)
    {
        for (int n = 100000; n < 100000 + count; ++n) {
            VMValue key = MixedKey(n);
            m_ByBucket[ModelMap::Hash(key) & (u32)(buckets - 1)].push_back(n);
            Value_Free(&key);
        }
    }
    // A number of the lowest (highest) bucket in [low, high] that has one,
    // taken from the pool; -1 when none has.
    int Take(u32 low, u32 high, bool highest)
    {
        auto at = highest ? m_ByBucket.upper_bound(high) : m_ByBucket.lower_bound(low);
        if (highest) {
            if (at == m_ByBucket.begin()) return -1;
            --at;
        }
        if (at == m_ByBucket.end() || at->first < low || at->first > high) return -1;
        int n = at->second.back();
        at->second.pop_back();
        if (at->second.empty()) m_ByBucket.erase(at);
        return n;
    }

private:
    std::map<u32, std::vector<int>> m_ByBucket;
};

// A walk with find-next (or find-previous) over a map and its model, one
// step at a time: between steps the map may be changed through the walk
// (Delete, Add); every step must hand out the pair the model's order,
// sorted afresh, gives after the current key (none when that key is gone),
// and the ends of the walk must be the model's.
class ModelWalk {
public:
    ModelWalk(ModelMap* model, bool backward) : m_Model(model), m_Backward(backward) {}
    ~ModelWalk() { Value_Free(&m_Key); }

    // The pair at offset from the current one in the model's order (forward
    // offsets in walk direction) is deleted; nothing when there is none.
    void Delete(int offset)
    {
        std::vector<int> order = Walked();
        auto at = std::find(order.begin(), order.end(), m_Current);
        if (at == order.end()) return;
        long i = (at - order.begin()) + offset;
        if (i >= 0 && i < (long)order.size()) m_Model->DeleteValue(order[(size_t)i]);
    }
    void Add(VMValue key, int value) { m_Model->Add(key, value); }
    // Where an added key's bucket lies, in walk direction: before the current
    // key's, the current key's, strictly between it and the next pair's, the
    // next pair's, past that; before the first pair's, past the last pair's.
    enum class Place { Behind, Current, Between, Next, Beyond, BeforeAll, AfterAll };
    // Adds a key from pool of the bucket at place nearest the current key
    // (the first or last pair for the ends); nothing when the pool has none.
    void AddAt(Place place, KeyPool* pool)
    {
        const std::vector<int>& order = Walked();
        auto at = std::find(order.begin(), order.end(), m_Current);
        if (at == order.end()) return;
        // Bucket positions in walk direction.
        s64 top = m_Model->Buckets() - 1;
        auto position = [&](int value) {
            s64 b = m_Model->Bucket(*m_Model->KeyOf(value));
            return m_Backward ? top - b : b;
        };
        s64 current = position(m_Current), next = at + 1 != order.end() ? position(*(at + 1)) : top + 1;
        s64 low = 0, high = top;
        bool nearEnd = false;  // nearest the high end of the range
        switch (place) {
        case Place::Behind: high = current - 1, nearEnd = true; break;
        case Place::Current: low = high = current; break;
        case Place::Between: low = current + 1, high = next - 1; break;
        case Place::Next: low = high = next; break;
        case Place::Beyond: low = next + 1; break;
        case Place::BeforeAll: high = position(order.front()) - 1, nearEnd = true; break;
        case Place::AfterAll: low = position(order.back()) + 1; break;
        }
        if (high > top) high = top;
        if (low > high) return;
        int n = m_Backward ? pool->Take((u32)(top - high), (u32)(top - low), !nearEnd)
                           : pool->Take((u32)low, (u32)high, nearEnd);
        if (n >= 0) Add(MixedKey(n), n);
    }
    void Clear() { m_Model->Clear(); }
    // The current key added again: refused, nothing changes.
    void AddAgain()
    {
        VMValue key{};
        Value_Copy(&key, &m_Key);
        m_Model->Add(key, -1);
    }

    // Starts at the first pair (the last, backward); false when the map is empty.
    bool Start()
    {
        std::vector<int> order = Walked();
        EXPECT_NO_FATAL_FAILURE(CheckEnds());
        DSMapPair* p = m_Backward ? m_Model->Map()->FindLast() : m_Model->Map()->FindFirst();
        return Take(p, order.empty() ? nullptr : &order.front());
    }
    // Moves on from the current key; false once the walk ends.
    bool Next()
    {
        std::vector<int> order = Walked();
        auto at = std::find(order.begin(), order.end(), m_Current);
        const int* expected = (at != order.end() && at + 1 != order.end()) ? &*(at + 1) : nullptr;
        EXPECT_NO_FATAL_FAILURE(CheckEnds());
        CDS_Map* map = m_Model->Map();
        return Take(m_Backward ? map->FindPrevious(&m_Key) : map->FindNext(&m_Key), expected);
    }
    std::vector<int> Visited() const { return m_Visited; }

private:
    std::vector<int> Walked() const
    {
        std::vector<int> order = m_Model->Order();
        if (m_Backward) std::reverse(order.begin(), order.end());
        return order;
    }
    void CheckEnds()
    {
        const std::vector<int>& order = m_Model->Order();
        CDS_Map* map = m_Model->Map();
        if (order.empty()) {
            EXPECT_EQ(map->FindFirst(), nullptr);
            EXPECT_EQ(map->FindLast(), nullptr);
            return;
        }
        ASSERT_NE(map->FindFirst(), nullptr);
        ASSERT_NE(map->FindLast(), nullptr);
        EXPECT_EQ(map->FindFirst()->value.real, order.front());
        EXPECT_EQ(map->FindLast()->value.real, order.back());
    }
    bool Take(DSMapPair* p, const int* expected)
    {
        if (expected == nullptr) {
            EXPECT_EQ(p, nullptr) << "after " << m_Current << ": " << p->value.real;
            return false;
        }
        EXPECT_NE(p, nullptr) << "after " << m_Current << ": expected " << *expected;
        if (p == nullptr) return false;
        EXPECT_EQ(p->value.real, *expected) << "after " << m_Current;
        m_Current = *expected;
        m_Visited.push_back(m_Current);
        Value_Free(&m_Key);
        Value_Copy(&m_Key, m_Model->KeyOf(m_Current));
        return true;
    }

    ModelMap* m_Model;
    bool m_Backward;
    int m_Current = -1;
    VMValue m_Key{};
    std::vector<int> m_Visited;
};

// Walks that delete the key just left (how games clean maps), the current
// key, keys ahead and behind, that add keys of every kind behind, at, between
// and beyond the current key and its next pair and at the ends (and more than
// the map holds at once), that clear the map, and that empty it from an end:
// the map hands out, step by step, what the model sorted afresh after every
// change gives, in maps of many buckets, a few and one. Afterwards a copy
// walks on like the model's copy, and the text form keeps the order.
TEST_F(MapTest, WalksThatDeleteAndAddFollowTheModel)
{
    auto keyOf = MixedKey;
    using Place = ModelWalk::Place;
    KeyPool* pool = nullptr;  // the case's
    // One add a step (while s < 300), to each place in turn.
    auto addAround = [&](ModelWalk& w, int s) {
        const Place places[] = {Place::Behind, Place::Current, Place::Between, Place::Next, Place::Beyond};
        if (s < 300) w.AddAt(places[s % 5], pool);
        if (s % 7 == 0) w.AddAgain();
        if (s % 2 == 1) w.Delete(-1);
    };
    auto newEnds = [&](ModelWalk& w, int s) {
        if (s < 300) w.AddAt(s % 2 == 0 ? Place::BeforeAll : Place::AfterAll, pool);
        if (s % 3 == 0) w.Delete(1);
    };
    auto besideTheCurrentKey = [&](ModelWalk& w, int s) {
        if (s < 300) {
            w.AddAt(Place::Between, pool);
            w.AddAt(Place::Next, pool);
        }
        w.Delete(1);
        w.Delete(-1);
    };
    struct WalkCase {
        const char* name;
        bool backward;
        // Before each step (s counts them from 0).
        std::function<void(ModelWalk&, int s)> act;
    };
    std::vector<WalkCase> cases = {
        {"nothing changed", false, [](ModelWalk&, int) {}},
        {"the key just left deleted", false, [](ModelWalk& w, int) { w.Delete(-1); }},
        {"every third key deleted after leaving it", false,
         [](ModelWalk& w, int s) {
             if (s % 3 == 2) w.Delete(-1);
         }},
        {"the current key deleted: the walk ends", false,
         [](ModelWalk& w, int s) {
             if (s == 40) w.Delete(0);
         }},
        {"keys ahead deleted", false,
         [](ModelWalk& w, int s) {
             if (s % 2 == 0) w.Delete(1);
             if (s % 5 == 0) w.Delete(7);
         }},
        {"keys behind deleted", false,
         [](ModelWalk& w, int s) {
             w.Delete(-3);
             if (s % 4 == 0) w.Delete(-20);
         }},
        {"keys added during the walk", false,
         [&](ModelWalk& w, int s) {
             if (s % 3 == 0) w.Add(keyOf(1000 + s), 5000 + s);
             if (s % 7 == 0) w.Delete(-1);
         }},
        {"backward, the key just left deleted", true, [](ModelWalk& w, int) { w.Delete(-1); }},
        {"backward, keys ahead and behind deleted, keys added", true,
         [&](ModelWalk& w, int s) {
             if (s % 2 == 0) w.Delete(2);
             if (s % 3 == 0) w.Delete(-2);
             if (s % 11 == 0) w.Add(keyOf(2000 + s), 6000 + s);
         }},
        {"keys added behind, at, between, at the next pair and beyond in turn", false, addAround},
        {"backward, keys added behind, at, between, at the next pair and beyond in turn", true, addAround},
        {"new first and last pairs added, keys ahead deleted", false, newEnds},
        {"backward, new first and last pairs added, keys ahead deleted", true, newEnds},
        {"keys added beside the current key, its neighbours deleted", false, besideTheCurrentKey},
        {"backward, keys added beside the current key, its neighbours deleted", true, besideTheCurrentKey},
        {"more keys added between two steps than the map holds", false,
         [&](ModelWalk& w, int s) {
             const Place places[] = {Place::Between, Place::Behind, Place::Beyond, Place::Current};
             if (s == 50)
                 for (int i = 0; i < 450; ++i) w.AddAt(places[i % 4], pool);
             if (s < 300) w.AddAt(Place::Between, pool);
             w.Delete(-1);
         }},
        {"cleared and filled again: the walk ends", false,
         [&](ModelWalk& w, int s) {
             if (s % 2 == 0) w.AddAt(Place::Between, pool);
             if (s == 100) {
                 w.Clear();
                 for (int i = 0; i < 50; ++i) w.Add(keyOf(3000 + i), 7000 + i);
             }
         }},
    };
    for (int buckets : {4096, 8, 1}) {
        const KeyPool keys(buckets, 12288);
        for (const WalkCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(buckets) + " buckets");
            KeyPool casePool = keys;
            pool = &casePool;
            ModelMap model(buckets);
            for (int i = 0; i < 400; ++i) model.Add(keyOf(i), i);
            ModelWalk walk(&model, c.backward);
            int s = 0;
            for (bool on = walk.Start(); on && !HasFailure(); on = walk.Next()) c.act(walk, s++);
            ASSERT_FALSE(HasFailure());
            ASSERT_NO_FATAL_FAILURE(model.Check());
            // Adds alone after the order was read by position.
            for (int i = 0; i < 12; ++i) {
                int n = casePool.Take(0, (u32)(buckets - 1), i % 2 == 0);
                model.Add(MixedKey(n), n);
            }
            ASSERT_NO_FATAL_FAILURE(model.Check());
            // The text form holds the order; a copy has it and keeps it
            // through a walk of its own that adds and deletes (its start).
            CDS_Map back(buckets);
            back.ReadFromString(Written(model.Map()).c_str());
            const std::vector<int>& order = model.Order();
            ASSERT_EQ(back.Size(), (int)order.size());
            for (int i = 0; i < back.Size(); ++i) ASSERT_EQ(back.PairAt(i)->value.real, order[(size_t)i]) << i;
            ModelMap copy(buckets);
            copy.CopyFrom(model);
            ModelWalk again(&copy, !c.backward);
            s = 0;
            for (bool on = again.Start(); on && s < 150 && !HasFailure(); on = again.Next()) addAround(again, s++);
            ASSERT_FALSE(HasFailure());
            ASSERT_NO_FATAL_FAILURE(copy.Check());
        }
        // Emptied from the front, and from the back, a key added now and
        // then in the bucket of the pair deleted.
        for (bool back : {false, true}) {
            SCOPED_TRACE(std::string(back ? "emptied from the back" : "emptied from the front") + " in " +
                         std::to_string(buckets) + " buckets");
            KeyPool casePool = keys;
            ModelMap model(buckets);
            for (int i = 0; i < 300; ++i) model.Add(keyOf(i), i);
            for (int round = 0; model.Size() > 0 && !HasFailure(); ++round) {
                ModelWalk walk(&model, back);
                ASSERT_TRUE(walk.Start());
                if (round % 5 == 0) walk.AddAt(Place::Current, &casePool);
                walk.Delete(0);
                if (model.Size() % 50 == 0) {
                    ASSERT_NO_FATAL_FAILURE(model.Check());
                }
            }
            ModelWalk empty(&model, back);
            EXPECT_FALSE(empty.Start());
        }
    }
}

// A long walk over a few keys in many buckets that adds a key in another
// bucket at each step and deletes the key it leaves: buckets are emptied and
// taken all the time, yet the map's memory stays what the first steps took.
TEST_F(MapTest, LongWalksThatAddAndDeleteKeepTheirMemory)
{
    CDS_Map m(1 << 20);
    int added = 0;
    auto add = [&] {
        Val k(added * 7.5), v(added);  // whole and fractional reals
        ++added;
        ASSERT_TRUE(m.Add(k.p(), v.p()));
    };
    for (int i = 0; i < 64; ++i) add();
    VMValue key{}, following{};
    Value_Copy(&key, &m.FindFirst()->key);
    int settled = 0;
    for (int step = 0; step < 20000 && !HasFailure(); ++step) {
        add();
        DSMapPair* p = m.FindNext(&key);
        if (p != nullptr) Value_Copy(&following, &p->key);
        m.Delete(&key);
        if (p == nullptr) Value_Copy(&following, &m.FindFirst()->key);  // round again
        Value_Copy(&key, &following);
        if (step == 1000) settled = MemoryManager::TotalBytes();
    }
    EXPECT_EQ(m.Size(), 64);
    EXPECT_EQ(MemoryManager::TotalBytes(), settled);
    Value_Free(&key);
    Value_Free(&following);
}

// An add that the walk order has no room for, a key in a bucket none holds
// while the bucket tree cannot grow, drops the order: the pair is added all
// the same, the order cannot be made again while memory is short (no pair
// is handed out), and once memory is back the map walks as the model.
TEST_F(MapTest, AnAddTheOrderHasNoRoomForDropsTheOrder)
{
    constexpr int kBuckets = 1 << 20;
    ModelMap model(kBuckets);
    std::set<u32> occupied;
    for (int i = 0; i < 250; ++i) {
        VMValue key = RealValue(i + 0.5);
        occupied.insert(model.Bucket(key));
        model.Add(key, i);
    }
    // The order made: the tree's slots just hold the occupied buckets.
    ASSERT_NO_FATAL_FAILURE(model.Check());
    int n = 250;
    while (occupied.count(model.Bucket(RealValue(n + 0.5))) != 0) ++n;
    {
        // More slots would need 30 bytes an occupied bucket; nothing else
        // the add needs grows.
        ScopedBlockLimit limit(24 * (int)occupied.size());
        ASSERT_NO_FATAL_FAILURE(model.Add(RealValue(n + 0.5), n));
        EXPECT_EQ(model.Map()->Size(), 251);
        EXPECT_NE(model.Map()->FindValue(Val(n + 0.5).p()), nullptr);
        EXPECT_EQ(model.Map()->FindFirst(), nullptr);
    }
    ASSERT_NO_FATAL_FAILURE(model.Check());
}

// A text holding keys twice, walked while the key just left is deleted: a
// deleted key's shadowed duplicate takes its place in lookups, while the
// walk goes on in the recorded order.
TEST_F(MapTest, WalkOverDuplicatesDeletingTheKeyJustLeft)
{
    // A real's field: its bits from the top, the zero bytes at the end left out.
    auto field = [](double d) {
        CDS_Map one(1);
        Val k(d), v(0.0);
        one.Add(k.p(), v.p());
        std::string pair = Written(&one);  // "0:KEY:"
        return pair.substr(2, pair.size() - 3);
    };
    CDS_Map m(8);
    std::string text;
    for (int i = 0; i < 12; ++i) text += (i > 0 ? ",0:" : "0:") + field(i % 5 + 1) + ":" + field(i);
    m.ReadFromString(text.c_str());
    ASSERT_EQ(m.Size(), 12);
    std::string walked;
    VMValue key{};
    for (DSMapPair* p = m.FindFirst(); p != nullptr;) {
        walked += std::to_string((int)p->value.real) + " ";
        Value_Free(&key);
        Value_Copy(&key, &p->key);
        p = m.FindNext(&key);
        m.Delete(&key);
    }
    Value_Free(&key);
    EXPECT_EQ(walked, "4 9 0 1 2 5 6 7 10 11 3 8 ");
    EXPECT_EQ(m.Size(), 0);
}

// Many sizes with deletes and re-adds interleaved.
TEST_F(MapTest, OrderFollowsTheModelThroughGrowthAndDeletes)
{
    auto keyOf = [](int n) {
        switch (n % 4) {
        case 0: return RealValue(n / 4);
        case 1: return RealValue(-(double)(n / 4) - 0.5);
        case 2: return OfKind(VALUE_INT64, 9007199254740993ll - n);
        default: return TextValue("t" + std::to_string(n));
        }
    };
    for (int buckets : {4096, 64, 1}) {
        ModelMap model(buckets);
        Random_SetSeed(buckets);
        int limit = buckets == 1 ? 3000 : 40000;
        for (int step = 0; step < limit; ++step) {
            if (model.Size() > 0 && Random_Int(3) == 0) model.DeleteAt((size_t)Random_Int((int)model.Size()));
            else model.Add(keyOf((int)Random_Int(limit)), step);
            if (step % 997 == 0 || step == limit - 1) {
                ASSERT_NO_FATAL_FAILURE(model.Check()) << step;
            }
        }
        // A copy, and the written text read back, walk in the same order.
        CDS_Map copy(buckets), back(buckets);
        copy.Assign(model.Map());
        back.ReadFromString(Written(model.Map()).c_str());
        ASSERT_EQ(copy.Size(), model.Map()->Size());
        ASSERT_EQ(back.Size(), model.Map()->Size());
        for (int i = 0; i < copy.Size(); ++i) {
            double value = model.Map()->PairAt(i)->value.real;
            ASSERT_EQ(copy.PairAt(i)->value.real, value) << buckets << " " << i;
            ASSERT_EQ(back.PairAt(i)->value.real, value) << buckets << " " << i;
        }
    }
}

// Whole reals added in sequence (from any start) are kept as values only;
// whatever breaks the sequence (a gap, a key before the start, another kind,
// a fraction, a middle delete, a duplicate read from a text, a walk) makes
// pairs and an index, and a clear starts over. Every step is
// checked against the model, with absent neighbours as probes.
TEST_F(MapTest, SequencesOfWholeNumbersAndWhatEndsThem)
{
    const double big = 9007199254740992.0;  // 2^53
    struct Scenario {
        const char* name;
        double start;
        int length;
        std::function<void(ModelMap&)> then;
    };
    auto add = [](double d) { return [d](ModelMap& m) { m.Add(RealValue(d), 500); }; };
    std::vector<Scenario> scenarios = {
        {"zero-based, then a gap", 0, 300, add(301)},
        {"one-based, then a key before the start", 1, 300, add(0)},
        {"negative start, across zero, then a fraction", -150, 300, add(2.5)},
        {"then NaN", 0, 50, add(std::nan(""))},
        {"then -0.0 and 0.0", 1, 50, [](ModelMap& m) {
             m.Add(RealValue(-0.0), 501);
             m.Add(RealValue(0.0), 502);
         }},
        {"then the next number as int64", 0, 50, [](ModelMap& m) { m.Add(OfKind(VALUE_INT64, 50), 503); }},
        {"then a text", 0, 50, [](ModelMap& m) { m.Add(TextValue("50"), 504); }},
        {"up to 2^53", big - 40, 41, [&](ModelMap& m) {
             m.Add(RealValue(big + 1), 505);  // rounds to 2^53: already there
             m.Add(OfKind(VALUE_INT64, (s64)big + 1), 506);
             m.Add(RealValue(big + 2), 507);
         }},
        {"last ones deleted, then re-added", 0, 300, [](ModelMap& m) {
             for (int i = 0; i < 100; ++i) m.DeleteAt(m.Size() - 1);
             for (int i = 200; i < 260; ++i) m.Add(RealValue(i), 600 + i);
         }},
        {"a middle delete", 0, 300, [](ModelMap& m) { m.DeleteAt(17); }},
        {"the first deleted", 5, 300, [](ModelMap& m) { m.DeleteAt(0); }},
        {"cleared and refilled from another start", 0, 300, [](ModelMap& m) {
             m.Clear();
             for (int i = 0; i < 100; ++i) m.Add(RealValue(1000 + i), i);
             m.Add(RealValue(1000), 1);  // a duplicate add is refused
         }},
    };
    for (const Scenario& sc : scenarios) {
        for (int buckets : {4096, 8}) {
            SCOPED_TRACE(std::string(sc.name) + " in " + std::to_string(buckets) + " buckets");
            ModelMap model(buckets);
            for (int i = 0; i < sc.length; ++i) model.Add(RealValue(sc.start + i), i);
            double end = sc.start + sc.length;
            std::vector<VMValue> probes = {RealValue(sc.start - 1), RealValue(end),   RealValue(sc.start + 0.5),
                                           RealValue(-0.0),         RealValue(0.0),   OfKind(VALUE_INT64, (s64)sc.start),
                                           OfKind(VALUE_INT32, 1),  RealValue(end + 1e-9)};
            // Lookups alone, then the step, then the walk as well: the map
            // keeps values only as long as it can.
            ASSERT_NO_FATAL_FAILURE(model.Check(probes, false));
            sc.then(model);
            ASSERT_NO_FATAL_FAILURE(model.Check(probes, false));
            ASSERT_NO_FATAL_FAILURE(model.Check(probes));
            // Whatever the map became, it goes on working.
            for (int i = 0; i < 50; ++i) model.Add(RealValue(end + 10 + i), 700 + i);
            model.DeleteAt(model.Size() / 2);
            model.Add(TextValue("after"), 800);
            ASSERT_NO_FATAL_FAILURE(model.Check(probes));
        }
    }

    // A text holding a number twice: the later pair is shadowed, then found
    // once the first is deleted.
    CDS_Map m;
    CDS_Map filled;
    for (int i = 0; i < 20; ++i) {
        Val k(i), v(i);
        filled.Add(k.p(), v.p());
    }
    std::string text = Written(&filled) + ",0:4020:4059";  // 8 -> 100
    m.ReadFromString(text.c_str());
    ASSERT_EQ(m.Size(), 21);
    Val eight(8), nineteen(19);
    EXPECT_EQ(m.FindValue(eight.p())->real, 8);
    EXPECT_EQ(m.FindValue(nineteen.p())->real, 19);
    m.Delete(eight.p());
    ASSERT_NE(m.FindValue(eight.p()), nullptr);
    EXPECT_EQ(m.FindValue(eight.p())->real, 100);
    EXPECT_EQ(m.Size(), 20);
}

// Whole reals a wide epsilon makes equal in value are still other keys
// (their hashes differ): keys sharing a home slot in a small index (k and
// k + 13 in 16 slots, and -5 with 1) are added, found and deleted apart, then
// in a grown index too.
TEST_F(MapTest, WholeRealsWithinAWideEpsilonStayApart)
{
    ScopedValue<double> wide(g_Code.epsilon, 40.0);
    CDS_Map m;
    Val text("k"), v(0.0);
    m.Add(text.p(), v.p());  // pairs and an index of 16 slots from the start
    std::vector<double> keys = {1, 14, 27, 2, 15, -5};
    for (size_t i = 0; i < keys.size(); ++i) {
        Val k(keys[i]), value((double)i);
        EXPECT_TRUE(m.Add(k.p(), value.p())) << keys[i];
        EXPECT_FALSE(m.Add(k.p(), value.p())) << keys[i];
    }
    auto check = [&](const std::set<double>& gone) {
        for (size_t i = 0; i < keys.size(); ++i) {
            Val k(keys[i]);
            const VMValue* found = m.FindValue(k.p());
            if (gone.count(keys[i])) {
                EXPECT_EQ(found, nullptr) << keys[i];
            } else {
                ASSERT_NE(found, nullptr) << keys[i];
                EXPECT_EQ(found->real, (double)i) << keys[i];
            }
        }
        EXPECT_EQ(m.Size(), 1 + (int)(keys.size() - gone.size()));
    };
    check({});
    Val fourteen(14), absent(40);
    m.Delete(fourteen.p());
    m.Delete(absent.p());
    check({14});
    for (int i = 100; i < 400; ++i) {
        Val k(i * 7.0), value(0.0);
        m.Add(k.p(), value.p());
    }
    Val one(1);
    m.Delete(one.p());
    for (int i = 100; i < 400; ++i) {
        Val k(i * 7.0);
        m.Delete(k.p());
    }
    check({1, 14});
}

using MapSourceTest = DSSourceTest;

// Map built-ins called from loops over locals (the calls the interpreter
// makes directly) give what the whole built-ins give one instruction at a
// time: texts, arrays and marked values, a handle to round, a bad handle.
TEST_F(MapSourceTest, PlannedCallsMatchTheWholeBuiltins)
{
    const char* source =
        "var m, i, s, k, h, a, t;"
        "m = ds_map_create();"
        "for (i = 0; i < 6; i += 1) ds_map_add(m, i, i * 10);"
        "s = 0;"
        "for (i = -1; i < 7; i += 1) { if (ds_map_exists(m, i)) s += ds_map_find_value(m, i); }"
        "show_debug_message(s);"
        "show_debug_message(ds_map_add(m, 5, 1));"
        "k = \"key\";"
        "ds_map_set(m, 2, k);"
        "show_debug_message(ds_map_find_value(m, 2));"
        "show_debug_message(ds_map_replace(m, k, 7));"
        "show_debug_message(ds_map_find_value(m, k));"
        "h = m + 0.4;"
        "show_debug_message(ds_map_find_value(h, k));"
        "a[1] = 4;"
        "ds_map_set(m, 3, a);"
        "t = ds_map_find_value(m, 3);"
        "show_debug_message(t[1]);"
        "ds_map_add_map(m, 6, ds_map_create());"
        "show_debug_message(ds_map_find_value(m, 6));"
        "ds_map_delete(m, k);"
        "show_debug_message(ds_map_exists(m, k));"
        "show_debug_message(ds_map_size(m));"
        "show_debug_message(ds_map_find_value(m, 99));"
        "t = ds_map_find_value(m + 7, 0);"
        "show_debug_message(\"after\");";
    dssource::BothWays r = dssource::RunBothWays(source, [] { return dssource::MapTree(0); });
    const std::string* output = r.output;
    const std::string* error = r.error;
    const std::string* tree = r.after;
    const std::string values = "150|0|key|0|7|7|4|1|0|7|undefined|";
    EXPECT_EQ(output[0].substr(0, values.size()), values);
    EXPECT_NE(output[0].find("|Data structure with index does not exist.|"), std::string::npos);
    EXPECT_EQ(output[0].substr(output[0].size() - 6), "|after");  // the run went on
    EXPECT_NE(error[0].find("Data structure with index does not exist."), std::string::npos);
    EXPECT_EQ(tree[0], "{0=0;1=10;2='key';3=kind 2;4=40;5=50;6={}}");
    EXPECT_EQ(output[1], output[0]);
    EXPECT_EQ(error[1], error[0]);
    EXPECT_EQ(tree[1], tree[0]);
}

// What the tests that use map 0 and list 0 look at after a run.
std::string MapAndListZero()
{
    return dssource::MapTree(0) + " " + dssource::ListTree(0);
}

// Calls whose first arguments are locals and whose others were computed on
// the stack before them: texts made for the call are released, arrays and
// texts of locals take the whole built-in, results that are texts are
// discarded or used, and each call sees its arguments in order.
TEST_F(MapSourceTest, CallsTakeArgumentsFromLocalsAndTheStackInOrder)
{
    const char* source =
        "var m, l, i, n, s, k, a, t;"
        "m = ds_map_create();"
        "l = ds_list_create();"
        "n = 5;"
        "t = \"\";"
        "for (i = 0; i < n; i += 1) { t += \"v\"; ds_map_add(m, i * 7, t + \"!\"); ds_list_add(l, i * 3); }"
        "for (i = 0; i < n; i += 1) ds_list_insert(l, i, n - i);"
        "s = \"\";"
        "for (i = 0; i < n; i += 1) s += ds_map_find_value(m, i * 7);"
        "show_debug_message(s);"
        "for (i = 0; i < n; i += 1) ds_map_find_value(m, i * 7);"
        "s = 0;"
        "for (i = 0; i < 2 * n; i += 1) s = s * 3 + ds_list_find_value(l, 2 * n - 1 - i);"
        "show_debug_message(s);"
        "k = \"k\";"
        "ds_map_set(m, k, i * 2);"
        "show_debug_message(ds_map_find_value(m, k));"
        "a[0] = 1;"
        "ds_map_replace(m, 0, a);"
        "t = ds_map_find_value(m, 0);"
        "show_debug_message(t[0]);"
        "t = \"w\";"
        "ds_list_replace(l, 1, t + \"x\");"
        "show_debug_message(ds_list_find_value(l, 1));"
        "show_debug_message(ds_map_exists(m, 3 * 7 + 1));"
        "ds_list_delete(l, ds_list_size(l) - 1);"
        "show_debug_message(ds_list_size(l));"
        "show_debug_message(ds_list_find_value(l, ds_list_size(l) - 1));";
    dssource::BothWays r = dssource::RunBothWays(source, MapAndListZero);
    // The list: 5 4 3 2 1 then 0 3 6 9 12, read from the end.
    long long expected = 0;
    const int list[10] = {5, 4, 3, 2, 1, 0, 3, 6, 9, 12};
    for (int i = 0; i < 10; ++i) expected = expected * 3 + list[9 - i];
    EXPECT_EQ(r.output[0], "v!vv!vvv!vvvv!vvvvv!|" + std::to_string(expected) + "|20|1|wx|0|9|9");
    EXPECT_EQ(r.error[0], "");
    EXPECT_EQ(r.after[0], "{0=kind 2;14='vvv!';21='vvvv!';28='vvvvv!';7='vv!';k=20} [5,'wx',3,2,1,0,3,6,9]");
    dssource::ExpectSameBothWays(r);
}

// X += f(...) of a local X and calls whose arguments are all locals,
// constants and X op k (op2 k2) of a local: X not made yet, X a text, a
// handle the direct form declines, X among the arguments, and two
// operations on a local rounded one at a time: the same as one instruction
// at a time.
TEST_F(MapSourceTest, AddsOfResultsAndArgumentsOfTwoOperationsMatchTheWholeBuiltins)
{
    const char* source =
        "var m, l, i, s, t, u, k, x;"
        "m = ds_map_create();"
        "l = ds_list_create();"
        "for (i = 0; i < 6; i += 1) { ds_map_add(m, i * 0.1 + 0.2, i); ds_map_add(m, i * 7 + 3, i * 10); ds_list_add(l, i); }"
        "s = 0; t = 0;"
        "for (i = 0; i < 6; i += 1) { s += ds_map_find_value(m, i * 0.1 + 0.2); t += ds_map_exists(m, i * 7 - 4 + 7); }"
        "show_debug_message(s); show_debug_message(t);"
        "s = 0;"
        "for (i = 0; i < 6; i += 1) { s += ds_map_exists(m, i * 3 / 3 - 0.0); s += ds_map_exists(m, i - 1 + 0.1); }"
        "show_debug_message(s);"
        "for (i = 0; i < 3; i += 1) u += ds_list_find_value(l, i + 1 - 1);"
        "show_debug_message(u);"
        "s = 1;"
        "for (i = 0; i < 3; i += 1) s += ds_list_find_value(l, s * 0 + i + 1);"
        "show_debug_message(s);"
        "s = 0;"
        "for (i = 0; i < 3; i += 1) s += ds_map_size(m);"
        "for (i = 0; i < 3; i += 1) s += ds_map_add(m, i * 2 + 100, i);"
        "show_debug_message(s);"
        "ds_map_add(m, \"k\", \"v\");"
        "k = \"k\"; t = \"t\";"
        "for (i = 0; i < 2; i += 1) t += ds_map_find_value(m, k);"
        "show_debug_message(t);"
        "x = m + 0.25; s = 0;"
        "for (i = 0; i < 3; i += 1) s += ds_map_find_value(x, i * 7 + 3);"
        "show_debug_message(s);"
        "show_debug_message(\"after\");";
    dssource::BothWays r = dssource::RunBothWays(source, MapAndListZero);
    EXPECT_EQ(r.output[0], "15|6|1|3|7|39|tvv|30|after");
    EXPECT_EQ(r.error[0], "");
    dssource::ExpectSameBothWays(r);
}

// What follows a call and takes its result: a store into a local, an add
// to the value below stored into a local, a branch on its truth. Results of
// every kind (reals on both sides of one half, texts, undefined, arrays),
// locals that hold texts or arrays, values below that are texts, and a
// text key made on the stack for the call.
// An argument computed as a local and a constant (X + k, X - k, X * k) in
// each position of the pushes before a call, a handle the direct form
// declines (not whole), a built-in without a direct form, a call that adds
// a text key between them: the same as one instruction at a time.
TEST_F(MapSourceTest, ArgumentsOfALocalAndAConstantMatchTheWholeBuiltins)
{
    const char* source =
        "var m, l, i, s, t, u;"
        "m = ds_map_create();"
        "l = ds_list_create();"
        "for (i = 0; i < 6; i += 1) { ds_map_add(m, i - 2, i); ds_list_add(l, i * 3); }"
        "s = 0;"
        "for (i = 0; i < 6; i += 1) { s += ds_list_find_value(l + 0, i); if (ds_map_exists(m, i + 0.5)) s = -1; }"
        "show_debug_message(s);"
        "for (i = -3; i < 5; i += 1) show_debug_message(ds_map_find_value(m, i * 1));"
        "t = m + 0.25; s = 0;"
        "for (i = -2; i < 4; i += 1) s += ds_map_find_value(t, i * 1);"
        "show_debug_message(s);"
        "s = 0;"
        "for (i = 0; i < 6; i += 1) s = s * 10 + ds_list_find_index(l, i * 3);"
        "show_debug_message(s);"
        "for (i = 0; i < 3; i += 1) ds_map_replace(m, i - 2, i * 10);"
        "show_debug_message(ds_map_find_value(m, -1));"
        "t = \"k\";"
        "for (i = 0; i < 2; i += 1) { ds_map_add(m, t + \"x\", i); ds_map_delete(m, i - 2); }"
        "show_debug_message(ds_map_size(m));";
    dssource::BothWays r = dssource::RunBothWays(source, MapAndListZero);
    EXPECT_EQ(r.output[0], "45|undefined|0|1|2|3|4|5|undefined|15|12345|10|5");
    EXPECT_EQ(r.error[0], "");
    EXPECT_EQ(r.after[0], "{0=20;1=3;2=4;3=5;kx=0} [0,3,6,9,12,15]");
    dssource::ExpectSameBothWays(r);
}

TEST_F(MapSourceTest, ResultsStoredAddedAndTestedMatchTheWholeBuiltins)
{
    const char* source =
        "var m, l, i, s, t, u, a, b, k, n;"
        "m = ds_map_create();"
        "l = ds_list_create();"
        "for (i = 0; i < 6; i += 1) ds_map_add(m, i, i / 4);"
        "ds_map_add(m, \"k\", \"v\");"
        "a[0] = 7;"
        "ds_map_add(m, \"a\", a);"
        "ds_list_add(l, \"x\");"
        "ds_list_add(l, 2);"
        "n = \"\";"
        "for (i = -1; i < 7; i += 1) { if (ds_map_exists(m, i)) n += \"y\"; else n += \"n\";"
        "  if (ds_map_find_value(m, i)) n += \"T\"; else n += \"F\"; }"
        "show_debug_message(n);"
        "s = 0; t = 100;"
        "for (i = 0; i < 6; i += 1) { s += ds_map_find_value(m, i); u = t + ds_map_find_value(m, i); }"
        "show_debug_message(s); show_debug_message(u);"
        "s = \"s\";"
        "for (i = 0; i < 2; i += 1) s += ds_list_find_value(l, 0);"
        "s += ds_map_find_value(m, \"k\");"
        "show_debug_message(s);"
        "k = \"k\";"
        "t = \"text\"; t = ds_map_find_value(m, k); show_debug_message(t);"
        "t = a; t = ds_map_find_value(m, 2); show_debug_message(t);"
        "b = ds_map_find_value(m, \"a\"); show_debug_message(b[0]);"
        "u = 5; u = ds_map_find_value(m, 99); show_debug_message(u);"
        "for (i = 0; i < 3; i += 1) { t = ds_map_find_value(m, k + \"\"); }"
        "show_debug_message(t);"
        "if (ds_map_find_value(m, \"k\")) show_debug_message(\"text true\"); else show_debug_message(\"text false\");"
        "show_debug_message(\"after\");";
    dssource::BothWays r = dssource::RunBothWays(source, [] { return dssource::MapTree(0); });
    EXPECT_EQ(r.output[0], "nFyFyFyFyTyTyTnF|3.75|101.25|sxxv|v|0.50|7|undefined|v|text false|after");
    EXPECT_EQ(r.error[0], "");
    dssource::ExpectSameBothWays(r);
}

}  // namespace
