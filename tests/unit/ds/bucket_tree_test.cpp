// The bucket tree of a map's walk order, driven as the map drives it and
// checked against a model: each occupied bucket's nodes in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Support/Support_DSBucketTree.h"
#include "unit/ds/DSTest.h"

namespace {

// Nodes numbered densely as the map numbers them (a deleted node's number
// goes to the last node), each in a bucket; the walk order is by bucket,
// then by arrival.
class BucketTreeModel {
public:
    DSBucketTree tree;

    size_t Nodes() const { return m_BucketOf.size(); }
    size_t Occupied() const { return m_Nodes.size(); }
    // The occupied buckets, each's nodes in walk order.
    const std::map<u32, std::deque<s32>>& Occupancy() const { return m_Nodes; }

    // A new node in bucket. With expectOk, the tree must take it and name
    // the model's first node of the next occupied bucket; else it must
    // refuse it, and the node is not added.
    void Add(u32 bucket, bool expectOk = true)
    {
        s32 n = (s32)m_BucketOf.size();
        // Room as the map makes it: for a block of nodes at a time.
        ASSERT_TRUE(tree.ReserveNodes((n / 64 + 1) * 64));
        s32 next = -2;
        bool ok = tree.Insert(bucket, n, &next);
        ASSERT_EQ(ok, expectOk) << "bucket " << bucket;
        if (!ok) return;
        auto above = m_Nodes.upper_bound(bucket);
        ASSERT_EQ(next, above == m_Nodes.end() ? -1 : above->second.front()) << "bucket " << bucket;
        m_BucketOf.push_back(bucket);
        m_Nodes[bucket].push_back(n);
    }
    // Node n leaves; the last node takes its number.
    void Delete(s32 n)
    {
        u32 bucket = m_BucketOf[(size_t)n];
        std::deque<s32>& nodes = m_Nodes[bucket];
        u32 got = ~bucket;
        bool first = tree.FirstOf(n, &got);
        ASSERT_EQ(first, nodes.front() == n) << "node " << n;
        if (first) {
            ASSERT_EQ(got, bucket);
            tree.Leave(n, nodes.size() > 1 ? nodes[1] : -1);
        }
        nodes.erase(std::find(nodes.begin(), nodes.end(), n));
        if (nodes.empty()) m_Nodes.erase(bucket);
        s32 last = (s32)m_BucketOf.size() - 1;
        if (n != last) {
            tree.Move(last, n);
            u32 moved = m_BucketOf[(size_t)last];
            std::deque<s32>& others = m_Nodes[moved];
            *std::find(others.begin(), others.end(), last) = n;
            m_BucketOf[(size_t)n] = moved;
        }
        m_BucketOf.pop_back();
    }
    // The tree made afresh from the order, as a walk that sorts it does.
    void Rebuild()
    {
        ASSERT_TRUE(tree.Restart((int)m_Nodes.size()));
        for (const auto& [bucket, nodes] : m_Nodes)
            for (s32 n : nodes) tree.Append(bucket, n, n == nodes.front());
    }
    // Every node is first of its bucket exactly when the model's is.
    void CheckFirsts() const
    {
        for (s32 n = 0; n < (s32)m_BucketOf.size(); ++n) {
            u32 bucket = m_BucketOf[(size_t)n];
            u32 got = ~bucket;
            bool first = tree.FirstOf(n, &got);
            ASSERT_EQ(first, m_Nodes.at(bucket).front() == n) << "node " << n;
            if (first) {
                ASSERT_EQ(got, bucket) << "node " << n;
            }
        }
    }

private:
    std::vector<u32> m_BucketOf;             // by node
    std::map<u32, std::deque<s32>> m_Nodes;  // occupied buckets, nodes in order
};

// Random adds and deletes, with a rebuild now and then, in bucket ranges from
// one bucket (one slot passed from node to node) to the whole 32 bits (a
// slot each): every add is told the next bucket's first node, every delete
// finds whether its node was first. Each case grows, then drains to empty
// and grows again (the freed slots reused).
TEST(BucketTree, FollowsTheModelThroughAddsDeletesAndRebuilds)
{
    const struct {
        u32 buckets;  // 0: any u32
        int addPercent;
        int rebuildEvery;
    } cases[] = {
        {1, 60, 0}, {8, 60, 997}, {4096, 55, 0}, {4096, 70, 1500}, {1u << 20, 60, 0}, {0, 60, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("buckets " + std::to_string(c.buckets) + ", adds " + std::to_string(c.addPercent) + "%");
        std::mt19937 random(c.buckets + (u32)c.addPercent);
        auto bucket = [&] { return c.buckets == 0 ? (u32)random() : (u32)random() % c.buckets; };
        BucketTreeModel m;
        for (int round = 0; round < 2; ++round) {
            for (int step = 0; step < 6000; ++step) {
                if (m.Nodes() == 0 || (int)(random() % 100) < c.addPercent) {
                    ASSERT_NO_FATAL_FAILURE(m.Add(bucket())) << "step " << step;
                } else {
                    ASSERT_NO_FATAL_FAILURE(m.Delete((s32)(random() % m.Nodes()))) << "step " << step;
                }
                if (c.rebuildEvery > 0 && step % c.rebuildEvery == c.rebuildEvery - 1) {
                    ASSERT_NO_FATAL_FAILURE(m.Rebuild());
                }
                if (step % 500 == 0) {
                    ASSERT_NO_FATAL_FAILURE(m.CheckFirsts()) << "step " << step;
                }
            }
            ASSERT_NO_FATAL_FAILURE(m.CheckFirsts());
            while (m.Nodes() > 0) {
                ASSERT_NO_FATAL_FAILURE(m.Delete((s32)(random() % m.Nodes())));
            }
        }
    }
}

// A slot block that cannot grow: a node of a new bucket is refused with
// nothing changed, while nodes of occupied buckets still enter and a freed
// slot serves a new bucket; room for more nodes and a rebuild past the
// limit are refused too. Once the limit is lifted a rebuild makes the tree
// whole again, and it goes on as the model does.
TEST(BucketTree, OutOfMemoryRefusesWithNothingChanged)
{
    BucketTreeModel m;
    std::mt19937 random(7);
    // 40 buckets fill the slots' block (8, 12, 18, 27, 40 slots of 20 bytes).
    while (m.Occupied() < 40) {
        ASSERT_NO_FATAL_FAILURE(m.Add((u32)random()));
    }
    auto freshBucket = [&] {
        u32 b;
        do b = (u32)random();
        while (m.Occupancy().count(b) != 0);
        return b;
    };
    {
        ScopedBlockLimit limit(1000);  // 60 slots would need 1,200 bytes
        ASSERT_NO_FATAL_FAILURE(m.Add(freshBucket(), false));
        ASSERT_NO_FATAL_FAILURE(m.CheckFirsts());
        for (int i = 0; i < 10; ++i) {
            auto at = m.Occupancy().begin();
            std::advance(at, random() % m.Occupied());
            ASSERT_NO_FATAL_FAILURE(m.Add(at->first));
        }
        // A bucket of one node emptied: its slot serves the next new bucket.
        auto lone = std::find_if(m.Occupancy().begin(), m.Occupancy().end(),
                                 [](const auto& b) { return b.second.size() == 1; });
        ASSERT_NE(lone, m.Occupancy().end());
        ASSERT_NO_FATAL_FAILURE(m.Delete(lone->second.front()));
        ASSERT_NO_FATAL_FAILURE(m.Add(freshBucket()));
        ASSERT_NO_FATAL_FAILURE(m.Add(freshBucket(), false));
        ASSERT_NO_FATAL_FAILURE(m.CheckFirsts());
        EXPECT_FALSE(m.tree.ReserveNodes(1000));
        ASSERT_NO_FATAL_FAILURE(m.CheckFirsts());
        EXPECT_FALSE(m.tree.Restart(100));
    }
    ASSERT_NO_FATAL_FAILURE(m.Rebuild());
    ASSERT_NO_FATAL_FAILURE(m.CheckFirsts());
    for (int step = 0; step < 2000; ++step) {
        if (random() % 3 != 0) {
            ASSERT_NO_FATAL_FAILURE(m.Add(random() % 2 ? freshBucket() : (u32)random() % 64));
        } else {
            ASSERT_NO_FATAL_FAILURE(m.Delete((s32)(random() % m.Nodes())));
        }
    }
    ASSERT_NO_FATAL_FAILURE(m.CheckFirsts());
}

}  // namespace
