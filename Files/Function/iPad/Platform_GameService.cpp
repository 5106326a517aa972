// The game service's client: sign-in state, posts through the offline
// queue, views, loads, photos and challenges over host/HostGameService.h.
#include "Function/iPad/Platform_GameService.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "Base/Console.h"
#include "Extension/Extension_Objects.h"
#include "Sprite/Sprite_Main.h"
#include "Graphics_API/Image_RGBA.h"
#include "Platform/AchievementQueue.h"
#include "Platform/iPad/Platform_Service.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Support/Support_Async.h"
#include "Support/Support_AsyncEvents.h"
#include "Support/Support_DSNative.h"
#include "host/HostDevice.h"
#include "host/HostLog.h"

namespace {

// A leaderboard mapping as GameCenter_MapLeaderboard stores it: a null name or platform id is kept
// as an empty string, and the value is kept as given.
struct LeaderboardMapping {
    std::string name;
    std::string platformId;
    int value;
};

// The file's single piece of state, which GameService_Reset puts back to these defaults.
// GameCenter_OnAuthenticated sets signedIn and mayPost together, but GameCenter_Logout clears only
// mayPost. After a logout, signedIn therefore stays true and GameCenter_Authenticate returns early
// until an authentication answer clears it.
struct GameServiceState {
    bool signedIn = false;
    bool mayPost = false;
    bool handlerInstalled = false;
    // Holds kGameServiceSignedInBit, which gates the queueing of achievements and increments.
    // GameCenter_Login zeroes it, and GameCenter_OnAuthenticated sets or clears the bit.
    int status = 0;
    // The friends of the last friend load; none until one succeeds.
    std::optional<std::vector<HostGamePlayer>> friends;
    // The banner flags start on. GameCenter_SetChallengeBanners changes them, and the
    // GameCenter_ShowBanner* getters only read them.
    bool bannerReceived = true;
    bool bannerCompleted = true;
    bool bannerRemoteCompleted = true;
    // Name and platform id pairs from GameCenter_MapAchievement; at most kGameServiceMaxMappings
    // (50) are kept.
    std::vector<std::pair<std::string, std::string>> achievementMappings;
    std::vector<LeaderboardMapping> leaderboardMappings;
};

GameServiceState g_GameService;
// Both hook pointers start null, so Present and the challenge-handler install do nothing until
// GameCenter_SetShellHooks is called.
GameServiceShellHooks g_ShellHooks;

// The lowest system version for which GameCenter_IsSupported holds.
const char* const kMinimumVersion = "4.1";
// From this system version up, GameCenter_Authenticate installs a handler; below it, the one-shot
// authenticate call is used.
const char* const kHandlerVersion = "6.0";

void SystemLog(const char* text)
{
    // Goes to the host log at engine level, whereas Log below goes to the debug console with a
    // newline added.
    HostLog_WriteAt(ConsoleLevel::Engine, text);
}

void Log(const std::string& text)
{
    DebugConsole->Output("%s\n", text.c_str());
}

// Compares dotted version texts number by number (missing numbers are 0;
// each part counts up to its first non-digit).
int CompareVersions(const std::string& a, const std::string& b)
{
    const char* p = a.c_str();
    const char* q = b.c_str();
    while (*p != '\0' || *q != '\0') {
        // strtol moves p past the digits it reads; the const_cast is needed only because its end
        // pointer is a char**. A part with no digits reads as 0 and leaves p in place, which is
        // why the loops below skip to the next dot, so every pass advances. For "4.10" against
        // "4.9", 4 equals 4, then 10 is greater than 9, giving 1. For "6" against "6.0", the
        // missing part reads 0, so they compare equal.
        long x = std::strtol(p, const_cast<char**>(&p), 10);
        long y = std::strtol(q, const_cast<char**>(&q), 10);
        if (x != y) return x < y ? -1 : 1;
        while (*p != '\0' && *p != '.') ++p;
        while (*q != '\0' && *q != '.') ++q;
        if (*p == '.') ++p;
        if (*q == '.') ++q;
    }
    return 0;
}

bool VersionAtLeast(const char* minimum)
{
    // A system version of "5.1" against "6.0" gives -1, so the result is false.
    return CompareVersions(HostDevice_Identity().systemVersion, minimum) >= 0;
}

bool LocalPlayerExists()
{
    // Reports only whether the host service is supported; no player is looked up.
    return HostGameService_Supported();
}

bool Authenticated()
{
    return LocalPlayerExists() && HostGameService_Authenticated();
}

// ---- Answers ----

// The user data of an answer: builds the event's map when the stage raises
// it (-1: none).
struct Answer {
    // Runs when the stage raises the event, not when the answer is queued. Maps therefore reflect
    // state at that moment, such as the sign-in that the OurInfo answer checks again.
    std::function<int()> build;
};

// The completion of every answer request: it fills the map from the Answer's build and always
// reports the Social event.
int CompleteAnswer(HTTP_REQ_CONTEXT*, void* userData, int* map)
{
    auto* answer = static_cast<Answer*>(userData);
    *map = answer->build();
    return kAsyncEventSocial;
}

void ReleaseAnswer(HTTP_REQ_CONTEXT* request)
{
    // Clearing userData after the delete keeps the request from pointing at a freed Answer.
    delete static_cast<Answer*>(request->userData);
    request->userData = nullptr;
}

void QueueAnswer(std::function<int()> build)
{
    // The request carries no buffer, and its status is set to complete at once, so no transfer is
    // awaited. Its event and map come entirely from CompleteAnswer, and ReleaseAnswer frees the
    // Answer.
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, CompleteAnswer, ReleaseAnswer, new Answer{std::move(build)});
    request->status = eAsyncState_Complete;
}

