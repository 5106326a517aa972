// Memory manager, console, text helpers, random numbers and CRC-32.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Base/Base_State.h"
#include "Base/CRC32.h"
#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Base/Random.h"
#include "Base/TextHelpers.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#endif

namespace {

u32 Word(const void* p, int offset)
{
    u32 w;
    std::memcpy(&w, (const u8*)p + offset, 4);
    return w;
}

TEST(MemoryManager, HeaderWordsAndTotals)
{
    int bytes = MemoryManager::TotalBytes();
    int blocks = MemoryManager::BlockCount();
    void* p = MEM_ALLOC(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Word(p, -24), 100u);
    EXPECT_EQ(Word(p, -20), 0xDEADC0DEu);
    EXPECT_EQ(Word(p, -16), 0xBAADB00Bu);
    EXPECT_EQ(Word(p, -8), 0u);
    EXPECT_EQ(Word(p, -4), 0u);
    EXPECT_TRUE(MemoryManager::IsAllocated(p));
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes + 100);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks + 1);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(((u8*)p)[i], 0) << i;
    MEM_FREE(p);
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);
}

// Each thread counts into its own record, which a later thread takes over:
// blocks made by threads that ended, and blocks one thread makes and
// another frees, still come out of the totals exactly.
TEST(MemoryManager, TotalsAddUpAcrossThreads)
{
    int bytes = MemoryManager::TotalBytes();
    int blocks = MemoryManager::BlockCount();
    s64 allocated = MemoryManager::AllocatedBytes();
    std::vector<void*> kept(8, nullptr);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&kept, t, round] {
                for (int i = 0; i < 1000; ++i) MEM_FREE(MEM_ALLOC(16 + i % 7));
                if (round == 0) kept[2 * t] = MEM_ALLOC(10);
                if (round == 1) MEM_FREE(kept[2 * t]);  // made by an ended thread
                if (round == 1) kept[2 * t + 1] = MEM_ALLOC(30);
            });
        for (std::thread& t : threads) t.join();
    }
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes + 4 * 30);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks + 4);
    for (int t = 0; t < 4; ++t) MEM_FREE(kept[2 * t + 1]);  // made by other threads
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);
    s64 handedOut = 0;
    for (int i = 0; i < 1000; ++i) handedOut += 16 + i % 7;
    EXPECT_EQ(MemoryManager::AllocatedBytes(), allocated + 3 * 4 * handedOut + 4 * 10 + 4 * 30);
}

TEST(MemoryManager, ZeroSizesAndNull)
{
    int bytes = MemoryManager::TotalBytes();
    EXPECT_EQ(MEM_ALLOC(0), nullptr);
    EXPECT_EQ(MEM_REALLOC(nullptr, 0), nullptr);
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes);
    EXPECT_EQ(MemoryManager::GetSize(nullptr), 0);
    MEM_FREE(nullptr);
    EXPECT_FALSE(MemoryManager::IsAllocated(nullptr));

    u8* p = (u8*)MEM_REALLOC(nullptr, 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
    MEM_FREE(p);
}

// Small blocks freed are handed out again: a cleared one comes back cleared
// whatever its last holder left in it, and one grown within its size class,
// into a larger class and past the largest kept one keeps its bytes and
// clears the rest.
TEST(MemoryManager, ReusedBlocksComeBackClearedAndGrow)
{
    int bytes = MemoryManager::TotalBytes();
    int blocks = MemoryManager::BlockCount();
    for (int size : {1, 7, 8, 40, 231, 232, 233, 600}) {
        for (int round = 0; round < 3; ++round) {
            u8* dirty = (u8*)MEM_ALLOC_RAW(size);
            ASSERT_NE(dirty, nullptr);
            std::memset(dirty, 0xAB, (size_t)size);
            MEM_FREE(dirty);
        }
        u8* clean = (u8*)MEM_ALLOC(size);
        ASSERT_NE(clean, nullptr);
        EXPECT_TRUE(MemoryManager::IsAllocated(clean));
        EXPECT_EQ(MemoryManager::GetSize(clean), size);
        for (int i = 0; i < size; ++i) ASSERT_EQ(clean[i], 0) << size << " at " << i;
        std::memset(clean, 0x5A, (size_t)size);
        for (int more : {1, 16, 300}) {
            u8* grown = (u8*)MEM_REALLOC(clean, size + more);
            ASSERT_NE(grown, nullptr);
            EXPECT_EQ(MemoryManager::GetSize(grown), size + more);
            for (int i = 0; i < size; ++i) ASSERT_EQ(grown[i], 0x5A) << size << "+" << more << " at " << i;
            for (int i = size; i < size + more; ++i) ASSERT_EQ(grown[i], 0) << size << "+" << more << " at " << i;
            std::memset(grown, 0x5A, (size_t)(size + more));
            clean = grown;
            size += more;
        }
        MEM_FREE(clean);
    }
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);
}

