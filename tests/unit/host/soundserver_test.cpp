// The sound server's backend is left out of OpenAL's device search only when
// nothing could lead a client to a server and the user does not choose the
// backends; the environment is as it was after the search.
#include <gtest/gtest.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host/HostSoundServer.h"

namespace {

// Empties the folder (links are removed, not followed).
void Empty(const std::string& path)
{
    auto remove = [](const char* p, const struct stat*, int, struct FTW* at) {
        return at->level > 0 ? std::remove(p) : 0;
    };
    nftw(path.c_str(), remove, 16, FTW_DEPTH | FTW_PHYS);
}

// The environment the decision reads in these tests.
std::map<std::string, std::string> s_env;

const char* TestEnv(const char* name)
{
    auto found = s_env.find(name);
    return found != s_env.end() ? found->second.c_str() : nullptr;
}

class SoundServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testing::TempDir() + "tw-soundserver-XXXXXX";
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        s_env.clear();
        places.env = TestEnv;
        places.root = dir;
        places.programFolder = dir + "/bin";
        places.userName = "player";
    }
    void TearDown() override
    {
        s_env.clear();
        Empty(dir);
        rmdir(dir.c_str());
    }

    // Writes text as the file at the path under the folder, making the
    // folders above it.
    void Write(const std::string& path, const std::string& text)
    {
        std::string full = dir + "/" + path;
        for (size_t slash = full.find('/', dir.size() + 1); slash != std::string::npos;
             slash = full.find('/', slash + 1))
            mkdir(full.substr(0, slash).c_str(), 0775);
        std::FILE* f = std::fopen(full.c_str(), "w");
        ASSERT_NE(f, nullptr) << full;
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }

    std::string dir;
    HostSoundPlaces places;
};

TEST_F(SoundServerTest, LeavesTheServerOutOnlyWhenNothingLeadsToOne)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;  // {dir} stands for the folder
        std::vector<std::pair<std::string, std::string>> files;
        bool skip;
    } cases[] = {
        {"nothing at all", {}, {}, true},
        {"no home folder", {{"HOME", ""}}, {}, false},
        {"a home and runtime folder without a server",
         {{"HOME", "{dir}/home"}, {"XDG_RUNTIME_DIR", "{dir}/xdg"}},
         {{"xdg/pulse/pid", "1"}, {"home/.config/pulse/cookie", "x"}},
         true},
        {"settings that only comment a server out",
         {{"HOME", "{dir}/home"}},
         {{"etc/pulse/client.conf", "; default-server =\n# auto-connect-localhost = yes\nautospawn = no\n"},
          {"etc/openal/alsoft.conf", "[general]\n#drivers = alsa,\nperiod_size = 1024\n"}},
         true},
        {"a server named in the environment", {{"PULSE_SERVER", "tcp:host"}}, {}, false},
        {"an X display, whose root window may name one", {{"DISPLAY", ":0"}}, {}, false},
        {"backends chosen in the environment, even empty", {{"ALSOFT_DRIVERS", ""}}, {}, false},
        {"OpenAL's own log asked for", {{"ALSOFT_LOGLEVEL", "3"}}, {}, false},
        {"the system server's socket", {}, {{"run/pulse/native", ""}}, false},
        {"the system server's older socket", {}, {{"var/run/pulse/native", ""}}, false},
        {"the user's server socket", {{"XDG_RUNTIME_DIR", "{dir}/xdg"}}, {{"xdg/pulse/native", ""}}, false},
        {"a socket in the runtime path named", {{"PULSE_RUNTIME_PATH", "{dir}/rt"}}, {{"rt/native", ""}}, false},
        {"a runtime folder kept in the settings folder",
         {{"HOME", "{dir}/home"}},
         {{"home/.config/pulse/0123abcd-runtime/native", ""}},
         false},
        {"a runtime folder kept in the state path",
         {{"PULSE_STATE_PATH", "{dir}/state"}},
         {{"state/0123abcd-runtime/native", ""}},
         false},
        {"the old socket in the home folder", {{"HOME", "{dir}/home"}}, {{"home/.pulse/native", ""}}, false},
        {"the old socket in the user's temporary folder", {}, {{"tmp/pulse-player/native", ""}}, false},
        {"a server to start", {}, {{"usr/bin/pulseaudio", ""}}, false},
        {"a default server in the system's settings",
         {},
         {{"etc/pulse/client.conf", "; a comment\n  default-server = tcp:host\n"}},
         false},
        {"a default server after a comment longer than a read",
         {},
         {{"etc/pulse/client.conf", "# " + std::string(9000, 'x') + "\ndefault-server = " + std::string(300, 'h')}},
         false},
        {"local connections in a settings part, in any case",
         {},
         {{"etc/pulse/client.conf.d/50-local.conf", "Auto-Connect-Localhost=yes"}},
         false},
        {"a daemon in the user's settings",
         {{"XDG_CONFIG_HOME", "{dir}/cfg"}},
         {{"cfg/pulse/client.conf", "daemon-binary = /opt/server\n"}},
         false},
        {"settings that include others", {}, {{"etc/pulse/client.conf", ".include /elsewhere.conf\n"}}, false},
        {"settings named in the environment",
         {{"PULSE_CLIENTCONFIG", "{dir}/my.conf"}},
         {{"my.conf", "auto-connect-display = yes\n"}},
         false},
        {"backends in OpenAL's system settings",
         {},
         {{"etc/openal/alsoft.conf", "[general]\n drivers = alsa,\n"}},
         false},
        {"backends in the user's OpenAL settings",
         {{"HOME", "{dir}/home"}},
         {{"home/.alsoftrc", "drivers=oss"}},
         false},
        {"backends in OpenAL's settings beside the program", {}, {{"bin/alsoft.conf", "drivers = alsa"}}, false},
        {"backends in an OpenAL settings folder named",
         {{"XDG_CONFIG_DIRS", "{dir}/a:{dir}/b"}},
         {{"b/alsoft.conf", "general/drivers = alsa"}},
         false},
        {"backends in OpenAL settings named",
         {{"ALSOFT_CONF", "{dir}/al.conf"}},
         {{"al.conf", "drivers = alsa"}},
         false},
    };
    for (const Case& c : cases) {
        Empty(dir);
        s_env.clear();
        s_env["HOME"] = dir + "/home";
        for (const auto& [name, value] : c.env) {
            std::string v = value;
            for (size_t at; (at = v.find("{dir}")) != std::string::npos;) v.replace(at, 5, dir);
            s_env[name] = v;
        }
        for (const auto& [path, text] : c.files) Write(path, text);
        EXPECT_EQ(HostSoundServer_MaySkip(places), c.skip) << c.what;
    }
}

