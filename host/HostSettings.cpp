/*
 * Keeps the application's settings as a sorted map of texts behind one mutex, optionally tied to a
 * file path. HostSettings_Open resets the store, remembers the path and parses the file line by
 * line through Unescape into the map. The getters and the setter work only on the map, and nothing
 * reaches the disk until HostSettings_Save escapes every entry back into "key=value" lines and
 * replaces the file. Reset forgets both the values and the path, so a later Save writes nothing.
 */
#include "host/HostSettings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "Base/InputFile.h"
#include "host/HostLog.h"

namespace {

// The whole store; Reset clears it by assigning a fresh one.
struct SettingsState {
    std::map<std::string, std::string> values;
    std::string file;  // empty: memory only
};

SettingsState s_settings;
std::mutex s_lock;

constexpr u64 kMaxSettingsFile = 1 << 20;

// Escaping '=' means the first unescaped '=' in a line always ends the key: the key "a=b" is
// written as "a\=b".
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '=': out += "\\="; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c; break;
        }
    }
    return out;
}

// Reads an escaped text from line at *at up to an unescaped '=' (key) or the
// end; false for a bad escape.
bool Unescape(const std::string& line, size_t* at, bool key, std::string* out)
{
    out->clear();
    size_t i = *at;
    for (; i < line.size(); ++i) {
        char c = line[i];
        // Only keys stop at '='; a value runs to the line's end, so a bare '=' inside a value is
        // taken as it stands.
        if (c == '=' && key) break;
        if (c != '\\') {
            *out += c;
            continue;
        }
        // A backslash at the line's end, or before anything other than the four escape letters,
        // rejects the whole line.
        if (++i == line.size()) return false;
        switch (line[i]) {
        case '\\': *out += '\\'; break;
        case '=': *out += '='; break;
        case 'r': *out += '\r'; break;
        case 'n': *out += '\n'; break;
        default: return false;
        }
    }
    *at = i;
    return true;
}

void ParseLine(const std::string& line)
{
    size_t at = 0;
    std::string key, value;
    // Skips lines with a bad escape, no '=' after the key, or an empty key; on success at points
    // at the '=', which the next step passes over.
    if (!Unescape(line, &at, true, &key) || at == line.size() || key.empty()) return;
    ++at;
    if (!Unescape(line, &at, false, &value)) return;
    // A repeated key keeps the value from its last line.
    s_settings.values[key] = value;
}

}  // namespace

bool HostSettings_Open(const char* path, std::string* why)
{
    // Reset runs before the lock is taken because it takes the lock itself. The path is stored
    // before reading, so after a failed read Save still writes to it.
    HostSettings_Reset();
    std::lock_guard<std::mutex> hold(s_lock);
    if (path == nullptr || path[0] == '\0') return true;
    s_settings.file = path;
    std::string text;
    InputFileResult read;
    if (!InputFile_Read(path, kMaxSettingsFile, &text, &read)) {
        if (read.status == InputFileStatus::Missing) return true;
        // A file past 1 MiB is not a settings file this runner wrote: it
        // counts as empty.
        if (read.status == InputFileStatus::TooLarge) {
            HostLog_WriteAt(ConsoleLevel::Warning,
                            (std::string("settings: ") + path + ": " + read.Why() + "; ignored").c_str());
            return true;
        }
        if (why != nullptr) *why = read.Why();
        return false;
    }
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        ParseLine(text.substr(start, end - start));
    // A last line without a line end is read as well.
    if (start < text.size()) ParseLine(text.substr(start));
    return true;
}

void HostSettings_Reset()
{
    std::lock_guard<std::mutex> hold(s_lock);
    s_settings = SettingsState();
}

const char* HostSettings_String(const char* key)
{
    std::lock_guard<std::mutex> hold(s_lock);
    if (key == nullptr) return nullptr;
    auto it = s_settings.values.find(key);
    return it != s_settings.values.end() ? it->second.c_str() : nullptr;
}

bool HostSettings_Get(const char* key, std::string* out)
{
    std::lock_guard<std::mutex> hold(s_lock);
    auto it = key != nullptr ? s_settings.values.find(key) : s_settings.values.end();
    if (it == s_settings.values.end()) return false;
    *out = it->second;
    return true;
}

void HostSettings_SetString(const char* key, const char* value)
{
    std::lock_guard<std::mutex> hold(s_lock);
    if (key == nullptr || key[0] == '\0') return;
    if (value == nullptr) s_settings.values.erase(key);
    else s_settings.values[key] = value;
}

bool HostSettings_Save()
{
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_settings.file.empty()) return true;
    std::string text;
    // Map order writes the lines sorted by key.
    for (const auto& [key, value] : s_settings.values) text += Escape(key) + "=" + Escape(value) + "\n";
    std::string temp = s_settings.file + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
    // The data is synced to disk before the rename replaces the old file, so a failed write leaves
    // the old file whole; the temporary is then removed.
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(temp.c_str(), s_settings.file.c_str()) != 0) ok = false;
    if (!ok) std::remove(temp.c_str());
    return ok;
}