TEST(MemoryManager, ReAllocNeverShrinks)
{
    u8* p = (u8*)MEM_ALLOC(10);
    std::memcpy(p, "abcdefghi", 10);
    EXPECT_EQ(MEM_REALLOC(p, 4), p);
    EXPECT_EQ(MEM_REALLOC(p, 0), p);
    EXPECT_EQ(MemoryManager::GetSize(p), 10);
    EXPECT_STREQ((char*)p, "abcdefghi");
    MEM_FREE(p);

    u8* q = (u8*)MEM_ALLOC(37);
    EXPECT_EQ(MemoryManager::GetSize(q), 37);
    q = (u8*)MEM_REALLOC(q, 20);
    EXPECT_EQ(MemoryManager::GetSize(q), 37);
    MEM_FREE(q);
}

TEST(MemoryManager, ReAllocGrowthIsZeroFilled)
{
    u8* p = (u8*)MEM_ALLOC_RAW(4);
    p[0] = 1; p[1] = 2; p[2] = 3; p[3] = 4;
    int bytes = MemoryManager::TotalBytes();
    int blocks = MemoryManager::BlockCount();
    u8* q = (u8*)MemoryManager::ReAllocPtr((void**)&p, 8, __FILE__, __LINE__);
    EXPECT_EQ(p, q);
    const u8 expected[8] = {1, 2, 3, 4, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(q, expected, 8), 0);
    EXPECT_EQ(MemoryManager::GetSize(q), 8);
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes + 4);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);
    MEM_FREE(q);
}

TEST(MemoryManager, ForeignBlocksGoToTheSystemAllocator)
{
    int bytes = MemoryManager::TotalBytes();
    int blocks = MemoryManager::BlockCount();
    void* p = std::malloc(64);
    EXPECT_FALSE(MemoryManager::IsAllocated(p));
    MEM_FREE(p);
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);
}

// A text's recorded length is trusted only while the text still ends there
// inside its block; new blocks, foreign pointers and shortened texts read -1.
TEST(MemoryManager, TextLengthsAreCheckedBeforeTheyAreTrusted)
{
    char* text = (char*)MEM_ALLOC(16);
    EXPECT_EQ(MemoryManager::TextLength(text), -1);  // new block
    std::memcpy(text, "abcdef", 7);
    MemoryManager::SetTextLength(text, 6);
    EXPECT_EQ(MemoryManager::TextLength(text), 6);
    text[6] = 'g';  // no longer ends there
    EXPECT_EQ(MemoryManager::TextLength(text), -1);
    text[6] = 0;
    MemoryManager::SetTextLength(text, 16);  // past the block
    EXPECT_EQ(MemoryManager::TextLength(text), -1);
    MEM_FREE(text);
    char* again = (char*)MEM_ALLOC_RAW(16);  // may reuse the block: nothing recorded
    EXPECT_EQ(MemoryManager::TextLength(again), -1);
    MEM_FREE(again);
    char* foreign = (char*)std::malloc(8);
    foreign[0] = 0;
    EXPECT_EQ(MemoryManager::TextLength(foreign), -1);
    std::free(foreign);
    EXPECT_EQ(MemoryManager::TextLength(nullptr), -1);
}

// A block of n bytes 0, 1, 2, ... (mod 251) and its text length recorded.
u8* Numbered(int n)
{
    u8* p = (u8*)MEM_ALLOC_RAW(n);
    for (int i = 0; i < n; ++i) p[i] = (u8)(i % 251 + 1);
    p[n - 1] = 0;
    MemoryManager::SetTextLength(p, n - 1);
    return p;
}

