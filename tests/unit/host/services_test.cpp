// The services file, the device facts it overrides, and the platform's
// device answers built on them (model table, DPI, packed version, locale).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "Platform/iPad/Platform_Service.h"
#include "Platform/iPad/iPad_Platform.h"
#include "host/HostDevice.h"
#include "host/HostInfo.h"
#include "host/HostNetwork.h"
#include "host/HostNotifications.h"
#include "host/HostDialog.h"
#include "host/HostServices.h"
#include "host/HostState.h"
#include "support/TempFolder.h"

namespace {

// Each test starts and ends with Host_Reset, so the services one test loads, and the globals they
// fill, are not seen by the next test.
class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override { Host_Reset(); }
    void TearDown() override { Host_Reset(); }

    // Loads the text as though read from a file named s.json in the folder /games/: the name
    // starts every error message, and the folder is put before each file name the text gives, so
    // picker.picture "p.png" becomes "/games/p.png".
    static bool Load(const std::string& text, std::string* error)
    {
        return HostServices_LoadText(text, "s.json", "/games/", error);
    }
};

TEST_F(ServicesTest, RefusesBadFilesNamingTheKeyAndAppliesNothing)
{
    // Each error names the file, then the dotted path to the bad key with [n] for a list item,
    // then what the key takes; an unknown key lists every key its section knows.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"{", "s.json: not JSON (unexpected end of data)"},
        {"[1]", "s.json: (file): an object, not a list"},
        {"{} x", "s.json: not JSON (text after the object)"},
        {R"({"devices": {}})", "s.json: devices: unknown section (known: device, info, picker, store, notifications, social, ads, game_service)"},
        {R"({"device": {"machine": "x86_64", "colour": 1}})", "s.json: device.colour: unknown key (known: machine, "
                                                           "hw_model, name, system_name, system_version, model, "
                                                           "localised_model, idiom, scale, languages, region, network, "
                                                           "free_disk_space, total_disk_space, cpu_frequency, "
                                                           "bus_frequency, cpu_count, total_memory, user_memory, "
                                                           "max_socket_buffer_size)"},
        {R"({"device": {"machine": 5}})", "s.json: device.machine: a text, not a number"},
        {R"({"device": {"idiom": "watch"}})", "s.json: device.idiom: phone or tablet, not \"watch\""},
        {R"({"device": {"network": "yes"}})", "s.json: device.network: true or false, not a text"},
        {R"({"device": {"languages": ["en", 2]}})", "s.json: device.languages[1]: a text, not a number"},
        {R"({"device": {"languages": []}})", "s.json: device.languages: at least one language"},
        {R"({"device": {"cpu_count": -1}})", "s.json: device.cpu_count: a number of at least 0"},
        {R"({"info": {"K": {"a": 1}}})", "s.json: info.K: a text, number, true or false, or a list of texts"},
        {R"({"picker": {"picture": ""}})", "s.json: picker.picture: a file name"},
        {R"({"ads": {"banner": "maybe"}})", "s.json: ads.banner: received, failed or an error code, not \"maybe\""},
        {R"({"ads": {"banner": 0}})", "s.json: ads.banner: an error code other than 0"},
        {R"({"ads": {"reward": 1.5}})", "s.json: ads.reward: a whole number from -1000000 to 1000000"},
        {R"({"ads": {"reward": "gift"}})",
         "s.json: ads.reward: verified, quota, rejected or an error code, not \"gift\""},
        {R"({"ads": {"video": "received"}})", "s.json: ads.video: loaded or failed, not \"received\""},
        {R"({"ads": {"delay_frames": 0}})", "s.json: ads.delay_frames: a whole number from 1 to 1000"},
        {R"({"ads": {"reward_amount": 10}})", "s.json: ads.reward_amount: a text, not a number"},
        {R"({"game_service": {"sign_in": "maybe"}})", "s.json: game_service.sign_in: ok, fail or view, not \"maybe\""},
        {R"({"game_service": {"posts": {"*": "later"}}})",
         "s.json: game_service.posts.*: ok, fail, fail-once or hold, not \"later\""},
        {R"({"game_service": {"leaderboards": {"lb": [{"score": 1.5}]}}})",
         "s.json: game_service.leaderboards.lb[0].score: a whole number within 9e15"},
        {R"({"game_service": {"friends": [{"id": "F", "face": "x.png"}]}})",
         "s.json: game_service.friends[0].face: unknown key (known: id, alias, photo)"},
        {R"({"game_service": {"challenges": [{"kind": "race"}]}})",
         "s.json: game_service.challenges[0].kind: score or achievement, not \"race\""},
        {R"({"game_service": {"delay_frames": 0}})", "s.json: game_service.delay_frames: a whole number from 1 to 1000"},
    };
    // After each refused text, g_HostServices.file is still empty, so a refused file leaves
    // nothing recorded.
    for (const auto& c : cases) {
        std::string error;
        // A good section before the bad one is not applied either.
        std::string text = c.text;
        EXPECT_FALSE(Load(text, &error)) << text;
        EXPECT_EQ(error, c.error) << text;
        EXPECT_EQ(g_HostServices.file, "") << text;
    }
    // A good device section comes before the bad picker key; the load fails at picker.camera and
    // device.machine stays unset, so nothing is applied until the whole text has passed.
    std::string error;
    EXPECT_FALSE(Load(R"({"device": {"machine": "iPad1,1"}, "picker": {"camera": 1}})", &error));
    EXPECT_EQ(error, "s.json: picker.camera: true or false, not a number");
    EXPECT_FALSE(g_HostServices.device.machine.has_value());
}

