// Tagged values and arrays: element access, ownership, copies, text,
// equality, conversions and the buffer format.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/VM.h"
#include "Code/VMValue.h"
#include "support/TestValues.h"
#include "support/RunEnd.h"
#include "support/TestStreams.h"

namespace {

// For example, Index(2, 5) is 2·ARRAY_ROW_STRIDE + 5, and Index(-1, 0) is −ARRAY_ROW_STRIDE.
int Index(int row, int column)
{
    return row * ARRAY_ROW_STRIDE + column;
}

// Array_SetElement takes the target, then the value to store, then the index. The order is the
// same in every store below.
void SetReal(VMValue* target, int index, double d)
{
    VMValue r = RealValue(d);
    Array_SetElement(target, &r, index);
}

// Reads one element as a real (NaN when the read fails or is not a real).
double At(const VMValue* src, int index)
{
    // out starts as zero bytes, which read as real 0. The free below releases any text or array
    // the read returned, so the block count in TearDown balances.
    VMValue out{};
    bool ok = Array_GetElement(&out, src, index);
    double d = ok && out.Kind() == VALUE_REAL ? out.real : NAN;
    Value_Free(&out);
    return d;
}

std::string TextOf(const VMValue* v)
{
    // Starting from a null buffer with capacity 0, Value_ToText allocates the buffer itself. The
    // caller owns it and frees it here.
    char* buffer = nullptr;
    char* cursor = nullptr;
    int capacity = 0;
    Value_ToText(&cursor, &buffer, &capacity, v);
    std::string s = buffer != nullptr ? buffer : "";
    MEM_FREE(buffer);
    return s;
}

// Runs action in silent-error mode, where RuntimeError returns and the
// caller goes on with its fallback; true when an error was reported.
bool ReportsSilently(void (*action)())
{
    // Both flags are reset afterwards, so later code runs with errors reported normally and no
    // flag left set.
    g_Code.silentErrors = true;
    g_Code.errorFlag = false;
    action();
    g_Code.silentErrors = false;
    bool reported = g_Code.errorFlag;
    g_Code.errorFlag = false;
    return reported;
}


// Every test must give back every block it took from the memory manager.
class ValueTest : public testing::Test {
protected:
    void SetUp() override
    {
        // ArrayIndexError is global; clearing it keeps one test's failed index from showing in the
        // next.
        blocks_ = MemoryManager::BlockCount();
        ArrayIndexError = {};
    }
    void TearDown() override { EXPECT_EQ(MemoryManager::BlockCount(), blocks_); }
    // Lets a test check the block count partway through, not only in TearDown.
    int BlockCountAtStart() const { return blocks_; }

private:
    int blocks_ = 0;
};

TEST_F(ValueTest, ZeroBytesAreRealZeroAndKindIgnoresContainerMarks)
{
    VMValue v;
    std::memset(&v, 0, sizeof v);
    // All-zero bytes are a real 0, so zero-filled values need no setup to be valid.
    EXPECT_EQ(v.Kind(), VALUE_REAL);
    EXPECT_EQ(v.real, 0.0);
    // Kind() masks off the top bit, while the raw kind field keeps it.
    v.kind = 0x80000000u | VALUE_STRING;
    EXPECT_EQ(v.Kind(), VALUE_STRING);
}

TEST_F(ValueTest, StoringFarElementMakesThreeRows)
{
    Val a;
    // Storing at row 2, column 5 of a non-array makes it an array of three rows. Rows 0 and 1 stay
    // empty, and row 2 gets length 6 with columns 0–4 filled with real 0.
    SetReal(a.p(), Index(2, 5), 7);
    ASSERT_EQ(a->Kind(), VALUE_ARRAY);
    const VMArray* arr = a->arr;
    ASSERT_EQ(arr->rowCount, 3);
    EXPECT_EQ(arr->rows[0].length, 0);
    EXPECT_EQ(arr->rows[1].length, 0);
    EXPECT_EQ(arr->rows[2].length, 6);
    for (int c = 0; c < 5; ++c) EXPECT_EQ(At(a.p(), Index(2, c)), 0.0) << c;
    EXPECT_EQ(At(a.p(), Index(2, 5)), 7.0);
    EXPECT_FALSE(ArrayIndexError.set);
    // A single holder: one reference, and that holder is the owner.
    EXPECT_EQ(arr->refCount, 1);
    EXPECT_TRUE(Array_IsOwner(arr, a.p()));
}

TEST_F(ValueTest, OutOfRangeReadsFailWithWhere)
{
    Val a;
    for (int c = 0; c < 3; ++c) SetReal(a.p(), c, c + 1);
    Val noRecord;
    // The kind is array with no record behind it, which reports zero rows.
    noRecord->kind = VALUE_ARRAY;

    struct Case {
        VMValue* src;
        int index, row, column, rowCount, rowLength;
    } cases[] = {
        {a.p(), Index(1, 0), 1, 0, 1, -1},
        {a.p(), -1, 0, -1, 1, 3},
        {a.p(), 3, 0, 3, 1, 3},
        {a.p(), Index(-1, 0), -1, 0, 1, -1},
        {noRecord.p(), 0, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        ArrayIndexError = {};
        Val out;
        out.v = TextValue("old");
        EXPECT_FALSE(Array_GetElement(out.p(), c.src, c.index)) << c.index;
        // A failed read still overwrites out: the old text is released and out becomes a real 0,
        // with no marks in kind.
        EXPECT_EQ(out->kind, (u32)VALUE_REAL);
        EXPECT_EQ(out->real, 0.0);
        EXPECT_TRUE(ArrayIndexError.set);
        EXPECT_EQ(ArrayIndexError.row, c.row) << c.index;
        EXPECT_EQ(ArrayIndexError.column, c.column) << c.index;
        EXPECT_EQ(ArrayIndexError.rowCount, c.rowCount) << c.index;
        EXPECT_EQ(ArrayIndexError.rowLength, c.rowLength) << c.index;
    }
}

// A negative index sets the error and leaves the array exactly as it was.
TEST_F(ValueTest, NegativeStoresStoreNothing)
{
    Val a;
    SetReal(a.p(), 0, 1);
    for (int index : {-1, Index(-2, 3)}) {
        ArrayIndexError = {};
        SetReal(a.p(), index, 9);
        EXPECT_TRUE(ArrayIndexError.set) << index;
    }
    EXPECT_EQ(a->arr->rows[0].length, 1);
    EXPECT_EQ(At(a.p(), 0), 1.0);
}

TEST_F(ValueTest, OwnerWritesInPlaceOthersCopyFirst)
{
    Val a, b;
    SetReal(a.p(), 0, 1);
    // ARRAY_WHOLE makes this a plain assignment: b shares a's record instead of getting a copy.
    Array_SetElement(b.p(), a.p(), ARRAY_WHOLE);  // b = a
    VMArray* shared = a->arr;
    ASSERT_EQ(b->arr, shared);
    EXPECT_EQ(shared->refCount, 2);

    SetReal(a.p(), 0, 2);  // the owner: in place, b sees it
    EXPECT_EQ(a->arr, shared);
    EXPECT_EQ(At(b.p(), 0), 2.0);

    // Copy-on-write: a holder that is not the owner gets its own record before writing. The shared
    // one drops to one reference, and b owns the new one.
    SetReal(b.p(), 0, 3);  // not the owner: its own copy first
    EXPECT_NE(b->arr, shared);
    EXPECT_EQ(At(a.p(), 0), 2.0);
    EXPECT_EQ(At(b.p(), 0), 3.0);
    EXPECT_EQ(shared->refCount, 1);
    EXPECT_EQ(b->arr->refCount, 1);
    EXPECT_TRUE(Array_IsOwner(b->arr, b.p()));
}

TEST_F(ValueTest, ReadingAnOwnerlessArrayClaimsIt)
{
    Val src, out;
    src->kind = VALUE_ARRAY;
    // A record with no owner. The read below makes the source its owner, not the destination.
    src->arr = Array_New(nullptr);
    ASSERT_TRUE(Array_GetElement(out.p(), src.p(), ARRAY_WHOLE));
    EXPECT_EQ(out->arr, src->arr);
    EXPECT_EQ(src->arr->refCount, 2);
    EXPECT_TRUE(Array_IsOwner(src->arr, src.p()));
    EXPECT_FALSE(Array_IsOwner(src->arr, out.p()));
}

// The interpreter's stack is reallocated while a slot owns an array; later a
// different value holding the same array lands on the old slot's address.
TEST_F(ValueTest, OwnershipFollowsTheValueNotItsAddress)
{
    VMValue* oldStack = (VMValue*)MEM_ALLOC(2 * sizeof(VMValue));
    Val other;
    SetReal(&oldStack[0], 0, 1);
    // other shares oldStack[0]'s record, giving 2 references, with oldStack[0] as owner.
    Array_SetElement(other.p(), &oldStack[0], ARRAY_WHOLE);
    VMArray* shared = oldStack[0].arr;

    VMValue* newStack = (VMValue*)MEM_ALLOC(2 * sizeof(VMValue));
    // The byte copy moves the owner without telling the array, as a stack reallocation would. No
    // count is added.
    std::memcpy(newStack, oldStack, 2 * sizeof(VMValue));
    // The count goes from 2 to 3: the copy above added none, and this new holder at the owner's
    // old address adds one.
    Value_ShareCopy(&oldStack[0], other.p());  // a new holder at the old address
    EXPECT_EQ(shared->refCount, 3);

    // Matching the old address is not enough: this holder copies before writing, and every other
    // holder still sees 1.
    SetReal(&oldStack[0], 0, 9);  // not the owner, whatever its address
    EXPECT_NE(oldStack[0].arr, shared);
    EXPECT_EQ(At(other.p(), 0), 1.0);
    EXPECT_EQ(At(&newStack[0], 0), 1.0);
    EXPECT_EQ(At(&oldStack[0], 0), 9.0);

    // The owner moved by the byte copy still writes in place, and other sees the 7.
    SetReal(&newStack[0], 0, 7);  // the moved owner still writes in place
    EXPECT_EQ(newStack[0].arr, shared);
    EXPECT_EQ(At(other.p(), 0), 7.0);

    Value_Free(&oldStack[0]);
    Value_Free(&newStack[0]);
    MEM_FREE(oldStack);
    MEM_FREE(newStack);
}

TEST_F(ValueTest, ElementOwnersSurviveItemBlockGrowth)
{
    Val outer, inner;
    inner->kind = VALUE_ARRAY;
    inner->arr = Array_New(nullptr);
    // inner's record had no owner, so the element it lands in claims it. After inner is freed,
    // that element is the only holder.
    Array_SetElement(outer.p(), inner.p(), 0);  // the element claims it
    Value_Free(inner.p());
    VMValue* before = &outer->arr->rows[0].items[0];
    VMArray* nested = before->arr;
    ASSERT_TRUE(Array_IsOwner(nested, before));

    // Column 1000 of row 0 forces row 0's items to be reallocated, moving the owning element.
    SetReal(outer.p(), 1000, 1);  // the item block moves
    VMValue* after = &outer->arr->rows[0].items[0];
    ASSERT_NE(after, before);
    EXPECT_EQ(after->arr, nested);
    EXPECT_TRUE(Array_IsOwner(nested, after));
}

TEST_F(ValueTest, StoresMayAliasTheirTarget)
{
    Val a;
    a.v = TextValue("abc");
    // a = a must leave the text intact.
    Array_SetElement(a.p(), a.p(), ARRAY_WHOLE);
    ASSERT_EQ(a->Kind(), VALUE_STRING);
    EXPECT_STREQ(a->str, "abc");

    // The source is a itself, so its text must be taken before a is turned into an array, or
    // element 2 would not hold "abc".
    Array_SetElement(a.p(), a.p(), 2);  // a[2] = a, a not yet an array
    ASSERT_EQ(a->Kind(), VALUE_ARRAY);
    Val e;
    ASSERT_TRUE(Array_GetElement(e.p(), a.p(), 2));
    EXPECT_STREQ(e->str, "abc");

    // The array being read is the one being replaced; the element must survive a's old value being
    // released.
    Array_GetElement(a.p(), a.p(), 2);  // a = a[2]
    EXPECT_STREQ(a->str, "abc");
}

TEST_F(ValueTest, ReleasingFreesNestedArraysAndTexts)
{
    Val a, b;
    VMValue t = TextValue("text");
    Array_SetElement(b.p(), &t, Index(1, 1));
    Array_SetElement(a.p(), b.p(), 0);
    Array_SetElement(a.p(), &t, 1);
    Value_Free(&t);
    Value_Free(b.p());
    // With t and b freed, a's element is the only holder of b's record.
    EXPECT_EQ(a->arr->rows[0].items[0].arr->refCount, 1);
    Value_Free(a.p());
    // Value_Free leaves the value undefined with zero payload. TearDown's block count confirms the
    // nested texts and the record were released too.
    EXPECT_EQ(a->kind, (u32)VALUE_UNDEFINED);
    EXPECT_EQ(a->bits, 0u);
}

TEST_F(ValueTest, DeeplyNestedArraysReleaseWithoutRecursion)
{
    Val a;
    // Each pass wraps the previous value as element 0 of a new array, building 100000 levels. A
    // release that recursed once per level would need 100000 nested calls.
    for (int i = 0; i < 100000; ++i) {
        Val b;
        Array_SetElement(b.p(), a.p(), 0);
        Value_Free(a.p());
        Value_Move(a.p(), b.p());
    }
    Value_Free(a.p());
}

TEST_F(ValueTest, CopyReusesTextBlocksAndCopiesArraysOneLevel)
{
    Val dest, src;
    dest->kind = VALUE_STRING;
    dest->str = (char*)MEM_ALLOC(10);
    char* block = dest->str;
    src.v = TextValue("abc");
    // dest's 10-byte block holds "abc" and its terminator, so the block is reused.
    Value_Copy(dest.p(), src.p());
    EXPECT_EQ(dest->str, block);
    EXPECT_STREQ(dest->str, "abc");

    Value_Free(src.p());
    src.v = TextValue("longer than ten");
    // 15 characters plus the terminator do not fit in 10 bytes, so dest gets a new block of its
    // own, distinct from src's.
    Value_Copy(dest.p(), src.p());
    EXPECT_STREQ(dest->str, "longer than ten");
    EXPECT_NE(dest->str, src->str);

    Value_Free(src.p());
    src->kind = VALUE_STRING;  // null text
    Value_Copy(dest.p(), src.p());
    EXPECT_EQ(dest->Kind(), VALUE_STRING);
    EXPECT_EQ(dest->str, nullptr);

    // An array: its own record and rows, texts duplicated, nested arrays shared.
    Val arr, nested;
    SetReal(nested.p(), 0, 5);
    VMValue t = TextValue("t");
    Array_SetElement(arr.p(), &t, 0);
    Array_SetElement(arr.p(), nested.p(), 1);
    Value_Free(&t);
    Value_Copy(dest.p(), arr.p());
    ASSERT_EQ(dest->Kind(), VALUE_ARRAY);
    ASSERT_NE(dest->arr, arr->arr);
    EXPECT_TRUE(Array_IsOwner(dest->arr, dest.p()));
    EXPECT_EQ(dest->arr->refCount, 1);
    const VMValue* from = arr->arr->rows[0].items;
    const VMValue* to = dest->arr->rows[0].items;
    EXPECT_NE(to[0].str, from[0].str);
    EXPECT_STREQ(to[0].str, "t");
    EXPECT_EQ(to[1].arr, nested->arr);
    // Three holders: nested itself, arr's element and dest's element.
    EXPECT_EQ(nested->arr->refCount, 3);

    // A real's payload is never taken for a text block.
    Val r;
    // A real's payload bits must not be read as an old text block to reuse when a text is copied
    // over it.
    r.v = RealValue(123.0);
    VMValue t2 = TextValue("t");
    Value_Copy(r.p(), &t2);
    EXPECT_STREQ(r->str, "t");
    Value_Free(&t2);
}

// Whole reals print without decimals and others with two. Undefined prints as "undefined", an
// array with no record as "{  }", and a null text as nothing.
TEST_F(ValueTest, TextOfValues)
{
    VMValue s = TextValue("hé");
    VMValue nullText = OfKind(VALUE_STRING, 0);
    struct Case {
        VMValue v;
        const char* text;
    } cases[] = {
        {RealValue(3), "3"},
        {RealValue(2.5), "2.50"},
        {RealValue(-0.1), "-0.10"},
        {RealValue(NAN), "NaN"},
        {RealValue(-7), "-7"},
        {RealValue(1e20), "100000000000000000000.00"},
        {OfKind(VALUE_INT64, -5), "-5"},
        {OfKind(VALUE_INT32, 42), "42"},
        {OfKind(VALUE_UNDEFINED, 0), "undefined"},
        {OfKind(VALUE_ARRAY, 0), "{  }"},
        {s, "hé"},
        {nullText, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TextOf(&c.v), c.text);
    Value_Free(&s);

    Val a;
    SetReal(a.p(), Index(0, 0), 1);
    SetReal(a.p(), Index(0, 1), 2);
    SetReal(a.p(), Index(1, 0), 3);
    // Each row prints as "{ … }" followed by ", ", all inside outer braces, so rows {1,2} and {3}
    // give the text shown.
    EXPECT_EQ(TextOf(a.p()), "{ { 1,2 }, { 3 },  }");

    // Appending after existing text in a small block that has to grow.
    int capacity = 4;
    char* buffer = (char*)MEM_ALLOC(capacity);
    std::memcpy(buffer, "ab", 3);
    char* cursor = buffer + 2;
    // The text is appended at the cursor after "ab". The buffer grows, keeps its prefix, and the
    // cursor ends on the terminator, with capacity equal to the block's size.
    Value_ToText(&cursor, &buffer, &capacity, a.p());
    EXPECT_STREQ(buffer, "ab{ { 1,2 }, { 3 },  }");
    EXPECT_EQ(cursor, buffer + std::strlen(buffer));
    EXPECT_GE(capacity, (int)std::strlen(buffer) + 1);
    EXPECT_EQ(MemoryManager::GetSize(buffer), capacity);
    MEM_FREE(buffer);
}

TEST_F(ValueTest, ArrayHoldingItselfPrintsAndSavesFinitely)
{
    // Stores never make such an array (below); the printers and the writer
    // still stop at one made by hand.
    Val a;
    SetReal(a.p(), 0, 1);
    SetReal(a.p(), 1, 0);
    // Element 1 is pointed at a's own record by hand, and the count is raised for the extra
    // holder.
    VMValue* inner = &a->arr->rows[0].items[1];
    inner->kind = VALUE_ARRAY;
    inner->arr = a->arr;
    inner->flags = 0;
    a->arr->refCount++;
    // Where the array meets itself again, the printer writes "{ ... }" instead.
    EXPECT_EQ(TextOf(a.p()), "{ { 1,{ ... } },  }");

    MemoryValueStream stream;
    ASSERT_TRUE(Value_WriteToBuffer(a.p(), &stream));
    Val back;
    ASSERT_TRUE(Value_ReadFromBuffer(back.p(), &stream));
    // The writer stops at the repeat as well; that element reads back as undefined.
    EXPECT_EQ(back->arr->rows[0].items[1].Kind(), VALUE_UNDEFINED);

    // Overwriting the element drops the self reference, so the record's count can reach zero when
    // a is freed.
    SetReal(a.p(), 1, 0);  // break the cycle so the array can be freed
}

TEST_F(ValueTest, TextOfArraysSharingArraysEndsAtItsLimit)
{
    // a[1] = a; a[2] = a, sixty times: each copy shares what came before,
    // so the arrays spell out some 2^60 values. The text stops at 1 MB.
    Val a;
    SetReal(a.p(), 0, 1);
    for (int i = 0; i < 60; ++i) {
        // Each store shares the current record into a new copy, so the amount of text doubles with
        // every pass.
        Array_SetElement(a.p(), a.p(), 1);
        Array_SetElement(a.p(), a.p(), 2);
    }
    std::string text = TextOf(a.p());
    // The text stops just past 1 MiB, within 1024 bytes, and ends with "...".
    EXPECT_GT(text.size(), (size_t)(1 << 20));
    EXPECT_LT(text.size(), (size_t)(1 << 20) + 1024);
    EXPECT_EQ(text.compare(0, 12, "{ { 1,{ { 1,"), 0);
    EXPECT_EQ(text.compare(text.size() - 3, 3, "..."), 0);
}

TEST_F(ValueTest, StoringAnArrayIntoItselfStoresACopy)
{
    // Each case ends with a (and the arrays it holds) printed; every array
    // must be freed with the values (the block count is checked), so none
    // may hold itself.
    struct Case {
        const char* name;
        void (*build)(VMValue* a, VMValue* b, VMValue* c);
        const char* text;
    } cases[] = {
        {"a[1] = a",
         [](VMValue* a, VMValue*, VMValue*) { Array_SetElement(a, a, 1); },
         "{ { 1,{ { 1 },  } },  }"},
        {"a[1] = a twice",
         [](VMValue* a, VMValue*, VMValue*) {
             Array_SetElement(a, a, 1);
             Array_SetElement(a, a, 2);
         },
         "{ { 1,{ { 1 },  },{ { 1,{ { 1 },  } },  } },  }"},
        {"through another array: b[0] = a; a[1] = b",
         [](VMValue* a, VMValue* b, VMValue*) {
             Array_SetElement(b, a, 0);
             Array_SetElement(a, b, 1);
         },
         "{ { 1,{ { { { 1 },  } },  } },  }"},
        {"through two: c[0] = a; b[0] = c; a[1] = b",
         [](VMValue* a, VMValue* b, VMValue* c) {
             Array_SetElement(c, a, 0);
             Array_SetElement(b, c, 0);
             Array_SetElement(a, b, 1);
         },
         "{ { 1,{ { { { { { 1 },  } },  } },  } },  }"},
        {"the owner of a nested array: c[0] = 2; a[1] = c; c[1] = a",
         [](VMValue* a, VMValue*, VMValue* c) {
             SetReal(c, 0, 2);
             Array_SetElement(a, c, 1);
             Array_SetElement(c, a, 1);
         },
         "{ { 1,{ { 2,{ { 1,{ { 2 },  } },  } },  } },  }"},
        {"from a row further down: a[1, 0] = a",
         [](VMValue* a, VMValue*, VMValue*) { Array_SetElement(a, a, Index(1, 0)); },
         "{ { 1 }, { { { 1 },  } },  }"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        {
            // Kept in an inner scope so a, b and c are freed before the block count is checked.
            Val a, b, c;
            SetReal(a.p(), 0, 1);
            k.build(a.p(), b.p(), c.p());
            EXPECT_EQ(TextOf(a.p()), k.text);
        }
        EXPECT_EQ(MemoryManager::BlockCount(), BlockCountAtStart()) << "an array holds itself";
    }

    // What is not a loop stays shared: b[0] = c; a[1] = b shares b and c.
    Val a, b, c;
    SetReal(c.p(), 0, 5);
    Array_SetElement(b.p(), c.p(), 0);
    SetReal(a.p(), 0, 1);
    Array_SetElement(a.p(), b.p(), 1);
    // b holds no path back to a, so a[1] shares b's record rather than copying it.
    EXPECT_EQ(a->arr->rows[0].items[1].arr, b->arr);
    // And a copy keeps what did not lead back shared: a[2] = a copies a but
    // shares b.
    Array_SetElement(a.p(), a.p(), 2);
    // The copy keeps sharing b, since only a's own record had to be duplicated.
    const VMArray* copy = a->arr->rows[0].items[2].arr;
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, a->arr);
    EXPECT_EQ(copy->rows[0].items[1].arr, b->arr);
    // The owner still writes in place where every holder sees it.
    SetReal(c.p(), 0, 6);
    EXPECT_EQ(TextOf(a.p()), "{ { 1,{ { { { 6 },  } },  },{ { 1,{ { { { 6 },  } },  } },  } },  }");
}

TEST_F(ValueTest, StoringAnArrayIntoItselfOverAndOverStaysLinear)
{
    // a[1] = a, 2000 times: each store nests the previous copy one deeper.
    // Walking the whole chain on every store made this quadratic.
    constexpr int kStores = 2000;
    {
        Val a;
        SetReal(a.p(), 0, 1);
        for (int i = 0; i < kStores; ++i) Array_SetElement(a.p(), a.p(), 1);
        int depth = 0;
        // Walks element 1 down each level until it reaches the innermost row, which holds only the
        // 1. Each level must be a different record.
        for (const VMArray* x = a->arr; x->rows[0].length > 1; x = x->rows[0].items[1].arr) {
            ASSERT_NE(x->rows[0].items[1].arr, x);
            ++depth;
        }
        EXPECT_EQ(depth, kStores);
    }
    EXPECT_EQ(MemoryManager::BlockCount(), BlockCountAtStart()) << "an array holds itself";
}

TEST_F(ValueTest, Equality)
{
    Val shared, other;
    SetReal(shared.p(), 0, 1);
    Array_SetElement(other.p(), shared.p(), ARRAY_WHOLE);
    VMValue abc1 = TextValue("abc"), abc2 = TextValue("abc"), abd = TextValue("abd");
    VMValue nullText = OfKind(VALUE_STRING, 0);
    struct Case {
        VMValue a, b;
        bool equal;
    } cases[] = {
        {RealValue(1.0), RealValue(1.000001), true},
        {RealValue(1.0), RealValue(1.0001), false},
        {RealValue(1.0), OfKind(VALUE_INT32, 1), false},
        {OfKind(VALUE_INT32, 1), OfKind(VALUE_INT32, 1), true},
        {OfKind(VALUE_INT64, 1), OfKind(VALUE_INT64, 2), false},
        {OfKind(VALUE_PTR, 8), OfKind(VALUE_PTR, 8), true},
        {OfKind(VALUE_UNDEFINED, 0), OfKind(VALUE_UNDEFINED, 0), true},
        {abc1, abc2, true},
        {abc1, abd, false},
        {abc1, nullText, false},
        {nullText, nullText, true},
        {shared.v, other.v, false},
        {shared.v, shared.v, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Value_Equal(&cases[i].a, &cases[i].b), cases[i].equal) << i;

    VMValue one = RealValue(1), near = RealValue(1.001);
    // g_Code.epsilon is the tolerance for reals: 0.001 apart is equal under 0.01 but not under
    // 1e-5. It is left at 1e-5, where the table's cases above hold.
    g_Code.epsilon = 0.01;
    EXPECT_TRUE(Value_Equal(&one, &near));
    g_Code.epsilon = 1e-5;
    EXPECT_FALSE(Value_Equal(&one, &near));
    Value_Free(&abc1);
    Value_Free(&abc2);
    Value_Free(&abd);
}

TEST_F(ValueTest, Conversions)
{
    auto real = [](VMValue v) { return Value_ToReal(&v); };
    auto int64 = [](VMValue v) { return Value_ToInt64(&v); };
    auto pointer = [](VMValue v) { return Value_ToPointer(&v); };
    VMValue num = TextValue("-42.5x"), hex = TextValue("ff"), hex0x = TextValue("0x10");
    // A text reads its leading number and ignores the rest: "-42.5x" gives −42.5.
    EXPECT_EQ(real(num), -42.5);
    EXPECT_EQ(real(OfKind(VALUE_STRING, 0)), 0.0);
    EXPECT_EQ(real(OfKind(VALUE_INT32, -3)), -3.0);
    EXPECT_EQ(real(OfKind(VALUE_INT64, 1LL << 53)), 9007199254740992.0);

    EXPECT_EQ(int64(num), -42);
    // Conversion to int64 drops the fraction toward zero, holds to INT64_MAX and INT64_MIN beyond
    // the range, and gives 0 for NaN.
    EXPECT_EQ(int64(RealValue(-2.7)), -2);
    EXPECT_EQ(int64(RealValue(1e30)), INT64_MAX);
    EXPECT_EQ(int64(RealValue(-1e30)), INT64_MIN);
    EXPECT_EQ(int64(RealValue(NAN)), 0);
    EXPECT_EQ(int64(OfKind(VALUE_INT32, -9)), -9);
    // Pointer conversion reads a text as hexadecimal, with or without "0x".
    EXPECT_EQ(pointer(hex), 255);
    EXPECT_EQ(pointer(hex0x), 16);
    EXPECT_EQ(pointer(OfKind(VALUE_PTR, 0x1234)), 0x1234);
    Value_Free(&num);
    Value_Free(&hex);
    Value_Free(&hex0x);

    // 2^53 + 1 has no exact double. The loss is reported, but the rounded 2^53 is still returned.
    // INT64_MAX likewise rounds to 2^63.
    EXPECT_TRUE(ReportsSilently([] {
        VMValue lossy = OfKind(VALUE_INT64, (1LL << 53) + 1);
        EXPECT_EQ(Value_ToReal(&lossy), 9007199254740992.0);
        VMValue big = OfKind(VALUE_INT64, INT64_MAX);
        EXPECT_EQ(Value_ToReal(&big), 9223372036854775808.0);
    }));
    // Undefined and array values report a wrong type and convert to 0.
    EXPECT_TRUE(ReportsSilently([] {
        VMValue undef = OfKind(VALUE_UNDEFINED, 0);
        EXPECT_EQ(Value_ToReal(&undef), 0.0);
        VMValue arr = OfKind(VALUE_ARRAY, 0);
        EXPECT_EQ(Value_ToInt64(&arr), 0);
    }));
    // Outside silent mode, the same errors end the run with the runtime-error status and the
    // message given.
    EXPECT_TRUE(EndedWithText(RunUntilEnd([] {
                    VMValue lossy = OfKind(VALUE_INT64, (1LL << 53) + 1);
                    Value_ToReal(&lossy);
                }), EXIT_STATUS_RUNTIME_ERROR, "\n conversion results in loss of data\n"));
    EXPECT_TRUE(EndedWithText(RunUntilEnd([] {
                    VMValue undef = OfKind(VALUE_UNDEFINED, 0);
                    Value_ToReal(&undef);
                }), EXIT_STATUS_RUNTIME_ERROR, "\n argument incorrect type\n"));
}

// Whole numbers print their digits as "%lld" does, through the text sink
// and as a new text; reals outside the 64-bit range or with a fraction keep
// "%.2f".
TEST_F(ValueTest, WholeNumbersPrintAsPrintfDoes)
{
    // Values at the edges. −0.0 casts to 0 and compares equal, so it prints "0". 2^63 is outside
    // the signed range and keeps "%.2f", while −2^63 is inside. 9223372036854774784 is the largest
    // double below 2^63. The −9007199254740993 literal rounds to the double −9007199254740992.
    const double reals[] = {0.0, -0.0, 1, -1, 9, 10, -10, 123456789012345.0, -9007199254740993.0,
                            9223372036854774784.0, -9223372036854775808.0, 9223372036854775808.0, 1e300, 0.5};
    std::vector<VMValue> values;
    for (double d : reals) values.push_back(RealValue(d));
    for (s64 n : {(s64)INT64_MIN, (s64)INT64_MAX, (s64)-7}) values.push_back(OfKind(VALUE_INT64, n));
    for (s32 n : {(s32)INT32_MIN, (s32)INT32_MAX, (s32)0}) values.push_back(OfKind(VALUE_INT32, n));
    for (const VMValue& v : values) {
        char want[400];
        // The expected text uses printf itself: "%lld" for whole values in the 64-bit range,
        // "%.2f" for the rest.
        if (v.Kind() == VALUE_INT64) std::snprintf(want, sizeof want, "%lld", (long long)v.v64);
        else if (v.Kind() == VALUE_INT32) std::snprintf(want, sizeof want, "%d", v.v32);
        else if (v.real >= -9223372036854775808.0 && v.real < 9223372036854775808.0 && (double)(s64)v.real == v.real)
            std::snprintf(want, sizeof want, "%lld", (long long)(s64)v.real);
        else std::snprintf(want, sizeof want, "%.2f", v.real);
        EXPECT_EQ(TextOf(&v), want);
        // The new text is a block from the memory manager, freed with MEM_FREE.
        char* text = Value_ToNewString(&v);
        EXPECT_STREQ(text, want);
        MEM_FREE(text);
    }
}

// Texts of up to 15 digits after a sign read as atof reads them (the sign of
// a zero too); anything else is atof's.
TEST_F(ValueTest, TextsReadAsNumbersAsAtofReadsThem)
{
    // The 16- and 20-digit texts are past the 15-digit limit, so they take atof's path.
    for (const char* text : {"0", "-0", "+0", "7", "-42", "+5", "007", "123456789012345", "-999999999999999",
                             "1234567890123456", "99999999999999999999", " 5", "5 ", "", "-", "+", "--1", "1e3",
                             "0x10", "12a", "3.5"}) {
        VMValue v = TextValue(text);
        double got = Value_ToReal(&v);
        double want = std::atof(text);
        EXPECT_EQ(got, want) << '"' << text << '"';
        // Equality alone would let "-0" read as +0; signbit catches it.
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << '"' << text << '"';
        Value_Free(&v);
    }
}

TEST_F(ValueTest, IndexingANonArrayReportsAndReadsTheWhole)
{
    EXPECT_TRUE(ReportsSilently([] {
        VMValue five = RealValue(5);
        Val got;
        // Indexing a non-array reports the error, yet the read succeeds and gives the whole value.
        EXPECT_TRUE(Array_GetElement(got.p(), &five, 3));
        EXPECT_EQ(got->real, 5.0);
    }));
    EXPECT_TRUE(EndedWithText(RunUntilEnd([] {
                    VMValue five = RealValue(5);
                    VMValue got{};
                    Array_GetElement(&got, &five, 3);
                }), EXIT_STATUS_RUNTIME_ERROR, "\ntrying to index a variable which is not an array\n"));
}

TEST_F(ValueTest, BufferRoundTrip)
{
    Val a, nested;
    SetReal(nested.p(), 1, 4);
    VMValue x = TextValue("x"), nullText = OfKind(VALUE_STRING, 0);
    SetReal(a.p(), Index(0, 0), 1.5);
    Array_SetElement(a.p(), &x, Index(0, 1));
    Array_SetElement(a.p(), &nullText, Index(1, 0));
    Array_SetElement(a.p(), nested.p(), Index(1, 1));
    Value_Free(&x);

    MemoryValueStream stream;
    ASSERT_TRUE(Value_WriteToBuffer(a.p(), &stream));
    Val back;
    back.v = TextValue("previous");
    // Reading replaces the old text in back.
    ASSERT_TRUE(Value_ReadFromBuffer(back.p(), &stream));
    EXPECT_EQ(stream.Remaining(), 0);
    // The nested array is written by value: it reads back with its column 0 filled as real 0, and
    // the null text prints as nothing.
    EXPECT_EQ(TextOf(back.p()), "{ { 1.50,x }, { ,{ { 0,4 },  } },  }");
    EXPECT_EQ(back->arr->rows[1].items[0].Kind(), VALUE_STRING);
    EXPECT_EQ(back->arr->rows[1].items[0].str, nullptr);
    EXPECT_EQ(back->arr->refCount, 1);
    EXPECT_TRUE(Array_IsOwner(back->arr, back.p()));
    // The read builds a fresh record owned by back, not one shared with nested.
    EXPECT_NE(back->arr->rows[1].items[1].arr, nested->arr);

    // Scalars: the exact bytes; kinds 3 to 6 keep their kind only.
    MemoryValueStream scalars;
    VMValue r = RealValue(2.0), i32 = OfKind(VALUE_INT32, 77), noRecord = OfKind(VALUE_ARRAY, 0);
    ASSERT_TRUE(Value_WriteToBuffer(&r, &scalars));
    ASSERT_TRUE(Value_WriteToBuffer(&i32, &scalars));
    ASSERT_TRUE(Value_WriteToBuffer(&noRecord, &scalars));
    std::vector<u8> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 4, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    // Three writes in order: the real, the int32 and the array with no record.
    EXPECT_EQ(scalars.bytes, expected);
    Val v;
    ASSERT_TRUE(Value_ReadFromBuffer(v.p(), &scalars));
    EXPECT_EQ(v->real, 2.0);
    ASSERT_TRUE(Value_ReadFromBuffer(v.p(), &scalars));
    EXPECT_EQ(v->kind, (u32)VALUE_INT32);
    // The int32's payload 77 is not written, so it reads back as 0.
    EXPECT_EQ(v->v32, 0);
    ASSERT_TRUE(Value_ReadFromBuffer(v.p(), &scalars));
    EXPECT_EQ(v->Kind(), VALUE_ARRAY);
    // An array written with no record reads back as an array of zero rows.
    EXPECT_EQ(v->arr->rowCount, 0);
}

TEST_F(ValueTest, MalformedBuffersAreRejected)
{
    // Packs the s32 words as raw bytes in host order, which the byte-order check elsewhere expects
    // to be little-endian.
    auto words = [](std::vector<s32> w) {
        std::vector<u8> b(w.size() * 4);
        std::memcpy(b.data(), w.data(), b.size());
        return b;
    };
    // depth arrays, each holding the next, the innermost holding real 0.
    auto nesting = [](int depth) {
        std::vector<s32> w;
        // Each level adds three words. The three zero words at the end are the innermost real 0.
        for (int i = 0; i < depth; ++i) w.insert(w.end(), {2, 1, 1});
        w.insert(w.end(), {0, 0, 0});
        std::vector<u8> b(w.size() * 4);
        std::memcpy(b.data(), w.data(), b.size());
        return b;
    };
    {
        MemoryValueStream deepest;
        deepest.bytes = nesting(VALUE_MAX_NESTING);
        Val v;
        // Exactly VALUE_MAX_NESTING levels are accepted; one more is the last case below.
        EXPECT_TRUE(Value_ReadFromBuffer(v.p(), &deepest));
    }
    struct Case {
        const char* what;
        std::vector<u8> bytes;
    } cases[] = {
        {"empty", {}},
        {"truncated real", words({0, 0})},
        {"truncated array", words({2, 2, 1, 0, 0, 0})},
        {"negative row count", words({2, -1})},
        {"huge row count", words({2, 1000000000, 0})},
        {"negative length", words({2, 1, -5})},
        {"huge length", words({2, 1, 1000000000, 0, 0})},
        {"unknown kind", words({9})},
        {"unterminated text", {1, 0, 0, 0, 'a', 'b'}},
        {"nesting too deep", nesting(VALUE_MAX_NESTING + 1)},
    };
    for (const Case& c : cases) {
        MemoryValueStream stream;
        stream.bytes = c.bytes;
        Val v;
        v.v = TextValue("old");
        EXPECT_FALSE(Value_ReadFromBuffer(v.p(), &stream)) << c.what;
        // Each rejected read releases the old text and leaves the value undefined.
        EXPECT_EQ(v->kind, (u32)VALUE_UNDEFINED) << c.what;
    }

    MemoryValueStream full;
    // Ten bytes are too few for a four-element array, so the write must report failure instead of
    // writing part of it.
    full.limit = 10;
    Val a;
    SetReal(a.p(), 3, 1);
    EXPECT_FALSE(Value_WriteToBuffer(a.p(), &full));
}

}  // namespace