// Cutting a block's front keeps the bytes after the cut, as a block of its
// own: a large block at every cut size (its header then at any alignment),
// until little is left of it; small blocks, and what little is left of a
// large one, move. The totals, lengths, growth and freeing all follow.
TEST(MemoryManager, BlocksCutAtTheFrontKeepTheirBytes)
{
    int bytes = MemoryManager::TotalBytes();
    int blocks = MemoryManager::BlockCount();
    const int size = 4000;
    u8* p = Numbered(size);
    int dropped = 0;
    for (int n = 1; dropped + n <= size * 3 / 4 - 24; ++n) {
        u8* q = (u8*)MemoryManager::DropFront(p, n);
        dropped += n;
        ASSERT_EQ(q, p + n) << "a large block stays where it is, cut " << n;
        ASSERT_TRUE(MemoryManager::IsAllocated(q));
        ASSERT_FALSE(MemoryManager::IsAllocated(p)) << "the old start is no block";
        ASSERT_EQ(MemoryManager::GetSize(q), size - dropped);
        ASSERT_EQ(MemoryManager::TextLength(q), size - 1 - dropped);
        ASSERT_EQ(q[0], (u8)(dropped % 251 + 1));
        ASSERT_EQ(MemoryManager::TotalBytes(), bytes + size - dropped);
        p = q;
    }
    // Under a quarter of the block left: the rest takes a block of its own.
    int left = MemoryManager::GetSize(p);
    int cut = left - size / 4 + 10;
    u8* moved = (u8*)MemoryManager::DropFront(p, cut);
    ASSERT_NE(moved, p + cut);
    EXPECT_EQ(MemoryManager::GetSize(moved), left - cut);
    EXPECT_EQ(MemoryManager::TextLength(moved), left - cut - 1);
    EXPECT_EQ(moved[0], (u8)((dropped + cut) % 251 + 1));
    EXPECT_EQ(MemoryManager::BlockCount(), blocks + 1);
    MEM_FREE(moved);
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);

    // A cut block grows back from its system block's start, whole.
    u8* g = Numbered(1000);
    u8* h = (u8*)MemoryManager::DropFront(g, 333);
    ASSERT_EQ(h, g + 333);
    u8* grown = (u8*)MEM_REALLOC(h, 2000);
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 666; ++i) ASSERT_EQ(grown[i], (u8)((333 + i) % 251 + 1)) << i;
    for (int i = 666; i < 2000; ++i) ASSERT_EQ(grown[i], 0) << i;
    EXPECT_EQ(MemoryManager::GetSize(grown), 2000);
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes + 2000);
    // A growth it already has room for leaves it where it is.
    u8* k = (u8*)MemoryManager::DropFront(grown, 1500);
    EXPECT_EQ(MEM_REALLOC(k, 100), k);
    MEM_FREE(k);
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes);

    // Small blocks move their bytes down; nothing cut keeps the pointer.
    u8* s = Numbered(40);
    EXPECT_EQ(MemoryManager::DropFront(s, 0), s);
    EXPECT_EQ(MemoryManager::DropFront(s, 5), s);
    EXPECT_EQ(s[0], 6);
    EXPECT_EQ(MemoryManager::TextLength(s), 34);
    EXPECT_EQ(MemoryManager::GetSize(s), 40);
    MEM_FREE(s);
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);
    char* foreign = (char*)std::malloc(64);
    EXPECT_EQ(MemoryManager::DropFront(foreign, 3), nullptr);
    std::free(foreign);
}

