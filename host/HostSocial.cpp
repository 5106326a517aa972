/*
 * Simulates the social session with one module-level state and a queue of deferred answers. Every
 * request except FetchMe logs itself and then hands a closure to Later, which queues it with the
 * configured number of passes and starts a timer. Tick counts each queued answer down and runs the
 * ones that reach zero, so results never arrive inside the calling function. Answers read
 * g_HostServices.social when they run, not when they are queued. The handler given to
 * HostSocial_Open is kept for later state changes, such as the closed report from
 * HostSocial_Close.
 */
#include "host/HostSocial.h"

#include <json-c/json.h>

#include <algorithm>

#include "host/HostApp.h"
#include "host/HostServices.h"

namespace {

// passes is the number of Tick runs left before answer is called.
struct Pending {
    int passes;
    std::function<void()> answer;
};

struct SocialState {
    bool open = false;
    std::vector<std::string> granted;
    // Decides whether AccessToken hands out the configured token; it is set on a successful open
    // and cleared on close.
    bool tokenData = false;
    HostSessionHandler handler;
    std::vector<Pending> pending;
    // The scheduled timer's id, or 0 when none is running.
    int timer = 0;
};

SocialState s_social;

// Codes carried in HostSocialError: 2 when the user cancelled or denied, 1 for every other
// failure.
constexpr int kErrorCancelled = 2;
constexpr int kErrorOther = 1;

std::string Joined(const std::vector<std::string>& list)
{
    std::string out;
    // {"email","user_friends"} gives "email,user_friends"; an empty list gives "".
    for (size_t i = 0; i < list.size(); ++i) out += (i > 0 ? "," : "") + list[i];
    return out;
}

void Tick(void*)
{
    // Answers may queue further answers: take the due ones first.
    std::vector<std::function<void()>> due;
    for (auto it = s_social.pending.begin(); it != s_social.pending.end();) {
        // The count is decremented before the test, so a delay of 0 or less still waits for one
        // Tick.
        if (--it->passes <= 0) {
            due.push_back(std::move(it->answer));
            it = s_social.pending.erase(it);
        } else {
            ++it;
        }
    }
    // The timer stops once nothing is queued. An answer run below that queues more finds timer 0,
    // so Later schedules a new one.
    if (s_social.pending.empty() && s_social.timer != 0) {
        HostTimer_Invalidate(s_social.timer);
        s_social.timer = 0;
    }
    // Due answers run only after the queue has been updated, so one that calls Later just adds to
    // pending and does not disturb the loop above.
    for (auto& answer : due) answer();
}

void Later(std::function<void()> answer)
{
    // The delay is read when the answer is queued, so answers already waiting keep their count.
    s_social.pending.push_back({g_HostServices.social.delayFrames, std::move(answer)});
    if (s_social.timer == 0) s_social.timer = HostTimer_Schedule(0, Tick, nullptr);
}

json_object* UserRecord()
{
    const HostServicesSocial& c = g_HostServices.social;
    json_object* me = json_object_new_object();
    json_object_object_add(me, "id", json_object_new_string(c.userId.c_str()));
    // The name falls back to the user id when the file gives none.
    json_object_object_add(me, "name", json_object_new_string(c.userName.value_or(c.userId).c_str()));
    return me;
}

}  // namespace

bool HostSocial_IsOpen()
{
    return s_social.open;
}

std::vector<std::string> HostSocial_Permissions()
{
    return s_social.granted;
}

std::string HostSocial_AccessToken()
{
    return s_social.tokenData ? g_HostServices.social.token : std::string();
}

void HostSocial_Logout()
{
    HostServices_Log("social logout");
    HostSocial_Close();
}

void HostSocial_Close()
{
    bool wasOpen = s_social.open;
    s_social.open = false;
    s_social.tokenData = false;
    s_social.granted.clear();
    if (wasOpen && s_social.handler) s_social.handler(kHostSessionClosed, nullptr);
}

