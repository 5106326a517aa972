// The offline achievement queue: every score post, achievement post and
// achievement increment game code makes waits here, oldest first, and is
// written to the player's cache file in the save area after every change.
// Once per game step (AchievementQueue_Update, from Platform_Update) the
// oldest entry is handed to the game service; success drops it, failure
// moves it to the back and pauses the queue kAchievementQueuePause + 1
// steps. So posts outlive a lost connection and the process.
//
// The cache file "<player id>achievementcache.dat" (a '/' or '\\' of the
// id becomes '_') holds the entries in order, each as: kind (u32, little
// endian), the identifier and its NUL, the value (4 bytes, little endian:
// an int32 score for kind 1, a float32 for kinds 2 and 3). It is read
// defensively: at most kAchievementCacheMaxFile bytes (a longer file is
// left alone for the run, neither loaded nor written over, and logged),
// and a record cut short ends the read and is dropped.
//
// Platform_Update reaches the queue through a hook. The game service sits
// above this layer: its sending operations and the player's id are a seam
// (AchievementQueue_SetService, Engine_Wire; the reset keeps them). Main
// thread only, except AchievementQueue_SetResult.
#pragma once

#include <cstddef>
#include <string>

#include "Base/Types.h"

enum AchievementPostKind : u32 {
    kAchievementPostScore = 1,
    kAchievementPostAchievement = 2,
    kAchievementPostIncrement = 3,
};

// The send machine's states.
enum AchievementQueueState : int {
    kAchievementQueueIdle = 0,
    kAchievementQueueWaiting = 1,    // an entry was handed over; no time-out
    kAchievementQueueSucceeded = 2,  // AchievementQueue_SetResult's answers
    kAchievementQueueFailed = 3,
    kAchievementQueuePausing = 4,
};

// Entries are added while the count is at most this (so at most one more).
constexpr int kAchievementQueueLimit = 2048;
// Steps counted down after a failure or an entry of an unknown kind.
constexpr int kAchievementQueuePause = 600;
constexpr size_t kAchievementCacheMaxFile = (size_t)1 << 20;
constexpr const char* kAchievementCacheSuffix = "achievementcache.dat";

// What the game service provides. playerId: the authenticated local
// player's id, or empty (no file then). The senders report through
// AchievementQueue_SetResult, at once or later.
struct AchievementQueueService {
    std::string (*playerId)() = nullptr;
    bool (*postScore)(int kind, const char* id, int value) = nullptr;
    bool (*postAchievement)(int kind, const char* id, float percent) = nullptr;
};
void AchievementQueue_SetService(const AchievementQueueService& service);

// Creates the mutex "comsachievementcache" (once) and empties the queue.
void AchievementQueue_Init();
// Loads first; then, while the count is at most kAchievementQueueLimit,
// appends an entry (value: 4 bytes, an int32 or a float32 by kind) and
// saves.
void AchievementQueue_Add(int kind, const char* id, const void* value);
// Writes the whole queue to the player's file (nothing without a player).
void AchievementQueue_Save();
// Fills an empty queue from the player's file, then saves once.
void AchievementQueue_Load();
// One step of the send machine.
void AchievementQueue_Update();
// The answer for the entry handed over: kAchievementQueueSucceeded or
// kAchievementQueueFailed.
void AchievementQueue_SetResult(int state);
void AchievementQueue_SetAvailable(bool available);
bool AchievementQueue_IsAvailable();

// The cache file's name for a player id ("" for none).
std::string AchievementQueue_FileName(const std::string& playerId);

// For tests: the count, the state, the pause left, and the queue's
// entries as "KIND:ID:VALUE" (the value as an integer or a float) joined
// by spaces.
int AchievementQueue_Count();
int AchievementQueue_State();
int AchievementQueue_PauseLeft();
std::string AchievementQueue_Describe();
// Empties the queue, idle, not available, no service.
void AchievementQueue_Reset();
