// The services file and the services log: how people making games drive the
// host's simulated services (device facts, information entries, the photo
// picker, the store, notifications, the social network, ads, the game
// service) on Linux.
//
// The file is JSON, one object whose members are sections; each section's
// keys are checked against its reader's table. A bad key, type or value
// refuses the whole file with "FILE: KEY: message" (KEY dotted, e.g.
// "device.machine"); nothing of it is applied then. At most 1 MiB is read.
// docs/SERVICES.md lists the sections and keys.
//
// The log (--services-log FILE, "-" for standard error) gets one line per
// request made of a stand-in: words split by one space, a free text last as
// it is. Nothing is written while no log is open.
//
// No stand-in contacts a network service: answers come from this file or
// its defaults. Main thread only, except HostServices_Log, which may be
// called from any thread (one line at a time).
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/HostGameService.h"

struct json_object;

constexpr size_t kHostServicesMaxFile = 1 << 20;

// Overrides of the device facts (host/HostDevice.h); unset fields keep the
// host's own.
struct HostServicesDevice {
    std::optional<std::string> machine, hwModel, name, systemName, systemVersion, model, localisedModel, region;
    std::optional<int> idiom;  // 0 phone, 1 tablet
    std::optional<double> scale;
    std::optional<std::vector<std::string>> languages;
    std::optional<bool> network;
    // os_get_info's numbers, by their keys ("free_disk_space", ...).
    std::map<std::string, double> numbers;
};

struct HostServicesPicker {
    bool camera = false;
    std::string picture;  // absolute path, or empty: none
};

// What a purchase of a product comes to.
struct HostStoreOutcome {
    enum Kind { Purchased, Failed, Deferred } kind = Purchased;
    int errorCode = 0;  // Failed: 2 cancelled, 5 not available, or the file's code
};

struct HostServicesStore {
    bool payments = true;
    // Without "products" every id asked for is a product titled by its id,
    // description "", price "0.99"; with it, unlisted ids are invalid.
    bool productsGiven = false;
    std::map<std::string, std::vector<std::string>> products;  // id -> title, description, price
    std::map<std::string, HostStoreOutcome> purchase;  // id or "*"
    bool restoreFails = false;
    std::string receipt;  // empty: a text naming the product and transaction
    int delayMs = 0;
};

constexpr size_t kHostStoreMaxReceipt = 64 << 10;

struct HostServicesNotifications {
    std::string token;          // empty: one made from the device identifier
    std::string registerError;  // not empty: registration fails with it
    bool launchLocal = false;
    std::string launchBody;
    std::optional<std::string> launchData;
    std::optional<std::string> launchRemote;  // the user info's JSON text
};

struct HostServicesSocial {
    std::string login = "open";  // "open", "cancel" or "error"
    std::string userId = "local-user";
    std::optional<std::string> userName;  // default: the login name
    std::string token = "local-token";
    std::optional<std::vector<std::string>> granted;
    std::map<std::string, std::string> permissions;  // name -> "grant", "deny", "error"
    std::map<std::string, std::string> graph;        // "METHOD path" -> JSON text
    std::map<std::string, std::optional<std::string>> dialogs;  // name -> URL or none
    int delayFrames = 1;
};

// The ad libraries' answers (host/HostAds.h).
constexpr int kHostAdsFailed = -1;   // "failed" without a code of its own
constexpr int kHostAdsNoFill = 204;  // a banner's error code: no ad to show
struct HostServicesAds {
    int banner = 0;  // 0 received, else an error code (kHostAdsFailed for "failed")
    bool interstitial = true;  // received
    bool video = true;         // loaded
    enum Reward { Verified, Quota, Rejected, Failed } reward = Verified;
    int rewardCode = 0;  // Failed: the check's error code
    std::string rewardCurrency = "coins";
    std::string rewardAmount = "10";
    int delayFrames = 1;
};

struct HostServicesGameService {
    bool supported = true;
    std::string playerId = "local-player";
    std::optional<std::string> playerAlias;  // default: the login name
    std::string signIn = "ok";               // "ok", "fail" or "view"
    std::map<std::string, std::string> posts;  // id or "*" -> ok, fail, fail-once, hold
    bool resetFails = false;
    std::vector<HostGameAchievement> achievements;
    std::map<std::string, std::vector<HostGameScore>> leaderboards;
    std::vector<HostGamePlayer> friends;
    std::vector<HostGameChallenge> challenges;
    int delayFrames = 1;
};

struct HostServicesState {
    std::string file;  // the file read, or empty: defaults
    // Every file it names (HostServicesReader::File): files the run reads
    // when the game asks, which no output may write.
    std::vector<std::string> files;
    HostServicesDevice device;
    HostServicesPicker picker;
    HostServicesStore store;
    HostServicesNotifications notifications;
    HostServicesSocial social;
    HostServicesAds ads;
    HostServicesGameService gameService;
    // The log: null when closed; stderr for "-".
    std::FILE* log = nullptr;
    bool logOwned = false;
};

extern HostServicesState g_HostServices;

// Back to the defaults; closes the log.
void HostServices_Reset();

// Reads and applies a services file. False with "FILE: KEY: message" (or
// "FILE: message") in *error; nothing is applied then.
bool HostServices_Load(const char* path, std::string* error);
// The same for text already read; name stands for the file in messages and
// relative paths in it are taken from folder (with its trailing '/').
bool HostServices_LoadText(const std::string& text, const std::string& name, const std::string& folder,
                           std::string* error);

// Opens the log ("-": standard error; else a regular file, Base/OutputFile.h).
// False with a message in *error.
bool HostServices_OpenLog(const char* path, std::string* error);
// Writes one line (the line end is added).
void HostServices_Log(const std::string& line);

// ---- What section readers share ----
// A reader checks its section's keys and values and fills its part of the
// staged state; the first failure is kept as "KEY: message".
class HostServicesReader {
public:
    explicit HostServicesReader(std::string folder) : folder_(std::move(folder)) {}
    const std::string& Error() const { return error_; }
    bool Fail(const std::string& key, const std::string& message);
    // Every member of object is one of known; else fails on the first
    // other, naming the known ones.
    bool Keys(json_object* object, const std::string& path, const std::vector<const char*>& known);
    bool Object(json_object* value, const std::string& key);
    bool String(json_object* value, const std::string& key, std::string* out);
    bool Bool(json_object* value, const std::string& key, bool* out);
    bool Number(json_object* value, const std::string& key, double* out);
    bool Int(json_object* value, const std::string& key, long low, long high, long* out);
    bool StringList(json_object* value, const std::string& key, std::vector<std::string>* out);
    // A text that is one of words; else fails with "a, b or c, not "x"".
    bool Word(json_object* value, const std::string& key, const std::vector<const char*>& words, std::string* out);
    // A file name made absolute from the services file's folder.
    std::string Path(const std::string& name) const;
    // The file of name (made absolute) in *path; fails when it is something
    // other than a regular file (a missing or oversized one is the game's to
    // hear of when it is read). Each is kept (Files).
    bool File(const std::string& name, const std::string& key, std::string* path);
    const std::vector<std::string>& Files() const { return files_; }

private:
    std::string folder_;
    std::string error_;
    std::vector<std::string> files_;
};
