/*
 * A simulated game service, answering from the "game_service" configuration in g_HostServices.
 * Each public call logs what it was asked and queues its answer through Later; Tick, run by one
 * shared host timer, fires each answer once its pass count runs out, so callbacks never run inside
 * the call that asked. s_game holds the shared state: the sign-in flag and handler, the run's best
 * scores and percents, the report ids that have already failed once, and the challenge delegate
 * together with the events held for it. Loads merge the configured data with those bests.
 * HostGameService_Reset cancels the timer and returns every piece of state to its defaults.
 */
#include "host/HostGameService.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "Base/InputFile.h"
#include "host/HostApp.h"
#include "host/HostServices.h"

namespace {

// An answer waiting for passes more ticks of the timer.
struct Pending {
    int passes;
    std::function<void()> answer;
};

struct GameServiceState {
    bool authenticated = false;
    HostAuthenticateHandler handler;
    bool resetDone = false;  // the file's achievements were reset
    std::map<std::string, int64_t> bestScores;
    std::map<std::string, double> bestPercents;
    // Report ids whose "fail-once" answer has already failed. Scores and achievements share this
    // one set, keyed by id text.
    std::set<std::string> failedOnce;
    IHostChallengeDelegate* delegate = nullptr;
    // Script events that came before a delegate: (event, challenge index).
    std::vector<std::pair<int, int>> heldChallenges;
    std::vector<Pending> pending;
    // 0 means no timer is scheduled. Later schedules at most one timer, and that one timer serves
    // the whole queue.
    int timer = 0;
};

GameServiceState s_game;

const HostServicesGameService& Config()
{
    return g_HostServices.gameService;
}

// Each tick counts every pending answer down by one. An answer whose count started at 1, or at 0
// or below, runs on the first tick after it was queued.
void Tick(void*)
{
    // Answers may queue further answers: take the due ones first.
    std::vector<std::function<void()>> due;
    // Due answers are moved out and erased before any of them runs. An answer that calls Later
    // therefore only appends to pending, and the new entry waits for a later tick.
    for (auto it = s_game.pending.begin(); it != s_game.pending.end();) {
        if (--it->passes <= 0) {
            due.push_back(std::move(it->answer));
            it = s_game.pending.erase(it);
        } else {
            ++it;
        }
    }
    // The timer is dropped as soon as the queue empties, before the due answers run. If one of
    // those answers queues again, Later schedules a fresh timer.
    if (s_game.pending.empty() && s_game.timer != 0) {
        HostTimer_Invalidate(s_game.timer);
        s_game.timer = 0;
    }
    for (auto& answer : due) answer();
}

void Later(std::function<void()> answer)
{
    s_game.pending.push_back({Config().delayFrames, std::move(answer)});
    if (s_game.timer == 0) s_game.timer = HostTimer_Schedule(0, Tick, nullptr);
}

std::string LoginName()
{
    // Tries the password entry's name first, then the USER environment variable, then the fixed
    // text "player".
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_name != nullptr) return pw->pw_name;
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "player";
}

std::string Number(double n)
{
    std::ostringstream out;
    // Uses default stream formatting with six significant digits, so 12.5 prints as "12.5" and
    // 100.0 as "100".
    out << n;
    return out.str();
}

std::string Joined(const std::vector<std::string>& list)
{
    std::string out;
    // For example, {"a", "b"} becomes "a,b", and an empty list becomes an empty string.
    for (size_t i = 0; i < list.size(); ++i) out += (i > 0 ? "," : "") + list[i];
    return out;
}

// What a report of id comes to: "ok", "fail" or "hold".
std::string PostAnswer(const std::string& id)
{
    // Looks up the exact id first, then the "*" entry, then falls back to "ok".
    const auto& posts = Config().posts;
    auto it = posts.find(id);
    if (it == posts.end()) it = posts.find("*");
    std::string answer = it != posts.end() ? it->second : "ok";
    if (answer != "fail-once") return answer;
    // insert reports true only the first time an id is added, so the first fail-once report of an
    // id fails and every later one succeeds.
    return s_game.failedOnce.insert(id).second ? "fail" : "ok";
}

