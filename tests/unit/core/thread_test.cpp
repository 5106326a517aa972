// Threads, mutexes, the clock and the environment reader.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Base/MemoryManager.h"
#include "Platform/Thread.h"
#include "Platform/Timing.h"

namespace {

// State both workers touch. inside and overlaps are changed only while the lock is held, so
// overlaps stays 0 unless two threads hold it at once.
struct Shared {
    Mutex lock{"TermMutex"};
    int inside = 0;  // holders of the lock at once
    int overlaps = 0;
    long counter = 0;
};

// A worker record: the thread record first, then the worker's own fields.
struct Worker {
    // Contend casts the ThreadRecord* it is given back to Worker*, which depends on record being
    // the first member.
    ThreadRecord record;
    Shared* shared;
};

// Each worker takes and releases the lock 20000 times, adding one to the counter each time.
void Contend(ThreadRecord* record)
{
    Shared* s = ((Worker*)record)->shared;
    for (int i = 0; i < 20000; ++i) {
        // A failed Lock skips the increment, so the counter would then fall short of 40000.
        if (!s->lock.Lock()) continue;
        if (++s->inside != 1) ++s->overlaps;
        long c = s->counter;  // a read-modify-write that only the lock protects
        // This sleeps while holding the lock between the read and the write, at i = 0, 1024, …,
        // 19456 (20 times per worker). An unprotected increment would then lose updates.
        if ((i & 1023) == 0) Thread_Sleep(1);
        s->counter = c + 1;
        --s->inside;
        s->lock.Unlock();
    }
}

TEST(Thread, TwoThreadsContendForANamedMutex)
{
    Shared shared;
    Worker a, b;
    a.shared = b.shared = &shared;
    // The third argument is stored in the record, as the next check shows; the worker reaches the
    // shared state through Worker::shared instead.
    ASSERT_TRUE(Thread_Start(&a.record, Contend, &shared));
    ASSERT_TRUE(Thread_Start(&b.record, Contend, &shared));
    EXPECT_EQ(a.record.argument, &shared);
    Thread_Join(&a.record);
    Thread_Join(&b.record);
    Thread_Join(&b.record);  // a second join does nothing
    EXPECT_FALSE(a.record.running);
    EXPECT_FALSE(b.record.running);
    // Two workers times 20000 increments each.
    EXPECT_EQ(shared.counter, 40000);
    EXPECT_EQ(shared.overlaps, 0);
}

TEST(Thread, RunningFlagAndFailedStart)
{
    ThreadRecord quick;
    // A lambda with no captures converts to the plain function pointer Thread_Start takes.
    ASSERT_TRUE(Thread_Start(&quick, [](ThreadRecord*) {}, nullptr));
    Thread_Join(&quick);
    EXPECT_FALSE(quick.running);
    // Polling the flag is how callers wait.
    ThreadRecord slow;
    ASSERT_TRUE(Thread_Start(&slow, [](ThreadRecord*) { Thread_Sleep(20); }, nullptr));
    while (slow.running) Thread_Sleep(1);
    Thread_Join(&slow);

    ThreadRecord bad;
    // A null function makes the start fail and leaves running false. Joining that record must
    // still return.
    EXPECT_FALSE(Thread_Start(&bad, nullptr, nullptr));
    EXPECT_FALSE(bad.running);
    Thread_Join(&bad);
}

TEST(Timing, ClockAndSleeps)
{
    // The later sleeps show the units: Timing_Sleep(3000) takes at least 3000 and Thread_Sleep(2)
    // at least 2000, so Timing_Time counts microseconds and Thread_Sleep takes milliseconds. t0
    // must therefore be under a second after Timing_Init.
    Timing_Init();
    int64 t0 = Timing_Time();
    EXPECT_GE(t0, 0);
    EXPECT_LT(t0, 1000000);
    EXPECT_GT(Timing_StartValue(), 0);
    int64 last = t0;
    for (int i = 0; i < 1000; ++i) {
        int64 t = Timing_Time();
        ASSERT_GE(t, last);
        last = t;
    }
    // Zero and negative durations must return without sleeping forever.
    Timing_Sleep(0);
    Timing_Sleep(-5);
    int64 before = Timing_Time();
    Timing_Sleep(3000);
    EXPECT_GE(Timing_Time() - before, 3000);
    before = Timing_Time();
    Thread_Sleep(2);
    EXPECT_GE(Timing_Time() - before, 2000);
}

TEST(Timing, EnvironmentAndByteOrder)
{
    setenv("TW_TEST_VARIABLE", "value 1", 1);
    char* v = Env_GetVariable("TW_TEST_VARIABLE");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "value 1");
    // The value comes back as a block from the memory manager, which the caller frees with
    // MEM_FREE.
    EXPECT_TRUE(MemoryManager::IsAllocated(v));
    MEM_FREE(v);
    unsetenv("TW_TEST_VARIABLE");
    EXPECT_EQ(Env_GetVariable("TW_TEST_VARIABLE"), nullptr);
    // The host is expected to be little-endian.
    EXPECT_FALSE(Platform_IsBigEndian());
}

}  // namespace