// Blocks of 2 MB and more are mapped by the manager. Through every growth
// (into a mapping, inside its room, past it into a new one) and a cut at the
// front, a block keeps its bytes and gains zeros; the totals follow, and a
// cleared block is clear even where a dirty one lay before.
TEST(MemoryManager, LargeBlocksKeepTheirBytesThroughEveryGrowth)
{
    const int MB = 1 << 20;
    int bytes = MemoryManager::TotalBytes();
    int blocks = MemoryManager::BlockCount();
    auto pattern = [](int i) { return (u8)(i % 253 + 1); };
    u8* p = (u8*)MEM_ALLOC_RAW(1000);
    for (int i = 0; i < 1000; ++i) p[i] = pattern(i);
    int size = 1000;
    for (int grown : {3 * MB, 3 * MB + 100, 5 * MB, 40 * MB}) {
        u8* q = (u8*)MEM_REALLOC(p, grown);
        ASSERT_NE(q, nullptr) << grown;
        ASSERT_EQ(MemoryManager::GetSize(q), grown);
        for (int i = 0; i < size; ++i) ASSERT_EQ(q[i], pattern(i)) << grown << " at " << i;
        for (int i = size; i < grown; i += 4093) ASSERT_EQ(q[i], 0) << grown << " at " << i;
        ASSERT_EQ(q[grown - 1], 0) << grown;
        for (int i = size; i < grown; ++i) q[i] = pattern(i);
        EXPECT_EQ(MemoryManager::TotalBytes(), bytes + grown);
        p = q;
        size = grown;
    }
#ifdef __SANITIZE_ADDRESS__
    EXPECT_FALSE(__asan_address_is_poisoned(p + size - 1));
    EXPECT_TRUE(__asan_address_is_poisoned(p + size)) << "an overrun is reported";
#endif
    // Cut at the front, it stays; grown, it moves down and keeps its bytes.
    u8* cut = (u8*)MemoryManager::DropFront(p, 3 * MB);
    ASSERT_EQ(cut, p + 3 * MB);
    EXPECT_EQ(cut[0], pattern(3 * MB));
    u8* back = (u8*)MEM_REALLOC(cut, size);
    ASSERT_NE(back, nullptr);
    for (int i = 0; i < size - 3 * MB; i += 997) ASSERT_EQ(back[i], pattern(3 * MB + i)) << i;
    for (int i = size - 3 * MB; i < size; i += 997) ASSERT_EQ(back[i], 0) << i;
    // Cut until little is left, the rest moves into a large block of its own.
    const int n = size - 3 * MB - 1000;
    u8* rest = (u8*)MemoryManager::DropFront(back, n);
    ASSERT_NE(rest, back + n);
    ASSERT_EQ(MemoryManager::GetSize(rest), 3 * MB + 1000);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(rest[i], pattern(3 * MB + n + i)) << i;
    for (int i = 1000; i < 3 * MB + 1000; i += 997) ASSERT_EQ(rest[i], 0) << i;
    EXPECT_EQ(MemoryManager::BlockCount(), blocks + 1);
    MEM_FREE(rest);
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);

    for (int round = 0; round < 3; ++round) {
        u8* dirty = (u8*)MEM_ALLOC_RAW(4 * MB);
        std::memset(dirty, 0xAB, 4 * MB);
        MEM_FREE(dirty);
        u8* clean = (u8*)MEM_ALLOC(4 * MB);
        ASSERT_NE(clean, nullptr);
        for (int i = 0; i < 4 * MB; i += 511) ASSERT_EQ(clean[i], 0) << round << " at " << i;
        MEM_FREE(clean);
    }
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes);
}

// A block reachable only through a large block left at exit is no leak: the
// leak checker, run at the end of this process, follows large blocks too.
TEST(MemoryManager, BlocksHeldByALargeBlockAreReachable)
{
    static void** holder = nullptr;
    if (holder == nullptr) holder = (void**)MEM_ALLOC(3 << 20);
    ASSERT_NE(holder, nullptr);
    MEM_FREE(holder[12345]);
    holder[12345] = MEM_STRDUP("held only by a large block");
    EXPECT_STREQ((const char*)holder[12345], "held only by a large block");
}

std::string Logged(void (*write)())
{
    testing::internal::CaptureStdout();
    write();
    return testing::internal::GetCapturedStdout();
}

TEST(Console, LongMessagesAreCutAt1023Characters)
{
    std::string out = Logged([] {
        std::string msg(2000, 'a');
        msg[1022] = 'b';
        msg[1023] = 'c';
        DebugConsole->Output("%s", msg.c_str());
    });
    EXPECT_EQ(out, std::string(1022, 'a') + "b\n");
}

std::string g_traced;
void Trace(const char* text)
{
    g_traced += text;
}

