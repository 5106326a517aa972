// The engine's allocator. Every block the engine allocates for its own records
// (texts, arrays, tables, buffers, code, variable nodes) comes from here.
//
// Block layout: the system block is size + 24 bytes; the caller's pointer is
// the system block + 24. The 24-byte MemoryBlockHeader before it holds:
//   +0  u32 requested size; top bit: a large block the manager mapped itself
//           (see MemoryManager.cpp)
//   +4  u32 0xDEADC0DE
//   +8  u32 0xBAADB00B
//   +12 u32 the length of the text the block holds, plus 1, when the text
//           appender left it (0: not known; see TextLength)
//   +16 u64 how far the header lies past the system block's start: 0, or
//           the bytes DropFront cut off the block's front (any number, so
//           a header may sit at any address and is read by copy)
// A pointer belongs to the manager exactly when the words 20 and 16 bytes
// before it hold the two guard words. Other blocks come from malloc, so the
// address sanitizer still guards every block against overruns (the mapped ones
// have the bytes past them poisoned).
#pragma once

#include <cstddef>

#include "Base/Types.h"

struct MemoryBlockHeader {
    u32 size;
    u32 guard1;
    u32 guard2;
    u32 unused;
    u64 offset;
};
static_assert(sizeof(MemoryBlockHeader) == 24, "MemoryBlockHeader must be 24 bytes");

class MemoryManager {
public:
    static constexpr u32 kGuard1 = 0xDEADC0DE;
    static constexpr u32 kGuard2 = 0xBAADB00B;

    static void Init();
    static void* Alloc(int size, const char* file, int line, bool clear);
    static void Free(void* p);
    static bool IsAllocated(const void* p);
    static void* ReAlloc(void* p, int size, const char* file, int line);
    // As ReAlloc, but the grown tail (or a new block) is left uncleared.
    static void* ReAllocRaw(void* p, int size, const char* file, int line);
    static void* ReAllocPtr(void** pp, int size, const char* file, int line);
    static int GetSize(const void* p);
    // The block at p without its first n bytes (n up to its size): the bytes
    // from p + n on, as a block of the size left, whose pointer is returned;
    // p is then no longer a block. A large block stays where it is and only
    // gains a header before p + n (the cut-off front is given back with the
    // rest at its free, or at a growth, which moves the bytes down first);
    // a small one, or a large one that would keep less than a quarter of
    // its memory, has the bytes moved down or copied into a block of their
    // own. A text length SetTextLength left follows the text. Null, with
    // nothing changed, for a pointer that is not a managed block.
    static void* DropFront(void* p, int n);
    // A fresh mapping of bytes (whole 2 MB huge pages) at a 2 MB boundary,
    // advised to be backed by huge pages; null when the system has no room.
    static void* MapHugePages(size_t bytes);
    // For records kept for reuse outside the manager: n bytes at p become
    // unusable (usable again) to the address sanitizer; nothing without it.
    static void Poison(const void* p, size_t n);
    static void Unpoison(const void* p, size_t n);
    // The length of the zero-terminated text in a managed block as
    // SetTextLength left it, or -1 when not known (a new block, a foreign
    // pointer, or a text that no longer ends there). Code that grows a text
    // in place records its length here; nothing else writes into a text.
    static int TextLength(const void* p);
    static void SetTextLength(void* p, int length);
    // Whether p is a managed block; then its TextLength and GetSize.
    static bool TextBlock(const void* p, int* length, int* size);
    // Refuses (null) any block larger than bytes from now on; 0, the start,
    // sets no limit. Harnesses use it to keep runaway inputs small.
    static void SetBlockLimit(int bytes);
    static bool OverLimit(int size);
    static void DumpTotal();
    static void DumpMemory(int, const char* title);
    static void Tick();

    // Counters, for the log and for tests.
    static int TotalBytes();
    // Bytes handed out since the start, frees not taken off.
    static s64 AllocatedBytes();
    static int BlockCount();
    static int FrameCount();
    static bool Initialised();
};

// Convenience forms that tag the block with the calling file and line.
#define MEM_ALLOC(size) MemoryManager::Alloc((int)(size), __FILE__, __LINE__, true)
#define MEM_ALLOC_RAW(size) MemoryManager::Alloc((int)(size), __FILE__, __LINE__, false)
#define MEM_REALLOC(p, size) MemoryManager::ReAlloc((p), (int)(size), __FILE__, __LINE__)
#define MEM_REALLOC_RAW(p, size) MemoryManager::ReAllocRaw((p), (int)(size), __FILE__, __LINE__)
#define MEM_FREE(p) MemoryManager::Free(p)

// A managed copy of a zero-terminated text (null for null).
char* MemoryManager_StrDup(const char* text, const char* file, int line);
#define MEM_STRDUP(text) MemoryManager_StrDup((text), __FILE__, __LINE__)