std::string Key(const char* format, int i)
{
    // A formatted key longer than 63 characters is cut short by snprintf.
    char key[64];
    std::snprintf(key, sizeof key, format, i);
    return key;
}

void AddChallengeFields(int map, const HostGameChallenge& c, const char* prefix)
{
    // The prefix lets one map hold several challenges: the prefix "Challenge2" gives keys such as
    // "Challenge2playerid".
    auto key = [prefix](const char* name) { return std::string(prefix) + name; };
    DSMap_AddStringByIndex(map, key("playerid").c_str(), c.player.c_str());
    DSMap_AddStringByIndex(map, key("issuerid").c_str(), c.issuer.c_str());
    DSMap_AddStringByIndex(map, key("message").c_str(), c.message.c_str());
    // Missing dates become empty strings.
    DSMap_AddStringByIndex(map, key("completeddate").c_str(), c.completed.value_or("").c_str());
    DSMap_AddStringByIndex(map, key("issueddate").c_str(), c.issued.value_or("").c_str());
    DSMap_AddRealByIndex(map, key("state").c_str(), c.state);
    bool score = c.kind == kHostChallengeScore;
    // The type is 1 for a score challenge and 0 for any other kind, and only score challenges
    // carry their score.
    DSMap_AddRealByIndex(map, key("type").c_str(), score ? 1 : 0);
    DSMap_AddStringByIndex(map, key("identifier").c_str(), c.identifier.c_str());
    DSMap_AddRealByIndex(map, key("score").c_str(), score ? (double)c.score : 0);
}

void QueueChallengeEvent(int id, const char* logText, const HostGameChallenge& challenge)
{
    Log(logText);
    // The challenge is copied into the builder, so the map is built later from that copy.
    QueueAnswer([id, challenge] {
        int map = CreateDsMap({{"id", (double)id, nullptr}});
        AddChallengeFields(map, challenge, "");
        return map;
    });
}

// A score reduced to its low 32 bits, read as a signed integer.
double Score32(int64_t value)
{
    // For example, 4294967297 keeps only its low bits and gives 1.0, and 0xFFFFFFFF gives -1.0.
    return (double)(int32_t)(uint32_t)((uint64_t)value & 0xFFFFFFFFu);
}

// ---- The queue's senders ----

void PostAnswer(const std::string* error)
{
    // Any error marks the queue's current post as failed; otherwise it succeeded.
    AchievementQueue_SetResult(error != nullptr ? kAchievementQueueFailed : kAchievementQueueSucceeded);
}

void Present(const char* kind)
{
    if (g_ShellHooks.present != nullptr) g_ShellHooks.present(kind);
}