TEST_F(ServicesTest, AppliesDeviceInfoAndPicker)
{
    std::string error;
    // The file gives some device facts, info values of each kind, and picker answers; system_name
    // is left out on purpose.
    ASSERT_TRUE(Load(R"({
        "device": {"machine": "iPhone7,2", "system_version": "8.4.1", "idiom": "tablet", "languages": ["fr-CA"],
                   "region": "CA", "network": false, "total_memory": 4294967296},
        "info": {"EnablePushNotification": true, "Count": 3, "Gone": false, "List": ["a", "b"]},
        "picker": {"camera": true, "picture": "p.png"}
    })",
                     &error))
        << error;
    // The facts are the file's values where it gives them; idiom "tablet" reads back as 1.
    HostDeviceFacts f = HostDevice_Facts();
    EXPECT_EQ(f.machine, "iPhone7,2");
    EXPECT_EQ(f.systemVersion, "8.4.1");
    EXPECT_EQ(f.idiom, 1);
    EXPECT_EQ(f.languages, std::vector<std::string>{"fr-CA"});
    EXPECT_EQ(f.region, "CA");
    // Values past 32 bits stay whole.
    EXPECT_EQ(f.totalMemory, 4294967296.0);
    // system_name is not in the file, so this fact is not an override and comes back as "Linux".
    EXPECT_EQ(f.systemName, "Linux");
    // The identity is the same without the measures.
    HostDeviceFacts identity = HostDevice_Identity();
    EXPECT_EQ(identity.machine, f.machine);
    EXPECT_EQ(identity.systemVersion, f.systemVersion);
    EXPECT_EQ(identity.idiom, f.idiom);
    EXPECT_EQ(identity.languages, f.languages);
    EXPECT_EQ(identity.region, f.region);
    // total_memory was set to 4294967296 in the file, yet the identity reports 0 for it.
    EXPECT_EQ(identity.totalMemory, 0.0);
    // device.network false makes the host network answer false.
    EXPECT_FALSE(HostNetwork_IsReachable());
    // An info value of true reads back as the text "1", the number 3 as "3", and false as no value
    // at all.
    EXPECT_STREQ(HostInfo_String("EnablePushNotification"), "1");
    EXPECT_STREQ(HostInfo_String("Count"), "3");
    EXPECT_EQ(HostInfo_String("Gone"), nullptr);
    // A list of texts reads back as its count, 2 here.
    EXPECT_EQ(HostInfo_ArrayCount("List"), 2);
    EXPECT_TRUE(g_HostServices.picker.camera);
    EXPECT_EQ(g_HostServices.picker.picture, "/games/p.png");
}

TEST_F(ServicesTest, ReadsAFileOfAtMostOneMebibyte)
{
    ScratchFolder dir("services");
    std::string path = dir.path + "/services.json";
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(R"({"picker": {"picture": "in/p.png"}})", f);
    std::fclose(f);
    std::string error;
    // A relative name in a file read from disk is taken from that file's own folder: "in/p.png"
    // becomes the scratch folder plus "/in/p.png".
    ASSERT_TRUE(HostServices_Load(path.c_str(), &error)) << error;
    EXPECT_EQ(g_HostServices.picker.picture, dir.path + "/in/p.png");

    f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The value alone is kHostServicesMaxFile bytes, so with the JSON around it the file is past
    // the bound and refused before it is parsed.
    std::string big = "{\"info\": {\"K\": \"" + std::string(kHostServicesMaxFile, 'x') + "\"}}";
    std::fputs(big.c_str(), f);
    std::fclose(f);
    EXPECT_FALSE(HostServices_Load(path.c_str(), &error));
    EXPECT_EQ(error, path + ": larger than 1 MiB");
    // A file that does not exist is refused as well.
    EXPECT_FALSE(HostServices_Load((dir.path + "/none.json").c_str(), &error));
}

