// The social network for game code: the client (login status, user id,
// permission requests, Graph requests and web dialogs, their answers turned
// into ds_maps and ds_lists) over the host's simulated client library
// (host/HostSocial.h), and the facebook_* built-ins (family 11).
#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Base/MathHelpers.h"
#include "Code/ErrorReport.h"
#include "Function/iPad/Platform_Builtin.h"
#include "Function/iPad/Platform_Social.h"
#include "Function/iPad/Vexa_FunctionsM.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Support/Support_Async.h"
#include "Support/Support_AsyncEvents.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSList.h"
#include "Support/Support_DSMap.h"
#include "Support/Support_DSNative.h"
#include "host/HostSocial.h"

namespace {

// The most bytes Cut keeps by default, for each key and value passed to or from the client.
constexpr size_t kPairText = 255;  // characters of a parameter's key or value

// Status is one of IDLE, PROCESSING, AUTHORISED or FAILED, as set in this file. userId stays empty
// until the user record is fetched. The flag allows only one permission request to be pending, and
// the counter numbers those requests.
struct SocialState {
    std::string status = "IDLE";
    std::string userId;
    bool permissionRequestInProgress = false;
    int permissionRequestCounter = 0;
};

// Shared by the client functions and the callbacks they hand to the host library; Facebook_Reset
// restores the defaults.
SocialState g_Social;

void Log(const std::string& text)
{
    DebugConsole->Output("%s\n", text.c_str());
}

// The first characters of text, at most max bytes, cut at a character
// boundary.
std::string Cut(const std::string& text, size_t max = kPairText)
{
    // Text within the limit is returned unchanged.
    if (text.size() <= max) return text;
    // Steps back while the byte at n is a UTF-8 continuation byte (10xxxxxx), so a multi-byte
    // character is never split. For example, with max 255 and a two-byte character at bytes 254
    // and 255, n becomes 254 and 254 bytes are kept.
    size_t n = max;
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

void SetStatus(const char* status)
{
    DebugConsole->Output("Setting login status to %s\n", status);
    g_Social.status = status;
}

// ---- JSON into ds_maps and ds_lists ----

void ExtractArray(json_object* array, int list);

// Each member of the JSON object becomes a map entry under its key, cut to 255 bytes. Arrays
// become new ds_lists and objects become new ds_maps, both filled recursively, and strings are
// cut. Numbers and booleans become whole numbers, and other kinds are skipped.
void ExtractObject(json_object* object, int map)
{
    CDS_Map* m = DSMap_Get(map);
    json_object_object_foreach(object, rawKey, value)
    {
        // A handle that names no map ends the walk.
        if (m == nullptr) return;
        std::string key = Cut(rawKey);
        switch (json_object_get_type(value)) {
        case json_type_array: {
            int list = DSList_CreateC();
            m->AddCValue(key.c_str(), nullptr, list);
            DebugConsole->Output("Added ds_list %d to ds_map %d for key %s\n", list, map, key.c_str());
            ExtractArray(value, list);
            break;
        }
        case json_type_object: {
            int inner = DSMap_CreateC();
            // The map pointer is looked up again after a map is created, and again after every
            // member, so each write uses a lookup made after the last creation.
            m = DSMap_Get(map);
            m->AddCValue(key.c_str(), nullptr, inner);
            ExtractObject(value, inner);
            DebugConsole->Output("Added new ds_map %d to ds_map %d for key %s\n", inner, map, key.c_str());
            break;
        }
        case json_type_string: {
            std::string text = Cut(json_object_get_string(value));
            m->AddCValue(key.c_str(), text.c_str(), 0);
            DebugConsole->Output("Added %s to ds_map %d for key %s\n", text.c_str(), map, key.c_str());
            break;
        }
        case json_type_int:
        case json_type_double:
        case json_type_boolean: {
            // Truncates toward zero: 3.9 gives 3, -2.5 gives -2, true gives 1.
            double n = std::trunc(json_object_get_double(value));
            m->AddCValue(key.c_str(), nullptr, n);
            DebugConsole->Output("Added %d to ds_map %d for key %s\n", (int)n, map, key.c_str());
            break;
        }
        default: break;
        }
        m = DSMap_Get(map);
    }
}

// Elements are added in order. Nested arrays and objects are added as the handles of new lists and
// maps, and strings are cut. Unlike ExtractObject, numbers and booleans are not added.
void ExtractArray(json_object* array, int list)
{
    size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n; ++i) {
        json_object* value = json_object_array_get_idx(array, i);
        switch (json_object_get_type(value)) {
        case json_type_array: {
            int inner = DSList_CreateC();
            DSList_AddRealC(list, inner);
            DebugConsole->Output("Added ds_list %d to ds_list %d\n", inner, list);
            ExtractArray(value, inner);
            break;
        }
        case json_type_object: {
            int inner = DSMap_CreateC();
            DSList_AddRealC(list, inner);
            ExtractObject(value, inner);
            DebugConsole->Output("Added ds_map %d to ds_list %d\n", inner, list);
            break;
        }
        case json_type_string: {
            std::string text = Cut(json_object_get_string(value));
            DSList_AddStringC(list, text.c_str());
            DebugConsole->Output("Added %s to ds_list %d\n", text.c_str(), list);
            break;
        }
        default: break;
        }
    }
}

// ---- The client ----

void MakeRequestForUserData()
{
    // An error is only logged. A record with an "id" member sets userId; without one, userId is
    // left as it was.
    HostSocial_FetchMe([](json_object* record, const HostSocialError* error) {
        if (error != nullptr) {
            Log("error " + error->text);
            return;
        }
        Log(std::string("user info: ") + json_object_to_json_string_ext(record, JSON_C_TO_STRING_PLAIN));
        json_object* id;
        if (json_object_object_get_ex(record, "id", &id)) g_Social.userId = json_object_get_string(id);
    });
}

// Closes the host session and marks the login FAILED, whether or not the user cancelled.
void HandleAuthError(const HostSocialError& e)
{
    Log("Facebook Auth Error");
    Log(e.text);
    if (e.cancelled) Log("User cancelled login");
    HostSocial_Close();
    SetStatus("FAILED");
}

// The session callback given to HostSocial_Open. An error takes precedence over the state. An open
// session fetches the user record only while no id is known, and every other state sets IDLE
// without clearing userId.
void SessionStateChanged(int state, const HostSocialError* error)
{
    if (error != nullptr) {
        HandleAuthError(*error);
        return;
    }
    if (state == kHostSessionOpen) {
        SetStatus("AUTHORISED");
        if (g_Social.userId.empty()) MakeRequestForUserData();
    } else {
        Log("Session closed");
        SetStatus("IDLE");
    }
}

void ReturnPermissionRequestResult(int id, const char* result, const HostSocialError* error)
{
    // The map always holds requestId, type and result. The error fields are added only when an
    // error is passed, and the map is then posted as a social async event.
    int map = CreateDsMap({{"requestId", (double)id, nullptr},
                           {"type", 0, "facebook_permission_request"},
                           {"result", 0, result}});
    if (error != nullptr) {
        DSMap_AddStringByIndex(map, "error", error->text.c_str());
        DSMap_AddRealByIndex(map, "error_code", error->code);
    }
    Facebook_PostAsyncMap(map);
}

// Duplicate keys keep the later pair's value.
std::map<std::string, std::string> ParamsOf(const std::vector<FacebookParamPair>& pairs)
{
    std::map<std::string, std::string> params;
    for (const FacebookParamPair& p : pairs) params[p.key] = p.value;
    return params;
}

// Percent-decoding of a URL's query part.
std::string Decode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' becomes a byte only when two hex digits follow, so "%41" gives 'A', while "%4" at
        // the end or "%zz" is copied as it stands. '+' is not turned into a space.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit((unsigned char)text[i + 1]) &&
            std::isxdigit((unsigned char)text[i + 2])) {
            out += (char)std::stoi(text.substr(i + 1, 2), nullptr, 16);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Empty pieces are kept: "a&&b" gives "a", "", "b", and "" gives one empty piece. Letting i reach
// text.size() pushes the last piece.
std::vector<std::string> Split(const std::string& text, char at)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == at) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The answer must have at least two '&' pieces. The first piece with '=' becomes a map entry, next
// to "to", which holds a new list of the values of the later pieces. For example,
// "request=12&to=4&to=5" gives request "12" and to ["4", "5"]. Values here are not
// percent-decoded.
void ParseInviteDialogResult(const std::string& url, int map)
{
    std::vector<std::string> parts = Split(url, '&');
    if (parts.size() < 2) return;
    int list = DSList_CreateC();
    bool first = true;
    for (const std::string& part : parts) {
        size_t eq = part.find('=');
        if (eq == std::string::npos) continue;
        if (first) {
            DSMap_AddStringByIndex(map, Cut(part.substr(0, eq)).c_str(), Cut(part.substr(eq + 1)).c_str());
            DSMap_AddRealByIndex(map, "to", list);
            first = false;
        } else {
            DSList_AddStringC(list, Cut(part.substr(eq + 1)).c_str());
        }
    }
}

