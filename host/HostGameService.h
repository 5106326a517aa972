// The game service of the host, simulated: the local player and its
// sign-in, score and achievement reports, the reset of achievements, loads
// of achievements, leaderboard scores, friends, players and small photos,
// received challenges and issued ones, and challenge events from the input
// script. Answers come between frames (after the services file's
// "game_service.delay_frames" passes of the run loop), never inside a call,
// from the file's "game_service" section or its defaults. The service keeps
// what the game reported in the run (the best score per leaderboard, the
// highest percent per achievement) and answers loads with the file's data
// merged with it. Nothing contacts a network service.
//
// Logged (host/HostServices.h): "game-service post-score ID VALUE",
// "game-service post-achievement ID PERCENT", "game-service reset",
// "game-service show achievements|leaderboards|sign-in",
// "game-service load achievements|friends|challenges",
// "game-service load leaderboard ID FIRST LENGTH all|friends",
// "game-service load players IDS" (comma-joined),
// "game-service load photo PLAYER",
// "game-service send-challenge score|achievement IDENTIFIER VALUE PLAYER MESSAGE".
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct HostGamePlayer {
    std::string id;
    std::string alias;
    std::string photo;  // an image file (absolute), or empty: none
};

struct HostGameScore {
    std::string player;
    std::string alias;
    int64_t value = 0;
    int rank = 0;
};

struct HostGameAchievement {
    std::string id;
    double percent = 0;
};

enum HostChallengeKind {
    kHostChallengeAchievement = 0,
    kHostChallengeScore = 1,
};

struct HostGameChallenge {
    int kind = kHostChallengeScore;
    std::string identifier;  // the leaderboard or the achievement
    int64_t score = 0;
    std::string player;   // the receiving player
    std::string issuer;   // the issuing player
    std::string message;
    int state = 0;
    std::optional<std::string> issued;     // the dates' descriptions
    std::optional<std::string> completed;
};

// The challenge events the input script raises.
enum HostChallengeEvent {
    kHostChallengeReceived = 0,
    kHostChallengeCompleted = 1,
    kHostChallengeRemoteCompleted = 2,
    kHostChallengeSelected = 3,
};

class IHostChallengeDelegate {
public:
    virtual ~IHostChallengeDelegate() = default;
    virtual void LocalPlayerDidReceiveChallenge(const HostGameChallenge& challenge) = 0;
    virtual void LocalPlayerDidCompleteChallenge(const HostGameChallenge& challenge) = 0;
    virtual void RemotePlayerDidCompleteChallenge(const HostGameChallenge& challenge) = 0;
    virtual void LocalPlayerDidSelectChallenge(const HostGameChallenge& challenge) = 0;
};

// Errors are texts; a null error is success.
using HostGameDone = std::function<void(const std::string* error)>;

// ---- The local player ----
// The service exists ("game_service.supported").
bool HostGameService_Supported();
bool HostGameService_Authenticated();
// The local player's id and alias ("game_service.player"; the alias
// defaults to the login name).
std::string HostGameService_PlayerId();
std::string HostGameService_PlayerAlias();

// ---- Sign-in ("game_service.sign_in": ok, fail, or view) ----
// Older systems: the answer says whether the player signed in ("view"
// signs in as "ok" does).
void HostGameService_Authenticate(HostGameDone done);
// Newer systems: the handler stays installed and hears every answer, with
// (a sign-in view to present, error). With "view" it first hears a view;
// once the view is shown (HostGameService_SignInViewShown) the player signs
// in and it hears again without one.
using HostAuthenticateHandler = std::function<void(bool view, const std::string* error)>;
void HostGameService_SetAuthenticateHandler(HostAuthenticateHandler handler);
void HostGameService_SignInViewShown();

// ---- Reports ("game_service.posts": ok, fail, fail-once, or hold = never
// answered; by identifier, else "*") ----
void HostGameService_ReportScore(const std::string& leaderboard, int64_t value, HostGameDone done);
void HostGameService_ReportAchievement(const std::string& id, double percent, bool banner, HostGameDone done);
// "game_service.reset": ok clears the player's achievements.
void HostGameService_ResetAchievements(HostGameDone done);

// A presented view (logged).
void HostGameService_ShowView(const char* kind);

// ---- Loads ----
void HostGameService_LoadAchievements(
    std::function<void(const std::vector<HostGameAchievement>* achievements, const std::string* error)> done);
// The scores ranked first .. first + length - 1 (first below 1 counts as 1);
// friendsOnly keeps the friends' and the local player's. Null scores for an
// empty answer.
void HostGameService_LoadScores(
    const std::string& leaderboard, bool friendsOnly, int first, int length,
    std::function<void(const std::vector<HostGameScore>* scores, const std::string* error)> done);
// The players of the ids, in their order; an unknown id is an error.
void HostGameService_LoadPlayers(
    const std::vector<std::string>& ids,
    std::function<void(const std::vector<HostGamePlayer>* players, const std::string* error)> done);
void HostGameService_LoadFriendIds(
    std::function<void(const std::vector<std::string>* ids, const std::string* error)> done);
// The player's photo file's bytes (at most kHostGameMaxPhoto); null bytes
// and no error when the player has none.
constexpr size_t kHostGameMaxPhoto = (size_t)32 << 20;
void HostGameService_LoadPhoto(
    const std::string& player,
    std::function<void(const std::vector<unsigned char>* bytes, const std::string* error)> done);
void HostGameService_LoadChallenges(
    std::function<void(const std::vector<HostGameChallenge>* challenges, const std::string* error)> done);
void HostGameService_IssueChallenge(const HostGameChallenge& challenge);

// ---- Challenge events ----
void HostGameService_SetChallengeDelegate(IHostChallengeDelegate* delegate);
IHostChallengeDelegate* HostGameService_ChallengeDelegate();
// Challenge index of the file's list reaches the delegate as event (held
// until a delegate is installed, as for a player not signed in yet); false
// for no such challenge or event.
bool HostGameService_ScriptChallenge(int event, int index);

void HostGameService_Reset();
