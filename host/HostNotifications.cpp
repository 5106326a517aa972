/*
 * Keeps one file-local notification state: the delegate, the scheduled local notifications in
 * order, the badge, a pending registration timer and a key counter. Each scheduled notification
 * gets a host timer. The timer's callback finds the notification by key, because cancels shift
 * positions, then removes it and tells the delegate. Registration is answered by a zero-delay
 * timer from the services configuration. Remote user info, whether it comes from configuration, a
 * file or text, is checked and compacted by one JSON routine before the delegate sees it.
 */
#include "host/HostNotifications.h"

#include <json-c/json.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Base/InputFile.h"
#include "host/HostApp.h"
#include "host/HostDevice.h"
#include "host/HostServices.h"

namespace {

struct NotificationState {
    IHostNotificationDelegate* delegate = nullptr;
    std::vector<HostLocalNotification> scheduled;
    int badge = 0;
    // 0 while no registration answer is pending; RegisterForRemote tests this so it does not
    // schedule a second answer.
    int registerTimer = 0;
    // The last key handed out. Keys start at 1 and increase, so the key left in a stale timer does
    // not match a newer notification.
    int nextKey = 0;
};

NotificationState s_centre;

// "<xxxxxxxx xxxxxxxx ...>" from the device identifier.
std::string DefaultToken()
{
    // Adds a space before every eighth character after the first; the id "0a1b2c3d4e5f" gives
    // "<0a1b2c3d 4e5f>".
    std::string id = HostDevice_UniqueId(), out = "<";
    for (size_t i = 0; i < id.size(); ++i) {
        if (i > 0 && i % 8 == 0) out += ' ';
        out += id[i];
    }
    return out + ">";
}

void AnswerRegistration(void*)
{
    // The timer is cleared first so a later RegisterForRemote can schedule a new answer; with no
    // delegate the answer is dropped.
    HostTimer_Invalidate(s_centre.registerTimer);
    s_centre.registerTimer = 0;
    if (s_centre.delegate == nullptr) return;
    const HostServicesNotifications& config = g_HostServices.notifications;
    // A configured error wins over any token, and an empty token falls back to the one built from
    // the device id.
    if (!config.registerError.empty())
        s_centre.delegate->DidFailToRegisterForRemoteNotifications(config.registerError);
    else
        s_centre.delegate->DidRegisterForRemoteNotifications(config.token.empty() ? DefaultToken() : config.token);
}

void Fire(void* user)
{
    // The key was packed into the timer's user pointer by Schedule.
    int key = (int)(intptr_t)user;
    for (size_t i = 0; i < s_centre.scheduled.size(); ++i) {
        if (s_centre.scheduled[i].key != key) continue;
        // The notification is copied before it is erased, so its body and data outlive the vector
        // element for the delegate call.
        HostLocalNotification n = s_centre.scheduled[i];
        HostTimer_Invalidate(n.timer);
        s_centre.scheduled.erase(s_centre.scheduled.begin() + (long)i);
        if (s_centre.delegate != nullptr) s_centre.delegate->DidReceiveLocalNotification(n.body, n.data);
        return;
    }
}

// Compact JSON of an object text; false with the parser's complaint.
bool UserInfo(const std::string& text, std::string* out)
{
    // Size is checked before parsing. ScriptRemote reads one byte past the limit so that an
    // oversized file fails here.
    if (text.size() > kHostNotificationMaxUserInfo) {
        *out = "The user info is larger than 64 KiB";
        return false;
    }
    json_tokener* tok = json_tokener_new_ex(64);
    // Strict mode refuses non-standard JSON and invalid UTF-8.
    json_tokener_set_flags(tok, JSON_TOKENER_STRICT | JSON_TOKENER_VALIDATE_UTF8);
    json_object* v = json_tokener_parse_ex(tok, text.c_str(), (int)text.size());
    json_tokener_error e = json_tokener_get_error(tok);
    json_tokener_free(tok);
    // Only a complete parse that yields an object succeeds; a valid array or number gets its own
    // message.
    bool ok = v != nullptr && e == json_tokener_success && json_object_get_type(v) == json_type_object;
    if (ok) *out = json_object_to_json_string_ext(v, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
    else if (v != nullptr && e == json_tokener_success) *out = "The user info is not a JSON object";
    else *out = std::string("The user info is not JSON: ") +
                (e == json_tokener_continue ? "unexpected end of data" : json_tokener_error_desc(e));
    json_object_put(v);
    return ok;
}

}  // namespace

void HostNotifications_SetDelegate(IHostNotificationDelegate* delegate)
{
    s_centre.delegate = delegate;
}

void HostNotifications_RegisterForRemote()
{
    // A request made while one is pending is ignored, so the delegate hears one answer.
    if (s_centre.registerTimer == 0) s_centre.registerTimer = HostTimer_Schedule(0, AnswerRegistration, nullptr);
}

void HostNotifications_Schedule(const std::string& body, const std::optional<std::string>& data, int seconds,
                                int badge)
{
    // A negative delay is treated as 0.
    if (seconds < 0) seconds = 0;
    HostServices_Log("notification schedule " + std::to_string(seconds) + " " + body);
    HostLocalNotification n;
    n.body = body;
    n.data = data;
    n.badge = badge;
    // Kept for listing only; the timer, not this value, triggers delivery.
    n.fireTime = HostClock_Seconds() + seconds;
    n.key = ++s_centre.nextKey;
    n.timer = HostTimer_Schedule(seconds, Fire, (void*)(intptr_t)n.key);
    s_centre.scheduled.push_back(n);
}

int HostNotifications_Count()
{
    return (int)s_centre.scheduled.size();
}

const HostLocalNotification* HostNotifications_At(int position)
{
    if (position < 0 || position >= (int)s_centre.scheduled.size()) return nullptr;
    return &s_centre.scheduled[(size_t)position];
}

bool HostNotifications_Cancel(int position)
{
    // Positions are current indices, which shift down after every cancel or fire.
    if (position < 0 || position >= (int)s_centre.scheduled.size()) return false;
    HostServices_Log("notification cancel " + std::to_string(position));
    HostTimer_Invalidate(s_centre.scheduled[(size_t)position].timer);
    s_centre.scheduled.erase(s_centre.scheduled.begin() + position);
    return true;
}

int HostNotifications_Badge()
{
    return s_centre.badge;
}

void HostNotifications_SetBadge(int badge)
{
    s_centre.badge = badge;
    HostServices_Log("badge " + std::to_string(badge));
}

bool HostNotifications_LaunchLocal(std::string* body, std::optional<std::string>* data)
{
    const HostServicesNotifications& config = g_HostServices.notifications;
    // False means the configuration names no launch notification.
    if (!config.launchLocal) return false;
    *body = config.launchBody;
    *data = config.launchData;
    return true;
}

bool HostNotifications_LaunchRemote(bool* ok, std::string* userInfoOrError)
{
    const HostServicesNotifications& config = g_HostServices.notifications;
    // The text goes through the same validation as delivered remote notifications, so *ok can be
    // false while the function returns true.
    if (!config.launchRemote) return false;
    *ok = UserInfo(*config.launchRemote, userInfoOrError);
    return true;
}

void HostNotifications_DeliverRemoteText(const std::string& text)
{
    std::string info;
    // The delegate is told even when parsing fails, with the error text in place of the user info.
    bool ok = UserInfo(text, &info);
    if (s_centre.delegate != nullptr) s_centre.delegate->DidReceiveRemoteNotification(ok, info);
}

void HostNotifications_ScriptRemote(const std::string& path)
{
    // One byte past the bound is enough for the user info to say it is too
    // large.
    std::string text;
    bool more = false;
    InputFileResult read;
    // A read failure reaches the delegate as a failed remote notification that names the path.
    if (!InputFile_ReadHead(path.c_str(), kHostNotificationMaxUserInfo + 1, &text, &more, &read)) {
        if (s_centre.delegate != nullptr)
            s_centre.delegate->DidReceiveRemoteNotification(false, "The user info file cannot be read: " + path);
        return;
    }
    HostNotifications_DeliverRemoteText(text);
}

void HostNotifications_Reset()
{
    // Timers are invalidated before the state is wiped, because their callbacks read s_centre.
    for (const HostLocalNotification& n : s_centre.scheduled) HostTimer_Invalidate(n.timer);
    if (s_centre.registerTimer != 0) HostTimer_Invalidate(s_centre.registerTimer);
    // This also clears the delegate, the badge and the key counter.
    s_centre = NotificationState{};
}
