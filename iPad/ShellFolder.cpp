#include "iPad/ShellFolder.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Console.h"
#include "Base/EngineExit.h"
#include "Platform/LoadSave.h"
#include "iPad/ShellWatch.h"
#include "pack/Pack.h"

namespace {

std::string g_TempFolder;  // the folder that stands for the game folder, removed at exit
// The end of the pipe the reaper of g_TempFolder waits on (StartReaper; -1:
// none).
int g_ReaperPipe = -1;

// While the packer runs: the SIGINT or SIGTERM that came (0: none), and the
// packer's process, which the handler ends.
volatile sig_atomic_t g_StopSignal = 0;
volatile sig_atomic_t g_Packer = 0;

void OnStopSignal(int signal)
{
    g_StopSignal = signal;
    pid_t packer = g_Packer;
    if (packer > 0) kill(packer, SIGKILL);
}

// SIGINT and SIGTERM end the packer (and the run) while it packs; the
// handlers before are put back after. Not restarted: the wait wakes.
class StopSignals {
public:
    StopSignals()
    {
        g_StopSignal = 0;
        g_Packer = 0;
        struct sigaction action = {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
    }
    ~StopSignals()
    {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        g_Packer = 0;
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction oldInt_ = {}, oldTerm_ = {};
};

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    std::remove(path);
    return 0;
}

void RemoveFolder(const std::string& folder)
{
    // FTW_PHYS: a link goes, never what it names.
    nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void RemoveTempFolder()
{
    if (!g_TempFolder.empty()) RemoveFolder(g_TempFolder);
    g_TempFolder.clear();
    // The reaper has nothing left to do: it ends.
    if (g_ReaperPipe >= 0) close(g_ReaperPipe);
    g_ReaperPipe = -1;
}

// A process of its own removes folder once this one has ended, however it
// ends: killed by a signal it does not handle, or the time limit's end of a
// run that does not stop (ShellWatch.h) which skips the exit's removal. It
// waits for the end of a pipe that only this process holds (and the packer,
// which writes into the folder, forked from it); the signals that end a run
// from the terminal do not end it.
void StartReaper(const std::string& folder)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    pid_t reaper = fork();
    if (reaper == 0) {
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(s, SIG_IGN);
        // Nothing of the run's stays open here (a reader of its output
        // waits for the end of it).
        if (ends[0] > 0) close_range(0, (unsigned)ends[0] - 1, 0);
        close_range((unsigned)ends[0] + 1, ~0u, 0);
        char byte;
        ssize_t n;
        do n = read(ends[0], &byte, 1);
        while (n < 0 && errno == EINTR);
        if (n == 0) RemoveFolder(folder);
        _exit(0);
    }
    close(ends[0]);
    if (reaper < 0) {
        close(ends[1]);
        return;
    }
    g_ReaperPipe = ends[1];
}

bool IsFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What the packer read of the folder, as the child sends it: each file and
// each folder included whole, a kind byte and the path, ended by a NUL.
constexpr char kReadFileEntry = 'F';
constexpr char kReadFolderEntry = 'D';

// False when not all of it could be sent.
bool SendReads(int fd, const twpack::PackOutput& out)
{
    std::string entries;
    for (const std::string& input : out.inputs) entries += kReadFileEntry + input + '\0';
    for (const twpack::IncludedFolder& f : out.includedFolders) entries += kReadFolderEntry + f.path + '\0';
    for (size_t at = 0; at < entries.size();) {
        ssize_t n = write(fd, entries.data() + at, entries.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += (size_t)n;
    }
    return true;
}

// Reads what the packer sends until it ends (or is ended) into packed.
void ReceiveReads(int fd, ShellPackedFolder* packed)
{
    std::string entries;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        entries.append(buffer, (size_t)n);
    }
    for (size_t at = 0; at < entries.size();) {
        size_t end = entries.find('\0', at);
        if (end == std::string::npos) break;  // cut short: the packer did not end well
        std::string path = entries.substr(at + 1, end - at - 1);
        if (entries[at] == kReadFolderEntry) packed->readFolders.push_back(path);
        else packed->reads.push_back(path);
        at = end + 1;
    }
}

// The packer's run in the child: its messages as tarnwick-pack prints them;
// once the game is written, what it read goes to readsFd.
[[noreturn]] void PackInChild(const std::string& folder, const std::string& output, int readsFd)
{
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    // Tests hold the packer to end a run while it packs.
    if (const char* delay = std::getenv(kTestPackDelayVariable)) {
        std::fprintf(stderr, "tarnwick: the packer waits %s s (%s)\n", delay, kTestPackDelayVariable);
        std::fflush(stderr);
        for (int left = std::atoi(delay); left > 0;) left = (int)sleep((unsigned)left);
    }
    int status = 1;
    try {
        Console_SetShown(ConsoleLevel::Engine, false);
        twpack::PackSettings settings;
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        std::string error;
        bool packed = twpack::PackFolder(folder, settings, &out, &errors);
        for (const twpack::Diagnostic& d : packed ? out.warnings : errors) std::fprintf(stderr, "%s\n", d.Text().c_str());
        if (!packed) {
            std::fprintf(stderr, "tarnwick: %zu error%s in %s\n", errors.size(), errors.size() == 1 ? "" : "s",
                         folder.c_str());
        } else if (!twpack::WriteOutput(out, output, &error)) {
            std::fprintf(stderr, "tarnwick: %s\n", error.c_str());
        } else if (!SendReads(readsFd, out)) {
            std::fprintf(stderr, "tarnwick: cannot pass on the files of %s: %s\n", folder.c_str(),
                         std::strerror(errno));
        } else {
            status = 0;
        }
    } catch (const EngineExit&) {
        status = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

bool Fail(const char* what, const std::string& path)
{
    std::fprintf(stderr, "tarnwick: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
    return false;
}

}  // namespace

ShellFolderResult ShellFolder_Pack(const std::string& path, ShellPackedFolder* packed)
{
    if (!IsFolder(path) || !IsFile(path + "/game.json")) return ShellFolderResult::NotAFolderGame;
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        Fail("cannot read the game folder", path);
        return ShellFolderResult::Failed;
    }
    std::string folder = real;
    std::free(real);

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/tarnwick-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        Fail("cannot make a folder for the packed game", pattern);
        return ShellFolderResult::Failed;
    }
    RemoveTempFolder();
    g_TempFolder = name.data();
    static bool removeAtExit = std::atexit(RemoveTempFolder) == 0;
    (void)removeAtExit;
    StartReaper(g_TempFolder);

    std::string output = g_TempFolder + "/game.ios";
    int reads[2];
    if (pipe2(reads, O_CLOEXEC) != 0) {
        Fail("cannot start the packer for", folder);
        return ShellFolderResult::Failed;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    StopSignals stopSignals;
    pid_t child = fork();
    if (child < 0) {
        Fail("cannot start the packer for", folder);
        close(reads[0]);
        close(reads[1]);
        return ShellFolderResult::Failed;
    }
    // Messages name the folder as it was given, as tarnwick-pack's do.
    if (child == 0) {
        close(reads[0]);
        PackInChild(path, output, reads[1]);
    }
    close(reads[1]);
    // The packer belongs to the run: the time limit or a signal ends it,
    // and its folder goes with it.
    g_Packer = child;
    ShellWatch_SetChild(child);
    if (g_StopSignal != 0) kill(child, SIGKILL);
    ShellPackedFolder got;
    ReceiveReads(reads[0], &got);
    close(reads[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    g_Packer = 0;
    ShellWatch_SetChild(0);
    if (ShellWatch_Expired() || g_StopSignal != 0) {
        RemoveTempFolder();
        bool timedOut = ShellWatch_Expired();
        std::fprintf(stderr, "tarnwick: %s while packing %s\n",
                     timedOut ? "the time limit ran out" : "interrupted", folder.c_str());
        return timedOut ? ShellFolderResult::TimedOut : ShellFolderResult::Stopped;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (!WIFEXITED(status)) std::fprintf(stderr, "tarnwick: the packer ended abnormally on %s\n", folder.c_str());
        return ShellFolderResult::Failed;
    }
    // The game sees the files of the packed game only; a file it looks for
    // that lies in the game folder but was not packed is named on the
    // console.
    std::string shown = path.back() == '/' ? path : path + "/";
    LoadSave_SetSourceFolder((folder + "/").c_str(), shown.c_str());
    got.gameFile = output;
    *packed = std::move(got);
    return ShellFolderResult::Packed;
}