// The log and the trace keep at most 1023 bytes of an entry, ending at a
// whole character; bytes that are not UTF-8 are cut at 1023, no fewer.
TEST(Console, LongMessagesAreCutAtAWholeCharacter)
{
    const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC", face = "\xF0\x9F\x98\x80";
    auto a = [](size_t n) { return std::string(n, 'a'); };
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        const char* name;
        std::string message;
        std::string kept;
    } cases[] = {
        {"ascii at the limit", a(1023), a(1023)},
        {"two bytes at the limit", a(1021) + e + "x", a(1021) + e},
        {"two bytes across the limit", a(1022) + e + "x", a(1022)},
        {"600 two-byte characters", times(e, 600), times(e, 511)},
        {"three bytes at the limit", a(1020) + euro + "x", a(1020) + euro},
        {"three bytes, one past", a(1021) + euro, a(1021)},
        {"three bytes, two past", a(1022) + euro + "x", a(1022)},
        {"four bytes at the limit", a(1019) + face + "x", a(1019) + face},
        {"four bytes, one past", a(1020) + face, a(1020)},
        {"four bytes, two past", a(1021) + face, a(1021)},
        {"four bytes, three past", a(1022) + face + "x", a(1022)},
        {"latin-1 bytes", std::string(1100, '\xE9'), std::string(1023, '\xE9')},
        {"continuation bytes", std::string(1100, '\x80'), std::string(1023, '\x80')},
        {"bytes no sequence starts with", std::string(1100, '\xFF'), std::string(1023, '\xFF')},
        {"lead with too many continuations", a(1020) + "\xC3" + std::string(10, '\x80'),
         a(1020) + "\xC3\x80\x80"},
        {"sequence cut short across the limit", a(1022) + "\xE2\x82x", a(1022) + "\xE2"},
        {"lead at the limit", a(1023) + e, a(1023)},
    };
    static std::string message;
    Console_SetTrace(Trace);
    for (const Case& c : cases) {
        message = c.message;
        g_traced.clear();
        EXPECT_EQ(Logged([] { DebugConsole->Output("%s", message.c_str()); }), c.kept + "\n") << c.name;
        EXPECT_EQ(g_traced, c.kept + "\n") << c.name;
    }
    Console_SetTrace(nullptr);
}

TEST(Console, OneTrailingLineFeedIsDropped)
{
    EXPECT_EQ(Logged([] { DebugConsole->Output("abc\n"); }), "abc\n");
    EXPECT_EQ(Logged([] { ErrorConsole->Output("abc\n\n"); }), "abc\n\n");
    EXPECT_EQ(Logged([] { DebugConsole->Output("%d-%s", 7, "x"); }), "7-x\n");
    EXPECT_EQ(Logged([] { DebugConsole->Output("\n"); }), "\n");
    EXPECT_EQ(DebugConsole->Query(), 1);
}

TEST(Console, DebuggerTraceGetsTheLineFeed)
{
    g_traced.clear();
    Console_SetTrace(Trace);
    Logged([] { DebugConsole->Output("abc\n"); });
    Console_SetTrace(nullptr);
    EXPECT_EQ(g_traced, "abc\n");
    Logged([] { DebugConsole->Output("not traced\n"); });
    EXPECT_EQ(g_traced, "abc\n");
}

// The platform's log takes the shown entries, one per call, without their
// last line feed.
TEST(Console, ShownEntriesGoToTheInstalledLog)
{
    g_traced.clear();
    Console_SetLog([](const char* text) { g_traced += std::string("[") + text + "]"; });
    Console_SetShown(ConsoleLevel::Engine, false);
    std::string out = Logged([] {
        DebugConsole->Output("engine\n");
        GameConsole->Output("a\nb\n");
    });
    Base_Reset();
    Console_SetLog(nullptr);
    EXPECT_EQ(out, "");
    EXPECT_EQ(g_traced, "[a\nb]");
}

// "--log game": the engine's lines are left out of the log, the game's own
// and the errors are not; the debugger's trace still gets every line.
TEST(Console, HiddenLevelsStayOutOfTheLog)
{
    g_traced.clear();
    Console_SetTrace(Trace);
    Console_SetShown(ConsoleLevel::Engine, false);
    std::string out = Logged([] {
        DebugConsole->Output("engine\n");
        GameConsole->Output("game\n");
        ErrorConsole->Output("error\n");
    });
    EXPECT_EQ(out, "game\nerror\n");
    EXPECT_EQ(g_traced, "engine\ngame\nerror\n");
    Base_Reset();
    Console_SetTrace(nullptr);
    EXPECT_EQ(Logged([] { DebugConsole->Output("engine again\n"); }), "engine again\n");
}