void WriteURLParams(const std::string& url, int map)
{
    size_t q = url.find('?');
    // A URL without '?' is taken as the query itself.
    std::string query = q == std::string::npos ? url : url.substr(q + 1);
    json_object* params = json_object_new_object();
    for (const std::string& part : Split(query, '&')) {
        size_t eq = part.find('=');
        if (eq == std::string::npos) continue;
        // Keys and values are decoded and then stored through ExtractObject, so each value becomes
        // a string cut to 255 bytes. Pieces without '=' are skipped.
        json_object_object_add(params, Decode(part.substr(0, eq)).c_str(),
                               json_object_new_string(Decode(part.substr(eq + 1)).c_str()));
    }
    ExtractObject(params, map);
    // Frees the temporary object once its members have been copied into the map.
    json_object_put(params);
}

void ClearMap(int map)
{
    // A negative handle means the caller gave no map.
    if (map >= 0) DSMap_ClearC(map);
}

}  // namespace

// ---- C entry points ----

void Facebook_Init() {}

void Facebook_Login(const std::vector<std::string>& permissions, int type)
{
    DebugConsole->Output("FacebookLogin:%d\n", type);
    std::vector<std::string> list = permissions;
    // public_profile is always among the requested permissions.
    if (std::find(list.begin(), list.end(), "public_profile") == list.end()) list.push_back("public_profile");
    // With the session already open, the status becomes AUTHORISED at once and the host library is
    // not called.
    if (HostSocial_IsOpen()) {
        Log("facebook_login: session already open");
        SetStatus("AUTHORISED");
        return;
    }
    SetStatus("PROCESSING");
    // Types 1 to 5 are logged as behaviour type - 1, but the type itself is passed to the host
    // unchanged.
    if (type >= 1 && type <= 5) DebugConsole->Output("Login with behaviour:%d\n", type - 1);
    HostSocial_Open(list, type, SessionStateChanged);
}