void PhotoLoaded(const HostGamePlayer& player, const std::vector<unsigned char>* bytes, const std::string* error)
{
    // Stays -1 when no bytes came or when decoding failed.
    int sprite = -1;
    if (bytes != nullptr) {
        Log("Loaded pic ok ");
        int w = 0, h = 0;
        const char* why = nullptr;
        u8* rgba = Image_ToRGBA(bytes->data(), bytes->size(), &w, &h, &why);
        if (rgba != nullptr) {
            sprite = Sprite_AddFromMemory(rgba, w, h, 1, false, false, 0, 0);
            // The decoded buffer is freed here once Sprite_AddFromMemory has been called with it.
            std::free(rgba);
        } else {
            Log(std::string("The photo of ") + player.id + " is " + why);
        }
    } else {
        Log("No pic loaded");
    }
    // A player without an id is reported as "-1".
    std::string id = player.id.empty() ? "-1" : player.id;
    // A PicLoaded answer is queued on every path, including a decoding failure or a load error.
    QueueAnswer([id, sprite] {
        return CreateDsMap({{"id", kGameServicePicLoaded, nullptr}, {"playerid", 0, id.c_str()},
                            {"spriteid", (double)sprite, nullptr}});
    });
    // An error is logged after the answer is queued; if bytes came as well, the sprite has already
    // been made.
    if (error != nullptr) Log("Error loading pic " + *error);
}

void LoadPhotoOf(const HostGamePlayer& player)
{
    // The player is captured by value, so the callback does not depend on the caller's reference.
    HostGameService_LoadPhoto(player.id, [player](const std::vector<unsigned char>* bytes, const std::string* error) {
        PhotoLoaded(player, bytes, error);
    });
}

}  // namespace

void GameCenter_SetShellHooks(const GameServiceShellHooks& hooks)
{
    g_ShellHooks = hooks;
}

const GameServiceShellHooks& GameCenter_ShellHooks()
{
    return g_ShellHooks;
}

void GameService_InitQueue()
{
    // The queue is initialised before it is loaded.
    AchievementQueue_Init();
    AchievementQueue_Load();
}

void GameService_SetAvailable()
{
    // GameCenter_Login reads this flag before it authenticates.
    AchievementQueue_SetAvailable(GameCenter_IsSupported());
}

// ---- Sign-in, posting and views ----

bool GameCenter_IsSupported()
{
    // Needs both the host's support and a system version of at least "4.1".
    return HostGameService_Supported() && VersionAtLeast(kMinimumVersion);
}

void GameCenter_Login()
{
    // Clears the signed-in bit, so achievements and increments are not queued until a signed-in
    // authentication answer comes.
    g_GameService.status = 0;
    Extension_SendToObjects("Login");
    // Authentication runs only when the queue was marked available.
    if (AchievementQueue_IsAvailable()) GameCenter_Authenticate();
}

void GameCenter_Logout()
{
    // Only posting is stopped. signedIn and the status bit stay set, so queueing continues while
    // posts fail.
    g_GameService.mayPost = false;
    Extension_SendToObjects("Logout");
}

bool GameCenter_IsLoggedIn()
{
    return Authenticated();
}

std::string GameCenter_LocalPlayerId()
{
    return Authenticated() ? HostGameService_PlayerId() : std::string();
}

void GameCenter_Authenticate()
{
    GameServiceState& g = g_GameService;
    // Does nothing when already signed in or when the service is unsupported.
    if (g.signedIn || !LocalPlayerExists()) return;
    if (!VersionAtLeast(kHandlerVersion)) {
        // Below version "6.0", the callback refreshes the state through GameCenter_OnAuthenticated
        // whether or not an error came.
        HostGameService_Authenticate([](const std::string* error) {
            if (error != nullptr) SystemLog(("authenticating local player failed with error " + *error).c_str());
            GameCenter_OnAuthenticated();
        });
        return;
    }
    // Once the handler is installed, later calls open the "gamecenter:" URL instead of installing
    // it again.
    if (g.handlerInstalled) {
        URL_Open("gamecenter:");
        return;
    }
    // The flag is set before the install, so any later call takes the URL path.
    g.handlerInstalled = true;
    HostGameService_SetAuthenticateHandler([](bool view, const std::string* error) {
        SystemLog("setAuthenticateHandler\xC2\xB1!!");
        // When a view comes without an error, the sign-in view is presented and the state is not
        // refreshed. It is refreshed only when the handler is called without a view or with an
        // error.
        if (error == nullptr && view) {
            SystemLog("presenting\xC2\xB1!!");
            Present("sign-in");
            HostGameService_SignInViewShown();
        } else {
            SystemLog("checkLocalPlayer");
            GameCenter_OnAuthenticated();
        }
        SystemLog("done!");
    });
}

