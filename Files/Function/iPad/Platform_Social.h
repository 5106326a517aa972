// The social network's client as the facebook_* built-ins reach it: login
// status ("IDLE", "PROCESSING", "AUTHORISED", "FAILED"), the user id and
// access token, read and publish permission requests (one at a time, ids
// from 1; the answer is a Social event, 70, with "requestId", "type"
// "facebook_permission_request" and "result" "granted", "denied" or
// "error"), Graph requests and web dialogs whose answers are written into a
// ds_map game code passes in (JSON objects as nested ds_maps and ds_lists,
// texts cut to 255 bytes at a character boundary). Over the host's
// simulated client library (host/HostSocial.h); answers come between
// frames. Main thread only.
#pragma once

#include <string>
#include <vector>

// One request parameter.
struct FacebookParamPair {
    std::string key;
    std::string value;
};

void Facebook_Init();
// Adds "public_profile" when the permissions lack it.
void Facebook_Login(const std::vector<std::string>& permissions, int type);
void Facebook_Logout();
std::string Facebook_GetAccessToken();
std::string Facebook_GetUserId();
std::string Facebook_GetStatus();
bool Facebook_CheckPermission(const std::string& permission);
// The request's id, or -1 (no open session, or a request in progress).
int Facebook_RequestPermissions(const std::vector<std::string>& permissions, bool publish);
void Facebook_ShowDialog(const std::string& name, const std::vector<FacebookParamPair>& pairs, int map);
void Facebook_GraphRequest(const std::string& path, const std::string& method,
                           const std::vector<FacebookParamPair>& pairs, int map);
// Raises the map as the Social event (70).
void Facebook_PostAsyncMap(int map);
// Back to "IDLE", no user id, no request in progress, ids from 1 (tests).
void Facebook_Reset();
