/*
 * Keeps score and achievement posts in a queue, oldest first, mirrored after each change to the
 * player's cache file as binary records, and hands them one at a time to the game service.
 * AchievementQueue_Add loads the file into an empty queue, appends and saves.
 * AchievementQueue_Update runs a small state machine under the mutex, and
 * AchievementQueue_SetResult moves it on by writing the atomic state, which the next update reads.
 * A success drops the entry handed over; a failure moves it to the back and starts a pause.
 */
#include "Platform/AchievementQueue.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <list>
#include <memory>
#include <sstream>
#include <vector>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Platform/LoadSave.h"
#include "Platform/Thread.h"

namespace {

// kind is kept exactly as read from the file, so it may hold a value outside AchievementPostKind;
// Update drops such entries.
struct Entry {
    u32 kind;
    std::string id;
    u32 value;  // the bits of an int32 or a float32
};

// sending names an entry only while isSending is true; state is atomic because
// AchievementQueue_SetResult writes it without the mutex.
struct QueueState {
    std::list<Entry> entries;  // oldest first
    // A std::list iterator stays valid across push_back and splice, so the entry handed over can
    // still be found when its answer comes.
    std::list<Entry>::iterator sending;
    bool isSending = false;
    std::atomic<int> state{kAchievementQueueIdle};
    int pause = 0;
    bool available = false;
    std::string refused;  // a cache file too large to load: never written over
};

QueueState g_Queue;
// The game service's senders (Engine_Wire); the reset keeps them.
AchievementQueueService s_service;
// Created by AchievementQueue_Init; until then Update returns at once.
std::unique_ptr<Mutex> g_QueueMutex;

constexpr size_t kValueBytes = 4;
constexpr size_t kKindBytes = 4;

// Little endian whatever the host: the bytes 01 02 00 00 give 0x0201 = 513.
u32 ReadU32(const u8* p)
{
    return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}

// The inverse of ReadU32, low byte first.
void WriteU32(std::vector<u8>* out, u32 v)
{
    for (int i = 0; i < 4; ++i) out->push_back((u8)(v >> (8 * i)));
}

std::string PlayerId()
{
    return s_service.playerId != nullptr ? s_service.playerId() : std::string();
}

// A null id is stored as an empty identifier.
void Append(u32 kind, const char* id, u32 value)
{
    g_Queue.entries.push_back({kind, id != nullptr ? id : "", value});
}

// Unlinks the entry handed over.
void DropSent()
{
    // Without this guard erase would run on an iterator that names no handed-over entry.
    if (!g_Queue.isSending) return;
    g_Queue.entries.erase(g_Queue.sending);
    g_Queue.isSending = false;
}

}  // namespace

void AchievementQueue_SetService(const AchievementQueueService& service)
{
    s_service = service;
}

void AchievementQueue_Init()
{
    // Only the first Init creates the mutex, so later calls keep it.
    if (!g_QueueMutex) g_QueueMutex = std::make_unique<Mutex>("comsachievementcache");
    g_Queue.entries.clear();
    g_Queue.isSending = false;
    g_Queue.state = kAchievementQueueIdle;
    g_Queue.pause = 0;
}

std::string AchievementQueue_FileName(const std::string& playerId)
{
    if (playerId.empty()) return std::string();
    std::string name = playerId;
    // Path separators become '_' so the id cannot name a subdirectory: "a/b" gives
    // "a_bachievementcache.dat".
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    return name + kAchievementCacheSuffix;
}

void AchievementQueue_Add(int kind, const char* id, const void* value)
{
    // Load only fills an empty queue; appending first would leave the file's entries unread, and
    // the save would then overwrite them.
    AchievementQueue_Load();
    // The test is "greater than", so at 2048 entries one more is still appended.
    if ((int)g_Queue.entries.size() > kAchievementQueueLimit) return;
    u32 bits;
    // Four bytes are always read from value, whatever the kind.
    std::memcpy(&bits, value, sizeof bits);
    Append((u32)kind, id, bits);
    AchievementQueue_Save();
}

void AchievementQueue_Save()
{
    std::string name = AchievementQueue_FileName(PlayerId());
    if (name.empty() || name == g_Queue.refused) return;
    std::vector<u8> block;
    for (const Entry& e : g_Queue.entries) {
        WriteU32(&block, e.kind);
        block.insert(block.end(), e.id.begin(), e.id.end());
        block.push_back(0);
        WriteU32(&block, e.value);
    }
    // An empty queue writes an empty file, which Load reads as no entries.
    if (!LoadSave_WriteSaveFile(name.c_str(), block.data(), (int)block.size()))
        WarningConsole->Output("Cannot write the achievement cache %s\n", name.c_str());
}

