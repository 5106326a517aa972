/*
 * Reads the JSON services file that sets up the host's simulated services: device facts, info
 * entries, picker, store, notifications, social, ads and game service. HostServices_LoadText
 * parses the text and hands each top-level section to its reader from kSections. Each reader
 * validates through HostServicesReader and writes into a Staged copy that starts from a default
 * state. Only when every section passes does Apply replace g_HostServices, so sections missing
 * from the file return to defaults and a failing file leaves the previous state as it was. The
 * services log lives in the same state and is carried across loads.
 */
#include "host/HostServices.h"

#include <json-c/json.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Base/InputFile.h"
#include "Base/OutputFile.h"
#include "host/HostInfo.h"
#include "host/HostNetwork.h"

HostServicesState g_HostServices;

namespace {

// Held by OpenLog and Log, so that OpenLog does not close or swap the log file while a line is
// being written to it.
std::mutex g_LogMutex;

// What a file sets beyond the record: information entries.
struct Staged {
    HostServicesState state;
    std::map<std::string, std::vector<std::string>> infoLists;
    // An empty text marks an entry to remove; ReadInfo stores one for a false value.
    std::map<std::string, std::string> infoTexts;
};

using SectionReader = bool (*)(json_object* section, HostServicesReader& r, Staged* out);

// Device keys that take a number of at least 0. ReadDevice adds them to its known keys and stores
// them in device.numbers under their own names, e.g. "cpu_count": 4 gives numbers["cpu_count"] =
// 4.
const char* const kNumberFacts[] = {"free_disk_space", "total_disk_space", "cpu_frequency", "bus_frequency",
                                    "cpu_count",       "total_memory",     "user_memory",   "max_socket_buffer_size"};

// The Keys check runs first, so by the final else branch only kNumberFacts names remain.
bool ReadDevice(json_object* section, HostServicesReader& r, Staged* out)
{
    std::vector<const char*> known = {"machine", "hw_model",  "name",      "system_name", "system_version",
                                      "model",   "localised_model", "idiom", "scale", "languages",
                                      "region",  "network"};
    for (const char* n : kNumberFacts) known.push_back(n);
    if (!r.Keys(section, "device", known)) return false;
    HostServicesDevice& d = out->state.device;
    // A table of pointers to members lets all eight text facts share one read step instead of one
    // branch each.
    struct TextKey {
        const char* key;
        std::optional<std::string> HostServicesDevice::*field;
    };
    const TextKey texts[] = {
        {"machine", &HostServicesDevice::machine},
        {"hw_model", &HostServicesDevice::hwModel},
        {"name", &HostServicesDevice::name},
        {"system_name", &HostServicesDevice::systemName},
        {"system_version", &HostServicesDevice::systemVersion},
        {"model", &HostServicesDevice::model},
        {"localised_model", &HostServicesDevice::localisedModel},
        {"region", &HostServicesDevice::region},
    };
    json_object_object_foreach(section, key, value)
    {
        std::string k = std::string("device.") + key;
        bool done = false;
        // Keys in a JSON object are distinct, so at most one table entry matches. done then skips
        // the specific branches below.
        for (const TextKey& t : texts) {
            if (std::strcmp(key, t.key) != 0) continue;
            std::string s;
            if (!r.String(value, k, &s)) return false;
            d.*t.field = s;
            done = true;
        }
        if (done) continue;
        if (std::strcmp(key, "idiom") == 0) {
            std::string s;
            if (!r.Word(value, k, {"phone", "tablet"}, &s)) return false;
            // "phone" gives 0 and "tablet" gives 1; Word has already rejected any other word.
            d.idiom = s == "tablet" ? 1 : 0;
        } else if (std::strcmp(key, "scale") == 0) {
            double n;
            if (!r.Number(value, k, &n)) return false;
            // Written negated so a NaN would also fail. For example 2 and 2.5 pass, while 0.5 and
            // 5 fail.
            if (!(n >= 1 && n <= 4)) return r.Fail(k, "a content scale from 1 to 4");
            d.scale = n;
        } else if (std::strcmp(key, "languages") == 0) {
            std::vector<std::string> list;
            if (!r.StringList(value, k, &list)) return false;
            // An empty list is refused, so device.languages is either unset or holds at least one
            // language.
            if (list.empty()) return r.Fail(k, "at least one language");
            d.languages = list;
        } else if (std::strcmp(key, "network") == 0) {
            bool b;
            if (!r.Bool(value, k, &b)) return false;
            d.network = b;
        } else {
            double n;
            if (!r.Number(value, k, &n)) return false;
            if (n < 0) return r.Fail(k, "a number of at least 0");
            d.numbers[key] = n;
        }
    }
    return true;
}

// Texts or lists of texts; numbers become their text, true "1"; false
// removes the entry.
bool ReadInfo(json_object* section, HostServicesReader& r, Staged* out)
{
    // Any key is allowed here, unlike the other sections, since info entries are free-form.
    if (!r.Object(section, "info")) return false;
    json_object_object_foreach(section, key, value)
    {
        std::string k = std::string("info.") + key;
        switch (json_object_get_type(value)) {
        case json_type_string: out->infoTexts[key] = json_object_get_string(value); break;
        // Whole numbers go through int64 text, so 3 becomes "3". Doubles use json-c's own
        // serialisation of the value.
        case json_type_int: out->infoTexts[key] = std::to_string(json_object_get_int64(value)); break;
        case json_type_double: out->infoTexts[key] = json_object_to_json_string(value); break;
        case json_type_boolean:
            if (json_object_get_boolean(value)) out->infoTexts[key] = "1";
            else out->infoTexts[key] = std::string();  // removed when applied
            break;
        // A list must hold only texts; the first entry that is not a text fails the file.
        case json_type_array: {
            std::vector<std::string> list;
            if (!r.StringList(value, k, &list)) return false;
            out->infoLists[key] = list;
            break;
        }
        default: return r.Fail(k, "a text, number, true or false, or a list of texts");
        }
    }
    return true;
}

bool ReadPicker(json_object* section, HostServicesReader& r, Staged* out)
{
    // The picture name is refused when empty before it reaches File. Path("") would otherwise give
    // the file's folder. File resolves the name against the services file's folder and records it.
    if (!r.Keys(section, "picker", {"camera", "picture"})) return false;
    json_object* v;
    if (json_object_object_get_ex(section, "camera", &v) && !r.Bool(v, "picker.camera", &out->state.picker.camera))
        return false;
    if (json_object_object_get_ex(section, "picture", &v)) {
        std::string name;
        if (!r.String(v, "picker.picture", &name)) return false;
        if (name.empty()) return r.Fail("picker.picture", "a file name");
        if (!r.File(name, "picker.picture", &out->state.picker.picture)) return false;
    }
    return true;
}

bool ReadStore(json_object* section, HostServicesReader& r, Staged* out)
{
    if (!r.Keys(section, "store", {"payments", "products", "purchase", "restore_fails", "receipt", "delay_ms"}))
        return false;
    HostServicesStore& st = out->state.store;
    json_object* v;
    if (json_object_object_get_ex(section, "payments", &v) && !r.Bool(v, "store.payments", &st.payments)) return false;
    if (json_object_object_get_ex(section, "restore_fails", &v) && !r.Bool(v, "store.restore_fails", &st.restoreFails))
        return false;
    if (json_object_object_get_ex(section, "receipt", &v)) {
        if (!r.String(v, "store.receipt", &st.receipt)) return false;
        // The receipt length is checked against kHostStoreMaxReceipt after it is read.
        if (st.receipt.size() > kHostStoreMaxReceipt) return r.Fail("store.receipt", "at most 64 KiB");
    }
    if (json_object_object_get_ex(section, "delay_ms", &v)) {
        long ms;
        if (!r.Int(v, "store.delay_ms", 0, 10000, &ms)) return false;
        st.delayMs = (int)ms;
    }
    if (json_object_object_get_ex(section, "products", &v)) {
        if (!r.Object(v, "store.products")) return false;
        // Set even for an empty object, so "products": {} is distinguishable from no products key.
        st.productsGiven = true;
        json_object_object_foreach(v, id, product)
        {
            std::string k = std::string("store.products.") + id;
            if (!r.Keys(product, k, {"title", "description", "price"})) return false;
            // Defaults are the id as the title, an empty description and the price "0.99". For
            // example, "gold": {} gives {"gold", "", "0.99"}.
            std::vector<std::string> fields = {id, "", "0.99"};
            const char* names[] = {"title", "description", "price"};
            for (int i = 0; i < 3; ++i) {
                json_object* f;
                if (json_object_object_get_ex(product, names[i], &f) && !r.String(f, k + "." + names[i], &fields[(size_t)i]))
                    return false;
            }
            st.products[id] = fields;
        }
    }
    if (json_object_object_get_ex(section, "purchase", &v)) {
        if (!r.Object(v, "store.purchase")) return false;
        json_object_object_foreach(v, id, outcome)
        {
            std::string k = std::string("store.purchase.") + id;
            HostStoreOutcome o;
            // A word names an outcome. "cancelled" and "unavailable" become Failed with the fixed
            // codes 2 and 5. A number from 0 to 1000000 becomes Failed with that code.
            if (json_object_get_type(outcome) == json_type_string) {
                std::string word = json_object_get_string(outcome);
                if (word == "purchased") o.kind = HostStoreOutcome::Purchased;
                else if (word == "deferred") o.kind = HostStoreOutcome::Deferred;
                else if (word == "cancelled") o = {HostStoreOutcome::Failed, 2};
                else if (word == "unavailable") o = {HostStoreOutcome::Failed, 5};
                else return r.Fail(k, "purchased, cancelled, unavailable, deferred or an error code, not \"" + word + "\"");
            } else {
                long code;
                if (!r.Int(outcome, k, 0, 1000000, &code)) return false;
                o = {HostStoreOutcome::Failed, (int)code};
            }
            st.purchase[id] = o;
        }
    }
    return true;
}

bool ReadNotifications(json_object* section, HostServicesReader& r, Staged* out)
{
    if (!r.Keys(section, "notifications", {"token", "register_error", "launch"})) return false;
    HostServicesNotifications& n = out->state.notifications;
    json_object* v;
    if (json_object_object_get_ex(section, "token", &v) && !r.String(v, "notifications.token", &n.token)) return false;
    if (json_object_object_get_ex(section, "register_error", &v) &&
        !r.String(v, "notifications.register_error", &n.registerError))
        return false;
    // With no launch entry the section is done. The rest applies only to the launch object.
    if (!json_object_object_get_ex(section, "launch", &v)) return true;
    if (!r.Keys(v, "notifications.launch", {"local", "remote"})) return false;
    json_object* local;
    if (json_object_object_get_ex(v, "local", &local)) {
        if (!r.Keys(local, "notifications.launch.local", {"body", "data"})) return false;
        // Set for any local object, even an empty one. body and data only fill in details.
        n.launchLocal = true;
        json_object* f;
        if (json_object_object_get_ex(local, "body", &f) && !r.String(f, "notifications.launch.local.body", &n.launchBody))
            return false;
        if (json_object_object_get_ex(local, "data", &f)) {
            std::string data;
            if (!r.String(f, "notifications.launch.local.data", &data)) return false;
            n.launchData = data;
        }
    }
    json_object* remote;
    if (json_object_object_get_ex(v, "remote", &remote)) {
        if (!r.Object(remote, "notifications.launch.remote")) return false;
        // The remote payload is kept as compact JSON text with '/' left unescaped, whatever keys
        // it holds.
        n.launchRemote = json_object_to_json_string_ext(remote, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
    }
    return true;
}

bool ReadSocial(json_object* section, HostServicesReader& r, Staged* out)
{
    if (!r.Keys(section, "social", {"login", "user", "token", "granted", "permissions", "graph", "dialogs",
                                    "delay_frames"}))
        return false;
    HostServicesSocial& so = out->state.social;
    json_object* v;
    if (json_object_object_get_ex(section, "login", &v)) {
        // Word leaves so.login holding only "open", "cancel" or "error".
        if (!r.Word(v, "social.login", {"open", "cancel", "error"}, &so.login)) return false;
    }
    if (json_object_object_get_ex(section, "user", &v)) {
        if (!r.Keys(v, "social.user", {"id", "name"})) return false;
        json_object* f;
        if (json_object_object_get_ex(v, "id", &f) && !r.String(f, "social.user.id", &so.userId)) return false;
        if (json_object_object_get_ex(v, "name", &f)) {
            std::string name;
            if (!r.String(f, "social.user.name", &name)) return false;
            so.userName = name;
        }
    }
    if (json_object_object_get_ex(section, "token", &v) && !r.String(v, "social.token", &so.token)) return false;
    if (json_object_object_get_ex(section, "granted", &v)) {
        std::vector<std::string> list;
        if (!r.StringList(v, "social.granted", &list)) return false;
        so.granted = list;
    }
    if (json_object_object_get_ex(section, "permissions", &v)) {
        if (!r.Object(v, "social.permissions")) return false;
        json_object_object_foreach(v, name, answer)
        {
            std::string k = std::string("social.permissions.") + name, a;
            if (!r.Word(answer, k, {"grant", "deny", "error"}, &a)) return false;
            so.permissions[name] = a;
        }
    }
    if (json_object_object_get_ex(section, "graph", &v)) {
        if (!r.Object(v, "social.graph")) return false;
        json_object_object_foreach(v, request, answer)
        {
            std::string req = request;
            size_t blank = req.find(' ');
            // The key must hold a blank that is neither first nor last. "GET me" passes, while
            // "GET" and " me" fail. Only the first blank is checked, so "GET a b" also passes.
            if (blank == std::string::npos || blank == 0 || blank + 1 == req.size())
                return r.Fail(std::string("social.graph.") + request, "a key of the form \"METHOD path\"");
            // The answer may be any JSON value and is stored as plain JSON text.
            so.graph[req] = json_object_to_json_string_ext(answer, JSON_C_TO_STRING_PLAIN);
        }
    }
    if (json_object_object_get_ex(section, "dialogs", &v)) {
        if (!r.Object(v, "social.dialogs")) return false;
        json_object_object_foreach(v, name, url)
        {
            // json-c gives a JSON null as a null pointer here. It is stored as nullopt, which
            // differs from a dialog that has no entry at all.
            if (url == nullptr) {
                so.dialogs[name] = std::nullopt;
                continue;
            }
            std::string u;
            if (!r.String(url, std::string("social.dialogs.") + name, &u)) return false;
            so.dialogs[name] = u;
        }
    }
    if (json_object_object_get_ex(section, "delay_frames", &v)) {
        long frames;
        // Delays run from 1 to 1000 frames. The same range is used for ads and the game service.
        if (!r.Int(v, "social.delay_frames", 1, 1000, &frames)) return false;
        so.delayFrames = (int)frames;
    }
    return true;
}

// A word of the section, or an error code (a whole number other than 0).
bool ReadAnswer(json_object* v, HostServicesReader& r, const std::string& key, const std::vector<const char*>& words,
                std::string* word, long* code)
{
    // Builds "a, b, c" from the accepted words for the error message.
    std::string list;
    for (const char* w : words) list += (list.empty() ? "" : ", ") + std::string(w);
    if (json_object_get_type(v) == json_type_string) {
        *word = json_object_get_string(v);
        for (const char* w : words)
            if (*word == w) return true;
        return r.Fail(key, list + " or an error code, not \"" + *word + "\"");
    }
    // word is cleared on the numeric path, so callers can tell a code from a word with
    // word.empty().
    word->clear();
    if (!r.Int(v, key, -1000000, 1000000, code)) return false;
    // Codes run from -1000000 to 1000000, except 0, which is refused. For example, -1 gives code
    // -1 and an empty word.
    return *code != 0 || r.Fail(key, "an error code other than 0");
}

bool ReadAds(json_object* section, HostServicesReader& r, Staged* out)
{
    if (!r.Keys(section, "ads", {"banner", "interstitial", "video", "reward", "reward_currency", "reward_amount",
                                 "delay_frames"}))
        return false;
    HostServicesAds& a = out->state.ads;
    json_object* v;
    std::string word;
    long code = 0;
    if (json_object_object_get_ex(section, "banner", &v)) {
        if (!ReadAnswer(v, r, "ads.banner", {"received", "failed"}, &word, &code)) return false;
        // "received" gives 0, "failed" gives kHostAdsFailed and a number gives itself. A code of 0
        // cannot reach here, because ReadAnswer refuses it.
        a.banner = word == "received" ? 0 : word == "failed" ? kHostAdsFailed : (int)code;
    }
    if (json_object_object_get_ex(section, "interstitial", &v)) {
        // Interstitials and videos accept only the two words, not error codes.
        if (!r.Word(v, "ads.interstitial", {"received", "failed"}, &word)) return false;
        a.interstitial = word == "received";
    }
    if (json_object_object_get_ex(section, "video", &v)) {
        if (!r.Word(v, "ads.video", {"loaded", "failed"}, &word)) return false;
        a.video = word == "loaded";
    }
    if (json_object_object_get_ex(section, "reward", &v)) {
        if (!ReadAnswer(v, r, "ads.reward", {"verified", "quota", "rejected"}, &word, &code)) return false;
        a.reward = word == "verified"   ? HostServicesAds::Verified
                   : word == "quota"    ? HostServicesAds::Quota
                   : word == "rejected" ? HostServicesAds::Rejected
                                        : HostServicesAds::Failed;
        // code is shared with the banner, but it is read only when word is empty, and then
        // ReadAnswer has just set it. For example, "quota" gives Quota with code 0, and 17 gives
        // Failed with code 17.
        a.rewardCode = word.empty() ? (int)code : 0;
    }
    if (json_object_object_get_ex(section, "reward_currency", &v) &&
        !r.String(v, "ads.reward_currency", &a.rewardCurrency))
        return false;
    if (json_object_object_get_ex(section, "reward_amount", &v) && !r.String(v, "ads.reward_amount", &a.rewardAmount))
        return false;
    if (json_object_object_get_ex(section, "delay_frames", &v)) {
        long frames;
        if (!r.Int(v, "ads.delay_frames", 1, 1000, &frames)) return false;
        a.delayFrames = (int)frames;
    }
    return true;
}

// A missing field counts as success and leaves *out untouched, so a default the caller set first,
// such as kind = "score", stays.
bool ReadOptionalText(json_object* object, const char* name, const std::string& path, HostServicesReader& r,
                      std::string* out)
{
    json_object* f;
    return !json_object_object_get_ex(object, name, &f) || r.String(f, path + "." + name, out);
}

// A whole number that a 64-bit score holds.
bool ReadScore(json_object* value, const std::string& key, HostServicesReader& r, int64_t* out)
{
    double d;
    if (!r.Number(value, key, &d)) return false;
    // The ±9e15 bound is below 2^53 (about 9.007e15), so the double holds the whole number exactly
    // before the cast to int64_t.
    if (d != std::floor(d) || d < -9.0e15 || d > 9.0e15) return r.Fail(key, "a whole number within 9e15");
    *out = (int64_t)d;
    return true;
}

bool ReadGameService(json_object* section, HostServicesReader& r, Staged* out)
{
    if (!r.Keys(section, "game_service", {"supported", "player", "sign_in", "posts", "reset", "achievements",
                                          "leaderboards", "friends", "challenges", "delay_frames"}))
        return false;
    HostServicesGameService& g = out->state.gameService;
    json_object* v;
    if (json_object_object_get_ex(section, "supported", &v) && !r.Bool(v, "game_service.supported", &g.supported))
        return false;
    if (json_object_object_get_ex(section, "player", &v)) {
        if (!r.Keys(v, "game_service.player", {"id", "alias"})) return false;
        if (!ReadOptionalText(v, "id", "game_service.player", r, &g.playerId)) return false;
        json_object* f;
        if (json_object_object_get_ex(v, "alias", &f)) {
            std::string alias;
            if (!r.String(f, "game_service.player.alias", &alias)) return false;
            g.playerAlias = alias;
        }
    }
    if (json_object_object_get_ex(section, "sign_in", &v)) {
        if (!r.Word(v, "game_service.sign_in", {"ok", "fail", "view"}, &g.signIn)) return false;
    }
    if (json_object_object_get_ex(section, "posts", &v)) {
        if (!r.Object(v, "game_service.posts")) return false;
        json_object_object_foreach(v, id, answer)
        {
            std::string k = std::string("game_service.posts.") + id, a;
            if (!r.Word(answer, k, {"ok", "fail", "fail-once", "hold"}, &a)) return false;
            g.posts[id] = a;
        }
    }
    if (json_object_object_get_ex(section, "reset", &v)) {
        std::string a;
        if (!r.Word(v, "game_service.reset", {"ok", "fail"}, &a)) return false;
        // Only "fail" sets resetFails; "ok" clears it.
        g.resetFails = a == "fail";
    }
    if (json_object_object_get_ex(section, "achievements", &v)) {
        if (!r.Object(v, "game_service.achievements")) return false;
        json_object_object_foreach(v, id, percent)
        {
            // A percent is any finite number; no range is checked.
            HostGameAchievement a{id, 0};
            if (!r.Number(percent, std::string("game_service.achievements.") + id, &a.percent)) return false;
            g.achievements.push_back(a);
        }
    }
    if (json_object_object_get_ex(section, "leaderboards", &v)) {
        if (!r.Object(v, "game_service.leaderboards")) return false;
        json_object_object_foreach(v, id, list)
        {
            std::string k = std::string("game_service.leaderboards.") + id;
            if (json_object_get_type(list) != json_type_array) return r.Fail(k, "a list of scores");
            // operator[] creates the entry before the loop, so an empty list still records the
            // leaderboard with no scores.
            std::vector<HostGameScore>& scores = g.leaderboards[id];
            for (size_t i = 0; i < json_object_array_length(list); ++i) {
                json_object* e = json_object_array_get_idx(list, i);
                std::string ek = k + "[" + std::to_string(i) + "]";
                if (!r.Keys(e, ek, {"player", "alias", "score", "rank"})) return false;
                HostGameScore s;
                // By default, rank follows list position. The third entry gets rank 3 unless it
                // gives its own rank, from 0 to 1000000000.
                s.rank = (int)i + 1;
                if (!ReadOptionalText(e, "player", ek, r, &s.player) || !ReadOptionalText(e, "alias", ek, r, &s.alias))
                    return false;
                json_object* f;
                if (json_object_object_get_ex(e, "score", &f) && !ReadScore(f, ek + ".score", r, &s.value)) return false;
                long rank;
                if (json_object_object_get_ex(e, "rank", &f)) {
                    if (!r.Int(f, ek + ".rank", 0, 1000000000, &rank)) return false;
                    s.rank = (int)rank;
                }
                scores.push_back(s);
            }
        }
    }
    if (json_object_object_get_ex(section, "friends", &v)) {
        if (json_object_get_type(v) != json_type_array) return r.Fail("game_service.friends", "a list of players");
        for (size_t i = 0; i < json_object_array_length(v); ++i) {
            json_object* e = json_object_array_get_idx(v, i);
            std::string ek = "game_service.friends[" + std::to_string(i) + "]";
            if (!r.Keys(e, ek, {"id", "alias", "photo"})) return false;
            HostGamePlayer p;
            std::string photo;
            if (!ReadOptionalText(e, "id", ek, r, &p.id) || !ReadOptionalText(e, "alias", ek, r, &p.alias) ||
                !ReadOptionalText(e, "photo", ek, r, &photo))
                return false;
            // A photo is resolved and recorded as a file only when a name was given.
            if (!photo.empty() && !r.File(photo, ek + ".photo", &p.photo)) return false;
            g.friends.push_back(p);
        }
    }
    if (json_object_object_get_ex(section, "challenges", &v)) {
        if (json_object_get_type(v) != json_type_array) return r.Fail("game_service.challenges", "a list of challenges");
        for (size_t i = 0; i < json_object_array_length(v); ++i) {
            json_object* e = json_object_array_get_idx(v, i);
            std::string ek = "game_service.challenges[" + std::to_string(i) + "]";
            if (!r.Keys(e, ek, {"kind", "identifier", "score", "player", "issuer", "message", "state", "issued",
                                "completed"}))
                return false;
            HostGameChallenge c;
            std::string kind = "score";
            if (!ReadOptionalText(e, "kind", ek, r, &kind) || !ReadOptionalText(e, "identifier", ek, r, &c.identifier) ||
                !ReadOptionalText(e, "player", ek, r, &c.player) || !ReadOptionalText(e, "issuer", ek, r, &c.issuer) ||
                !ReadOptionalText(e, "message", ek, r, &c.message))
                return false;
            // kind is checked after reading, so a missing kind passes as the preset "score".
            if (kind != "score" && kind != "achievement")
                return r.Fail(ek + ".kind", "score or achievement, not \"" + kind + "\"");
            c.kind = kind == "score" ? kHostChallengeScore : kHostChallengeAchievement;
            json_object* f;
            if (json_object_object_get_ex(e, "score", &f) && !ReadScore(f, ek + ".score", r, &c.score)) return false;
            long state;
            if (json_object_object_get_ex(e, "state", &f)) {
                if (!r.Int(f, ek + ".state", 0, 1000, &state)) return false;
                c.state = (int)state;
            }
            const char* dates[] = {"issued", "completed"};
            // Both dates are kept as the text given; they are not parsed.
            for (const char* d : dates) {
                if (!json_object_object_get_ex(e, d, &f)) continue;
                std::string text;
                if (!r.String(f, ek + "." + d, &text)) return false;
                (std::strcmp(d, "issued") == 0 ? c.issued : c.completed) = text;
            }
            g.challenges.push_back(c);
        }
    }
    if (json_object_object_get_ex(section, "delay_frames", &v)) {
        long frames;
        if (!r.Int(v, "game_service.delay_frames", 1, 1000, &frames)) return false;
        g.delayFrames = (int)frames;
    }
    return true;
}

struct Section {
    const char* name;
    SectionReader read;
};

// Maps each allowed top-level key to its reader. LoadText refuses any other key and lists these
// names in the error.
const Section kSections[] = {
    {"device", ReadDevice},
    {"info", ReadInfo},
    {"picker", ReadPicker},
    {"store", ReadStore},
    {"notifications", ReadNotifications},
    {"social", ReadSocial},
    {"ads", ReadAds},
    {"game_service", ReadGameService},
};

// The staged state comes from a default HostServicesState. Moving it in would otherwise drop the
// open log and whether this module owns it, so both are saved and restored.
void Apply(Staged& s)
{
    std::FILE* log = g_HostServices.log;
    bool owned = g_HostServices.logOwned;
    g_HostServices = std::move(s.state);
    g_HostServices.log = log;
    g_HostServices.logOwned = owned;
    // An empty text is passed as null, which asks HostInfo to remove the entry.
    for (const auto& [key, text] : s.infoTexts) HostInfo_SetString(key.c_str(), text.empty() ? nullptr : text.c_str());
    for (const auto& [key, list] : s.infoLists) {
        // items points into s.infoLists, which outlives the HostInfo_SetArray call.
        std::vector<const char*> items;
        for (const std::string& i : list) items.push_back(i.c_str());
        HostInfo_SetArray(key.c_str(), items.data(), (int)items.size());
    }
    // The network simulation is changed only when the file gave device.network. Otherwise it stays
    // as it was.
    if (g_HostServices.device.network.has_value()) HostNetwork_Simulate(*g_HostServices.device.network ? 1 : 0);
}

// Gives a value's JSON type in words for the "not X" part of error messages.
const char* TypeName(json_object* v)
{
    switch (json_object_get_type(v)) {
    case json_type_null: return "null";
    case json_type_boolean: return "true or false";
    case json_type_double:
    case json_type_int: return "a number";
    case json_type_object: return "an object";
    case json_type_array: return "a list";
    case json_type_string: return "a text";
    }
    return "a value";
}

}  // namespace

bool HostServicesReader::Fail(const std::string& key, const std::string& message)
{
    // Only the first error is kept, so failures reported later by callers do not overwrite it. It
    // always returns false, so callers can write return r.Fail(...).
    if (error_.empty()) error_ = key + ": " + message;
    return false;
}

bool HostServicesReader::Object(json_object* value, const std::string& key)
{
    if (json_object_get_type(value) == json_type_object) return true;
    return Fail(key, std::string("an object, not ") + TypeName(value));
}

// The first unknown key fails with the full list of known keys. For example: "store.price: unknown
// key (known: payments, products, ...)".
bool HostServicesReader::Keys(json_object* object, const std::string& path, const std::vector<const char*>& known)
{
    if (!Object(object, path)) return false;
    json_object_object_foreach(object, key, value)
    {
        (void)value;
        bool found = false;
        for (const char* k : known) found = found || std::strcmp(k, key) == 0;
        if (found) continue;
        std::string list;
        for (const char* k : known) list += (list.empty() ? "" : ", ") + std::string(k);
        return Fail(path + "." + key, "unknown key (known: " + list + ")");
    }
    return true;
}

bool HostServicesReader::String(json_object* value, const std::string& key, std::string* out)
{
    if (json_object_get_type(value) != json_type_string) return Fail(key, std::string("a text, not ") + TypeName(value));
    *out = std::string(json_object_get_string(value), (size_t)json_object_get_string_len(value));
    return true;
}

bool HostServicesReader::Word(json_object* value, const std::string& key, const std::vector<const char*>& words,
                              std::string* out)
{
    if (!String(value, key, out)) return false;
    std::string list;
    for (size_t i = 0; i < words.size(); ++i) {
        if (*out == words[i]) return true;
        // Builds "ok, fail or view" style lists: comma-separated, with "or" before the last word.
        list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + std::string(words[i]);
    }
    return Fail(key, list + ", not \"" + *out + "\"");
}

bool HostServicesReader::Bool(json_object* value, const std::string& key, bool* out)
{
    if (json_object_get_type(value) != json_type_boolean) return Fail(key, std::string("true or false, not ") + TypeName(value));
    *out = json_object_get_boolean(value) != 0;
    return true;
}

bool HostServicesReader::Number(json_object* value, const std::string& key, double* out)
{
    json_type t = json_object_get_type(value);
    // Both JSON integers and doubles are accepted and read as double, so Int can also range-check
    // whole doubles such as 3.0.
    if (t != json_type_int && t != json_type_double) return Fail(key, std::string("a number, not ") + TypeName(value));
    double d = json_object_get_double(value);
    if (!std::isfinite(d)) return Fail(key, "a finite number");
    *out = d;
    return true;
}

bool HostServicesReader::Int(json_object* value, const std::string& key, long low, long high, long* out)
{
    double d;
    if (!Number(value, key, &d)) return false;
    // For example, delay_ms with low 0 and high 10000 refuses 2.5 and 10001 but accepts 3.0.
    if (d != std::floor(d) || d < (double)low || d > (double)high)
        return Fail(key, "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    *out = (long)d;
    return true;
}

bool HostServicesReader::StringList(json_object* value, const std::string& key, std::vector<std::string>* out)
{
    if (json_object_get_type(value) != json_type_array) return Fail(key, std::string("a list of texts, not ") + TypeName(value));
    out->clear();
    size_t n = json_object_array_length(value);
    for (size_t i = 0; i < n; ++i) {
        std::string s;
        if (!String(json_object_array_get_idx(value, i), key + "[" + std::to_string(i) + "]", &s)) return false;
        out->push_back(s);
    }
    return true;
}

std::string HostServicesReader::Path(const std::string& name) const
{
    // Absolute names are left as they are. Others are joined to folder_, which Load gives a
    // trailing '/' or leaves empty (relative to the current folder).
    return !name.empty() && name[0] == '/' ? name : folder_ + name;
}

bool HostServicesReader::File(const std::string& name, const std::string& key, std::string* path)
{
    *path = Path(name);
    // UINT64_MAX lifts the size limit. Only a NotAFile status is refused; any other result is
    // accepted and the path recorded.
    if (InputFile_Check(path->c_str(), UINT64_MAX).status == InputFileStatus::NotAFile)
        return Fail(key, *path + " is not a file");
    files_.push_back(*path);
    return true;
}

void HostServices_Reset()
{
    // Only a file this module opened is closed; stderr, set by OpenLog for "-", is not.
    if (g_HostServices.logOwned && g_HostServices.log != nullptr) std::fclose(g_HostServices.log);
    g_HostServices = HostServicesState{};
}

bool HostServices_LoadText(const std::string& text, const std::string& name, const std::string& folder,
                           std::string* error)
{
    // The argument 32 is json-c's nesting depth limit for this tokener.
    json_tokener* tok = json_tokener_new_ex(32);
    if (tok == nullptr) {
        *error = name + ": out of memory";
        return false;
    }
    json_object* root = json_tokener_parse_ex(tok, text.c_str(), (int)text.size());
    json_tokener_error e = json_tokener_get_error(tok);
    // The parse must reach the end of the text. The following step lets only whitespace remain
    // after the object.
    bool whole = e == json_tokener_success && (size_t)json_tokener_get_parse_end(tok) == text.size();
    // Blanks may follow the object.
    if (e == json_tokener_success && !whole)
        whole = text.find_first_not_of(" \t\r\n", json_tokener_get_parse_end(tok)) == std::string::npos;
    json_tokener_free(tok);
    if (root == nullptr || !whole) {
        // json_tokener_continue means the text ended inside a value, such as "{\"a\":".
        const char* why = e == json_tokener_success    ? "text after the object"
                          : e == json_tokener_continue ? "unexpected end of data"
                                                       : json_tokener_error_desc(e);
        *error = name + ": not JSON (" + why + ")";
        json_object_put(root);
        return false;
    }
    HostServicesReader r(folder);
    Staged staged;
    // The root must be an object; its keys are the sections.
    bool ok = r.Object(root, "(file)");
    if (ok) {
        json_object_object_foreach(root, key, value)
        {
            const Section* s = nullptr;
            for (const Section& c : kSections)
                if (std::strcmp(c.name, key) == 0) s = &c;
            if (s == nullptr) {
                std::string list;
                for (const Section& c : kSections) list += (list.empty() ? "" : ", ") + std::string(c.name);
                // The first unknown or failing section stops the loop, and Fail keeps only that
                // first message.
                ok = r.Fail(key, "unknown section (known: " + list + ")");
                break;
            }
            if (!s->read(value, r, &staged)) {
                ok = false;
                break;
            }
        }
    }
    json_object_put(root);
    if (!ok) {
        *error = name + ": " + r.Error();
        return false;
    }
    // The name and the list of referenced files are recorded only for a file that loaded.
    staged.state.file = name;
    staged.state.files = r.Files();
    Apply(staged);
    return true;
}

bool HostServices_Load(const char* path, std::string* error)
{
    std::string text;
    InputFileResult read;
    if (!InputFile_Read(path, kHostServicesMaxFile, &text, &read)) {
        *error = std::string(path) + ": " + read.Why();
        return false;
    }
    std::string p = path;
    size_t slash = p.find_last_of('/');
    // The folder keeps its trailing slash, so "conf/services.json" gives "conf/". A bare name
    // gives "", which leaves relative picture names relative to the current folder.
    std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    return HostServices_LoadText(text, p, folder, error);
}

bool HostServices_OpenLog(const char* path, std::string* error)
{
    std::lock_guard<std::mutex> lock(g_LogMutex);
    // Any previous owned log is closed first, so a failed open leaves logging off rather than
    // pointing at the old file.
    if (g_HostServices.logOwned && g_HostServices.log != nullptr) std::fclose(g_HostServices.log);
    g_HostServices.log = nullptr;
    g_HostServices.logOwned = false;
    // "-" means standard error, which is left unowned so it is never closed here.
    if (std::strcmp(path, "-") == 0) {
        g_HostServices.log = stderr;
        return true;
    }
    std::string why;
    std::FILE* f = OutputFile_Open(path, &why);
    if (f == nullptr) {
        *error = std::string("cannot write the services log ") + path + ": " + why;
        return false;
    }
    g_HostServices.log = f;
    g_HostServices.logOwned = true;
    return true;
}

void HostServices_Log(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_LogMutex);
    // With no log open, lines are dropped silently.
    if (g_HostServices.log == nullptr) return;
    std::fprintf(g_HostServices.log, "%s\n", line.c_str());
    // Each line is flushed at once, so the log is complete up to the last line even if the process
    // stops abruptly.
    std::fflush(g_HostServices.log);
}