void Facebook_Logout()
{
    // Only the host session is closed here; g_Social is not changed.
    HostSocial_Logout();
}

std::string Facebook_GetAccessToken()
{
    return HostSocial_AccessToken();
}

std::string Facebook_GetUserId()
{
    return g_Social.userId;
}

std::string Facebook_GetStatus()
{
    return g_Social.status;
}

// Needs an open session. It logs the granted permissions joined by commas and looks for an exact
// match.
bool Facebook_CheckPermission(const std::string& permission)
{
    if (!HostSocial_IsOpen()) {
        Log("Facebook session must be open to query permissions");
        return false;
    }
    std::vector<std::string> granted = HostSocial_Permissions();
    std::string list;
    for (const std::string& g : granted) list += (list.empty() ? "" : ",") + g;
    Log("fb permissions: " + list);
    return std::find(granted.begin(), granted.end(), permission) != granted.end();
}

int Facebook_RequestPermissions(const std::vector<std::string>& permissions, bool publish)
{
    if (!HostSocial_IsOpen()) {
        Log("Session must be open to request permissions");
        return -1;
    }
    if (g_Social.permissionRequestInProgress) {
        Log("Permissions request already in progress...");
        return -1;
    }
    // The id is taken before the check, so every accepted call gets a new id, even when nothing is
    // missing.
    int id = ++g_Social.permissionRequestCounter;
    std::vector<std::string> granted = HostSocial_Permissions(), missing;
    for (const std::string& p : permissions)
        if (std::find(granted.begin(), granted.end(), p) == granted.end()) missing.push_back(p);
    // When everything is already granted, the id is returned without a request or an async event.
    if (missing.empty()) return id;
    // Cleared only in the callback, so further requests give -1 until the host answers.
    g_Social.permissionRequestInProgress = true;
    if (!publish) DebugConsole->Output("requestReadPermissions: %d %d\n", (int)missing.size(), id);
    HostSocial_RequestPermissions(missing, publish, [id](const HostSocialError* error) {
        if (error == nullptr) {
            Log("new permissions granted");
            ReturnPermissionRequestResult(id, "granted", nullptr);
        } else {
            Log("error " + error->text);
            Log(std::string("permissions request error: ") +
                (error->cancelled ? "Your post could not be completed because you didn't grant the necessary "
                                    "permissions."
                                  : "Please retry"));
            // A cancel posts "denied" without error fields; any other error posts "error" with its
            // text and code.
            ReturnPermissionRequestResult(id, error->cancelled ? "denied" : "error", error->cancelled ? nullptr : error);
        }
        g_Social.permissionRequestInProgress = false;
    });
    return id;
}

