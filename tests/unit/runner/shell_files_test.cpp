// The runner's check that two output options never name one file.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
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

// A bind mount of one folder on another, undone when the object goes.
class BindMount {
public:
    BindMount(const std::string& from, const std::string& onto) : m_Onto(onto)
    {
        m_Error = mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0 ? 0 : errno;
    }
    ~BindMount()
    {
        if (m_Error == 0) umount2(m_Onto.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    int Error() const { return m_Error; }

private:
    std::string m_Onto;
    int m_Error;
};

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
// or not, and so are a/x/f and b/x/f beneath a folder x not made yet.
TEST(ShellOutputsApart, APathThroughABindMountIsTheSameFile)
{
    ScratchFolder folder("outputs-bind");
    ASSERT_NE(folder.path, "");
    const std::string a = folder.path + "/a", b = folder.path + "/b";
    ASSERT_EQ(mkdir(a.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(b.c_str(), 0755), 0);
    BindMount bound(a, b);
    if (bound.Error() != 0) GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(bound.Error());

    std::string said;
    EXPECT_FALSE(OutputsApart(a + "/f", b + "/f", &said)) << "f not there yet";
    EXPECT_EQ(said, "tarnwick: --audio-out names " + a + "/f and --services-log names " + b +
                        "/f: one file for two outputs\n");
    EXPECT_FALSE(OutputsApart(a + "/x/f", b + "/x/f", &said)) << "beneath a folder not there";
    EXPECT_TRUE(OutputsApart(a + "/f", b + "/g", &said)) << said;
    EXPECT_FALSE(PathExists(a + "/f")) << "only looked at";

    WriteRaw(a + "/f", "kept");
    EXPECT_FALSE(OutputsApart(a + "/f", b + "/f", &said)) << "f there";
    EXPECT_EQ(ReadRaw(a + "/f"), "kept");

    // Several screenshots may share one file: the last one stays.
    ShellOptions shots;
    shots.screenshots = {{1, a + "/s.png"}, {2, b + "/s.png"}};
    EXPECT_TRUE(ShellFiles_CheckOutputsApart(shots));
    shots.audioOut = b + "/s.png";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ShellFiles_CheckOutputsApart(shots));
    testing::internal::GetCapturedStderr();
}

}  // namespace