void GameCenter_OnAuthenticated()
{
    GameServiceState& g = g_GameService;
    // The cached friends are dropped on each answer, so GameCenter_GetPicture goes back to player
    // lookups until friends load again.
    g.friends.reset();
    AchievementQueue_Load();
    if (Authenticated()) {
        g.signedIn = true;
        g.mayPost = true;
        g.status |= kGameServiceSignedInBit;
        // The challenge handler is installed again on every signed-in answer.
        if (g_ShellHooks.installChallengeHandler != nullptr) g_ShellHooks.installChallengeHandler();
    } else {
        g.signedIn = false;
        g.mayPost = false;
        g.status &= ~kGameServiceSignedInBit;
    }
    // The name and id are read when the event is raised. A player who is not signed in is reported
    // as "Not logged in" with id "-1".
    QueueAnswer([] {
        bool in = Authenticated();
        std::string name = in ? HostGameService_PlayerAlias() : "Not logged in";
        std::string id = in ? HostGameService_PlayerId() : "-1";
        return CreateDsMap(
            {{"id", kGameServiceOurInfo, nullptr}, {"name", 0, name.c_str()}, {"playerid", 0, id.c_str()}});
    });
}

void GameCenter_QueueScore(const char* leaderboard, const int* score)
{
    // Unlike the two calls below, score queueing is not gated by the signed-in bit.
    AchievementQueue_Add(kAchievementPostScore, leaderboard, score);
}

void GameCenter_QueueAchievement(const char* id, const float* percent)
{
    if (g_GameService.status & kGameServiceSignedInBit) AchievementQueue_Add(kAchievementPostAchievement, id, percent);
}

void GameCenter_QueueIncrement(const char* id, const float* amount)
{
    if (g_GameService.status & kGameServiceSignedInBit) AchievementQueue_Add(kAchievementPostIncrement, id, amount);
}

bool GameCenter_PostScore(int kind, const char* leaderboard, int value)
{
    // As the queue's sender, it handles only score posts; any other kind fails the current post.
    if (kind != kAchievementPostScore) {
        AchievementQueue_SetResult(kAchievementQueueFailed);
        return false;
    }
    HostArg args[2];
    args[0].text = leaderboard;
    args[1].real = value;
    // If an extension object answers the offer, its callback marks the queue's current post as
    // succeeded.
    Extension_Offer("PostScore:Score:", args, 2, [](const HostCallResult&) {
        AchievementQueue_SetResult(kAchievementQueueSucceeded);
        return false;
    });
    // The offer is made even when posting is not allowed; only the host report is skipped.
    if (!g_GameService.mayPost) {
        AchievementQueue_SetResult(kAchievementQueueFailed);
        return false;
    }
    // A null leaderboard is sent as an empty name. The result reaches the queue later through
    // PostAnswer.
    HostGameService_ReportScore(leaderboard != nullptr ? leaderboard : "", (int64_t)value, PostAnswer);
    return true;
}

bool GameCenter_PostAchievement(int kind, const char* id, float percent)
{
    // Increments always fail here, so each queued increment ends as failed.
    if (kind == kAchievementPostIncrement) {
        Log("Achievement incrementing not supported by this system");
        AchievementQueue_SetResult(kAchievementQueueFailed);
        return false;
    }
    if (kind != kAchievementPostAchievement || !g_GameService.mayPost) {
        AchievementQueue_SetResult(kAchievementQueueFailed);
        return false;
    }
    // The report is still sent when the player is not authenticated, because mayPost already
    // allowed it; only a log line notes it.
    if (!Authenticated()) Log("Non Authenticated local player");
    HostGameService_ReportAchievement(id != nullptr ? id : "", (double)percent, true, PostAnswer);
    return true;
}

void GameCenter_ResetAchievements()
{
    // Only logs the outcome; no answer and no queue result follow.
    HostGameService_ResetAchievements([](const std::string* error) {
        if (error != nullptr) Log("Error resetting achievements:" + *error);
        else Log("Achievements reset");
    });
}

namespace {

void ShowView(const char* kind)
{
    // Shows nothing when the player is not authenticated. Otherwise the host view is asked for
    // first, then the shell's presentation.
    if (!Authenticated()) return;
    HostGameService_ShowView(kind);
    Present(kind);
}

}  // namespace

void GameCenter_ShowAchievements()
{
    ShowView("achievements");
}

void GameCenter_ShowLeaderboards()
{
    ShowView("leaderboards");
}