void Facebook_ShowDialog(const std::string& name, const std::vector<FacebookParamPair>& pairs, int map)
{
    // The result map is cleared before the dialog opens, so an error, a cancel or an empty URL
    // leaves it empty.
    ClearMap(map);
    HostSocial_Dialog(name, ParamsOf(pairs), [name, map](bool completed, const std::string& url,
                                                         const HostSocialError* error) {
        if (error != nullptr) {
            Log("Error publishing story: " + error->text);
            return;
        }
        DebugConsole->Output("dialog result: %d\n", completed ? 1 : 0);
        if (!completed) Log("- User cancelled.");
        else Log("- completed with result:" + url);
        if (map < 0 || !completed || url.empty()) return;
        // The invite dialog's answer is parsed as a list of recipients; every other dialog's
        // answer is parsed as URL parameters.
        if (name == "apprequests") ParseInviteDialogResult(url, map);
        else WriteURLParams(url, map);
    });
}

void Facebook_GraphRequest(const std::string& path, const std::string& method,
                           const std::vector<FacebookParamPair>& pairs, int map)
{
    // With the session closed, nothing happens and the result map is not cleared.
    if (!HostSocial_IsOpen()) {
        Log("facebook graph request error: facebook session must be open");
        return;
    }
    ClearMap(map);
    HostSocial_Graph(path, method, ParamsOf(pairs), [map](json_object* result, const HostSocialError* error) {
        if (error != nullptr) Log("error " + error->text);
        else Log(std::string("graphRequest Result: ") + json_object_to_json_string_ext(result, JSON_C_TO_STRING_PLAIN));
        if (map < 0) return;
        if (result != nullptr) {
            // response_text holds the JSON text or, when there is no result, the error text. Only
            // an object result also has its members copied in.
            DSMap_AddStringByIndex(map, "response_text",
                                   json_object_to_json_string_ext(result, JSON_C_TO_STRING_PLAIN));
            if (json_object_get_type(result) == json_type_object) ExtractObject(result, map);
        } else if (error != nullptr) {
            DSMap_AddStringByIndex(map, "response_text", error->text.c_str());
        }
    });
}

void Facebook_PostAsyncMap(int map)
{
    CreateAsyncEventWithDSMap(map, kAsyncEventSocial);
}

void Facebook_Reset()
{
    // Every field returns to its default: the status to IDLE, the id to empty, and the flag and
    // counter to zero.
    g_Social = SocialState{};
}

// ---- Built-ins ----

