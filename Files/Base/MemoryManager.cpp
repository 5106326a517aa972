#include "Base/MemoryManager.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Base/Console.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TW_HAVE_ASAN 1
#endif

namespace {

// Plain counters for the log; relaxed atomics keep worker-thread use defined.
std::atomic<int> g_totalBytes{0};
std::atomic<int> g_blockCount{0};
std::atomic<int> g_frameCount{0};
std::atomic<int> g_blockLimit{0};
std::atomic<s64> g_allocatedBytes{0};  // every byte handed out, never less
bool g_initialised = false;

constexpr int kHeaderSize = (int)sizeof(MemoryBlockHeader);

inline MemoryBlockHeader* HeaderOf(const void* p)
{
    return (MemoryBlockHeader*)((u8*)p - kHeaderSize);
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
    // A cleared block comes from calloc, which skips clearing memory the
    // system hands over zeroed (large blocks).
    u8* block = (u8*)(clear ? std::calloc(1, (size_t)size + kHeaderSize) : std::malloc((size_t)size + kHeaderSize));
    if (block == nullptr) return nullptr;
    MemoryBlockHeader* h = (MemoryBlockHeader*)block;
    h->size = (u32)size;
    h->guard1 = kGuard1;
    h->guard2 = kGuard2;
    h->unused = 0;
    h->zero = 0;
    void* p = block + kHeaderSize;
    g_totalBytes.fetch_add(size, std::memory_order_relaxed);
    g_blockCount.fetch_add(1, std::memory_order_relaxed);
    g_allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    return p;
}

void MemoryManager::Free(void* p)
{
    if (p == nullptr) return;
    if (!HasGuards(p)) {
        std::free(p);
        return;
    }
    MemoryBlockHeader* h = HeaderOf(p);
    int size = (int)(h->size & 0x7FFFFFFF);
    g_totalBytes.fetch_sub(size, std::memory_order_relaxed);
    g_blockCount.fetch_sub(1, std::memory_order_relaxed);
    // Clear the guards so a stale pointer is no longer taken for a live block.
    h->guard1 = 0;
    h->guard2 = 0;
    std::free(h);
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
    u32 old = HeaderOf(p)->size & 0x7FFFFFFF;
    if (size <= 0 || old >= (u32)size) return p;
    if (MemoryManager::OverLimit(size)) return nullptr;
    // The system grows the block in place or moves it (large blocks by
    // remapping, without a copy).
    u8* block = (u8*)std::realloc(HeaderOf(p), (size_t)size + kHeaderSize);
    if (block == nullptr) return nullptr;
    MemoryBlockHeader* h = (MemoryBlockHeader*)block;
    h->size = (u32)size;
    h->unused = 0;
    if (clear) std::memset(block + kHeaderSize + old, 0, (size_t)size - old);
    g_totalBytes.fetch_add(size - (int)old, std::memory_order_relaxed);
    g_allocatedBytes.fetch_add(size - (int)old, std::memory_order_relaxed);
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

int MemoryManager::TextLength(const void* p)
{
    if (!HasGuards(p)) return -1;
    const MemoryBlockHeader* h = HeaderOf(p);
    u32 size = h->size & 0x7FFFFFFF;
    u32 length = h->unused - 1;
    if (h->unused == 0 || length >= size || ((const char*)p)[length] != 0) return -1;
    return (int)length;
}

void MemoryManager::SetTextLength(void* p, int length)
{
    if (HasGuards(p) && length >= 0) HeaderOf(p)->unused = (u32)length + 1;
}

int MemoryManager::GetSize(const void* p)
{
    if (p == nullptr) return 0;
    return (int)(HeaderOf(p)->size & 0x7FFFFFFF);
}

void MemoryManager::DumpTotal()
{
    int total = g_totalBytes.load(std::memory_order_relaxed);
    DebugConsole->Output("Total memory used = %d(0x%08lx) bytes\n", total, (unsigned long)(u32)total);
}

void MemoryManager::DumpMemory(int, const char*)
{
}

void MemoryManager::Tick()
{
    g_frameCount.fetch_add(1, std::memory_order_relaxed);
}

int MemoryManager::TotalBytes() { return g_totalBytes.load(std::memory_order_relaxed); }
s64 MemoryManager::AllocatedBytes() { return g_allocatedBytes.load(std::memory_order_relaxed); }
int MemoryManager::BlockCount() { return g_blockCount.load(std::memory_order_relaxed); }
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