void AchievementQueue_Load()
{
    if (!g_Queue.entries.empty()) return;
    std::string name = AchievementQueue_FileName(PlayerId());
    if (name.empty()) return;
    char path[kLoadSavePathMax];
    LoadSave_SaveFileName(path, sizeof path, name.c_str());
    struct stat st;
    if (path[0] == '\0' || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return;
    // The size is checked before reading, and the warning is logged once per name.
    if ((size_t)st.st_size > kAchievementCacheMaxFile) {
        if (g_Queue.refused != name)
            WarningConsole->Output("The achievement cache %s is larger than 1 MiB: not loaded, left as it is\n",
                                   name.c_str());
        g_Queue.refused = name;
        return;
    }
    int size = 0;
    u8* data = LoadSave_ReadSaveFile(name.c_str(), &size);
    if (data == nullptr) return;
    // Checked again because the read may return more bytes than stat reported.
    if ((size_t)size > kAchievementCacheMaxFile) {
        g_Queue.refused = name;
        MEM_FREE(data);
        return;
    }
    size_t pos = 0, end = (size_t)size;
    bool cut = false;
    // Each record is 4 + length + 1 + 4 bytes: kind 1, id "ab", value 7 takes 11 bytes, and pos
    // moves on by 11.
    while (pos < end) {
        if (end - pos < kKindBytes) {
            cut = true;
            break;
        }
        u32 kind = ReadU32(data + pos);
        const u8* text = data + pos + kKindBytes;
        // The search is bounded by the end, so an identifier with no NUL counts as cut.
        const void* nul = std::memchr(text, 0, end - pos - kKindBytes);
        if (nul == nullptr) {
            cut = true;
            break;
        }
        size_t length = (size_t)((const u8*)nul - text);
        size_t valueAt = pos + kKindBytes + length + 1;
        if (end - valueAt < kValueBytes) {
            cut = true;
            break;
        }
        // Records past the limit are still parsed, so pos advances, but they are not kept.
        if ((int)g_Queue.entries.size() <= kAchievementQueueLimit)
            Append(kind, std::string((const char*)text, length).c_str(), ReadU32(data + valueAt));
        pos = valueAt + kValueBytes;
    }
    MEM_FREE(data);
    if (cut)
        WarningConsole->Output("The achievement cache %s ends inside a record: the record is dropped\n", name.c_str());
    // Rewriting the file drops the cut record and any records past the limit from disk.
    AchievementQueue_Save();
}

void AchievementQueue_Update()
{
    if (!g_QueueMutex) return;
    g_QueueMutex->Lock();
    QueueState& q = g_Queue;
    if (q.available && !q.entries.empty()) {
        switch (q.state.load()) {
        case kAchievementQueueIdle: {
            // The state turns to waiting before the sender runs, so a sender that calls
            // AchievementQueue_SetResult at once is not overwritten.
            q.sending = q.entries.begin();
            q.isSending = true;
            q.state = kAchievementQueueWaiting;
            Entry& e = *q.sending;
            if (e.kind == kAchievementPostAchievement || e.kind == kAchievementPostIncrement) {
                float percent;
                std::memcpy(&percent, &e.value, sizeof percent);
                // The sender's return value is ignored; only AchievementQueue_SetResult moves the
                // state on.
                if (s_service.postAchievement != nullptr) s_service.postAchievement((int)e.kind, e.id.c_str(), percent);
            } else if (e.kind == kAchievementPostScore) {
                int value;
                std::memcpy(&value, &e.value, sizeof value);
                if (s_service.postScore != nullptr) s_service.postScore((int)e.kind, e.id.c_str(), value);
            } else {
                DropSent();
                AchievementQueue_Save();
                q.pause = kAchievementQueuePause;
                q.state = kAchievementQueuePausing;
            }
            break;
        }
        case kAchievementQueueSucceeded:
            DropSent();
            AchievementQueue_Save();
            q.state = kAchievementQueueIdle;
            break;
        case kAchievementQueueFailed:
            q.pause = kAchievementQueuePause;
            q.state = kAchievementQueuePausing;
            if (q.isSending) {
                // splice relinks the failed entry at the back without copying, so the others are
                // tried first after the pause.
                q.entries.splice(q.entries.end(), q.entries, q.sending);
                q.isSending = false;
            }
            AchievementQueue_Save();
            break;
        case kAchievementQueuePausing:
            // From 600 the pause reaches 0 after 600 steps, and the 601st step returns to idle.
            if (q.pause >= 1) --q.pause;
            else q.state = kAchievementQueueIdle;
            break;
        default: break;  // waiting: only an answer moves on
        }
    }
    g_QueueMutex->Unlock();
}

void AchievementQueue_SetResult(int state)
{
    g_Queue.state = state;
}

void AchievementQueue_SetAvailable(bool available)
{
    g_Queue.available = available;
}

bool AchievementQueue_IsAvailable()
{
    return g_Queue.available;
}

int AchievementQueue_Count()
{
    return (int)g_Queue.entries.size();
}

int AchievementQueue_State()
{
    return g_Queue.state;
}

int AchievementQueue_PauseLeft()
{
    return g_Queue.pause;
}

// A score prints as a signed integer and the other kinds as floats: "1:top:-5 2:first:100".
std::string AchievementQueue_Describe()
{
    std::ostringstream out;
    for (const Entry& e : g_Queue.entries) {
        if (&e != &g_Queue.entries.front()) out << ' ';
        out << e.kind << ':' << e.id << ':';
        if (e.kind == kAchievementPostScore) {
            out << (int32_t)e.value;
        } else {
            float f;
            std::memcpy(&f, &e.value, sizeof f);
            out << f;
        }
    }
    return out.str();
}

// s_service and the mutex are left as they are.
void AchievementQueue_Reset()
{
    g_Queue.entries.clear();
    g_Queue.isSending = false;
    g_Queue.state = kAchievementQueueIdle;
    g_Queue.pause = 0;
    g_Queue.available = false;
    g_Queue.refused.clear();
}
