// The buffer table: handles, growth, creation by kind, wrapping memory and
// freeing buffers in use.

#include <cstring>

#include "BufferTestHelpers.h"
#include "Buffer/Buffer_State.h"
#include "Buffer/Buffer_Table.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/VM.h"
#include "support/RunEnd.h"

namespace {

// Each test starts from an empty table: SetUp initialises the memory manager and then resets the
// table, and TearDown resets it again so no buffers leak into the next test.
class BufferTable : public testing::Test {
protected:
    void SetUp() override
    {
        MemoryManager::Init();
        Buffer_Reset();
    }
    void TearDown() override { Buffer_Reset(); }
};

TEST_F(BufferTable, HandlesReuseTheLowestFreeSlotAndTheTableDoubles)
{
    EXPECT_EQ(Buffer_SlotCount(), 0);
    EXPECT_EQ(Buffer_Get(0), nullptr);
    // The first create makes the table 32 slots at once and gives handle 0.
    EXPECT_EQ(Buffer_Create(4, eBufferKind_Fixed, 1), 0);
    EXPECT_EQ(Buffer_SlotCount(), 32);
    EXPECT_EQ(Buffer_Create(4, eBufferKind_Fixed, 1), 1);
    EXPECT_EQ(Buffer_Create(4, eBufferKind_Fixed, 1), 2);
    EXPECT_TRUE(Buffer_Free(1));
    EXPECT_EQ(Buffer_Get(1), nullptr);
    // The freed slot 1 is the lowest free one, so it is reused before slot 3.
    EXPECT_EQ(Buffer_Create(4, eBufferKind_Fixed, 1), 1);

    // Slots 3 to 31 fill the table exactly, so the next create must grow it.
    for (int i = 3; i < 32; ++i) ASSERT_EQ(Buffer_Create(1, eBufferKind_Grow, 1), i);
    EXPECT_EQ(Buffer_SlotCount(), 32);
    IBuffer* first = Buffer_Get(0);
    // Handle 32 doubles the table from 32 to 64 slots, and the buffer at handle 0 keeps its
    // address.
    EXPECT_EQ(Buffer_Create(1, eBufferKind_Grow, 1), 32);
    EXPECT_EQ(Buffer_SlotCount(), 64);
    EXPECT_EQ(Buffer_Get(0), first);  // kept across the growth
    EXPECT_EQ(Buffer_Get(33), nullptr);
    EXPECT_EQ(Buffer_Get(64), nullptr);
    EXPECT_EQ(Buffer_Get(-1), nullptr);

    // Freeing what is not there is harmless.
    EXPECT_TRUE(Buffer_Free(40));
    // Negative and far-out-of-range handles also report success.
    EXPECT_TRUE(Buffer_Free(-1));
    EXPECT_TRUE(Buffer_Free(1000));
    EXPECT_TRUE(Buffer_Free(5));
    // Slot 5 is now the only free slot below 33, so it is given out again.
    EXPECT_EQ(Buffer_Create(1, eBufferKind_Grow, 1), 5);
}

TEST_F(BufferTable, CreateMakesEachKind)
{
    // Alignment 3 is expected back as 4, so alignments are rounded up to a power of two.
    const struct {
        int kind, alignment, size, expectAlignment;
    } cases[] = {
        {eBufferKind_Fixed, 1, 10, 1}, {eBufferKind_Grow, 3, 0, 4},    {eBufferKind_Wrap, 8, 16, 8},
        {eBufferKind_Fast, 1, 5, 1},   {eBufferKind_VBuffer, 1024, 2, 1024},
    };
    for (const auto& c : cases) {
        int h = Buffer_Create(c.size, c.kind, c.alignment);
        ASSERT_GE(h, 0) << c.kind;
        IBuffer* b = Buffer_Get(h);
        EXPECT_EQ(b->Kind(), c.kind);
        EXPECT_EQ(b->Size(), c.size);
        EXPECT_EQ(b->Alignment(), c.expectAlignment);
        // New buffers are zero-filled over their whole size.
        for (int i = 0; i < c.size; ++i) ASSERT_EQ(b->Data()[i], 0);
        // Only the fast kind refuses typed access other than u8.
        VMValue v = RealValue(1);
        // A u16 write goes to position 0 of each kind, and only the fast kind answers
        // kBufferFastOnlyU8.
        EXPECT_EQ(b->Write(eBufferType_U16, &v) == kBufferFastOnlyU8, c.kind == eBufferKind_Fast) << c.kind;
    }
    // Sizes a block cannot take make nothing.
    EXPECT_EQ(Buffer_Create(-1, eBufferKind_Grow, 1), -1);
    EXPECT_EQ(Buffer_Create(kBufferMaxSize + 1, eBufferKind_Grow, 1), -1);
    // Only handles 0 to 4 were made by the loop, so the failed creates took no slot.
    EXPECT_EQ(Buffer_Get(5), nullptr);
}



TEST_F(BufferTable, UnknownKindIsFatal)
{
    // Kind 5 is not a known kind, so the run ends with a runtime-error exit status and this
    // message.
    EXPECT_TRUE(EndedWithText(RunUntilEnd([] { Buffer_Create(8, 5, 1); }), EXIT_STATUS_RUNTIME_ERROR,
                              "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                              "buffer_vbuffer"));

    // Silent errors (the debugger evaluating): nothing made, -1.
    g_Code.silentErrors = true;
    EXPECT_EQ(Buffer_Create(8, -1, 1), -1);
    EXPECT_EQ(Buffer_Create(8, 5, 1), -1);
    g_Code.silentErrors = false;
    // The silent failures never built the table, so it still has no slots.
    EXPECT_EQ(Buffer_SlotCount(), 0);
}

TEST_F(BufferTable, WrapUsesTheMemoryInPlace)
{
    u8 packet[6] = {1, 2, 3, 4, 5, 6};
    int h = Buffer_Wrap(packet, 6, false);
    ASSERT_EQ(h, 0);
    IBuffer* b = Buffer_Get(h);
    EXPECT_EQ(b->Data(), packet);
    EXPECT_EQ(b->Kind(), eBufferKind_Fixed);
    EXPECT_EQ(b->Alignment(), 1);
    VMValue v = RealValue(0);
    b->Seek(0, 4);
    EXPECT_EQ(b->Read(eBufferType_U16, &v), kBufferOk);
    // Position 4 holds bytes 5 and 6, which read little-endian give 5 + 6 * 256 = 1541.
    EXPECT_EQ(v.real, 5 + 6 * 256);
    EXPECT_TRUE(Buffer_Free(h));
    EXPECT_EQ(packet[5], 6);  // borrowed memory is left alone

    // An owned block is freed with the buffer (the leak checker sees it).
    auto* block = (u8*)MEM_ALLOC(3);
    // Passing true hands the block to the buffer, so Buffer_Free releases it.
    h = Buffer_Wrap(block, 3, true);
    ASSERT_EQ(h, 0);
    EXPECT_TRUE(Buffer_Free(h));
}

TEST_F(BufferTable, ABufferInUseStaysUntilReleased)
{
    int h = Buffer_Create(8, eBufferKind_Grow, 1);
    IBuffer* b = Buffer_Get(h);
    b->AddUse();
    b->AddUse();
    // Free refuses while any use remains, and the buffer stays at its handle.
    EXPECT_FALSE(Buffer_Free(h));
    EXPECT_EQ(Buffer_Get(h), b);
    b->ReleaseUse();
    EXPECT_FALSE(Buffer_Free(h));
    b->ReleaseUse();
    EXPECT_TRUE(Buffer_Free(h));
    EXPECT_EQ(Buffer_Get(h), nullptr);
}

}  // namespace