// Each "--log" shows its levels and hides the others; the debugger's trace
// still gets every line, and a reset shows every level again.
TEST(Console, EachLogShowsItsLevels)
{
    struct Case {
        ConsoleLog log;
        const char* shown;
    } cases[] = {
        {ConsoleLog::All, "engine\nwarning\ngame\nerror\n"},
        {ConsoleLog::Normal, "warning\ngame\nerror\n"},
        {ConsoleLog::Game, "game\nerror\n"},
    };
    Console_SetTrace(Trace);
    for (const Case& c : cases) {
        g_traced.clear();
        Console_ShowLog(ConsoleLog::Game);
        Console_ShowLog(c.log);
        std::string out = Logged([] {
            DebugConsole->Output("engine\n");
            WarningConsole->Output("warning\n");
            GameConsole->Output("game\n");
            ErrorConsole->Output("error\n");
        });
        EXPECT_EQ(out, c.shown) << (int)c.log;
        EXPECT_EQ(g_traced, "engine\nwarning\ngame\nerror\n") << (int)c.log;
    }
    Console_SetTrace(nullptr);
    Base_Reset();
    EXPECT_EQ(Logged([] { WarningConsole->Output("warning again\n"); }), "warning again\n");
}

// A watched console whose reader goes (SIGPIPE ignored, as in the runner):
// the first line that cannot be written (a long one too) runs the hook,
// once; later lines are dropped, the engine's log included. Without a watch
// lines are written whatever happened before.
int g_outputGone = 0;

TEST(Console, AReaderThatGoesIsNoticedOnce)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    struct sigaction ignore = {}, oldPipe;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &oldPipe);
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);

    g_outputGone = 0;
    Console_WatchOutput([] { ++g_outputGone; });
    Console_WriteLine("read");
    char text[16] = {};
    ssize_t n = read(ends[0], text, sizeof text - 1);
    close(ends[0]);
    // Longer than the stream's buffer: written at once, not at the flush.
    Console_WriteLine(std::string(100000, 'x').c_str());
    WarningConsole->Output("dropped\n");
    Console_WriteLine("dropped too");
    int gone = g_outputGone;

    std::clearerr(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    EXPECT_EQ(n, 5);
    EXPECT_STREQ(text, "read\n");
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(Logged([] { Console_WriteLine("still watched"); }), "");
    Console_WatchOutput(nullptr);
    EXPECT_EQ(Logged([] { Console_WriteLine("written again"); }), "written again\n");
    EXPECT_EQ(g_outputGone, 1);
}

TEST(Text, IntToText)
{
    struct Case { int value; int radix; const char* text; };
    const Case cases[] = {
        {-255, 16, "-ff"}, {0, 2, "0"}, {12345, 37, ""}, {5, 1, ""},
        {-2147483647 - 1, 10, "-2147483648"}, {-2147483647 - 1, 2, "-10000000000000000000000000000000"},
        {2147483647, 36, "zik0zj"}, {35, 36, "z"}, {-7, 10, "-7"},
    };
    for (const Case& c : cases) {
        char buffer[34];
        EXPECT_STREQ(IntToText(c.value, buffer, c.radix), c.text) << c.value << " radix " << c.radix;
    }
}

TEST(Text, Concat)
{
    char* old = MEM_STRDUP("old");
    char* joined = Text_Concat(old, "", nullptr, "x");
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, "x");

    EXPECT_EQ(Text_Concat(joined, "", ""), nullptr);
    EXPECT_STREQ(joined, "x");

    // The old block may be the first part: the text extends it.
    joined = Text_Concat(joined, joined, ".long suffix to force the block to move", "!");
    EXPECT_STREQ(joined, "x.long suffix to force the block to move!");
    MEM_FREE(joined);

    char* fresh = Text_Concat(nullptr, "a", "b", "c", "d", "e", "f", "g", "h", "i", "j");
    EXPECT_STREQ(fresh, "abcdefghij");
    MEM_FREE(fresh);
}