namespace {

bool CountIs(int argc, int count)
{
    if (argc == count) return true;
    ReportRuntimeError("Illegal argument count", false);
    return false;
}

const char* TextArg(const VMValue& v)
{
    // Any non-string, or a string without text, gives "".
    return v.Kind() == VALUE_STRING && v.str != nullptr ? v.str : "";
}

// A number (an int64 as its real) held at int's bounds; -1 for other kinds.
int IndexArg(const VMValue& v, bool round = false)
{
    double d;
    if (v.Kind() == VALUE_REAL) d = v.real;
    else if (v.Kind() == VALUE_INT64) d = (double)v.v64;
    else return -1;
    // Truncation turns 2.7 into 2, and rounding turns it into 3. Callers treat a negative value as
    // "no handle".
    return round ? Math_RoundToInt32(d) : Math_TruncToInt32(d);
}

std::vector<std::string> Permissions(int list)
{
    std::vector<std::string> out;
    CDS_List* l = g_DSLists.Get(list);
    // A missing list gives no permissions. A non-string entry becomes "" rather than being
    // dropped.
    for (int i = 0; l != nullptr && i < l->Size(); ++i) {
        const VMValue* v = l->Get(i);
        std::string p = v != nullptr && v->Kind() == VALUE_STRING && v->str != nullptr ? v->str : "";
        DebugConsole->Output("Found Facebook permission %s\n", p.c_str());
        out.push_back(p);
    }
    return out;
}

std::vector<FacebookParamPair> Pairs(int handle)
{
    std::vector<FacebookParamPair> pairs;
    // A negative handle, a missing or empty map, or a first key that is not a string gives no
    // pairs.
    if (handle < 0) return pairs;
    CDS_Map* map = DSMap_Get(handle);
    DSMapPair* first = map != nullptr && map->Size() > 0 ? map->FindFirst() : nullptr;
    if (first == nullptr || first->key.Kind() != VALUE_STRING) {
        WarningConsole->Output("ds_map %d find first failed %s\n", handle,
                               first != nullptr && first->key.Kind() == VALUE_STRING ? first->key.str : "");
        return pairs;
    }
    // The walk stops at the first key that is not a string. A value that is not a string becomes
    // empty, and keys and values are cut to 255 bytes.
    for (DSMapPair* p = first; p != nullptr && p->key.Kind() == VALUE_STRING; p = map->FindNext(&p->key)) {
        FacebookParamPair pair;
        pair.key = Cut(p->key.str != nullptr ? p->key.str : "");
        if (p->value.Kind() == VALUE_STRING && p->value.str != nullptr) pair.value = Cut(p->value.str);
        // Tokens are secrets: never printed.
        std::string lower = pair.key;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return (char)std::tolower(c); });
        // Matches "token" anywhere in the key, in any case, for example "access_token" or
        // "AccessToken".
        bool secret = lower.find("token") != std::string::npos;
        DebugConsole->Output("Found key-value pair %s-%s\n", pair.key.c_str(), secret ? "***" : pair.value.c_str());
        pairs.push_back(pair);
    }
    return pairs;
}

PLATFORM_BUILTIN(F_FacebookInit)
{
    Facebook_Init();
    Value_SetReal(result, 1);
}

PLATFORM_BUILTIN(F_FacebookLogin)
{
    Value_SetReal(result, 0);
    if (!CountIs(argc, 2)) return;
    int list = IndexArg(args[0]);
    // A negative list handle gives one empty permission; Facebook_Login then adds public_profile,
    // giving {"", "public_profile"}.
    std::vector<std::string> permissions = list < 0 ? std::vector<std::string>{""} : Permissions(list);
    // The type is truncated. A non-number gives -1, which falls outside the logged range 1 to 5.
    Facebook_Login(permissions, IndexArg(args[1]));
}

PLATFORM_BUILTIN(F_FacebookStatus)
{
    // The status text is cut to 31 bytes.
    Platform_SetText(result, Cut(Facebook_GetStatus(), 31).c_str());
}

PLATFORM_BUILTIN(F_FacebookGraphRequest)
{
    Value_SetReal(result, 0);
    if (!CountIs(argc, 4)) return;
    // The arguments are the path, the method, the parameter map and the result map. The result is
    // 1 once the request is handed on, even when the session is closed and nothing is sent.
    Facebook_GraphRequest(TextArg(args[0]), TextArg(args[1]), Pairs(IndexArg(args[2])), IndexArg(args[3]));
    Value_SetReal(result, 1);
}

PLATFORM_BUILTIN(F_FacebookDialog)
{
    Value_SetReal(result, 0);
    if (!CountIs(argc, 3)) return;
    // The arguments are the dialog name, the parameter map and the result map.
    Facebook_ShowDialog(TextArg(args[0]), Pairs(IndexArg(args[1])), IndexArg(args[2]));
    Value_SetReal(result, 1);
}

PLATFORM_BUILTIN(F_FacebookLaunchOfferwall)
{
    Value_SetReal(result, 0);
}

PLATFORM_BUILTIN(F_FacebookPostMessage)
{
    Value_SetReal(result, 0);
    // The seven arguments are name, caption, message, picture, link, action name and action link.
    if (!CountIs(argc, 7)) return;
    std::vector<FacebookParamPair> pairs;
    const char* names[] = {"name", "caption", "message", "picture", "link"};
    for (int i = 0; i < 5; ++i) pairs.push_back({names[i], Cut(TextArg(args[i]))});
    std::string actionName = TextArg(args[5]), actionLink = TextArg(args[6]);
    // Actions are sent only when both the action name and the link are non-empty. They go as the
    // JSON text of a one-element array, and that text is not cut.
    if (!actionName.empty() && !actionLink.empty()) {
        json_object* action = json_object_new_object();
        json_object_object_add(action, "name", json_object_new_string(actionName.c_str()));
        json_object_object_add(action, "link", json_object_new_string(actionLink.c_str()));
        json_object* actions = json_object_new_array();
        json_object_array_add(actions, action);
        pairs.push_back({"actions", json_object_to_json_string_ext(actions, JSON_C_TO_STRING_PLAIN)});
        json_object_put(actions);
    }
    // No result map is given, so the answer is only logged.
    Facebook_GraphRequest("me/feed", "POST", pairs, -1);
    Value_SetReal(result, 1);
}