void GameCenter_SendEvent(const char* text)
{
    HostArg arg;
    arg.text = text;
    // Only offered to the extension objects; the host service is not called.
    Extension_Offer("Event:", &arg, 1);
}

void GameCenter_Show(int kind, const char* text, int number)
{
    HostArg args[3];
    args[0].real = kind;
    args[1].text = text;
    args[2].real = number;
    Extension_Offer("Show:OptArg:NumArg:", args, 3);
}

void GameCenter_GetPlayerInfo(const char*) {}

// ---- Lists, photos and challenges ----

void GameCenter_LoadProgress()
{
    // On an error nothing is queued. A null list gives zero entries.
    HostGameService_LoadAchievements([](const std::vector<HostGameAchievement>* list, const std::string* error) {
        if (error != nullptr) {
            Log("Error attempting to load our achievements");
            return;
        }
        std::vector<HostGameAchievement> achievements = list != nullptr ? *list : std::vector<HostGameAchievement>{};
        QueueAnswer([achievements] {
            // If the player is no longer authenticated when the event is raised, the builder
            // returns -1 and the event carries no map.
            if (!Authenticated()) return -1;
            std::string me = HostGameService_PlayerId();
            int map = CreateDsMap({{"id", kGameServiceAchievementInfo, nullptr},
                                   {"playerid", 0, me.c_str()},
                                   {"numentries", (double)achievements.size(), nullptr}});
            for (size_t i = 0; i < achievements.size(); ++i) {
                DSMap_AddStringByIndex(map, Key("Ach%d", (int)i).c_str(), achievements[i].id.c_str());
                // The percentage is truncated, so 99.9 is reported as 99.
                DSMap_AddRealByIndex(map, Key("AchComp%d", (int)i).c_str(), std::trunc(achievements[i].percent));
            }
            return map;
        });
    });
}

namespace {

// The scores and players are paired by index; either being absent marks the whole answer as
// failed.
struct LeaderboardAnswer {
    std::optional<std::vector<HostGameScore>> scores;
    std::optional<std::vector<HostGamePlayer>> players;
    std::string category;
};

void QueueLeaderboard(const LeaderboardAnswer& a)
{
    QueueAnswer([a] {
        // With 10 scores and 9 players, the count is -2; with either missing, it is -1. Either
        // way, the loop below adds no entries.
        double count = !a.scores || !a.players                     ? -1
                       : a.scores->size() != a.players->size() ? -2
                                                                   : (double)a.scores->size();
        int map = CreateDsMap({{"id", kGameServiceLeaderboardInfo, nullptr},
                               {"leaderboardid", 0, a.category.c_str()},
                               {"numentries", count, nullptr}});
        for (int i = 0; count > 0 && i < (int)count; ++i) {
            const HostGameScore& s = (*a.scores)[(size_t)i];
            DSMap_AddStringByIndex(map, Key("Player%d", i).c_str(), (*a.players)[(size_t)i].alias.c_str());
            DSMap_AddRealByIndex(map, Key("Score%d", i).c_str(), Score32(s.value));
            DSMap_AddRealByIndex(map, Key("Rank%d", i).c_str(), s.rank);
            DSMap_AddStringByIndex(map, Key("Playerid%d", i).c_str(), s.player.c_str());
        }
        return map;
    });
}

}  // namespace

void GameCenter_LoadLeaderboard(const char* leaderboard, int first, int last, bool friendsOnly)
{
    std::string category = leaderboard != nullptr ? leaderboard : "";
    HostArg args[4];
    args[0].text = category.c_str();
    args[1].real = first;
    args[2].real = last;
    args[3].real = friendsOnly ? 1 : 0;
    // The load is offered to the extension objects and is also always run on the host.
    Extension_Offer("LoadLeaderboard:MinIndex:MaxIndex:Filter:", args, 4);
    // The last index is the range's length.
    HostGameService_LoadScores(category, friendsOnly, first, last,
                               [category](const std::vector<HostGameScore>* scores, const std::string* error) {
        // A scores error is only logged, and no answer is queued.
        if (error != nullptr) {
            Log("Error retrieving leaderboard: " + *error);
            return;
        }
        if (scores == nullptr) {
            // Null scores give an answer whose count is -1.
            QueueLeaderboard({std::nullopt, std::nullopt, category});
            return;
        }
        std::vector<std::string> ids;
        // Player ids are asked for in score order; QueueLeaderboard pairs the results by index.
        for (const HostGameScore& s : *scores) ids.push_back(s.player);
        std::vector<HostGameScore> kept = *scores;
        HostGameService_LoadPlayers(ids, [kept, category](const std::vector<HostGamePlayer>* players,
                                                          const std::string* error) {
            // A player-details error drops the answer even though scores came.
            if (error != nullptr) {
                Log("Error retrieving player details: " + *error);
                return;
            }
            QueueLeaderboard({kept, players != nullptr ? std::optional(*players) : std::nullopt, category});
        });
    });
}

