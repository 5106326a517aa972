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
#include "iPad/Shell_State.h"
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

void ShowStatus(const char* text)
{
    Platform_Log("%s", text);
}

void RedrawSplash()
{
    if (g_Shell.splashImage != nullptr) DrawSplash(g_Shell.splashImage, 0);
}

void OnProgress(size_t received, size_t)
{
    if (received == 0 || g_Shell.downloadProgressShown) return;
    g_Shell.downloadProgressShown = true;
    ShowStatus("Downloading...");
}

// Only a whole answer with status 200 is expanded.
void OnAnswer(const HostHttpAnswer& answer)
{
    g_Shell.downloadRequest = 0;
    if (!answer.completed) {
        Platform_Warn("Download Error : %s", answer.error.c_str());
        g_Shell.frameState = kFrameDownloadFailed;
    } else if (answer.status != 200) {
        Platform_Warn("Download Error : the server answered with status %ld", answer.status);
        g_Shell.frameState = kFrameDownloadFailed;
    } else {
        g_Shell.frameState = kFrameDownloaded;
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
        if (!HostSettings_Save()) Platform_Warn("The user settings could not be saved");
        return;
    }
    std::string url = std::string("http://") + host + ":" + port + "/" + kArchiveName;
    if (g_Shell.downloadRequest != 0) HostHttp_Cancel(g_Shell.downloadRequest);
    Platform_Log("%s port %s", host, port);
    ShowStatus("Connecting...");
    HostHttpRequest request;
    request.url = url;
    request.file = SavePath(kArchiveName);
    ForceFileDirectories(request.file.c_str());
    request.maxBody = kDevelopmentArchiveMax;
    g_Shell.downloadProgressShown = false;
    g_Shell.downloadRequest = HostHttp_Start(std::move(request), OnAnswer, OnProgress);
    g_Shell.frameState = kFrameDownloading;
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
        Platform_Warn("Error on Expand, will retry...");
        g_Shell.frameState = kFrameSplash;
        return;
    }
    if (!IsFile(game)) {
        Platform_Warn("Not an iOS package, will retry...");
        g_Shell.frameState = kFrameSplash;
        return;
    }
    // The expanded folder is the game's bundle, as a game file's folder is.
    HostPaths_SetBundleRoot(assets.c_str());
    HostPaths_SetGameFile(game.c_str());
    Runner_SetGamePath(game.c_str());
    g_Shell.frameState = kFrameStartEngine;
}

}  // namespace

void ES2Renderer::StepDownload()
{
    switch (g_Shell.frameState) {
    case kFrameDownloadStart:
        StartDownload();
        RedrawSplash();
        break;
    case kFrameDownloading:
        if (g_Shell.deviceClass < kSplashRedrawClasses) RedrawSplash();
        if (g_Shell.settingsScreenState == kSettingsScreenClosed) {
            g_Shell.settingsScreenState = kSettingsScreenIdle;
            g_Shell.frameState = kFrameDownloadStart;
        }
        break;
    case kFrameDownloaded:
        ShowStatus("Downloaded: Expanding...");
        g_Shell.frameState = kFrameExpand;
        break;
    case kFrameExpand:
        Expand();
        break;
    case kFrameDownloadFailed:
        Platform_Warn("Error, will retry...");
        g_Shell.frameState = kFrameSplash;
        RedrawSplash();
        break;
    default:
        break;
    }
}