PLATFORM_BUILTIN(F_FacebookSendInvite)
{
    Value_SetReal(result, 0);
    if (!CountIs(argc, 5)) return;
    // The title, message and picture are cut to 255 bytes. The result map comes from the fifth
    // argument.
    std::vector<FacebookParamPair> pairs = {
        {"title", Cut(TextArg(args[0]))}, {"message", Cut(TextArg(args[1]))}, {"picture", Cut(TextArg(args[2]))}};
    Facebook_ShowDialog("apprequests", pairs, IndexArg(args[4]));
    Value_SetReal(result, 1);
}

PLATFORM_BUILTIN(F_FacebookUserId)
{
    Platform_SetText(result, "");
    // Gives "" until the user record has been fetched after login.
    if (CountIs(argc, 0)) Platform_SetText(result, Facebook_GetUserId().c_str());
}

PLATFORM_BUILTIN(F_FacebookAccessToken)
{
    Platform_SetText(result, "");
    if (CountIs(argc, 0)) Platform_SetText(result, Facebook_GetAccessToken().c_str());
}

PLATFORM_BUILTIN(F_FacebookLogout)
{
    Value_SetReal(result, 0);
    if (!CountIs(argc, 0)) return;
    Facebook_Logout();
    // Gives 1 once the host logout has been requested.
    Value_SetReal(result, 1);
}

PLATFORM_BUILTIN(F_FacebookCheckPermission)
{
    Value_SetReal(result, 0);
    // Gives 1 for a granted permission. It gives 0 for a closed session, a missing permission or a
    // wrong count.
    if (CountIs(argc, 1)) Value_SetReal(result, Facebook_CheckPermission(TextArg(args[0])) ? 1 : 0);
}

void RequestPermissions(VMValue* result, int argc, VMValue* args, bool publish)
{
    Value_SetReal(result, -1);
    if (!CountIs(argc, 1)) return;
    // The handle is rounded here. A negative handle or an empty list gives -1 without any request.
    int list = IndexArg(args[0], true);
    if (list < 0) return;
    std::vector<std::string> permissions = Permissions(list);
    if (permissions.empty()) return;
    // Gives the request id, or -1 when the session is closed or a request is pending.
    Value_SetReal(result, Facebook_RequestPermissions(permissions, publish));
}

PLATFORM_BUILTIN(F_FacebookRequestReadPermissions)
{
    RequestPermissions(result, argc, args, false);
}

PLATFORM_BUILTIN(F_FacebookRequestPublishPermissions)
{
    RequestPermissions(result, argc, args, true);
}

}  // namespace

void Vexa_RegisterSocialFunctions()
{
    Builtin_Register("facebook_init", F_FacebookInit, -1);
    Builtin_Register("facebook_login", F_FacebookLogin, -1);
    Builtin_Register("facebook_status", F_FacebookStatus, -1);
    Builtin_Register("facebook_graph_request", F_FacebookGraphRequest, -1);
    Builtin_Register("facebook_dialog", F_FacebookDialog, -1);
    // Only the offerwall has a fixed count; every other function checks its own count.
    Builtin_Register("facebook_launch_offerwall", F_FacebookLaunchOfferwall, 1);
    Builtin_Register("facebook_post_message", F_FacebookPostMessage, -1);
    Builtin_Register("facebook_send_invite", F_FacebookSendInvite, -1);
    Builtin_Register("facebook_user_id", F_FacebookUserId, -1);
    Builtin_Register("facebook_accesstoken", F_FacebookAccessToken, -1);
    Builtin_Register("facebook_logout", F_FacebookLogout, -1);
    Builtin_Register("facebook_check_permission", F_FacebookCheckPermission, -1);
    Builtin_Register("facebook_request_read_permissions", F_FacebookRequestReadPermissions, -1);
    Builtin_Register("facebook_request_publish_permissions", F_FacebookRequestPublishPermissions, -1);
}