void GameCenter_LoadFriends()
{
    Extension_SendToObjects("LoadFriends");
    // The offer is made first, and the host load runs only when the player is authenticated.
    if (!Authenticated()) return;
    HostGameService_LoadFriendIds([](const std::vector<std::string>* ids, const std::string* error) {
        if (error != nullptr) {
            Log("Error retrieving friends list " + *error);
            return;
        }
        // Null ids end the load without an answer.
        if (ids == nullptr) return;
        HostGameService_LoadPlayers(*ids, [](const std::vector<HostGamePlayer>* players, const std::string* error) {
            if (error != nullptr) {
                Log("Error retrieving player details: " + *error);
                return;
            }
            // Null players cache an empty list, giving 0 friends. The builder reads the cache when
            // the event is raised, so an authentication answer in between resets it and gives -1.
            g_GameService.friends = players != nullptr ? *players : std::vector<HostGamePlayer>{};
            QueueAnswer([] {
                const auto& friends = g_GameService.friends;
                int map = CreateDsMap({{"id", kGameServiceFriendsInfo, nullptr},
                                       {"numfriends", friends ? (double)friends->size() : -1.0, nullptr}});
                for (size_t i = 0; friends && i < friends->size(); ++i) {
                    DSMap_AddStringByIndex(map, Key("Friend%d", (int)i).c_str(), (*friends)[i].alias.c_str());
                    DSMap_AddStringByIndex(map, Key("Friendid%d", (int)i).c_str(), (*friends)[i].id.c_str());
                }
                return map;
            });
        });
    });
}

void GameCenter_GetPicture(const char* player)
{
    if (player == nullptr) return;
    std::string id = player;
    // A cached friend's photo loads directly, without a player lookup.
    if (g_GameService.friends) {
        for (const HostGamePlayer& f : *g_GameService.friends) {
            if (f.id == id) {
                LoadPhotoOf(f);
                return;
            }
        }
    }
    // Any other id is looked up on its own. An error or an empty result ends without a PicLoaded
    // answer.
    HostGameService_LoadPlayers({id}, [id](const std::vector<HostGamePlayer>* players, const std::string* error) {
        if (error != nullptr) {
            Log("Error loading player info for identifier " + id);
            return;
        }
        DebugConsole->Output("loaded info for %d players\n", players != nullptr ? (int)players->size() : 0);
        if (players == nullptr || players->empty()) return;
        LoadPhotoOf(players->front());
    });
}

void GameCenter_GetChallenges()
{
    HostGameService_LoadChallenges([](const std::vector<HostGameChallenge>* list, const std::string* error) {
        // An error only logs; a null list gives a count of -1.
        if (error != nullptr) {
            Log("Error receiving challenges " + *error);
            return;
        }
        std::optional<std::vector<HostGameChallenge>> challenges;
        if (list != nullptr) challenges = *list;
        QueueAnswer([challenges] {
            int map = CreateDsMap({{"id", kGameServiceChallengeListReceived, nullptr},
                                   {"numchallenges", challenges ? (double)challenges->size() : -1.0, nullptr}});
            for (size_t i = 0; challenges && i < challenges->size(); ++i)
                AddChallengeFields(map, (*challenges)[i], Key("Challenge%d", (int)i).c_str());
            return map;
        });
    });
}

void GameCenter_SendChallenge(const char* player, const char* identifier, int value, int kind, const char* message)
{
    // Nothing is sent unless posting is allowed.
    if (!g_GameService.mayPost) return;
    HostGameChallenge c;
    // Any kind other than a score challenge becomes an achievement challenge, and achievement
    // challenges carry a score of 100.
    c.kind = kind == kHostChallengeScore ? kHostChallengeScore : kHostChallengeAchievement;
    c.identifier = identifier != nullptr ? identifier : "";
    c.score = c.kind == kHostChallengeScore ? value : 100;
    c.player = player != nullptr ? player : "";
    // The issuer is the current player's id, read at the time of sending.
    c.issuer = HostGameService_PlayerId();
    c.message = message != nullptr ? message : "";
    HostGameService_IssueChallenge(c);
}