// Reports an answer later; "hold" never answers.
void Answer(const std::string& id, HostGameDone done, std::function<void()> onSuccess)
{
    std::string answer = PostAnswer(id);
    // With "hold", done and onSuccess are both dropped and never called.
    if (answer == "hold") return;
    Later([answer, done, onSuccess] {
        // Any answer other than "ok", including unknown text, reaches done as an error. onSuccess
        // runs before done, so a load started from done already sees the new best.
        if (answer == "ok") {
            onSuccess();
            done(nullptr);
        } else {
            std::string error = "The report was not accepted";
            done(&error);
        }
    });
}

bool IsFriend(const std::string& id)
{
    for (const HostGamePlayer& f : Config().friends)
        if (f.id == id) return true;
    return false;
}

// Every player the service knows: the local one, the friends, and those of
// the leaderboards and challenges.
std::optional<HostGamePlayer> FindPlayer(const std::string& id)
{
    // The search order is: the local player, then the friends, then the leaderboard entries (using
    // their alias), then the challenge players and issuers (using the id as the alias). The first
    // match wins. Only a configured friend can carry a photo path.
    if (id == HostGameService_PlayerId()) return HostGamePlayer{id, HostGameService_PlayerAlias(), ""};
    for (const HostGamePlayer& f : Config().friends)
        if (f.id == id) return f;
    for (const auto& [board, scores] : Config().leaderboards)
        for (const HostGameScore& s : scores)
            if (s.player == id) return HostGamePlayer{id, s.alias, ""};
    for (const HostGameChallenge& c : Config().challenges)
        if (c.player == id || c.issuer == id) return HostGamePlayer{id, id, ""};
    return std::nullopt;
}

std::vector<HostGameScore> Leaderboard(const std::string& id)
{
    std::vector<HostGameScore> scores;
    auto it = Config().leaderboards.find(id);
    // Without a best from this run, the configured board is returned with its order and ranks as
    // they stand.
    if (it != Config().leaderboards.end()) scores = it->second;
    auto best = s_game.bestScores.find(id);
    if (best == s_game.bestScores.end()) return scores;
    // The run's best score joins the board: ranks follow the scores again.
    std::string me = HostGameService_PlayerId();
    auto mine = std::find_if(scores.begin(), scores.end(), [&](const HostGameScore& s) { return s.player == me; });
    // The placeholder rank of 0 is overwritten below. A configured score higher than the run's
    // best is kept as it is.
    if (mine == scores.end()) scores.push_back({me, HostGameService_PlayerAlias(), best->second, 0});
    else mine->value = std::max(mine->value, best->second);
    // The stable sort keeps the configured order among equal values. For example, with [A 500, B
    // 300] and a best of 400 for the local player, who is not on the board, the result is A rank
    // 1, local player rank 2, B rank 3.
    std::stable_sort(scores.begin(), scores.end(),
                     [](const HostGameScore& a, const HostGameScore& b) { return a.value > b.value; });
    for (size_t i = 0; i < scores.size(); ++i) scores[i].rank = (int)i + 1;
    return scores;
}

bool ReadFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* error)
{
    std::string text;
    InputFileResult read;
    // Reads at most kHostGameMaxPhoto bytes. On failure, the error text is the path followed by
    // the reader's reason.
    if (!InputFile_Read(path.c_str(), kHostGameMaxPhoto, &text, &read)) {
        *error = path + ": " + read.Why();
        return false;
    }
    bytes->assign(text.begin(), text.end());
    return true;
}

}  // namespace

bool HostGameService_Supported()
{
    return Config().supported;
}

bool HostGameService_Authenticated()
{
    return Config().supported && s_game.authenticated;
}

std::string HostGameService_PlayerId()
{
    return Config().playerId;
}

std::string HostGameService_PlayerAlias()
{
    return Config().playerAlias ? *Config().playerAlias : LoginName();
}

void HostGameService_Authenticate(HostGameDone done)
{
    Later([done] {
        // Any sign-in setting other than "fail", including "view", counts as signed in here.
        s_game.authenticated = Config().signIn != "fail";
        if (s_game.authenticated) {
            done(nullptr);
        } else {
            std::string error = "The player did not sign in";
            done(&error);
        }
    });
}

void HostGameService_SetAuthenticateHandler(HostAuthenticateHandler handler)
{
    // A new handler replaces the old one. The queued answer checks for a handler when it runs, so
    // a handler cleared in the meantime hears nothing.
    s_game.handler = std::move(handler);
    Later([] {
        if (!s_game.handler) return;
        // "view" leaves the player signed out until HostGameService_SignInViewShown is called.
        // Unlike Authenticate, only "ok" signs in here; every other value is an error.
        if (Config().signIn == "view") {
            s_game.handler(true, nullptr);
            return;
        }
        s_game.authenticated = Config().signIn == "ok";
        if (s_game.authenticated) {
            s_game.handler(false, nullptr);
        } else {
            std::string error = "The player did not sign in";
            s_game.handler(false, &error);
        }
    });
}

