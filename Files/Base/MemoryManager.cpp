#include "Base/MemoryManager.h"

#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Base/Console.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define TW_HAVE_ASAN 1
#endif

namespace {

// Small blocks a thread frees wait on that thread's lists, one for each
// 16-byte class of system block up to 256 bytes and at most 64 a class, for
// its next allocations of their class (the system allocator's path is
// several times longer). Every system block of up to 256 bytes has its
// class's whole size, so any waiting block of a class serves any request of
// it. Under the address sanitizer a waiting block is poisoned (a use after
// its free is still reported) and so is the slack past a block's size.
constexpr int kClassBytes = 16;
constexpr size_t kCachedMax = 256;  // system block bytes, header included
constexpr int kCacheClasses = (int)(kCachedMax / kClassBytes) + 1;
constexpr int kCacheDepth = 64;

// (In the thread's record: the records are reachable from here for the leak
// checker, as thread-local storage is not.)
struct BlockCache {
    MemoryBlockHeader* lists[kCacheClasses] = {};  // linked through their offset words
    int counts[kCacheClasses] = {};
};

// The counters for the log and the tests. Each thread counts into a record
// of its own, which only it writes (plain moves, no locked instruction on
// the allocation path); the totals are the sums over all records. A record
// outlives its thread, keeping its counts, and is taken over by a later
// thread (a block freed by another thread than the one that made it counts
// down there: only the sums mean anything).
struct ThreadCounts {
    std::atomic<s64> bytes{0};
    std::atomic<s64> blocks{0};
    std::atomic<s64> allocated{0};  // every byte handed out, never less
    ThreadCounts* next = nullptr;
    bool inUse = false;
    BlockCache cache;  // only the record's thread uses it
};

std::mutex g_countsLock;
ThreadCounts* g_counts = nullptr;  // every record made
pthread_key_t g_countsKey;
thread_local ThreadCounts* t_counts = nullptr;

// The class of a system block of bytes (up to kCachedMax).
inline int ClassOf(size_t bytes)
{
    return (int)((bytes + kClassBytes - 1) / kClassBytes);
}

inline void PoisonBytes(const void* p, size_t n)
{
#ifdef TW_HAVE_ASAN
    __asan_poison_memory_region(p, n);
#else
    (void)p;
    (void)n;
#endif
}

inline void UnpoisonBytes(const void* p, size_t n)
{
#ifdef TW_HAVE_ASAN
    __asan_unpoison_memory_region(p, n);
#else
    (void)p;
    (void)n;
#endif
}

// Gives the waiting blocks back to the system (at a thread's end).
void DrainCache(BlockCache& cache)
{
    for (int c = 0; c < kCacheClasses; ++c) {
        for (MemoryBlockHeader* h = cache.lists[c]; h != nullptr;) {
            UnpoisonBytes(h, (size_t)c * kClassBytes);
            auto* next = (MemoryBlockHeader*)(uintptr_t)h->offset;
            std::free(h);
            h = next;
        }
        cache.lists[c] = nullptr;
        cache.counts[c] = 0;
    }
}

// A thread's end gives its record back (its counts stay in the sums) and its
// waiting blocks to the system.
void ReleaseCounts(void* record)
{
    DrainCache(static_cast<ThreadCounts*>(record)->cache);
    std::lock_guard<std::mutex> lock(g_countsLock);
    static_cast<ThreadCounts*>(record)->inUse = false;
    t_counts = nullptr;
}

__attribute__((noinline)) ThreadCounts* AttachCounts()
{
    static const bool keyMade = pthread_key_create(&g_countsKey, ReleaseCounts) == 0;
    std::lock_guard<std::mutex> lock(g_countsLock);
    ThreadCounts* c = g_counts;
    while (c != nullptr && c->inUse) c = c->next;
    if (c == nullptr) {
        c = new ThreadCounts;
        c->next = g_counts;
        g_counts = c;
    }
    c->inUse = true;
    if (keyMade) pthread_setspecific(g_countsKey, c);
    t_counts = c;
    return c;
}

inline ThreadCounts* Counts()
{
    ThreadCounts* c = t_counts;
    return c != nullptr ? c : AttachCounts();
}

// Only the record's thread writes it.
inline void Add(std::atomic<s64>& counter, s64 n)
{
    counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

s64 Sum(std::atomic<s64> ThreadCounts::*counter)
{
    std::lock_guard<std::mutex> lock(g_countsLock);
    s64 sum = 0;
    for (const ThreadCounts* c = g_counts; c != nullptr; c = c->next) sum += (c->*counter).load(std::memory_order_relaxed);
    return sum;
}

std::atomic<int> g_frameCount{0};
std::atomic<int> g_blockLimit{0};
bool g_initialised = false;

constexpr int kHeaderSize = (int)sizeof(MemoryBlockHeader);

// Large blocks (system blocks of a huge page or more) are mapped by the
// manager itself, at huge-page boundaries, advised to take huge pages: such
// a block is an array or table that grew and is written over soon, and the
// first touch of each small page costs a fault, several times the work of
// filling it. (The huge page the block's end lies in takes its whole 2 MB
// once touched: at most that much memory a block goes unused.) A mapping
// reserves room for the block to double (its pages are only made when
// touched), so that it grows where it is; past that it moves into a new
// mapping by a copy (a remapped block would take no more huge pages). What
// a block gains reads as zero. The top bit of the header's size word marks
// a mapped block; the mapping's length lies in the word kMapPrefix bytes
// before the system block.
constexpr size_t kHugePageBytes = (size_t)2 << 20;
constexpr size_t kMapPrefix = 16;
constexpr u32 kMappedBit = 0x80000000u;

inline size_t MappingLength(const u8* base)
{
    u64 length;
    std::memcpy(&length, base - kMapPrefix, sizeof length);
    return (size_t)length;
}

// The sanitizers' view of a mapped system block of used bytes: the rest of
// its mapping is out of bounds, and the leak checker follows the pointers
// the block holds.
void AttachMapping(u8* base, size_t used)
{
#ifdef TW_HAVE_ASAN
    __asan_poison_memory_region(base + used, MappingLength(base) - kMapPrefix - used);
    __lsan_register_root_region(base, used);
#else
    (void)base;
    (void)used;
#endif
}

void DetachMapping(u8* base, size_t used)
{
#ifdef TW_HAVE_ASAN
    __lsan_unregister_root_region(base, used);
    __asan_unpoison_memory_region(base, MappingLength(base) - kMapPrefix);
#else
    (void)base;
    (void)used;
#endif
}

// A mapped system block of bytes, cleared, or null.
u8* MapBlock(size_t bytes)
{
    if (bytes > ((size_t)1 << 40)) return nullptr;
    // With room to double; without, where the system counts the room
    // against its memory and refuses it.
    size_t length = 0;
    void* start = nullptr;
    for (size_t wanted : {2 * bytes, bytes}) {
        length = (wanted + kMapPrefix + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
        start = MemoryManager::MapHugePages(length);
        if (start != nullptr) break;
    }
    if (start == nullptr) return nullptr;
    u64 recorded = length;
    std::memcpy(start, &recorded, sizeof recorded);
    u8* base = (u8*)start + kMapPrefix;
    AttachMapping(base, bytes);
    return base;
}

void UnmapBlock(u8* base, size_t used)
{
    size_t length = MappingLength(base);
    DetachMapping(base, used);
    munmap(base - kMapPrefix, length);
}

// The mapped system block at base, of before bytes, holding bytes instead
// (more): where it is while its mapping has room, else moved. Null, with
// nothing changed, when the system has no memory.
u8* GrowMapped(u8* base, size_t before, size_t bytes)
{
    if (bytes <= MappingLength(base) - kMapPrefix) {
        DetachMapping(base, before);
        AttachMapping(base, bytes);
        return base;
    }
    u8* moved = MapBlock(bytes);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, base, before);
    UnmapBlock(base, before);
    return moved;
}

inline MemoryBlockHeader* HeaderOf(const void* p)
{
    return (MemoryBlockHeader*)((u8*)p - kHeaderSize);
}

// The header of a block that may have been cut at its front (at any
// address), by copy.
inline MemoryBlockHeader ReadHeader(const void* p)
{
    MemoryBlockHeader h;
    std::memcpy(&h, (const u8*)p - kHeaderSize, sizeof h);
    return h;
}

inline void WriteHeader(void* p, const MemoryBlockHeader& h)
{
    std::memcpy((u8*)p - kHeaderSize, &h, sizeof h);
}

inline u32 SizeOf(const MemoryBlockHeader& h)
{
    return h.size & 0x7FFFFFFF;
}

// One word of such a header, by copy.
template <typename T>
inline T HeaderWord(const void* p, size_t field)
{
    T w;
    std::memcpy(&w, (const u8*)p - kHeaderSize + field, sizeof w);
    return w;
}

bool HasGuards(const void* p)
{
    if (p == nullptr) return false;
    const u8* words = (const u8*)p - 20;
#ifdef TW_HAVE_ASAN
    // A foreign block has no header: reading before it would be flagged.
    if (__asan_region_is_poisoned((void*)words, 8) != nullptr) return false;
#endif
    u32 g1, g2;
    std::memcpy(&g1, words, 4);
    std::memcpy(&g2, words + 4, 4);
    return g1 == MemoryManager::kGuard1 && g2 == MemoryManager::kGuard2;
}

}  // namespace

void MemoryManager::Init()
{
    g_initialised = true;
}

void MemoryManager::SetBlockLimit(int bytes)
{
    g_blockLimit.store(bytes > 0 ? bytes : 0, std::memory_order_relaxed);
}

bool MemoryManager::OverLimit(int size)
{
    int limit = g_blockLimit.load(std::memory_order_relaxed);
    return limit > 0 && size > limit;
}

void* MemoryManager::Alloc(int size, const char* file, int line, bool clear)
{
    if (size <= 0 || OverLimit(size)) return nullptr;
    ThreadCounts* counts = Counts();
    size_t bytes = (size_t)size + kHeaderSize;
    u8* block;
    if (bytes <= kCachedMax) {
        int c = ClassOf(bytes);
        size_t whole = (size_t)c * kClassBytes;
        BlockCache& cache = counts->cache;
        MemoryBlockHeader* waiting = cache.lists[c];
        if (waiting != nullptr) {
            UnpoisonBytes(waiting, bytes);
            cache.lists[c] = (MemoryBlockHeader*)(uintptr_t)waiting->offset;
            --cache.counts[c];
            block = (u8*)waiting;
            if (clear) std::memset(block + kHeaderSize, 0, (size_t)size);
        } else {
            block = (u8*)(clear ? std::calloc(1, whole) : std::malloc(whole));
            if (block == nullptr) return nullptr;
        }
        PoisonBytes(block + bytes, whole - bytes);
    } else if (bytes >= kHugePageBytes) {
        block = MapBlock(bytes);  // comes cleared
        if (block == nullptr) return nullptr;
    } else {
        // A cleared block comes from calloc, which skips clearing memory the
        // system hands over zeroed (large blocks).
        block = (u8*)(clear ? std::calloc(1, bytes) : std::malloc(bytes));
        if (block == nullptr) return nullptr;
    }
    MemoryBlockHeader* h = (MemoryBlockHeader*)block;
    h->size = (u32)size | (bytes >= kHugePageBytes ? kMappedBit : 0);
    h->guard1 = kGuard1;
    h->guard2 = kGuard2;
    h->unused = 0;
    h->offset = 0;
    Add(counts->bytes, size);
    Add(counts->blocks, 1);
    Add(counts->allocated, size);
    return block + kHeaderSize;
}

void MemoryManager::Free(void* p)
{
    if (p == nullptr) return;
    if (!HasGuards(p)) {
        std::free(p);
        return;
    }
    ThreadCounts* counts = Counts();
    Add(counts->blocks, -1);
    if (u64 offset = HeaderWord<u64>(p, offsetof(MemoryBlockHeader, offset)); offset != 0) {
        // A block cut at its front: the system block starts before it.
        MemoryBlockHeader cut = ReadHeader(p);
        Add(counts->bytes, -(s64)SizeOf(cut));
        u8* base = (u8*)p - kHeaderSize - offset;
        cut.guard1 = 0;
        cut.guard2 = 0;
        WriteHeader(p, cut);
        UnpoisonBytes(base, (size_t)offset);
        if (cut.size & kMappedBit) UnmapBlock(base, SizeOf(cut) + kHeaderSize + offset);
        else std::free(base);
        return;
    }
    MemoryBlockHeader* h = HeaderOf(p);
    int size = (int)(h->size & 0x7FFFFFFF);
    Add(counts->bytes, -size);
    // Clear the guards so a stale pointer is no longer taken for a live block.
    h->guard1 = 0;
    h->guard2 = 0;
    size_t bytes = (size_t)size + kHeaderSize;
    if (h->size & kMappedBit) {
        UnmapBlock((u8*)h, bytes);
        return;
    }
    if (bytes <= kCachedMax) {
        int c = ClassOf(bytes);
        BlockCache& cache = counts->cache;
        if (cache.counts[c] < kCacheDepth) {
            h->offset = (u64)(uintptr_t)cache.lists[c];
            cache.lists[c] = h;
            ++cache.counts[c];
            // All but the link (the leak checker follows no pointer kept in
            // poisoned memory).
            PoisonBytes(h, offsetof(MemoryBlockHeader, offset));
            PoisonBytes((u8*)h + kHeaderSize, (size_t)c * kClassBytes - kHeaderSize);
            return;
        }
        UnpoisonBytes(h, (size_t)c * kClassBytes);
    }
    std::free(h);
}

void* MemoryManager::MapHugePages(size_t bytes)
{
    size_t span = bytes + kHugePageBytes;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    uintptr_t start = ((uintptr_t)raw + kHugePageBytes - 1) & ~(uintptr_t)(kHugePageBytes - 1);
    size_t head = start - (uintptr_t)raw;
    if (head > 0) munmap(raw, head);
    if (span - head > bytes) munmap((void*)(start + bytes), span - head - bytes);
    madvise((void*)start, bytes, MADV_HUGEPAGE);
    return (void*)start;
}

void MemoryManager::Poison(const void* p, size_t n)
{
    PoisonBytes(p, n);
}

void MemoryManager::Unpoison(const void* p, size_t n)
{
    UnpoisonBytes(p, n);
}

bool MemoryManager::IsAllocated(const void* p)
{
    return HasGuards(p);
}

namespace {

void* Grow(void* p, int size, const char* file, int line, bool clear)
{
    if (p == nullptr) {
        if (size <= 0) return nullptr;
        return MemoryManager::Alloc(size, file, line, clear);
    }
    MemoryBlockHeader cut = ReadHeader(p);
    u32 old = SizeOf(cut);
    if (size <= 0 || old >= (u32)size) return p;
    if (MemoryManager::OverLimit(size)) return nullptr;
    if (cut.offset != 0) {
        // A block cut at its front has its bytes moved down to the system
        // block's start first, and is its whole size again (the room it
        // gains cleared as a growth's).
        u8* base = (u8*)p - kHeaderSize - cut.offset;
        UnpoisonBytes(base, (size_t)cut.offset);
        std::memset((u8*)p - kHeaderSize + offsetof(MemoryBlockHeader, guard1), 0, 8);
        std::memmove(base + kHeaderSize, p, old);
        if (clear) std::memset(base + kHeaderSize + old, 0, (size_t)cut.offset);
        Add(Counts()->bytes, (s64)cut.offset);
        cut.size = (cut.size & kMappedBit) | (old + (u32)cut.offset);
        cut.offset = 0;
        p = base + kHeaderSize;
        WriteHeader(p, cut);
        old = SizeOf(cut);
        if (old >= (u32)size) return p;
    }
    // A mapped block grows into its mapping's room or moves by a copy, and a
    // block growing to a huge page or more moves into a mapping; either
    // gains zero bytes. The system grows any other block in place or moves
    // it (large blocks by remapping, without a copy); a small one keeps its
    // class's whole size.
    size_t before = (size_t)old + kHeaderSize, bytes = (size_t)size + kHeaderSize;
    u8* block;
    if (bytes >= kHugePageBytes) {
        if (cut.size & kMappedBit) {
            block = GrowMapped((u8*)HeaderOf(p), before, bytes);
            if (block == nullptr) return nullptr;
        } else {
            block = MapBlock(bytes);
            if (block == nullptr) return nullptr;
            if (before <= kCachedMax) UnpoisonBytes(HeaderOf(p), (size_t)ClassOf(before) * kClassBytes);
            std::memcpy(block, HeaderOf(p), before);
            std::free(HeaderOf(p));
        }
        clear = false;
    } else {
        if (before <= kCachedMax) UnpoisonBytes(HeaderOf(p), (size_t)ClassOf(before) * kClassBytes);
        size_t whole = bytes <= kCachedMax ? (size_t)ClassOf(bytes) * kClassBytes : bytes;
        block = (u8*)std::realloc(HeaderOf(p), whole);
        if (block == nullptr) {
            if (before <= kCachedMax)
                PoisonBytes((u8*)HeaderOf(p) + before, (size_t)ClassOf(before) * kClassBytes - before);
            return nullptr;
        }
        PoisonBytes(block + bytes, whole - bytes);
    }
    MemoryBlockHeader* h = (MemoryBlockHeader*)block;
    h->size = (u32)size | (bytes >= kHugePageBytes ? kMappedBit : 0);
    h->unused = 0;
    if (clear) std::memset(block + kHeaderSize + old, 0, (size_t)size - old);
    ThreadCounts* c = Counts();
    Add(c->bytes, size - (s64)old);
    Add(c->allocated, size - (s64)old);
    return block + kHeaderSize;
}

}  // namespace

void* MemoryManager::ReAlloc(void* p, int size, const char* file, int line)
{
    return Grow(p, size, file, line, true);
}

void* MemoryManager::ReAllocRaw(void* p, int size, const char* file, int line)
{
    return Grow(p, size, file, line, false);
}

void* MemoryManager::ReAllocPtr(void** pp, int size, const char* file, int line)
{
    *pp = ReAlloc(*pp, size, file, line);
    return *pp;
}

namespace {

// The text length a managed block's header records, or -1 (TextLength).
int KnownLength(const void* p)
{
    u32 unused = HeaderWord<u32>(p, offsetof(MemoryBlockHeader, unused));
    u32 length = unused - 1;
    if (unused == 0 || length >= (HeaderWord<u32>(p, 0) & 0x7FFFFFFF) || ((const char*)p)[length] != 0) return -1;
    return (int)length;
}

}  // namespace

int MemoryManager::TextLength(const void* p)
{
    return HasGuards(p) ? KnownLength(p) : -1;
}

void MemoryManager::SetTextLength(void* p, int length)
{
    if (!HasGuards(p) || length < 0) return;
    u32 unused = (u32)length + 1;
    std::memcpy((u8*)p - kHeaderSize + offsetof(MemoryBlockHeader, unused), &unused, sizeof unused);
}

bool MemoryManager::TextBlock(const void* p, int* length, int* size)
{
    if (!HasGuards(p)) return false;
    *length = KnownLength(p);
    *size = (int)(HeaderWord<u32>(p, 0) & 0x7FFFFFFF);
    return true;
}

int MemoryManager::GetSize(const void* p)
{
    if (p == nullptr) return 0;
    return (int)(HeaderWord<u32>(p, 0) & 0x7FFFFFFF);
}

void* MemoryManager::DropFront(void* p, int n)
{
    if (!HasGuards(p)) return nullptr;
    MemoryBlockHeader h = ReadHeader(p);
    u32 size = SizeOf(h);
    if (n <= 0) return p;
    if ((u32)n > size) n = (int)size;
    u32 left = size - (u32)n;
    u8* from = (u8*)p + n;
    // The known text length (plus 1) follows the text.
    u32 text = h.unused > (u32)n ? h.unused - (u32)n : 0;
    size_t whole = (size_t)size + kHeaderSize + h.offset;  // the system block's bytes
    if (whole > kCachedMax && (size_t)left * 4 >= whole) {
        // The header moves to just before what is left; the old one's
        // guards go first (the two may overlap).
        std::memset((u8*)p - kHeaderSize + offsetof(MemoryBlockHeader, guard1), 0, 8);
        MemoryBlockHeader cut = h;
        cut.size = (h.size & kMappedBit) | left;
        cut.unused = text;
        cut.offset = h.offset + (u64)n;
        WriteHeader(from, cut);
        PoisonBytes((u8*)p - kHeaderSize - h.offset, (size_t)cut.offset);
        Add(Counts()->bytes, -(s64)n);
        return from;
    }
    if (whole > kCachedMax && left > 0) {
        // Little is left of a large block: it takes a block of its own.
        if (void* fresh = Alloc((int)left, __FILE__, __LINE__, false)) {
            std::memcpy(fresh, from, left);
            HeaderOf(fresh)->unused = text;
            Free(p);
            return fresh;
        }
    }
    std::memmove(p, from, left);
    h.unused = text;
    WriteHeader(p, h);
    return p;
}

void MemoryManager::DumpTotal()
{
    int total = TotalBytes();
    DebugConsole->Output("Total memory used = %d(0x%08lx) bytes\n", total, (unsigned long)(u32)total);
}

void MemoryManager::DumpMemory(int, const char*)
{
}

void MemoryManager::Tick()
{
    g_frameCount.fetch_add(1, std::memory_order_relaxed);
}

int MemoryManager::TotalBytes() { return (int)Sum(&ThreadCounts::bytes); }
s64 MemoryManager::AllocatedBytes() { return Sum(&ThreadCounts::allocated); }
int MemoryManager::BlockCount() { return (int)Sum(&ThreadCounts::blocks); }
int MemoryManager::FrameCount() { return g_frameCount.load(std::memory_order_relaxed); }
bool MemoryManager::Initialised() { return g_initialised; }

char* MemoryManager_StrDup(const char* text, const char* file, int line)
{
    if (text == nullptr) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = (char*)MemoryManager::Alloc((int)n, file, line, false);
    if (copy != nullptr) std::memcpy(copy, text, n);
    return copy;
}