// The runtime folder the client links from its settings folder (into the
// temporary folder) is followed: a server's socket there counts, the link
// alone does not.
TEST_F(SoundServerTest, FollowsTheLinkedRuntimeFolder)
{
    s_env["HOME"] = dir + "/home";
    Write("tmp/pulse-abc/pid", "1");
    Write("home/.config/pulse/cookie", "x");
    ASSERT_EQ(symlink((dir + "/tmp/pulse-abc").c_str(), (dir + "/home/.config/pulse/m-runtime").c_str()), 0);
    EXPECT_TRUE(HostSoundServer_MaySkip(places));
    Write("tmp/pulse-abc/native", "");
    EXPECT_FALSE(HostSoundServer_MaySkip(places));
}

// Settings files the environment names may be FIFOs or devices: they are not
// read (a FIFO without a writer would hold the start for good).
TEST_F(SoundServerTest, SettingsThatAreNoFilesAreNotRead)
{
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    for (const char* variable : {"PULSE_CLIENTCONFIG", "ALSOFT_CONF"}) {
        for (std::string path : {dir + "/fifo", std::string("/dev/zero"), dir}) {
            s_env.clear();
            s_env["HOME"] = dir + "/home";
            s_env[variable] = path;
            EXPECT_TRUE(HostSoundServer_MaySkip(places)) << variable << "=" << path;
        }
    }
}

// The search sees OpenAL told to leave the server out exactly when the
// decision says so for this process, and a choice of the user's as it is;
// afterwards the environment is as before.
TEST(SoundServerSearch, TellsOpenAlForTheSearchOnly)
{
    const char* kDrivers = "ALSOFT_DRIVERS";
    const char* before = std::getenv(kDrivers);
    const std::string saved = before != nullptr ? before : "";
    const bool wasSet = before != nullptr;

    unsetenv(kDrivers);
    const bool skip = HostSoundServer_MaySkip(HostSoundPlaces_OfProcess());
    std::string seen = "<unset>";
    HostSoundServer_Search([&seen] {
        const char* v = std::getenv("ALSOFT_DRIVERS");
        seen = v != nullptr ? v : "<unset>";
    });
    EXPECT_EQ(seen, skip ? "-pulse," : "<unset>");
    EXPECT_EQ(std::getenv(kDrivers), nullptr);

    setenv(kDrivers, "alsa", 1);
    HostSoundServer_Search([&seen] { seen = std::getenv("ALSOFT_DRIVERS"); });
    EXPECT_EQ(seen, "alsa");
    EXPECT_STREQ(std::getenv(kDrivers), "alsa");

    if (wasSet) setenv(kDrivers, saved.c_str(), 1);
    else unsetenv(kDrivers);
}

}  // namespace