void HostGameService_SignInViewShown()
{
    HostGameService_ShowView("sign-in");
    // Signs the player in whatever the configured answer is, and tells the handler without a view.
    Later([] {
        s_game.authenticated = true;
        if (s_game.handler) s_game.handler(false, nullptr);
    });
}

void HostGameService_ReportScore(const std::string& leaderboard, int64_t value, HostGameDone done)
{
    HostServices_Log("game-service post-score " + leaderboard + " " + std::to_string(value));
    Answer(leaderboard, std::move(done), [leaderboard, value] {
        auto it = s_game.bestScores.find(leaderboard);
        // Keeps only the highest accepted score for each leaderboard. Failed and held reports
        // leave it untouched.
        if (it == s_game.bestScores.end() || value > it->second) s_game.bestScores[leaderboard] = value;
    });
}

void HostGameService_ReportAchievement(const std::string& id, double percent, bool, HostGameDone done)
{
    HostServices_Log("game-service post-achievement " + id + " " + Number(percent));
    Answer(id, std::move(done), [id, percent] {
        auto it = s_game.bestPercents.find(id);
        if (it == s_game.bestPercents.end() || percent > it->second) s_game.bestPercents[id] = percent;
    });
}

void HostGameService_ResetAchievements(HostGameDone done)
{
    HostServices_Log("game-service reset");
    Later([done] {
        if (Config().resetFails) {
            std::string error = "The achievements could not be reset";
            done(&error);
            return;
        }
        // resetDone stays set until HostGameService_Reset, so later loads skip the configured
        // list. Only percents reported after the reset remain.
        s_game.resetDone = true;
        s_game.bestPercents.clear();
        done(nullptr);
    });
}

void HostGameService_ShowView(const char* kind)
{
    HostServices_Log(std::string("game-service show ") + kind);
}

void HostGameService_LoadAchievements(
    std::function<void(const std::vector<HostGameAchievement>*, const std::string*)> done)
{
    HostServices_Log("game-service load achievements");
    Later([done] {
        std::vector<HostGameAchievement> list;
        if (!s_game.resetDone) list = Config().achievements;
        // Run percents raise configured entries to whichever percent is higher. Ids that are not
        // configured are appended after the configured ones.
        for (const auto& [id, percent] : s_game.bestPercents) {
            auto it = std::find_if(list.begin(), list.end(), [&id = id](const HostGameAchievement& a) { return a.id == id; });
            if (it == list.end()) list.push_back({id, percent});
            else it->percent = std::max(it->percent, percent);
        }
        done(&list, nullptr);
    });
}

void HostGameService_LoadScores(const std::string& leaderboard, bool friendsOnly, int first, int length,
                                std::function<void(const std::vector<HostGameScore>*, const std::string*)> done)
{
    HostServices_Log("game-service load leaderboard " + leaderboard + " " + std::to_string(first) + " " +
                     std::to_string(length) + (friendsOnly ? " friends" : " all"));
    Later([leaderboard, friendsOnly, first, length, done] {
        std::vector<HostGameScore> scores, out;
        std::string me = HostGameService_PlayerId();
        for (const HostGameScore& s : Leaderboard(leaderboard))
            if (!friendsOnly || s.player == me || IsFriend(s.player)) scores.push_back(s);
        // A first below 1 counts as 1. For example, first = 3 and length = 2 take list positions 3
        // and 4 of the filtered list, while each rank still comes from the full board. A length of
        // 0 or less, or a start past the end, gives null scores and no error.
        size_t start = (size_t)std::max(first, 1) - 1;
        for (size_t i = start; i < scores.size() && (long)(i - start) < (long)length; ++i) out.push_back(scores[i]);
        done(out.empty() ? nullptr : &out, nullptr);
    });
}