TEST(Text, AssignTrimmed)
{
    char* dest = nullptr;
    Text_AssignTrimmed(&dest, "  in ner \t");
    EXPECT_STREQ(dest, "in ner");
    Text_AssignTrimmed(&dest, "ab\xc3\xa9");  // a two-byte letter at the end is lost
    EXPECT_STREQ(dest, "ab");
    Text_AssignTrimmed(&dest, "    ");
    EXPECT_STREQ(dest, "");
    Text_AssignTrimmed(&dest, "a much longer text than before");
    EXPECT_STREQ(dest, "a much longer text than before");
    Text_AssignTrimmed(&dest, nullptr);
    EXPECT_EQ(dest, nullptr);
}

TEST(Random, StartStateAndSeeding)
{
    // The start state equals seeding with 0.
    Base_Reset();
    const u32 first[3] = {3473694700u, 3873705934u, 1301109006u};
    for (u32 expected : first) EXPECT_EQ(Random_Next(), expected);
    Random_SetSeed(0);
    for (u32 expected : first) EXPECT_EQ(Random_Next(), expected);
    EXPECT_EQ(Random_GetSeed(), 0u);

    // 12345 × 214013 + 2531011 has bit 31 set: word 0 takes the arithmetic
    // shift with bit 31 cleared. Seeding again replays the sequence.
    Random_SetSeed(12345);
    EXPECT_EQ(Random_GetSeed(), 12345u);
    u32 state[16];
    Random_GetState(state);
    EXPECT_EQ(state[0], 2147458464u);
    EXPECT_EQ(state[1], 16102u);
    EXPECT_EQ(state[2], 52620u);
    EXPECT_EQ(state[3], 40801u);
    u32 a = Random_Next(), b = Random_Next();
    Random_SetSeed(12345);
    EXPECT_EQ(Random_Next(), a);
    EXPECT_EQ(Random_Next(), b);
}

TEST(Random, IntAndRealDraws)
{
    Random_SetSeed(7);
    u32 raw = Random_Next();
    Random_SetSeed(7);
    EXPECT_EQ(Random_Int(0), raw);
    Random_SetSeed(7);
    EXPECT_EQ(Random_Int(6), raw % 6);
    Random_SetSeed(7);
    EXPECT_EQ(Random_Int(-6), raw % 6);
    Random_SetSeed(7);
    EXPECT_EQ(Random_Int(-2147483647 - 1), raw % 2147483648u);

    // A zero range still advances the state.
    Random_SetSeed(7);
    Random_Next();
    u32 second = Random_Next();
    Random_SetSeed(7);
    EXPECT_EQ(Random_Real(0.0), 0.0);
    EXPECT_EQ(Random_Real(1.0), (double)second / 4294967296.0);
}

TEST(Random, RealStaysBelowTheRange)
{
    Random_SetSeed(99);
    for (int i = 0; i < 10000; ++i) {
        double r = Random_Real(1.0);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
}

TEST(Crc32, CheckValueAndEmptyInput)
{
    Crc32_InitTable();
    EXPECT_EQ(Crc32_Text("123456789"), 0x340BC6D9u);
    EXPECT_EQ(Crc32_Buffer((const u8*)"123456789", 9), 0x340BC6D9u);
    EXPECT_EQ(Crc32_Buffer((const u8*)"x", 0), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Buffer((const u8*)"x", -3), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Text(""), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Text(nullptr), 0xFFFFFFFFu);
}

TEST(Crc32, BlocksGiveWhatSingleBytesGive)
{
    // Bit by bit, for every length from 0 to 40 and every start offset.
    auto slow = [](u32 reg, const u8* data, int length) {
        for (int i = 0; i < length; ++i) {
            reg ^= data[i];
            for (int k = 0; k < 8; ++k) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
        }
        return reg;
    };
    u8 data[48];
    for (int i = 0; i < 48; ++i) data[i] = (u8)(i * 151 + 7);
    for (int start = 0; start < 8; ++start)
        for (int length = 0; length <= 40; ++length)
            EXPECT_EQ(Crc32_Update(0x12345678u, data + start, length), slow(0x12345678u, data + start, length))
                << start << " " << length;
}

}  // namespace
