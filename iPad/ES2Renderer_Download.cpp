// States 3 to 7 of the frame state machine: the development download. The
// game comes from the developer's machine as "GameAssetsIOS.zip" (an HTTP
// GET from the host and port of the user settings "host_ip_address_preference"
// and "host_port_preference") into the save area, is expanded into the
// save-area folder "game" and "game/assets/game.ios" plays. Any failure
// shows its text and starts over from state 2, without limit.
//
// On this platform the texts of the download panel are console lines, and
// the expanded folder becomes the bundle of the game it holds.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "Platform/LoadSave.h"
#include "Runner/Tarnwick.h"
#include "host/HostHttp.h"
#include "host/HostInfo.h"
#include "host/HostPaths.h"
#include "host/HostSettings.h"
#include "iPad/ES2Renderer.h"
#include "iPad/EAGLView.h"
#include "iPad/RunnerShell.h"

namespace {

constexpr char kArchiveName[] = "GameAssetsIOS.zip";
constexpr char kGameFolder[] = "game";
constexpr char kHostSetting[] = "host_ip_address_preference";
constexpr char kPortSetting[] = "host_port_preference";
constexpr char kDefaultHost[] = "127.0.0.1";
constexpr char kDefaultPort[] = "51268";
// Device classes below this redraw the splash while waiting.
constexpr int kSplashRedrawClasses = 7;

struct DownloadState {
    int request = 0;            // the current transfer, 0: none
    bool progressShown = false; // "Downloading..." said for it
};

DownloadState s_download;

void ShowStatus(const char* text)
{
    Platform_Log("%s", text);
}

void RedrawSplash()
{
    if (SplashImage != nullptr) DrawSplash(SplashImage, 0);
}

void OnProgress(size_t received, size_t)
{
    if (received == 0 || s_download.progressShown) return;
    s_download.progressShown = true;
    ShowStatus("Downloading...");
}

// Only a whole answer with status 200 is expanded.
void OnAnswer(const HostHttpAnswer& answer)
{
    s_download.request = 0;
    if (!answer.completed) {
        Platform_Log("Download Error : %s", answer.error.c_str());
        FrameState = 7;
    } else if (answer.status != 200) {
        Platform_Log("Download Error : the server answered with status %ld", answer.status);
        FrameState = 7;
    } else {
        FrameState = 5;
    }
}

std::string SavePath(const char* name)
{
    char path[1024];
    Runner_SaveFileName(path, sizeof path, name);
    return path;
}

bool IsFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void StartDownload()
{
    const char* host = HostSettings_String(kHostSetting);
    const char* port = HostSettings_String(kPortSetting);
    if (host == nullptr || port == nullptr) {
        const char* infoHost = HostInfo_String("VXHostIP");
        const char* infoPort = HostInfo_String("VXHostPort");
        HostSettings_SetString(kHostSetting, infoHost != nullptr ? infoHost : kDefaultHost);
        HostSettings_SetString(kPortSetting, infoPort != nullptr ? infoPort : kDefaultPort);
        if (!HostSettings_Save()) Platform_Log("The user settings could not be saved");
        return;
    }
    std::string url = std::string("http://") + host + ":" + port + "/" + kArchiveName;
    if (s_download.request != 0) HostHttp_Cancel(s_download.request);
    Platform_Log("%s port %s", host, port);
    ShowStatus("Connecting...");
    HostHttpRequest request;
    request.url = url;
    request.file = SavePath(kArchiveName);
    ForceFileDirectories(request.file.c_str());
    request.maxBody = kDevelopmentArchiveMax;
    s_download.progressShown = false;
    s_download.request = HostHttp_Start(std::move(request), OnAnswer, OnProgress);
    FrameState = 4;
}

void Expand()
{
    std::string archive = SavePath(kArchiveName);
    std::string folder = SavePath(kGameFolder);
    std::string assets = folder + "/assets";
    std::string game = assets + "/game.ios";
    ForceDirectories(folder.c_str());
    ForceDirectories(assets.c_str());
    // A game left from an earlier download must not pass for this one's.
    std::remove(game.c_str());
    if (Runner_UnzipGame(kGameFolder, archive.c_str(), 0, 0, nullptr) < 1) {
        ShowStatus("Error on Expand, will retry...");
        FrameState = 2;
        return;
    }
    if (!IsFile(game)) {
        ShowStatus("Not an iOS package, will retry...");
        FrameState = 2;
        return;
    }
    // The expanded folder is the game's bundle, as a game file's folder is.
    HostPaths_SetBundleRoot(assets.c_str());
    HostPaths_SetGameFile(game.c_str());
    Runner_SetGamePath(game.c_str());
    FrameState = 8;
}

}  // namespace

void ES2Renderer::StepDownload()
{
    switch (FrameState) {
    case 3:
        StartDownload();
        RedrawSplash();
        break;
    case 4:
        if (DeviceClass < kSplashRedrawClasses) RedrawSplash();
        if (SettingsScreenState == 2) {
            SettingsScreenState = 0;
            FrameState = 3;
        }
        break;
    case 5:
        ShowStatus("Downloaded: Expanding...");
        FrameState = 6;
        break;
    case 6:
        Expand();
        break;
    case 7:
        ShowStatus("Error, will retry...");
        FrameState = 2;
        RedrawSplash();
        break;
    default:
        break;
    }
}