void HostGameService_LoadPlayers(const std::vector<std::string>& ids,
                                 std::function<void(const std::vector<HostGamePlayer>*, const std::string*)> done)
{
    HostServices_Log("game-service load players " + Joined(ids));
    Later([ids, done] {
        std::vector<HostGamePlayer> players;
        for (const std::string& id : ids) {
            std::optional<HostGamePlayer> p = FindPlayer(id);
            // The first unknown id ends the load with an error, and the players already found are
            // discarded. An empty ids list answers with an empty, non-null list.
            if (!p) {
                std::string error = "No player with the identifier " + id;
                done(nullptr, &error);
                return;
            }
            players.push_back(*p);
        }
        done(&players, nullptr);
    });
}

void HostGameService_LoadFriendIds(std::function<void(const std::vector<std::string>*, const std::string*)> done)
{
    HostServices_Log("game-service load friends");
    Later([done] {
        std::vector<std::string> ids;
        for (const HostGamePlayer& f : Config().friends) ids.push_back(f.id);
        // With no friends configured, the answer is null ids and no error.
        done(ids.empty() ? nullptr : &ids, nullptr);
    });
}

void HostGameService_LoadPhoto(const std::string& player,
                               std::function<void(const std::vector<unsigned char>*, const std::string*)> done)
{
    HostServices_Log("game-service load photo " + player);
    Later([player, done] {
        std::optional<HostGamePlayer> p = FindPlayer(player);
        if (!p || p->photo.empty()) {
            done(nullptr, nullptr);
            return;
        }
        std::vector<unsigned char> bytes;
        std::string error;
        if (!ReadFile(p->photo, &bytes, &error)) done(nullptr, &error);
        else done(&bytes, nullptr);
    });
}

void HostGameService_LoadChallenges(
    std::function<void(const std::vector<HostGameChallenge>*, const std::string*)> done)
{
    HostServices_Log("game-service load challenges");
    Later([done] {
        // Returns a fresh copy of the configured list each time. The run's reports are not merged
        // in, and there is never an error.
        std::vector<HostGameChallenge> list = Config().challenges;
        done(&list, nullptr);
    });
}

void HostGameService_IssueChallenge(const HostGameChallenge& c)
{
    // Only logs the challenge; nothing is queued and no answer follows.
    HostServices_Log(std::string("game-service send-challenge ") +
                     (c.kind == kHostChallengeScore ? "score " : "achievement ") + c.identifier + " " +
                     std::to_string(c.score) + " " + c.player + " " + c.message);
}

namespace {

void DeliverChallenge(int event, const HostGameChallenge& c)
{
    // Requires a non-null delegate, which both callers ensure. Event values outside the four known
    // ones are ignored.
    IHostChallengeDelegate* d = s_game.delegate;
    switch (event) {
    case kHostChallengeReceived: d->LocalPlayerDidReceiveChallenge(c); break;
    case kHostChallengeCompleted: d->LocalPlayerDidCompleteChallenge(c); break;
    case kHostChallengeRemoteCompleted: d->RemotePlayerDidCompleteChallenge(c); break;
    case kHostChallengeSelected: d->LocalPlayerDidSelectChallenge(c); break;
    default: break;
    }
}

}  // namespace

void HostGameService_SetChallengeDelegate(IHostChallengeDelegate* delegate)
{
    s_game.delegate = delegate;
    if (delegate == nullptr) return;
    // The held list is swapped out before delivery, so events raised from inside the delegate's
    // callbacks are neither lost nor delivered twice. Held events go out in the order they
    // arrived, with indices already range-checked against the same configured list.
    std::vector<std::pair<int, int>> held;
    held.swap(s_game.heldChallenges);
    for (const auto& [event, index] : held) DeliverChallenge(event, Config().challenges[(size_t)index]);
}

IHostChallengeDelegate* HostGameService_ChallengeDelegate()
{
    return s_game.delegate;
}

bool HostGameService_ScriptChallenge(int event, int index)
{
    const auto& list = Config().challenges;
    // Rejects indices outside the configured list and events outside the range from Received to
    // Selected.
    if (index < 0 || (size_t)index >= list.size() || event < kHostChallengeReceived || event > kHostChallengeSelected)
        return false;
    if (s_game.delegate == nullptr) s_game.heldChallenges.push_back({event, index});
    else DeliverChallenge(event, list[(size_t)index]);
    return true;
}

void HostGameService_Reset()
{
    // The timer is cancelled before the state is replaced. Queued answers are discarded without
    // running, and the handler and the delegate are forgotten.
    if (s_game.timer != 0) HostTimer_Invalidate(s_game.timer);
    s_game = GameServiceState{};
}