void GameCenter_SetChallengeBanners(int received, int completed, int remoteCompleted)
{
    // Any positive value turns a banner on; 0 or a negative value turns it off.
    g_GameService.bannerReceived = received > 0;
    g_GameService.bannerCompleted = completed > 0;
    g_GameService.bannerRemoteCompleted = remoteCompleted > 0;
}

void GameCenter_MapAchievement(const char* name, const char* platformId)
{
    auto& list = g_GameService.achievementMappings;
    // Once 50 mappings are kept, further ones are dropped silently. Duplicates are not checked.
    if ((int)list.size() < kGameServiceMaxMappings) list.push_back({name != nullptr ? name : "", platformId != nullptr ? platformId : ""});
}

void GameCenter_MapLeaderboard(const char* name, const char* platformId, int value)
{
    auto& list = g_GameService.leaderboardMappings;
    if ((int)list.size() < kGameServiceMaxMappings)
        list.push_back({name != nullptr ? name : "", platformId != nullptr ? platformId : "", value});
}

int GameCenter_MappingCount(bool leaderboards)
{
    return leaderboards ? (int)g_GameService.leaderboardMappings.size() : (int)g_GameService.achievementMappings.size();
}

void GameCenter_ChallengeLocalCompleted(const HostGameChallenge& challenge)
{
    // Each challenge event logs at once and queues its answer under its own id.
    QueueChallengeEvent(kGameServiceChallengeCompleted, "Local player completed challenge", challenge);
}

void GameCenter_ChallengeRemoteCompleted(const HostGameChallenge& challenge)
{
    QueueChallengeEvent(kGameServiceChallengeCompletedByRemote, "Remote player completed challenge", challenge);
}

void GameCenter_ChallengeReceived(const HostGameChallenge& challenge)
{
    QueueChallengeEvent(kGameServiceChallengeReceived, "Local player received challenge", challenge);
}

void GameCenter_ChallengeSelected(const HostGameChallenge& challenge)
{
    QueueChallengeEvent(kGameServiceChallengeLaunched, "Local player selected challenge", challenge);
}

bool GameCenter_ShowBannerReceived()
{
    return g_GameService.bannerReceived;
}

bool GameCenter_ShowBannerCompleted()
{
    return g_GameService.bannerCompleted;
}

bool GameCenter_ShowBannerRemoteCompleted()
{
    return g_GameService.bannerRemoteCompleted;
}

// ---- Cloud ----

int Cloud_Completion(HTTP_REQ_CONTEXT* request, void*, int* map)
{
    // The last received byte is left out: 6 received bytes copy 5. With no bytes or no buffer, the
    // length is 0.
    int length = request->receivedLength > 0 && request->resultBuffer != nullptr ? request->receivedLength - 1 : 0;
    // The data with two NULs behind it.
    std::string data((size_t)length + 2, '\0');
    if (length > 0) std::memcpy(data.data(), request->resultBuffer, (size_t)length);
    int m = CreateDsMap({{"id", (double)request->id, nullptr}, {"status", (double)request->httpStatus, nullptr}});
    // Without data, each key gets the real 0 instead of text.
    auto add = [m, length](const char* key, const char* text) {
        if (length > 0) DSMap_AddStringByIndex(m, key, text);
        else DSMap_AddRealByIndex(m, key, 0);
    };
    int status = request->httpStatus;
    // A negative status reports the data as the error text.
    if (status < 0) {
        add("errorString", data.c_str());
    } else if (status == 0) {
        // With status 0, the data holds a description, a NUL, then the result. For data "abc" with
        // no inner NUL, the added NULs make the result an empty string.
        const char* description = data.c_str();
        add("description", description);
        add("resultString", description + std::strlen(description) + 1);
    } else {
        // Any positive status reports the data up to its first NUL.
        add("resultString", data.c_str());
    }
    *map = m;
    return kAsyncEventCloud;
}

void Cloud_Save(const char*, const char*) {}

void Cloud_Synchronise() {}

void GameService_Reset()
{
    // Only this file's state is reset; the shell hooks and the achievement queue are left as they
    // are.
    g_GameService = GameServiceState{};
}
