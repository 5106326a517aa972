// The notification centre of the host, simulated: registration for remote
// notifications (answered between frames with the device token or the
// services file's "notifications.register_error"), the list of scheduled
// local notifications in scheduling order (listed and cancelled by
// position), the icon badge, the notifications the application was launched
// with ("notifications.launch") and remote notifications from the input
// script. A local notification whose fire time passes while the application
// runs is delivered to the delegate as received while running and leaves
// the list. Scheduled notifications live for the run only; nothing is shown
// on the desktop and nothing contacts a network service.
//
// Logged (host/HostServices.h): "notification schedule SECONDS BODY",
// "notification cancel POSITION", "badge N". Main thread only.
#pragma once

#include <optional>
#include <string>

// A remote notification's user info may not exceed this.
constexpr size_t kHostNotificationMaxUserInfo = 64 << 10;

class IHostNotificationDelegate {
public:
    virtual ~IHostNotificationDelegate() = default;
    // The token's description, e.g. "<0a1b2c3d 4e5f>".
    virtual void DidRegisterForRemoteNotifications(const std::string& tokenDescription) = 0;
    virtual void DidFailToRegisterForRemoteNotifications(const std::string& error) = 0;
    virtual void DidReceiveLocalNotification(const std::string& body, const std::optional<std::string>& data) = 0;
    // The user info as compact JSON text (ok), or why it cannot be read.
    virtual void DidReceiveRemoteNotification(bool ok, const std::string& userInfoOrError) = 0;
};

void HostNotifications_SetDelegate(IHostNotificationDelegate* delegate);

// Asks for remote notifications; the answer comes on the next pass of the
// run loop.
void HostNotifications_RegisterForRemote();

struct HostLocalNotification {
    std::string body;
    std::optional<std::string> data;  // the "ntf_data" user info
    int badge = 0;
    double fireTime = 0;  // HostClock_Seconds
    int timer = 0;  // the host timer that fires it
    int key = 0;    // names it to that timer
};

// Schedules a local notification seconds from now (badge: the number it
// sets on the icon).
void HostNotifications_Schedule(const std::string& body, const std::optional<std::string>& data, int seconds,
                                int badge);
int HostNotifications_Count();
// The notification at a position of the list, or null.
const HostLocalNotification* HostNotifications_At(int position);
// False when there is none at that position.
bool HostNotifications_Cancel(int position);

int HostNotifications_Badge();
void HostNotifications_SetBadge(int badge);

// The notifications the application was launched with (the services file).
bool HostNotifications_LaunchLocal(std::string* body, std::optional<std::string>* data);
bool HostNotifications_LaunchRemote(bool* ok, std::string* userInfoOrError);

// A remote notification whose user info is the JSON object of a file (at
// most 64 KiB; anything else reaches the delegate as a failure).
void HostNotifications_ScriptRemote(const std::string& path);
// The same for a text (tests).
void HostNotifications_DeliverRemoteText(const std::string& text);

void HostNotifications_Reset();