// The files the services file names are read when they are needed; one that
// is there but is not a file (a FIFO would block its reader) refuses the
// services file at once.
TEST_F(ServicesTest, NamedFilesMustNotBeAnythingButFiles)
{
    ScratchFolder dir("services");
    ASSERT_EQ(mkfifo((dir.path + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir.path + "/folder").c_str(), 0700), 0);
    // The error is the text expected right after the folder's path in the message; an empty one
    // means the text loads.
    const struct {
        const char* text;
        const char* error;  // after the folder; "" loads
    } cases[] = {
        {R"({"picker": {"picture": "fifo"}})", "/fifo is not a file"},
        {R"({"picker": {"picture": "folder"}})", "/folder is not a file"},
        {R"({"game_service": {"friends": [{"id": "F", "photo": "fifo"}]}})", "/fifo is not a file"},
        {R"({"picker": {"picture": "missing.png"}, "game_service": {"friends": [{"photo": "gone.png"}]}})", ""},
    };
    for (const auto& c : cases) {
        // Reset for each case, since a case that loads would otherwise leave its services in place
        // for the next one.
        Host_Reset();
        std::string error;
        bool loaded = HostServices_LoadText(c.text, "s.json", dir.path + "/", &error);
        // Names of files that do not exist yet still load, as the last case shows; only something
        // that is there but is not a file is refused.
        EXPECT_EQ(loaded, c.error[0] == '\0') << c.text;
        if (!loaded) {
            EXPECT_NE(error.find(dir.path + c.error), std::string::npos) << error;
        }
    }
}

TEST_F(ServicesTest, LogWritesOneLinePerRequest)
{
    ScratchFolder dir("services");
    std::string path = dir.path + "/log";
    std::string error;
    // Nothing is written for a line logged before the log is opened; the expected text starts with
    // the URL line.
    HostServices_Log("before the log opens");
    ASSERT_TRUE(HostServices_OpenLog(path.c_str(), &error)) << error;
    // The line goes out as given, spaces and all, ending in one newline.
    HostServices_Log("open-url https://example.com/a b");
    // Turning the idle timer's disabling off is itself logged, as "idle-timer on".
    HostApp_SetIdleTimerDisabled(false);
    // The log file is read only after HostServices_Reset.
    HostServices_Reset();
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[256] = "";
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(text, n), "open-url https://example.com/a b\nidle-timer on\n");
}

TEST(DeviceLocaleTest, ParsesLocaleTexts)
{
    // "fr_CA.UTF-8" gives language "fr-CA" and region "CA": the part after '.' or '@' is dropped
    // and '_' becomes '-'. "pt" gives a language with an empty region; C, POSIX, C.UTF-8, the
    // empty text and a single letter are refused.
    const struct {
        const char* locale;
        bool ok;
        const char* language;
        const char* region;
    } cases[] = {
        {"fr_CA.UTF-8", true, "fr-CA", "CA"},
        {"de_DE@euro", true, "de-DE", "DE"},
        {"pt", true, "pt", ""},
        {"C", false, "", ""},
        {"POSIX", false, "", ""},
        {"C.UTF-8", false, "", ""},
        {"", false, "", ""},
        {"x", false, "", ""},
    };
    for (const auto& c : cases) {
        std::string language, region;
        EXPECT_EQ(HostDevice_ParseLocale(c.locale, &language, &region), c.ok) << c.locale;
        // A refused locale's outputs are not checked.
        if (!c.ok) continue;
        EXPECT_EQ(language, c.language) << c.locale;
        EXPECT_EQ(region, c.region) << c.locale;
    }
}

