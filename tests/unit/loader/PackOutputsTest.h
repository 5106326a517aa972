// Helpers of the tests of what the packer writes: game folders made on the
// disk, packed in-process or by the tool run as a process, and the game
// file's chunks and record.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "LoaderTest.h"
#include "support/TempFolder.h"

namespace packoutputs {

// The names in a snapshot that are the packer's temporary files.
inline std::vector<std::string> Temporaries(const std::map<std::string, std::string>& files)
{
    std::vector<std::string> found;
    for (const auto& [name, bytes] : files)
        if (name.find(".twpk-") != std::string::npos) found.push_back(name);
    return found;
}

// A game folder at dir: game.json and the files (relative; folders made).
inline void MakeGame(const std::string& dir, const std::string& manifest,
              const std::map<std::string, std::string>& files = {})
{
    std::filesystem::create_directories(dir);
    WriteRaw(dir + "/game.json", manifest);
    for (const auto& [name, bytes] : files) {
        std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
        WriteRaw(dir + "/" + name, bytes);
    }
}

// Packs the folder (failing the test when it does not pack) and writes it
// to output: true when written, else *error says why.
inline bool PackAndWrite(const std::string& dir, const std::string& output, std::string* error,
                  twpack::WriteReport* report = nullptr, bool debug = true)
{
    twpack::PackSettings settings;
    settings.debugSymbols = debug;
    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    if (!twpack::PackFolder(dir, settings, &out, &errors)) {
        ADD_FAILURE() << Pack_ErrorText(errors);
        return false;
    }
    error->clear();
    return twpack::WriteOutput(out, output, error, report);
}

// The last name of path.
inline std::string LastName(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

// The game file's chunks: tag and payload.
inline std::vector<std::pair<std::string, std::string>> Chunks(const std::string& file)
{
    std::vector<std::pair<std::string, std::string>> chunks;
    for (size_t at = 8; at + 8 <= file.size();) {
        uint32_t length = 0;
        for (int i = 3; i >= 0; --i) length = (length << 8) | (uint8_t)file[at + 4 + (size_t)i];
        chunks.emplace_back(file.substr(at, 4), file.substr(at + 8, length));
        at += 8 + length;
    }
    return chunks;
}

// The names a record payload lists.
inline std::string RecordPayload(const std::vector<std::string>& names)
{
    std::string payload;
    auto word = [&](uint32_t w) {
        for (int i = 0; i < 4; ++i) payload += (char)(w >> (8 * i));
    };
    word((uint32_t)names.size());
    for (const std::string& name : names) {
        word((uint32_t)name.size());
        payload += name;
    }
    while (payload.size() % 4 != 0) payload += '\0';
    return payload;
}

// The game file with its record's payload replaced by payload, or without a
// record when payload is null.
inline std::string WithRecord(const std::string& file, const char* payload, size_t size)
{
    auto word = [](size_t w) { return std::string{(char)w, (char)(w >> 8), (char)(w >> 16), (char)(w >> 24)}; };
    std::string out = file.substr(0, 8);
    for (const auto& [tag, bytes] : Chunks(file))
        if (tag != "DAFL") out += tag + word(bytes.size()) + bytes;
    if (payload != nullptr) out += "DAFL" + word(size) + std::string(payload, size);
    return out.substr(0, 4) + word(out.size() - 8) + out.substr(8);
}

inline std::string WithRecord(const std::string& file, const std::string& payload)
{
    return WithRecord(file, payload.data(), payload.size());
}

// The packer tool run as a process: its status (or the signal that ended
// it) and what it printed.
struct ToolRun {
    pid_t pid = -1;
    std::string logs;  // prefix of its output files
    int status = -1;
    int signal = 0;
    std::string out, err;
};

// Limits on open files the tool starts with (0: as the test's own).
struct OpenFileLimits {
    rlim_t soft = 0, hard = 0;
};

// Changes into cwd one name at a time, so that a folder whose path is longer
// than the system takes can be the working folder; false when it cannot.
inline bool ChangeFolderByNames(const std::string& cwd)
{
    if (!cwd.empty() && cwd[0] == '/' && chdir("/") != 0) return false;
    for (size_t at = 0; at < cwd.size();) {
        size_t end = cwd.find('/', at);
        if (end == std::string::npos) end = cwd.size();
        if (end > at && chdir(cwd.substr(at, end - at).c_str()) != 0) return false;
        at = end + 1;
    }
    return true;
}

inline ToolRun StartTool(const std::vector<std::string>& args, const std::string& cwd, const std::string& logs,
                         const std::vector<std::pair<std::string, std::string>>& env = {},
                         OpenFileLimits limits = {})
{
    ToolRun run;
    run.logs = logs;
    std::string tool = PackTest_Tool();
    std::fflush(nullptr);
    run.pid = fork();
    if (run.pid == 0) {
        int out = open((logs + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open((logs + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || !ChangeFolderByNames(cwd)) _exit(120);
        dup2(out, 1);
        dup2(err, 2);
        close(out);
        close(err);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        struct rlimit files;
        if (getrlimit(RLIMIT_NOFILE, &files) != 0) _exit(122);
        if (limits.hard != 0) files.rlim_max = limits.hard;
        if (limits.soft != 0) files.rlim_cur = limits.soft;
        if ((limits.soft != 0 || limits.hard != 0) && setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(122);
        std::vector<char*> argv{tool.data()};
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(121);
    }
    return run;
}

// The tool's end, once status (of waitpid) tells it.
inline void Ended(ToolRun* run, int status)
{
    run->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run->signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run->out = ReadRaw(run->logs + ".out");
    run->err = ReadRaw(run->logs + ".err");
}

inline void WaitTool(ToolRun* run)
{
    int status = 0;
    while (waitpid(run->pid, &status, 0) < 0 && errno == EINTR) {
    }
    Ended(run, status);
}

inline ToolRun RunTool(const std::vector<std::string>& args, const std::string& cwd, const std::string& logs,
                       OpenFileLimits limits = {})
{
    ToolRun run = StartTool(args, cwd, logs, {}, limits);
    WaitTool(&run);
    return run;
}

// Waits until the file holds text (the machine may be busy: minutes at
// most); false when it never does.
inline bool WaitForText(const std::string& path, const std::string& text)
{
    for (int i = 0; i < 6000; ++i) {
        if (ReadRaw(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The tool started with the test hook holding it, once its temporary files
// are written, until a file appears at go; false when it never gets there
// (when it ended first, *run tells how). What an earlier hold left at go
// and in the logs is removed first.
inline bool StartHeld(const std::vector<std::string>& args, const std::string& cwd, const std::string& logs,
                      const std::string& go, ToolRun* run, OpenFileLimits limits = {})
{
    unlink(go.c_str());
    unlink((logs + ".err").c_str());
    *run = StartTool(args, cwd, logs, {{twpack::kTestWritePauseVariable, go}}, limits);
    for (int i = 0; i < 6000; ++i) {
        if (ReadRaw(logs + ".err").find("before renaming its outputs into place") != std::string::npos) return true;
        int status = 0;
        if (waitpid(run->pid, &status, WNOHANG) == run->pid) {
            Ended(run, status);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Lets a tool held by StartHeld go on, and waits for it.
inline void ReleaseHeld(ToolRun* run, const std::string& go)
{
    WriteRaw(go, "");
    WaitTool(run);
}

// What a held tool printed on standard error after the hook's line.
inline std::string AfterTheHold(const std::string& err)
{
    size_t line = err.find("before renaming its outputs into place");
    return line == std::string::npos ? err : err.substr(err.find('\n', line) + 1);
}

}  // namespace packoutputs
