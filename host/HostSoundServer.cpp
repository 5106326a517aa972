#include "host/HostSoundServer.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/InputFile.h"

namespace {

// OpenAL's list of backends to try, and the list that leaves the server's
// out (the trailing comma keeps the others, in their order).
constexpr const char* kDriversVariable = "ALSOFT_DRIVERS";
constexpr const char* kAllButServer = "-pulse,";
// A settings file larger than this is not read.
constexpr u64 kMaxSettingsFile = u64(16) << 20;

// Client settings that name a server or a way to reach or start one.
const char* const kServerKeys[] = {"default-server", "auto-connect-localhost", "auto-connect-display",
                                   "daemon-binary"};

std::string Env(const HostSoundPlaces& places, const char* name)
{
    const char* value = places.env(name);
    return value != nullptr ? value : "";
}

bool Exists(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

// The entries of folder whose names end with suffix, as paths.
std::vector<std::string> EntriesEndingWith(const std::string& folder, const char* suffix)
{
    std::vector<std::string> paths;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return paths;
    const size_t n = std::strlen(suffix);
    while (const dirent* entry = readdir(dir)) {
        size_t length = std::strlen(entry->d_name);
        if (length > n && std::strcmp(entry->d_name + length - n, suffix) == 0)
            paths.push_back(folder + "/" + entry->d_name);
    }
    closedir(dir);
    return paths;
}

std::string Trim(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace((unsigned char)text[begin])) ++begin;
    while (end > begin && std::isspace((unsigned char)text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Calls line with each line of the file that is not blank or a comment
// (starting with one of comments), trimmed and cut to its first 255 bytes
// (the keys come first); true as soon as it does. Read through a block on
// the stack: the settings files run to some 20 KB of comments.
template <typename Line>
bool AnyLine(const std::string& path, const char* comments, Line line)
{
    // Only files are read: a FIFO named by a variable would block the start.
    InputFileResult open;
    int fd = path.empty() ? -1 : InputFile_Open(path.c_str(), kMaxSettingsFile, &open);
    std::FILE* f = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (f == nullptr) {
        if (fd >= 0) close(fd);
        return false;
    }
    char block[4096], text[256];
    size_t length = 0;
    bool skipping = false;  // a comment, or past what a line keeps
    bool found = false;
    auto end = [&] {
        if (length > 0 && line(Trim(std::string(text, length)))) found = true;
        length = 0;
        skipping = false;
    };
    for (size_t n; !found && (n = std::fread(block, 1, sizeof block, f)) > 0;) {
        for (size_t i = 0; i < n && !found; ++i) {
            if (skipping) {
                const void* newline = std::memchr(block + i, '\n', n - i);
                if (newline == nullptr) break;
                i = (size_t)((const char*)newline - block);
            }
            const char c = block[i];
            if (c == '\n') {
                end();
            } else if (length == 0 && std::isspace((unsigned char)c)) {
                continue;
            } else if (length == 0 && c != '\0' && std::strchr(comments, c) != nullptr) {
                skipping = true;
            } else if (length < sizeof text) {
                text[length++] = c;
            } else {
                skipping = true;
            }
        }
    }
    if (!found) end();
    std::fclose(f);
    return found;
}

// The key of a "key = value" line, in lower case.
std::string Key(const std::string& line)
{
    std::string key = Trim(line.substr(0, line.find('=')));
    for (char& c : key) c = (char)std::tolower((unsigned char)c);
    return key;
}

// The user's folder of settings: XDG_CONFIG_HOME, or HOME's .config.
std::string UserConfigFolder(const HostSoundPlaces& places)
{
    std::string config = Env(places, "XDG_CONFIG_HOME");
    if (!config.empty()) return config;
    std::string home = Env(places, "HOME");
    return home.empty() ? "" : home + "/.config";
}

bool NamesServer(const std::string& line)
{
    if (line.compare(0, 8, ".include") == 0) return true;
    std::string key = Key(line);
    for (const char* k : kServerKeys)
        if (key == k) return true;
    return false;
}

// The client's settings name a server, a way to one, or a daemon to start.
bool ClientSettingsNameServer(const HostSoundPlaces& places)
{
    std::vector<std::string> files = {Env(places, "PULSE_CLIENTCONFIG"), places.root + "/etc/pulse/client.conf"};
    std::vector<std::string> folders = {places.root + "/etc/pulse/client.conf.d"};
    std::string user = UserConfigFolder(places);
    if (!user.empty()) {
        files.push_back(user + "/pulse/client.conf");
        folders.push_back(user + "/pulse/client.conf.d");
    }
    std::string home = Env(places, "HOME");
    if (!home.empty()) files.push_back(home + "/.pulse/client.conf");
    for (const std::string& folder : folders)
        for (const std::string& file : EntriesEndingWith(folder, ".conf")) files.push_back(file);
    for (const std::string& file : files)
        if (AnyLine(file, ";#", NamesServer)) return true;
    return false;
}

// A server's socket is where a client looks for one.
bool ServerSocketExists(const HostSoundPlaces& places)
{
    std::vector<std::string> folders = {Env(places, "PULSE_RUNTIME_PATH"), places.root + "/run/pulse",
                                        places.root + "/var/run/pulse"};
    std::string runtime = Env(places, "XDG_RUNTIME_DIR");
    if (!runtime.empty()) folders.push_back(runtime + "/pulse");
    if (!places.userName.empty()) folders.push_back(places.root + "/tmp/pulse-" + places.userName);
    // Without a runtime folder the client's is linked from its state folder.
    std::vector<std::string> states = {Env(places, "PULSE_STATE_PATH")};
    std::string user = UserConfigFolder(places);
    if (!user.empty()) states.push_back(user + "/pulse");
    std::string home = Env(places, "HOME");
    if (!home.empty()) {
        folders.push_back(home + "/.pulse");
        states.push_back(home + "/.pulse");
    }
    for (const std::string& state : states)
        if (!state.empty())
            for (const std::string& folder : EntriesEndingWith(state, "-runtime")) folders.push_back(folder);
    for (const std::string& folder : folders)
        if (!folder.empty() && Exists(folder + "/native")) return true;
    return false;
}

bool ChoosesDrivers(const std::string& line)
{
    std::string key = Key(line);
    return key == "drivers" || (key.size() > 8 && key.compare(key.size() - 8, 8, "/drivers") == 0);
}

// OpenAL's settings files choose the backends.
bool OpenAlSettingsChooseDrivers(const HostSoundPlaces& places)
{
    std::vector<std::string> files = {places.root + "/etc/openal/alsoft.conf", Env(places, "ALSOFT_CONF")};
    std::string dirs = Env(places, "XDG_CONFIG_DIRS");
    if (dirs.empty()) dirs = places.root + "/etc/xdg";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        if (end > at) files.push_back(dirs.substr(at, end - at) + "/alsoft.conf");
        at = end + 1;
    }
    std::string home = Env(places, "HOME");
    if (!home.empty()) files.push_back(home + "/.alsoftrc");
    std::string user = UserConfigFolder(places);
    if (!user.empty()) files.push_back(user + "/alsoft.conf");
    if (!places.programFolder.empty()) files.push_back(places.programFolder + "/alsoft.conf");
    for (const std::string& file : files)
        if (AnyLine(file, "#", ChoosesDrivers)) return true;
    return false;
}

}  // namespace

HostSoundPlaces HostSoundPlaces_OfProcess()
{
    HostSoundPlaces places;
    places.env = [](const char* name) -> const char* { return std::getenv(name); };
    char program[4096];
    ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
    if (n > 0) {
        std::string path(program, (size_t)n);
        size_t slash = path.rfind('/');
        if (slash != std::string::npos) places.programFolder = path.substr(0, slash);
    }
    // The user's name as the client finds it, without the password database
    // where it can.
    const char* name = getuid() == 0 ? "root" : std::getenv("USER");
    if (name == nullptr) name = std::getenv("LOGNAME");
    if (name == nullptr)
        if (const passwd* user = getpwuid(getuid())) name = user->pw_name;
    if (name != nullptr) places.userName = name;
    return places;
}

bool HostSoundServer_MaySkip(const HostSoundPlaces& places)
{
    // The user chooses the backends or watches OpenAL's own lines.
    if (places.env(kDriversVariable) != nullptr || !Env(places, "ALSOFT_LOGLEVEL").empty()) return false;
    if (!Env(places, "PULSE_SERVER").empty() || !Env(places, "DISPLAY").empty()) return false;
    // Without a home the client finds its folders where this does not look.
    if (Env(places, "HOME").empty()) return false;
    if (Exists(places.root + "/usr/bin/pulseaudio")) return false;
    return !ServerSocketExists(places) && !ClientSettingsNameServer(places) && !OpenAlSettingsChooseDrivers(places);
}

void HostSoundServer_Search(const std::function<void()>& search)
{
    if (!HostSoundServer_MaySkip(HostSoundPlaces_OfProcess())) {
        search();
        return;
    }
    setenv(kDriversVariable, kAllButServer, 1);
    search();
    // It was not set before (HostSoundServer_MaySkip asks).
    unsetenv(kDriversVariable);
}