TEST_F(ServicesTest, ModelTableClassAndDPI)
{
    // The model table has 51 entries.
    EXPECT_EQ(Device_ModelCount(), 51);
    // Machine names match only with the same case: "iphone7,2" falls back to class 1 at 326 DPI,
    // like the unknown "Pocket9,9" and "aarch64"; the simulator names x86_64 and i386 give class 7
    // at 163.
    const struct {
        const char* machine;
        int deviceClass;
        float dpi;
    } cases[] = {
        {"iPhone7,2", 5, 401}, {"iPhone7,1", 6, 401}, {"iPhone1,1", 0, 163}, {"iPad2,5", 2, 163},
        {"iPad4,9", 3, 264},   {"x86_64", 7, 163},    {"i386", 7, 163},      {"Pocket9,9", 1, 326},
        {"aarch64", 1, 326},   {"iphone7,2", 1, 326},
    };
    for (const auto& c : cases) {
        std::string error;
        // Each load names only the machine, so every case gets a fresh device section with just
        // that key.
        ASSERT_TRUE(HostServices_LoadText(std::string(R"({"device": {"machine": ")") + c.machine + "\"}}", "s", "",
                                          &error));
        EXPECT_EQ(Device_GetModelClass(), c.deviceClass) << c.machine;
        EXPECT_EQ(Device_GetDPI(), c.dpi) << c.machine;
        // The vertical DPI is the same as the horizontal one for each model.
        EXPECT_EQ(Device_GetDPIY(), c.dpi) << c.machine;
    }
}

TEST_F(ServicesTest, PacksTheSystemVersion)
{
    // Packed as major times 2^24 plus minor times 2^12 plus patch: "8.4.1" is 134217728 + 16384 +
    // 1 = 134234113. Text after the numbers ("-13-amd64") is ignored, an empty version packs to 0,
    // and a part of 4096, which needs more than 12 bits, adds nothing.
    const struct {
        const char* version;
        double packed;
    } cases[] = {
        {"8.4.1", 134234113}, {"8.4", 134234112}, {"9", 150994944}, {"6.1.0-13-amd64", 100667392},
        {"", 0},              {"1.4096.4096", 16777216 + 0 + 0},
    };
    for (const auto& c : cases) {
        std::string error;
        ASSERT_TRUE(HostServices_LoadText(std::string(R"({"device": {"system_version": ")") + c.version + "\"}}", "s",
                                          "", &error));
        EXPECT_EQ(OS_GetVersionNumber(), c.packed) << c.version;
    }
}

}  // namespace

namespace {

// Keeps only the remote notifications it is given, as pairs of success and text; the other
// callbacks do nothing.
struct RemoteCatcher : IHostNotificationDelegate {
    std::vector<std::pair<bool, std::string>> remote;
    void DidRegisterForRemoteNotifications(const std::string&) override {}
    void DidFailToRegisterForRemoteNotifications(const std::string&) override {}
    void DidReceiveLocalNotification(const std::string&, const std::optional<std::string>&) override {}
    void DidReceiveRemoteNotification(bool ok, const std::string& text) override { remote.emplace_back(ok, text); }
};

TEST_F(ServicesTest, RemoteUserInfoIsBoundedCheckedJSON)
{
    RemoteCatcher catcher;
    HostNotifications_SetDelegate(&catcher);
    // A good object comes back compacted, with its spaces removed; a list, text that is not UTF-8,
    // broken JSON and an object past kHostNotificationMaxUserInfo each fail with a message. A null
    // info leaves the message unchecked.
    const struct {
        std::string text;
        bool ok;
        const char* info;
    } cases[] = {
        {R"({"k": "v", "n": [1, 2]})", true, R"({"k":"v","n":[1,2]})"},
        {"[1]", false, "The user info is not a JSON object"},
        {"{\"k\": \"\xff\"}", false, nullptr},  // not UTF-8
        {"{\"k\": ", false, "The user info is not JSON: unexpected end of data"},
        {"{\"k\": \"" + std::string(kHostNotificationMaxUserInfo, 'x') + "\"}", false,
         "The user info is larger than 64 KiB"},
    };
    for (const auto& c : cases) {
        catcher.remote.clear();
        HostNotifications_DeliverRemoteText(c.text);
        // Each delivery reaches the delegate exactly once, whether or not the user info was good.
        ASSERT_EQ(catcher.remote.size(), 1u);
        EXPECT_EQ(catcher.remote[0].first, c.ok) << c.text.substr(0, 40);
        if (c.info != nullptr) {
            EXPECT_EQ(catcher.remote[0].second, c.info);
        }
    }
    // The delegate is cleared before the local catcher goes out of scope.
    HostNotifications_SetDelegate(nullptr);
}

// A script's user info file is read without blocking: a FIFO put there after
// the script was read is a failure at once; the read stops past the bound.
TEST_F(ServicesTest, ScriptedUserInfoFilesAreReadOnlyIfFiles)
{
    ScratchFolder dir("services");
    ASSERT_EQ(mkfifo((dir.path + "/fifo").c_str(), 0600), 0);
    WriteRaw(dir.path + "/ok.json", R"({"a": 1})");
    // Four times the bound in spaces alone: it is not JSON either, but it is refused for its size.
    WriteRaw(dir.path + "/big.json", std::string(4 * kHostNotificationMaxUserInfo, ' '));
    RemoteCatcher catcher;
    HostNotifications_SetDelegate(&catcher);
    const struct {
        const char* name;
        bool ok;
        std::string info;
    } cases[] = {
        {"/ok.json", true, R"({"a":1})"},
        {"/fifo", false, "The user info file cannot be read: " + dir.path + "/fifo"},
        {"/missing", false, "The user info file cannot be read: " + dir.path + "/missing"},
        {"/big.json", false, "The user info is larger than 64 KiB"},
    };
    for (const auto& c : cases) {
        catcher.remote.clear();
        // Scripting a remote notification from a file reads that file right away and hands the
        // result to the delegate.
        HostNotifications_ScriptRemote(dir.path + c.name);
        ASSERT_EQ(catcher.remote.size(), 1u) << c.name;
        EXPECT_EQ(catcher.remote[0].first, c.ok) << c.name;
        EXPECT_EQ(catcher.remote[0].second, c.info) << c.name;
    }
    HostNotifications_SetDelegate(nullptr);
}

}  // namespace