void HostSocial_Open(const std::vector<std::string>& permissions, int type, HostSessionHandler handler)
{
    HostServices_Log("social login " + std::to_string(type) + " " + Joined(permissions));
    // The handler is replaced at once, even while an earlier login's answer is still waiting; that
    // answer then reports to the new handler.
    s_social.handler = std::move(handler);
    Later([permissions] {
        const HostServicesSocial& c = g_HostServices.social;
        // Any login value other than "open" fails: "cancel" as a cancellation with code 2,
        // anything else with code 1. The session state is left as it was.
        if (c.login != "open") {
            HostSocialError e;
            e.cancelled = c.login == "cancel";
            e.code = e.cancelled ? kErrorCancelled : kErrorOther;
            e.text = e.cancelled ? "The user cancelled the login" : "The login failed";
            if (s_social.handler) s_social.handler(kHostSessionClosedLoginFailed, &e);
            return;
        }
        s_social.open = true;
        s_social.tokenData = true;
        // A granted list in the file replaces the requested permissions. Otherwise public_profile
        // comes first, then each requested one, skipping empty and repeated names:
        // {"email","public_profile",""} gives {"public_profile","email"}.
        if (c.granted) {
            s_social.granted = *c.granted;
        } else {
            s_social.granted = {"public_profile"};
            for (const std::string& p : permissions)
                if (!p.empty() && std::find(s_social.granted.begin(), s_social.granted.end(), p) == s_social.granted.end())
                    s_social.granted.push_back(p);
        }
        if (s_social.handler) s_social.handler(kHostSessionOpen, nullptr);
    });
}

void HostSocial_RequestPermissions(const std::vector<std::string>& permissions, bool publish,
                                   HostPermissionsResult done)
{
    HostServices_Log(std::string("social permissions ") + (publish ? "publish " : "read ") + Joined(permissions));
    Later([permissions, done] {
        const auto& answers = g_HostServices.social.permissions;
        HostSocialError e;
        bool failed = false;
        // Permissions the file does not name count as granted. The first "deny" or "error" in list
        // order becomes the error: with user_friends denied, {"email","user_friends"} gives "The
        // user denied user_friends", code 2, cancelled.
        for (const std::string& p : permissions) {
            auto it = answers.find(p);
            std::string a = it != answers.end() ? it->second : "grant";
            if (a == "deny" && !failed) {
                e = {"The user denied " + p, kErrorCancelled, true};
                failed = true;
            } else if (a == "error" && !failed) {
                e = {"The request for " + p + " failed", kErrorOther, false};
                failed = true;
            }
        }
        // Nothing is added to the granted list when any permission fails.
        if (!failed)
            for (const std::string& p : permissions)
                if (std::find(s_social.granted.begin(), s_social.granted.end(), p) == s_social.granted.end())
                    s_social.granted.push_back(p);
        done(failed ? &e : nullptr);
    });
}

void HostSocial_FetchMe(HostSocialResult done)
{
    Later([done] {
        json_object* me = UserRecord();
        done(me, nullptr);
        // The record is released after done returns, so a callback that keeps it must take its own
        // reference.
        json_object_put(me);
    });
}

void HostSocial_Graph(const std::string& path, const std::string& method, const std::map<std::string, std::string>&,
                      HostSocialResult done)
{
    HostServices_Log("social graph " + method + " " + path);
    std::string key = method + " " + path;
    Later([key, done] {
        const auto& graph = g_HostServices.social.graph;
        auto it = graph.find(key);
        json_object* result = nullptr;
        if (it != graph.end()) {
            // A configured answer for the exact "METHOD path" takes precedence over the built-in
            // "GET me" record.
            result = json_tokener_parse(it->second.c_str());
        } else if (key == "GET me") {
            result = UserRecord();
        } else {
            HostSocialError e{"No answer for the Graph request " + key, kErrorOther, false};
            done(nullptr, &e);
            return;
        }
        json_object* error = nullptr;
        // An object whose only member is a string "error" is turned into an error: {"error":"x"}
        // gives the text "x" with code 1. An object with more members is passed on as a result.
        if (json_object_get_type(result) == json_type_object && json_object_object_length(result) == 1 &&
            json_object_object_get_ex(result, "error", &error) && json_object_get_type(error) == json_type_string) {
            HostSocialError e{json_object_get_string(error), kErrorOther, false};
            done(nullptr, &e);
        } else {
            done(result, nullptr);
        }
        json_object_put(result);
    });
}

void HostSocial_Dialog(const std::string& name, const std::map<std::string, std::string>&, HostDialogResult done)
{
    HostServices_Log("social dialog " + name);
    Later([name, done] {
        const auto& dialogs = g_HostServices.social.dialogs;
        auto it = dialogs.find(name);
        // A dialog the file does not name, or names with null, reports not completed with an empty
        // URL; otherwise it reports completed with its URL.
        if (it == dialogs.end() || !it->second) done(false, "", nullptr);
        else done(true, *it->second, nullptr);
    });
}

void HostSocial_Reset()
{
    // Queued answers are dropped without running, and the session handler is forgotten.
    if (s_social.timer != 0) HostTimer_Invalidate(s_social.timer);
    s_social = SocialState{};
}
