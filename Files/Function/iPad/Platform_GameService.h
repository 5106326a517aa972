// The game service as the achievement_* built-ins reach it, over the host's
// simulated service (host/HostGameService.h): the local player's sign-in,
// score and achievement posts (through the offline achievement queue,
// Platform/AchievementQueue.h), the reset, the service's views, the loads
// of achievements, leaderboards, friends and photos, challenges, and the
// offers of these calls to the extension objects. Every answer that reaches
// game code is a finished request of the request list raising the Social
// event (70) with a map whose "id" is one of GameServiceAnswer; the map is
// built when the event is raised. It builds ds_maps, so it sits with the
// built-ins. Main thread only.
#pragma once

#include <string>

#include "host/HostGameService.h"

class HTTP_REQ_CONTEXT;

// The "id" of the answers' maps (the achievement_* constants).
enum GameServiceAnswer {
    kGameServiceOurInfo = 1002,
    kGameServiceFriendsInfo = 1003,
    kGameServiceLeaderboardInfo = 1004,
    kGameServiceAchievementInfo = 1005,
    kGameServicePicLoaded = 1006,
    kGameServiceChallengeCompleted = 1007,
    kGameServiceChallengeCompletedByRemote = 1008,
    kGameServiceChallengeReceived = 1009,
    kGameServiceChallengeListReceived = 1010,
    kGameServiceChallengeLaunched = 1011,
};

// The service status word's bit: a signed-in authentication answer came.
constexpr int kGameServiceSignedInBit = 1;
// At most this many achievement and leaderboard mappings are kept.
constexpr int kGameServiceMaxMappings = 50;

// What the shell installs: presents one of the service's views
// ("achievements", "leaderboards", "sign-in") over the root view, and makes
// the application delegate the challenge events' delegate.
struct GameServiceShellHooks {
    void (*present)(const char* kind) = nullptr;
    void (*installChallengeHandler)() = nullptr;
};
void GameCenter_SetShellHooks(const GameServiceShellHooks& hooks);
const GameServiceShellHooks& GameCenter_ShellHooks();

// Start-up: the queue's mutex and an empty queue, a load, then (after the
// store's start-up) the available flag. The queue's senders and its
// per-step update are seams (Engine_Wire).
void GameService_InitQueue();
void GameService_SetAvailable();

// ---- Sign-in, posting and views ----
bool GameCenter_IsSupported();
void GameCenter_Login();
void GameCenter_Logout();
bool GameCenter_IsLoggedIn();
// The authenticated local player's id, or empty.
std::string GameCenter_LocalPlayerId();
void GameCenter_Authenticate();
void GameCenter_OnAuthenticated();
void GameCenter_QueueScore(const char* leaderboard, const int* score);
void GameCenter_QueueAchievement(const char* id, const float* percent);
void GameCenter_QueueIncrement(const char* id, const float* amount);
bool GameCenter_PostScore(int kind, const char* leaderboard, int value);
bool GameCenter_PostAchievement(int kind, const char* id, float percent);
void GameCenter_ResetAchievements();
void GameCenter_ShowAchievements();
void GameCenter_ShowLeaderboards();
void GameCenter_SendEvent(const char* text);
void GameCenter_Show(int kind, const char* text, int number);
void GameCenter_GetPlayerInfo(const char* player);

// ---- Lists, photos and challenges ----
void GameCenter_LoadProgress();
void GameCenter_LoadLeaderboard(const char* leaderboard, int first, int last, bool friendsOnly);
void GameCenter_LoadFriends();
void GameCenter_GetPicture(const char* player);
void GameCenter_GetChallenges();
void GameCenter_SendChallenge(const char* player, const char* identifier, int value, int kind, const char* message);
void GameCenter_SetChallengeBanners(int received, int completed, int remoteCompleted);
void GameCenter_MapAchievement(const char* name, const char* platformId);
void GameCenter_MapLeaderboard(const char* name, const char* platformId, int value);
int GameCenter_MappingCount(bool leaderboards);

// The challenge events the application delegate hears, queued as answers
// 1007, 1008, 1009 and 1011.
void GameCenter_ChallengeLocalCompleted(const HostGameChallenge& challenge);
void GameCenter_ChallengeRemoteCompleted(const HostGameChallenge& challenge);
void GameCenter_ChallengeReceived(const HostGameChallenge& challenge);
void GameCenter_ChallengeSelected(const HostGameChallenge& challenge);
// The banner flags: received, completed, remote completed.
bool GameCenter_ShowBannerReceived();
bool GameCenter_ShowBannerCompleted();
bool GameCenter_ShowBannerRemoteCompleted();

// ---- Cloud (nothing on this platform) ----
// The completion a cloud operation would call with its finished request:
// fills a Cloud event's map (67) from the request's status and data.
int Cloud_Completion(HTTP_REQ_CONTEXT* request, void* userData, int* map);
void Cloud_Save(const char* data, const char* description);
void Cloud_Synchronise();

// Signed out, no friends, banners on, no mappings, no hooks' effects undone
// (tests).
void GameService_Reset();