namespace {

TEST(PlatformDeviceTest, AllowedOrientationMasks)
{
    const struct {
        bool landscape, portrait, landscapeFlipped, portraitFlipped;
        u32 mask;
    } cases[] = {
        {true, false, false, false, kRunnerLandscapeLeft},
        {false, true, false, false, kRunnerPortrait},
        {false, false, true, false, kRunnerLandscapeRight},
        {false, false, false, true, kRunnerPortraitUpsideDown},
        {true, true, false, false, kRunnerLandscapeLeft | kRunnerPortrait},
        {false, false, false, false, kRunnerAllOrientations},  // none allowed means all
    };
    for (const auto& c : cases) {
        // Reset for each case, so the refresh flag seen below comes from this case's call alone.
        PlatformService_Reset();
        Display_SetAllowedOrientations(c.landscape, c.portrait, c.landscapeFlipped, c.portraitFlipped);
        EXPECT_EQ(g_PlatformService.allowedOrientations, c.mask);
        // Every change of the allowed orientations asks for the root view to be refreshed.
        EXPECT_TRUE(g_PlatformService.rootViewRefreshPending);
    }
    // The options' orientations come back after a lock.
    Display_SetOptionOrientations(false, true, false, true);
    Display_SetAllowedOrientations(true, false, false, false);
    Display_AllowOptionOrientations();
    EXPECT_EQ(g_PlatformService.allowedOrientations, (u32)(kRunnerPortrait | kRunnerPortraitUpsideDown));
    // This test uses no fixture, so it resets the platform globals itself.
    PlatformService_Reset();
}

TEST_F(ServicesTest, RatingPromptSplitsLinesAndOpensTheURLOnlyOnAccept)
{
    ScratchFolder dir("rating");
    std::string error;
    // With the log open, the URL a prompt opens is written there as an open-url line.
    ASSERT_TRUE(HostServices_OpenLog((dir.path + "/log").c_str(), &error));
    // A writable array, because the call turns each '#' in the message into a line break in place.
    char message[] = "Enjoying it?#Rate us";
    // The alert waits for its answer: "Later" (cancel) opens nothing, "Rate"
    // opens the URL.
    EXPECT_EQ(Shop_LeaveRating(message, "Rate", "Later", "https://example.com/rate"), 0);
    EXPECT_STREQ(message, "Enjoying it?\nRate us");
    HostDialogPanel* alert = HostDialog_Visible();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->request.text, "Enjoying it?\nRate us");
    // The cancel button comes first, then the accept button.
    EXPECT_EQ(alert->buttons[0], "Later");
    EXPECT_EQ(alert->buttons[1], "Rate");
    // Answering No closes the alert.
    HostDialog_Script(HostDialogScripted(HostDialogScriptKind::No));
    EXPECT_EQ(HostDialog_Visible(), nullptr);
    Shop_LeaveRating(message, "Rate", "Later", "https://example.com/rate");
    // The second prompt is accepted.
    HostDialog_Script(HostDialogScripted(HostDialogScriptKind::Ok));
    HostServices_Reset();
    std::FILE* f = std::fopen((dir.path + "/log").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[128] = "";
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    // Just one open-url line: the first prompt, declined, wrote nothing.
    EXPECT_EQ(std::string(text, n), "open-url https://example.com/rate\n");
}

}  // namespace
