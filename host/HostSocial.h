// The social network's client library, simulated: the active session (open
// or closed, its granted permissions, its access token), opening it with
// read permissions or a login behaviour, new read or publish permissions,
// the user's own record, Graph requests and web dialogs. Answers come
// between frames (after the services file's "social.delay_frames" passes of
// the run loop), never inside a call, and come from the file's "social"
// section or its defaults; nothing contacts a network service.
//
// Logged (host/HostServices.h): "social login TYPE PERMISSIONS",
// "social permissions read|publish PERMISSIONS" (comma-joined),
// "social graph METHOD PATH", "social dialog NAME", "social logout".
// Parameter values and the token are never logged. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

struct json_object;

struct HostSocialError {
    std::string text;
    int code = 0;
    bool cancelled = false;  // the user cancelled (no need to tell them)
};

enum HostSessionState {
    kHostSessionOpen = 0,
    kHostSessionClosedLoginFailed = 1,
    kHostSessionClosed = 2,
};

// (state, error or null)
using HostSessionHandler = std::function<void(int state, const HostSocialError* error)>;
using HostSocialResult = std::function<void(json_object* result, const HostSocialError* error)>;
using HostPermissionsResult = std::function<void(const HostSocialError* error)>;
// (completed, result URL, error or null)
using HostDialogResult = std::function<void(bool completed, const std::string& url, const HostSocialError* error)>;

bool HostSocial_IsOpen();
std::vector<std::string> HostSocial_Permissions();
// The access token; empty without token data.
std::string HostSocial_AccessToken();
// Closes the active session and clears its token; the session's handler
// hears "closed" at once.
void HostSocial_Close();
// The same, asked for by the player (logged).
void HostSocial_Logout();

// Opens the active session (behaviour 0 the default path, else the login
// behaviour); type is the game's login type, for the log. The handler stays
// the session's and hears every later state change.
void HostSocial_Open(const std::vector<std::string>& permissions, int type, HostSessionHandler handler);
void HostSocial_RequestPermissions(const std::vector<std::string>& permissions, bool publish,
                                   HostPermissionsResult done);
void HostSocial_FetchMe(HostSocialResult done);
void HostSocial_Graph(const std::string& path, const std::string& method,
                      const std::map<std::string, std::string>& params, HostSocialResult done);
void HostSocial_Dialog(const std::string& name, const std::map<std::string, std::string>& params,
                       HostDialogResult done);

void HostSocial_Reset();
