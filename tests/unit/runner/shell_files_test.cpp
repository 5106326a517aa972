// The runner's check that two output options never name one file.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "iPad/RunnerShell.h"
#include "iPad/ShellFiles.h"
#include "support/TempFolder.h"

namespace {

// --audio-out audio and --services-log log: whether the check lets them
// apart, with what it said.
bool OutputsApart(const std::string& audio, const std::string& log, std::string* said)
{
    ShellOptions o;
    o.audioOut = audio;
    o.servicesLog = log;
    testing::internal::CaptureStderr();
    bool apart = ShellFiles_CheckOutputsApart(o);
    *said = testing::internal::GetCapturedStderr();
    return apart;
}

// What a child process found in a mount namespace of its own: why the
// namespace or the mount could not be made (the test is skipped), else the
// failures of its check, one a line ("" when none).
struct PrivateMountRun {
    std::string skipped;
    std::string failures;
};

// Binds from onto onto in a forked child that has first taken a mount
// namespace of its own with every mount private, so that nothing of it
// reaches the machine's mount table and it goes with the child, however the
// child ends; then runs check there. The result comes back through a pipe.
PrivateMountRun WithBindMount(const std::string& from, const std::string& onto,
                              const std::function<std::string()>& check)
{
    PrivateMountRun run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        run.failures = std::string("pipe: ") + std::strerror(errno);
        return run;
    }
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        run.failures = std::string("fork: ") + std::strerror(errno);
        close(pipeFds[0]);
        close(pipeFds[1]);
        return run;
    }
    if (child == 0) {
        close(pipeFds[0]);
        // 'S' and why it is skipped, or 'F' and the failures.
        std::string report;
        if (unshare(CLONE_NEWNS) != 0) report = std::string("Sno mount namespace of its own: ") + std::strerror(errno);
        else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            report = std::string("Scannot make the mounts private: ") + std::strerror(errno);
        else if (mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0)
            report = std::string("Scannot bind-mount here: ") + std::strerror(errno);
        else report = "F" + check();
        for (size_t at = 0; at < report.size();) {
            ssize_t n = write(pipeFds[1], report.data() + at, report.size() - at);
            if (n <= 0) _exit(2);
            at += (size_t)n;
        }
        _exit(0);
    }
    close(pipeFds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        report.append(buffer, (size_t)n);
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty())
        run.failures = "the child ended with status " + std::to_string(status) + " after: " + report;
    else if (report[0] == 'S') run.skipped = report.substr(1);
    else run.failures = report.substr(1);
    return run;
}

// Outputs in a folder that is not there: the run cannot write them, but one
// place named twice is still one file; places that differ are apart.
TEST(ShellOutputsApart, OutputsInAMissingFolderAreComparedByTheirPlace)
{
    ScratchFolder folder("outputs");
    ASSERT_NE(folder.path, "");
    const std::string d = folder.path;
    const struct {
        const char* audio;
        const char* log;
        bool apart;
    } cases[] = {
        {"/m/f", "/m/f", false},
        {"/m/f", "/./m//f", false},
        {"/m/x/f", "/m/y/../x/f", false},
        {"/m/f", "/m/g", true},
        {"/m/f", "/n/f", true},
        {"/m/x/f", "/m/y/f", true},
    };
    for (const auto& c : cases) {
        std::string said;
        EXPECT_EQ(OutputsApart(d + c.audio, d + c.log, &said), c.apart) << c.audio << " and " << c.log << "\n" << said;
        if (!c.apart) {
            EXPECT_EQ(said, "tarnwick: --audio-out names " + d + c.audio + " and --services-log names " + d + c.log +
                                ": one file for two outputs\n");
        }
    }
}

// b is a bind mount of a: a/f and b/f are one file whether f is there yet
// or not, and so are a/x/f and b/x/f beneath a folder x not made yet. The
// mount lives in a child's own mount namespace (WithBindMount): the machine
// never sees it.
std::string BindMountChecks(const std::string& a, const std::string& b)
{
    std::string failures;
    auto expect = [&](bool ok, const std::string& what) {
        if (!ok) failures += what + "\n";
    };
    std::string said;
    expect(!OutputsApart(a + "/f", b + "/f", &said), "f not there yet: apart");
    expect(said == "tarnwick: --audio-out names " + a + "/f and --services-log names " + b +
                       "/f: one file for two outputs\n",
           "f not there yet: said " + said);
    expect(!OutputsApart(a + "/x/f", b + "/x/f", &said), "beneath a folder not there: apart");
    expect(OutputsApart(a + "/f", b + "/g", &said), "f and g: not apart: " + said);
    expect(!PathExists(a + "/f"), "f made: it was only to be looked at");

    if (FILE* f = std::fopen((a + "/f").c_str(), "w")) {
        std::fputs("kept", f);
        std::fclose(f);
    }
    expect(!OutputsApart(a + "/f", b + "/f", &said), "f there: apart");
    expect(PathExists(b + "/f"), "f not seen through the mount");

    // Several screenshots may share one file: the last one stays.
    ShellOptions shots;
    shots.screenshots = {{1, a + "/s.png"}, {2, b + "/s.png"}};
    expect(ShellFiles_CheckOutputsApart(shots), "two screenshots refused");
    shots.audioOut = b + "/s.png";
    testing::internal::CaptureStderr();
    expect(!ShellFiles_CheckOutputsApart(shots), "a screenshot and --audio-out on one file let apart");
    testing::internal::GetCapturedStderr();
    return failures;
}

TEST(ShellOutputsApart, APathThroughABindMountIsTheSameFile)
{
    ScratchFolder folder("outputs-bind");
    ASSERT_NE(folder.path, "");
    const std::string a = folder.path + "/a", b = folder.path + "/b";
    ASSERT_EQ(mkdir(a.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(b.c_str(), 0755), 0);
    PrivateMountRun run = WithBindMount(a, b, [&] { return BindMountChecks(a, b); });
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.failures, "");
    // The mount went with the child.
    EXPECT_FALSE(PathExists(b + "/f"));
    EXPECT_EQ(ReadRaw(a + "/f"), "kept");
}

}  // namespace
