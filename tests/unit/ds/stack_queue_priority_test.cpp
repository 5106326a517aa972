// Stacks, queues and priority queues: order, compaction, copies and texts.
#include <cstring>

#include "Support/Support_DSPriority.h"
#include "Support/Support_DSStack.h"
#include "unit/ds/DSTest.h"

namespace {

using StackQueueTest = DSTest;
using PriorityTest = DSTest;

TEST_F(StackQueueTest, StackIsLastInFirstOut)
{
    CDS_Stack st;
    // On an empty stack both Pop and Top answer null rather than failing, and the test relies on
    // that again once the stack is drained.
    EXPECT_EQ(st.Pop(), nullptr);
    EXPECT_EQ(st.Top(), nullptr);
    for (int i = 1; i <= 3; ++i) {
        Val v(i);
        st.Push(v.p());
    }
    Val s("top");
    st.Push(s.p());
    EXPECT_EQ(st.Size(), 4);
    EXPECT_EQ(TextOf(st.Top()), "top");
    EXPECT_EQ(TextOf(st.Pop()), "top");
    // Values pushed as numbers come back with their number in real, in the reverse of the order
    // they were pushed.
    EXPECT_EQ(st.Pop()->real, 3);
    EXPECT_EQ(st.Pop()->real, 2);
    EXPECT_EQ(st.Pop()->real, 1);
    EXPECT_TRUE(st.Empty());
    EXPECT_EQ(st.Pop(), nullptr);
}

TEST_F(StackQueueTest, EmptyStackTextIsMarkerAndZeroCount)
{
    CDS_Stack st;
    char* text = nullptr;
    st.WriteToString(&text);
    // The empty stack's text holds just two four-byte little-endian words in hex: the stack marker
    // 101 and a count of 0.
    EXPECT_EQ(Take(text), "6500000000000000");
}

TEST_F(StackQueueTest, QueueCompactsOnceHeadPassesHalf)
{
    CDS_Queue q;
    for (int i = 0; i < 40; ++i) {
        Val v(i);
        q.Enqueue(v.p());
    }
    for (int i = 0; i < 20; ++i) EXPECT_EQ(q.Dequeue()->real, i);
    // No compaction has happened yet: at the 20th dequeue the old head was 19, which is at least
    // 16 but below 40/2 = 20.
    EXPECT_EQ(q.HeadIndex(), 20);
    EXPECT_EQ(q.EndIndex(), 40);
    // Old head 20 is >= 16 and >= 40/2: the 21st dequeue moves the rest down.
    EXPECT_EQ(q.Dequeue()->real, 20);
    EXPECT_EQ(q.HeadIndex(), 0);
    // The end is 19 because the 19 values left, 21 through 39, were moved down to start at slot 0.
    EXPECT_EQ(q.EndIndex(), 19);
    EXPECT_EQ(q.Head()->real, 21);
    EXPECT_EQ(q.Tail()->real, 39);
    for (int i = 21; i < 40; ++i) EXPECT_EQ(q.Dequeue()->real, i);
    // A drained queue answers null.
    EXPECT_EQ(q.Dequeue(), nullptr);
}

TEST_F(StackQueueTest, QueueTextKeepsConsumedSlotsAndRoundTrips)
{
    CDS_Queue q;
    Val a("a"), b(2.5), c("c");
    q.Enqueue(a.p());
    q.Enqueue(b.p());
    q.Enqueue(c.p());
    q.Dequeue();
    char* text = nullptr;
    q.WriteToString(&text);
    std::string hex = Take(text);
    // Marker 201, end 3, head 1, 16 slots, then the consumed "a".
    EXPECT_EQ(hex.substr(0, 32), "C9000000030000000100000010000000");
    EXPECT_EQ(hex.substr(32, 26), "01000000010000006100000000");

    CDS_Queue back;
    // The false flag reads the text in the current form; head, end and slot count come back from
    // the text, not from the values.
    ASSERT_TRUE(back.ReadFromString(hex.c_str(), false));
    EXPECT_EQ(back.HeadIndex(), 1);
    EXPECT_EQ(back.EndIndex(), 3);
    EXPECT_EQ(back.SlotCount(), 16);
    EXPECT_EQ(back.Dequeue()->real, 2.5);
    EXPECT_EQ(TextOf(back.Dequeue()), "c");
}

TEST_F(StackQueueTest, CopiesIncludeAFullBlockAndIgnoreThemselves)
{
    CDS_Queue q, copy;
    for (int i = 0; i < 16; ++i) {
        Val v(i);
        q.Enqueue(v.p());
    }
    // Sixteen values fill the sixteen slots exactly, so the copy below has to bring over a block
    // with no free slot.
    ASSERT_EQ(q.EndIndex(), q.SlotCount());
    copy.Assign(&q);
    EXPECT_EQ(copy.Size(), 16);
    EXPECT_EQ(copy.Tail()->real, 15);
    // Assigning a queue to itself must leave its sixteen values in place.
    q.Assign(&q);
    EXPECT_EQ(q.Size(), 16);

    CDS_Stack st, st2;
    Val s("x");
    st.Push(s.p());
    st.Assign(&st);
    EXPECT_EQ(TextOf(st.Top()), "x");
    // The copy keeps its own entries, so clearing the source afterwards does not empty st2.
    st2.Assign(&st);
    st.Clear();
    EXPECT_EQ(TextOf(st2.Top()), "x");
}

TEST_F(StackQueueTest, MarkersMustMatch)
{
    CDS_Stack st;
    Val v(7);
    st.Push(v.p());
    char* text = nullptr;
    st.WriteToString(&text);
    std::string hex = Take(text);

    CDS_Queue q;
    Val keep(1);
    q.Enqueue(keep.p());
    // The text begins with the stack marker 101, not the queue's 201, so the read fails and the
    // queue keeps its one value.
    EXPECT_FALSE(q.ReadFromString(hex.c_str(), false));
    EXPECT_EQ(q.Size(), 1);
    EXPECT_EQ(q.Head()->real, 1);
}

// Texts that claim more than they hold, or hold nonsense, leave the
// container as it was.
TEST_F(StackQueueTest, MalformedTextsChangeNothing)
{
    const std::string bad[] = {
        HexText().Int(101).Int(-1).Text(),                      // negative count
        HexText().Int(101).Int(1000000).Real(1).Text(),         // count beyond the text
        HexText().Int(101).Int(2).Real(1).Text(),               // second value missing
        HexText().Int(101).Int(1).Int(VALUE_REAL).Int(0).Text(),  // real cut short
        HexText().Int(101).Int(1).Int(VALUE_STRING).Int(50).Text(),   // string cut short
        HexText().Int(101).Int(1).Int(VALUE_STRING).Int(-5).Text(),   // negative length
        HexText().Int(101).Int(1).Int(VALUE_ARRAY).Int(0x7FFFFFFF).Text(),  // rows beyond
        HexText().Int(101).Int(1).Int(VALUE_ARRAY).Int(1).Int(-3).Text(),   // negative row
        HexText().Int(101).Text(),                              // no count
        "65",                                                   // marker cut short
    };
    for (const std::string& text : bad) {
        CDS_Stack st;
        Val v("kept");
        st.Push(v.p());
        // Each case must fail as a whole; a partial read would change the size or the top checked
        // next.
        EXPECT_FALSE(st.ReadFromString(text.c_str(), false)) << text;
        ASSERT_EQ(st.Size(), 1) << text;
        EXPECT_EQ(TextOf(st.Top()), "kept");
    }
    // In order: head 4 past end 3, end 6 past 5 slots, a negative head, and 100 slots claimed with
    // only one real present.
    const std::string badQueues[] = {
        HexText().Int(201).Int(3).Int(4).Int(5).Real(0).Real(0).Real(0).Real(0).Real(0).Text(),  // head > end
        HexText().Int(201).Int(6).Int(0).Int(5).Real(0).Real(0).Real(0).Real(0).Real(0).Text(),  // end > slots
        HexText().Int(201).Int(0).Int(-1).Int(0).Text(),
        HexText().Int(201).Int(1).Int(0).Int(100).Real(0).Text(),
    };
    for (const std::string& text : badQueues) {
        CDS_Queue q;
        Val v(3);
        q.Enqueue(v.p());
        EXPECT_FALSE(q.ReadFromString(text.c_str(), false)) << text;
        EXPECT_EQ(q.Size(), 1) << text;
    }
}

TEST_F(StackQueueTest, ValuesRoundTripThroughTheText)
{
    // Real bits, string bytes above 127, arrays row by row; other kinds come
    // back as their kind with nothing in them.
    VMValue arr{};
    Val one(1.0), hi("\xC3\xA9t\xE9");
    Array_SetElement(&arr, one.p(), 0);
    Array_SetElement(&arr, hi.p(), ARRAY_ROW_STRIDE + 1);
    // The INT64 77 and the pointer 0x1234 come back as their kinds with 0 and null; undefined and
    // INT32 keep only their kind.
    VMValue inputs[] = {RealValue(0.1), OfKind(VALUE_STRING, 0), OfKind(VALUE_INT64, 77), OfKind(VALUE_PTR, 0x1234),
                        OfKind(VALUE_UNDEFINED, 0), OfKind(VALUE_INT32, 5)};
    inputs[1].str = MEM_STRDUP("\xC3\xA9t\xE9");

    CDS_Stack st;
    // Pushed in this order, the array ends up on top, so the pops below run from the array back to
    // the real 0.1.
    for (VMValue& v : inputs) st.Push(&v);
    st.Push(&arr);
    char* text = nullptr;
    st.WriteToString(&text);
    CDS_Stack back;
    ASSERT_TRUE(back.ReadFromString(Take(text).c_str(), false));
    // Seven is the six inputs plus the array.
    ASSERT_EQ(back.Size(), 7);

    VMValue* a = back.Pop();
    ASSERT_EQ(a->kind, (u32)VALUE_ARRAY);
    ASSERT_EQ(a->arr->rowCount, 2);
    EXPECT_EQ(a->arr->rows[0].items[0].real, 1.0);
    EXPECT_EQ(a->arr->rows[1].length, 2);
    EXPECT_EQ(a->arr->rows[1].items[0].real, 0.0);
    EXPECT_STREQ(a->arr->rows[1].items[1].str, "\xC3\xA9t\xE9");
    EXPECT_EQ(back.Pop()->kind, (u32)VALUE_INT32);
    EXPECT_EQ(back.Pop()->kind, (u32)VALUE_UNDEFINED);
    VMValue* p = back.Pop();
    EXPECT_EQ(p->kind, (u32)VALUE_PTR);
    EXPECT_EQ(p->ptr, nullptr);
    VMValue* i64 = back.Pop();
    EXPECT_EQ(i64->kind, (u32)VALUE_INT64);
    EXPECT_EQ(i64->v64, 0);
    EXPECT_STREQ(back.Pop()->str, "\xC3\xA9t\xE9");
    // Comparing bits rather than reals shows that the real was written bit for bit, not rounded
    // through a decimal text.
    EXPECT_EQ(back.Pop()->bits, RealValue(0.1).bits);

    for (VMValue& v : inputs) Value_Free(&v);
    Value_Free(&arr);
}

TEST_F(StackQueueTest, ArraysThatHoldThemselvesAreCutOff)
{
    VMValue arr{};
    Val x(1);
    Array_SetElement(&arr, x.p(), 0);
    Array_SetElement(&arr, x.p(), 1);
    // Stores never make an array hold itself; made by hand here.
    VMValue* self = &arr.arr->rows[0].items[1];
    self->kind = VALUE_ARRAY;
    self->arr = arr.arr;
    arr.arr->refCount++;
    CDS_Stack st;
    st.Push(&arr);
    Value_Free(&arr);
    char* text = nullptr;
    st.WriteToString(&text);
    CDS_Stack back;
    // The read succeeds, which shows the write finished despite the cycle.
    EXPECT_TRUE(back.ReadFromString(Take(text).c_str(), false));
    // Break the cycle before the stack goes.
    VMValue* held = st.Top();
    VMValue* inner = &held->arr->rows[0].items[1];
    // Freeing the inner self-reference drops the extra count, so the array can go when the stack
    // is cleared.
    Value_Free(inner);
}

TEST_F(StackQueueTest, LegacyTextsHoldKindRealAndStringPerValue)
{
    std::string text = HexText()
                           .Int(101)
                           .Int(3)
                           .Int(VALUE_REAL).RawReal(4.5).RawStr("ignored")
                           .Int(VALUE_STRING).RawReal(9).RawStr("word")
                           .Int(VALUE_INT64).RawReal(6).RawStr(nullptr)
                           .Text();
    CDS_Stack st;
    // With the legacy flag, each value is a kind word, a raw real and a raw string, and the kind
    // decides which part is kept.
    ASSERT_TRUE(st.ReadFromString(text.c_str(), true));
    ASSERT_EQ(st.Size(), 3);
    VMValue* v = st.Pop();
    EXPECT_EQ(v->kind, (u32)VALUE_REAL);
    // The INT64 kind word reads back as a real of kind REAL holding the word's real 6.
    EXPECT_EQ(v->real, 6);
    EXPECT_EQ(TextOf(st.Pop()), "word");
    // A REAL keeps 4.5, and its string "ignored" is dropped.
    EXPECT_EQ(st.Pop()->real, 4.5);
}

// ---------------------------------------------------------------------------

TEST_F(PriorityTest, MinimumTakesTheEarlierOfTies)
{
    CDS_Priority pq;
    Val a("a"), b("b"), c("c"), p5(5), p1(1);
    pq.Add(a.p(), p5.p());
    pq.Add(b.p(), p1.p());
    // b and c share priority 1, and the minimum goes to the one added first.
    pq.Add(c.p(), p1.p());
    Val out;
    pq.DeleteMin(out.p());
    EXPECT_EQ(TextOf(out.p()), "b");
    pq.DeleteMin(out.p());
    EXPECT_EQ(TextOf(out.p()), "c");
    pq.DeleteMin(out.p());
    EXPECT_EQ(TextOf(out.p()), "a");
    // DeleteMin on an empty queue writes real 0 into out.
    pq.DeleteMin(out.p());
    EXPECT_EQ(out->kind, (u32)VALUE_REAL);
    EXPECT_EQ(out->real, 0);
    EXPECT_EQ(pq.FindMin(), nullptr);
}

TEST_F(PriorityTest, PrecisionDecidesTies)
{
    CDS_Priority pq;
    // p2 differs from p1 by 1e-9, which the precision in force treats as equal, so the tie goes to
    // the earlier entry.
    Val first("first"), last("last"), p1(1.0), p2(1.000000001);
    pq.Add(first.p(), p1.p());
    pq.Add(last.p(), p2.p());
    EXPECT_EQ(TextOf(pq.FindMax()), "first");  // a tie keeps the earlier
    DS_SetPrecision(0);
    Val p3(1.0);
    pq.ChangePriority(last.p(), p3.p());
    EXPECT_EQ(TextOf(pq.FindMax()), "last");  // equal compares as 1
    EXPECT_EQ(TextOf(pq.FindMin()), "first");
}

TEST_F(PriorityTest, StringPrioritiesLoseTheMinimumAndWinTheMaximum)
{
    CDS_Priority pq;
    Val r("real"), s("string"), big(1e9), word("a");
    pq.Add(s.p(), word.p());
    pq.Add(r.p(), big.p());
    // A string priority is never the minimum, even against 1e9, and is always the maximum.
    EXPECT_EQ(TextOf(pq.FindMin()), "real");
    EXPECT_EQ(TextOf(pq.FindMax()), "string");
    EXPECT_EQ(TextOf(pq.FindPriority(s.p())), "a");
    // FindPriority looks things up by value: "a" is only a priority, not a value, so it gives
    // null.
    EXPECT_EQ(pq.FindPriority(word.p()), nullptr);
}

TEST_F(PriorityTest, RemovalMovesTheLastEntryAndTheTextListsPrioritiesFirst)
{
    CDS_Priority pq;
    Val a("a"), b("b"), c("c"), p1(1), p2(2), p3(3);
    pq.Add(a.p(), p1.p());
    pq.Add(b.p(), p2.p());
    pq.Add(c.p(), p3.p());
    // Removing the entry at index 0 moves the last entry, c, into its place while b stays at index
    // 1.
    pq.DeleteValue(a.p());
    ASSERT_EQ(pq.Size(), 2);
    EXPECT_EQ(TextOf(pq.ValueAt(0)), "c");
    EXPECT_EQ(TextOf(pq.ValueAt(1)), "b");

    char* text = nullptr;
    pq.WriteToString(&text);
    std::string hex = Take(text);
    // The text is the marker 501 and the count, then every priority, then every value in the same
    // order.
    EXPECT_EQ(hex, HexText().Int(501).Int(2).Real(3).Real(2).Str("c").Str("b").Text());
    CDS_Priority back;
    ASSERT_TRUE(back.ReadFromString(hex.c_str(), false));
    EXPECT_EQ(TextOf(back.ValueAt(0)), "c");
    EXPECT_EQ(back.PriorityAt(1)->real, 2);

    // A count the text cannot hold changes nothing.
    EXPECT_FALSE(back.ReadFromString(HexText().Int(501).Int(3).Real(3).Real(2).Str("c").Str("b").Text().c_str(), false));
    EXPECT_EQ(back.Size(), 2);
    // Assigning the queue to itself keeps both entries.
    back.Assign(&back);
    EXPECT_EQ(back.Size(), 2);
}

}  // namespace
