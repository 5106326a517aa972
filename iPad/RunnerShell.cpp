/*
 * Runs the engine as a command-line program. Shell_Main parses the options into g_Shell.options
 * and packs a game folder. It then sets the bundle, game and save paths, reads the services,
 * checks the outputs, and opens the settings and the services log. Finally it runs the host
 * application and returns its exit status. Each step can end the run with a status before the
 * window opens, and later steps read paths the earlier ones set. During the run the renderer wraps
 * engine code in Shell_RunEngine, which turns an EngineExit into the host's exit. The frame hooks
 * deliver scripted input, write screenshots, and end the application when the game stops or the
 * frame limit is reached.
 */
#include "iPad/RunnerShell.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Base_State.h"
#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/RuntimeError.h"
#include "Code/VM.h"
#include "Extension/Extension_Ads.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Platform/LoadSave.h"
#include "Platform/Timing.h"
#include "Run/Run_Main.h"
#include "Runner/Engine_Wire.h"
#include "Runner/Runner_Form.h"
#include "Runner/Tarnwick.h"
#include "Sound/Audio_Group.h"
#include "Sound/Sound_Output.h"
#include "host/HostAds.h"
#include "host/HostApp.h"
#include "host/HostCapture.h"
#include "host/HostGL.h"
#include "host/HostHttp.h"
#include "host/HostInfo.h"
#include "host/HostPaths.h"
#include "host/HostServices.h"
#include "host/HostSettings.h"
#include "host/HostStore.h"
#include "host/HostTouch.h"
#include "Platform/iPad/iPad_Platform.h"
#include "iPad/BuiltinReference.h"
#include "iPad/ShellDialog.h"
#include "iPad/ShellFiles.h"
#include "iPad/ShellInput.h"
#include "iPad/ShellWatch.h"
#include "iPad/iPad_Platform.h"
#include "iPad/Shell_State.h"
#include "iPad/iPad_RunnerAppDelegate.h"

ShellState g_Shell;

// Puts the shell state back to its defaults. Held touches are released and owned buffers freed
// first, and the splash settings survive the reset by being copied out and back.
void Shell_Reset()
{
    for (TouchSlot& slot : g_Shell.touchSlots)
        if (slot.touch != nullptr) HostTouch_Release(slot.touch);
    MEM_FREE(g_Shell.splashImage);
    std::free(g_Shell.commandLine);
    ShellSplash splash = g_Shell.splash;
    g_Shell = ShellState{};
    g_Shell.splash = splash;
}

namespace {

// Printed by --help and returned by Shell_Usage; its exit statuses are the ones Shell_Main and the
// frame hooks return.
const char kUsage[] =
    "Usage: tarnwick [options] [GAME] [engine options]\n"
    "\n"
    "Plays GAME, a game data file whose folder holds its bundled files and\n"
    "options.ini, or a game folder holding game.json, which is packed first\n"
    "(as tarnwick-pack packs it; its errors end the run with status 1);\n"
    "without GAME, the game packaged beside the runner (bundle/games/game.ios).\n"
    "\n"
    "Options:\n"
    "  --offscreen          draw offscreen, without a window\n"
    "  --frames N           stop after N frames\n"
    "  --timeout SECONDS    end the run after SECONDS of wall-clock time, showing\n"
    "                       where the game code was (exit status 124)\n"
    "  --fast               run frames back to back instead of pacing them\n"
    "  --save-dir DIR       the folder games save into\n"
    "                       (default: $XDG_DATA_HOME/tarnwick/<game>/)\n"
    "  --screenshot N:FILE  write frame N as a PNG file (may repeat)\n"
    "  --input FILE         play the input events of FILE, each in its frame\n"
    "  --download HOST:PORT fetch the game from a development machine\n"
    "                       (http://HOST:PORT/GameAssetsIOS.zip), retrying\n"
    "                       until it comes, and play it\n"
    "  --log LEVEL          the console lines to print: normal (default: the\n"
    "                       game's own lines, errors, warnings and notices), game\n"
    "                       (the game's own lines and errors, with where they\n"
    "                       happened) or all (the engine's own lines too)\n"
    "  --list-builtins      list every built-in function with its arguments\n"
    "                       (docs/reference/ describes them)\n"
    "  --list-registry      list the built-in functions, variables and constants\n"
    "                       as the registry holds them, tab-separated, for tools\n"
    "  --cpu-timer          get_timer counts the CPU time of the game's thread\n"
    "                       (for benchmarks)\n"
    "  --audio-out FILE     record the sound into FILE (16-bit stereo 44100 Hz\n"
    "                       WAV), mixed in step with the frames\n"
    "  --services FILE      the services file that drives the simulated device\n"
    "                       services (default: services.json in the save area,\n"
    "                       else in the bundle)\n"
    "  --services-log FILE  log each request made of a service (- for stderr)\n"
    "  --help               show this text\n"
    "  --version            show the version\n"
    "\n"
    "Engine options follow GAME (or start with the first token beginning with\n"
    "a single '-'), e.g. -noaudio, -headless, -debug, -record FILE.\n"
    "\n"
    "Exit status: 0 the game ended, the frame limit was reached or the window\n"
    "closed; 1 bad options, or the game could not be loaded; 2 the game was\n"
    "aborted by an error; 3 a fatal error in a built-in function; 124 the time\n"
    "limit ran out; 255 an interpreter error.\n";

// The largest count the options take (frames, a screenshot's frame): 18
// digits.
constexpr long kShellCountMax = 999999999999999999L;
// The longest time limit: a year of 366 days, in seconds.
constexpr double kShellTimeoutMax = 366.0 * 24 * 3600;

// A whole number from 1 to kShellCountMax, in digits.
bool ParseCount(const std::string& text, long* out)
{
    // More than 18 digits is refused before any arithmetic, so the value never exceeds
    // kShellCountMax. Example: "007" gives 7, while "0" and "-3" are refused.
    if (text.empty() || text.size() > 18) return false;
    long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < 1) return false;
    *out = n;
    return true;
}

// A number of seconds above 0 and at most kShellTimeoutMax, in digits with
// at most one '.' (no sign, no exponent: as the other options' numbers).
bool ParseSeconds(const std::string& text, double* out)
{
    // Accepts forms such as "30", "0.5", ".5" and "1."; refuses "1.2.3", "+1", "1e3" and a lone
    // dot.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
        text.find('.') != text.rfind('.') || text == ".")
        return false;
    double seconds = std::strtod(text.c_str(), nullptr);
    // Example: 31622401 is refused, being past the 31,622,400 s of 366 days; "0" and "0.0" are
    // refused as not above 0.
    if (!(seconds > 0.0) || seconds > kShellTimeoutMax) return false;
    *out = seconds;
    return true;
}

bool Fail(const std::string& message)
{
    // Returns false so callers can write return Fail(...) or chain it after ||.
    std::fprintf(stderr, "tarnwick: %s\n", message.c_str());
    return false;
}

// A game folder given as GAME is packed and its game plays; its saves are
// named after the folder, as a game file's are after its folder. False, with
// the run's status, when packing did not end with the game packed.
bool PackGameFolder(const ShellPrograms& programs, ShellOptions* o, int* status)
{
    // No game, or no folder packer, leaves the options as they are.
    if (o->game.empty() || programs.packFolder == nullptr) return true;
    ShellPackedFolder packed;
    switch (programs.packFolder(o->game, &packed)) {
    case ShellFolderResult::NotAFolderGame: return true;
    case ShellFolderResult::Failed: *status = EXIT_STATUS_LOAD_FAILED; return false;
    // As once the game runs: the limit's status, and a signal's 0.
    case ShellFolderResult::TimedOut: *status = EXIT_STATUS_TIMED_OUT; return false;
    case ShellFolderResult::Stopped: *status = EXIT_STATUS_GAME_ENDED; return false;
    case ShellFolderResult::Packed: break;
    }
    // A folder game without --save-dir saves under a default root named after the folder's last
    // component, so "./shooter/" resolves to a path ending in "shooter". The path "/" has no
    // component and uses the whole path.
    if (o->saveDir.empty()) {
        char dir[kHostPathMax];
        // A path that does not resolve, or a default root that does not fit, leaves saveDir empty.
        if (char* real = realpath(o->game.c_str(), nullptr)) {
            const char* name = std::strrchr(real, '/');
            if (HostPaths_DefaultSaveRoot(name != nullptr && name[1] != '\0' ? name + 1 : real, dir, sizeof dir))
                o->saveDir = dir;
            std::free(real);
        }
    }
    // From here the packed file is the game, so SetUpFiles treats it as an ordinary game file.
    o->game = packed.gameFile;
    g_Shell.folderReads = std::move(packed.reads);
    g_Shell.folderReadFolders = std::move(packed.readFolders);
    return true;
}

// Sets the bundle, the game file and the save area. False (after a message
// on standard error) when they cannot be used.
bool SetUpFiles(const ShellOptions& o)
{
    if (!o.game.empty()) {
        char path[kHostPathMax];
        if (!HostPaths_Standardise(o.game.c_str(), path, sizeof path)) return Fail("the game path is too long");
        // The game's folder becomes the bundle root, so its bundled files and options.ini are read
        // beside it.
        if (!HostPaths_SetBundleRoot(ShellFiles_FolderOf(path).c_str()) || !HostPaths_SetGameFile(path))
            return Fail("the game path is too long");
        // The engine reports a game it cannot read itself ("Unable to find
        // game!!").
        if (!ShellFiles_CheckGame(path)) return false;
    } else {
        // Without a game, the bundle is the folder "bundle/" beside the executable, and the
        // packaged game is checked there.
        std::string bundle = ShellFiles_FolderOf(HostPaths_ExecutableFile()) + "bundle/";
        if (!HostPaths_SetBundleRoot(bundle.c_str())) return Fail("the runner's folder path is too long");
        if (!ShellFiles_CheckBesideGame(HostPaths_GameFile())) return false;
    }

    // The save root comes from --save-dir, which a folder game may have filled. Otherwise, and
    // only for the packaged game, it comes from the runner's name; if neither applies it is left
    // unchanged here.
    if (!o.saveDir.empty()) {
        if (!HostPaths_SetSaveRoot(o.saveDir.c_str())) return Fail("the save folder path is too long");
    } else if (o.game.empty()) {
        // The packaged game's save area is named after the runner.
        const char* exe = HostPaths_ExecutableFile();
        const char* name = std::strrchr(exe, '/');
        char dir[kHostPathMax];
        // An executable path without a slash falls back to the name "tarnwick"; a default root
        // that does not fit leaves the save root unchanged.
        if (HostPaths_DefaultSaveRoot(name != nullptr ? name + 1 : "tarnwick", dir, sizeof dir))
            HostPaths_SetSaveRoot(dir);
    }
    const char* save = HostPaths_SaveRoot();
    // The save folder must exist before anything writes to it; the failure message carries errno's
    // text.
    if (!ForceDirectories(save)) {
        std::fprintf(stderr, "tarnwick: cannot create the save folder %s: %s\n", save, std::strerror(errno));
        return false;
    }
    return true;
}

// Opens the settings store beside the game's saves; --download sets the
// information entries and the settings of the development download.
void SetUpSettings(const ShellOptions& o)
{
    std::string file = ShellFiles_SettingsFile();
    std::string why;
    // A settings file that cannot be read is reported but does not end the run.
    if (!HostSettings_Open(file.c_str(), &why))
        std::fprintf(stderr, "tarnwick: cannot read the settings file %s: %s\n", file.c_str(), why.c_str());
    if (o.downloadHost.empty()) return;
    // Setting VXTargetRunner is what makes the renderer's splash step take the development
    // download. The host and port are stored both as information entries and as the user settings
    // the download reads.
    HostInfo_SetString("VXTargetRunner", "1");
    HostInfo_SetString("VXHostIP", o.downloadHost.c_str());
    HostInfo_SetString("VXHostPort", o.downloadPort.c_str());
    HostSettings_SetString("host_ip_address_preference", o.downloadHost.c_str());
    HostSettings_SetString("host_port_preference", o.downloadPort.c_str());
    if (!HostSettings_Save()) std::fprintf(stderr, "tarnwick: cannot write the settings file %s\n", file.c_str());
}

// Reads the services file: --services, else "services.json" in the save
// area, else in the bundle; none gives the defaults. False after a message
// on standard error.
bool LoadServices(const ShellOptions& o)
{
    std::string error;
    std::string file = o.servicesFile;
    if (file.empty()) {
        // The first candidate that exists, of any file type, is used, in the order
        // ShellFiles_ServicesLookedFor gives.
        for (const std::string& candidate : ShellFiles_ServicesLookedFor()) {
            struct stat st;
            if (stat(candidate.c_str(), &st) == 0) {
                file = candidate;
                break;
            }
        }
    }
    if (file.empty()) return true;
    // A load error is printed through Fail, which makes the result false.
    return HostServices_Load(file.c_str(), &error) || Fail(error);
}

// Opens the services log. False after a message on standard error.
bool OpenServicesLog(const ShellOptions& o)
{
    std::string error;
    // No log requested counts as success.
    return o.servicesLog.empty() || HostServices_OpenLog(o.servicesLog.c_str(), &error) || Fail(error);
}

// Standard output's reader went (SIGPIPE is ignored, Shell_Main): the run
// ends as SIGTERM ends it, with status 0.
void OnOutputGone()
{
    // The stop signal is noted first, as for SIGTERM, then the host ends with status 0.
    ShellWatch_OnStopSignal();
    HostApp_TerminateFromSignal(EXIT_STATUS_GAME_ENDED);
}

bool DisplayAvailable()
{
    // An empty DISPLAY or WAYLAND_DISPLAY counts as no display.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

}  // namespace

bool Shell_ParseHostPort(const std::string& text, std::string* host, std::string* port)
{
    // The last colon splits host from port, so "::1:8080" gives host "::1"; a leading colon means
    // an empty host and is refused.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string h = text.substr(0, colon), p = text.substr(colon + 1);
    long number = 0;
    // Port 0 and anything above 65535 are refused, and the port is rewritten from the number:
    // "08080" becomes "8080".
    if (!ParseCount(p, &number) || number > 65535) return false;
    for (unsigned char c : h)
        if (c <= ' ' || c == '/' || c == '@' || c == '?' || c == '#' || c == '\\' || c == 127) return false;
    *host = h;
    *port = std::to_string(number);
    return true;
}

const char* Shell_Usage()
{
    return kUsage;
}

bool Shell_ParseArguments(int argc, const char* const* argv, ShellOptions* options, std::string* error)
{
    // The options are built in a local and copied out only on success, so a failed parse leaves
    // *options untouched.
    ShellOptions o;
    bool gameTaken = false;
    bool engine = false;
    for (int i = 1; i < argc; ++i) {
        // A null argument is read as an empty one.
        std::string a = argv[i] != nullptr ? argv[i] : "";
        // Everything after "--" is an engine option word for word, even if it looks like a shell
        // option or a game.
        if (a == "--") {
            for (++i; i < argc; ++i) o.engineOptions.emplace_back(argv[i] != nullptr ? argv[i] : "");
            break;
        }
        // Only arguments longer than "--" that begin with two dashes are shell options; a
        // single-dash one such as -debug falls through to the engine options.
        if (a.size() > 2 && a[0] == '-' && a[1] == '-') {
            std::string name = a, value;
            bool hasValue = false;
            size_t eq = a.find('=');
            // The --name=value form gives the value inline, possibly empty: "--save-dir=" then
            // fails the empty-folder check.
            if (eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
                hasValue = true;
            }
            auto takeValue = [&]() {
                // Without an inline value the next argument is taken whatever it looks like, so
                // "--save-dir --fast" sets the save folder to "--fast".
                if (hasValue) return true;
                if (i + 1 >= argc) {
                    *error = name + " needs a value";
                    return false;
                }
                value = argv[++i] != nullptr ? argv[i] : "";
                return true;
            };
            bool* flag = name == "--offscreen"       ? &o.offscreen
                         : name == "--fast"          ? &o.fast
                         : name == "--list-builtins" ? &o.listBuiltins
                         : name == "--list-registry" ? &o.listRegistry
                         : name == "--cpu-timer"     ? &o.cpuTimer
                         : name == "--help"          ? &o.help
                         : name == "--version"       ? &o.version
                                                     : nullptr;
            if (flag != nullptr) {
                // A flag refuses an inline value, so "--fast=1" is an error; repeating a flag is
                // harmless.
                if (hasValue) {
                    *error = name + " takes no value";
                    return false;
                }
                *flag = true;
            } else if (name == "--frames") {
                if (!takeValue()) return false;
                if (!ParseCount(value, &o.frameLimit)) {
                    *error = "--frames needs a whole number from 1 to " + std::to_string(kShellCountMax) + ", not '" +
                             value + "'";
                    return false;
                }
            } else if (name == "--timeout") {
                if (!takeValue()) return false;
                if (!ParseSeconds(value, &o.timeout)) {
                    *error = "--timeout needs a number of seconds above 0 and at most " +
                             std::to_string((long)kShellTimeoutMax) +
                             ", in digits with at most one '.' (such as 30 or 0.5), not '" + value + "'";
                    return false;
                }
            } else if (name == "--save-dir") {
                if (!takeValue()) return false;
                if (value.empty()) {
                    *error = "--save-dir needs a folder";
                    return false;
                }
                o.saveDir = value;
            } else if (name == "--log") {
                if (!takeValue()) return false;
                if (value == "all") o.log = ConsoleLog::All;
                else if (value == "normal") o.log = ConsoleLog::Normal;
                else if (value == "game") o.log = ConsoleLog::Game;
                else {
                    *error = "--log needs all, normal or game, not '" + value + "'";
                    return false;
                }
            } else if (name == "--input" || name == "--audio-out" || name == "--services" ||
                       name == "--services-log") {
                if (!takeValue()) return false;
                if (value.empty()) {
                    *error = name + " needs a file";
                    return false;
                }
                (name == "--input"       ? o.inputFile
                 : name == "--audio-out" ? o.audioOut
                 : name == "--services"  ? o.servicesFile
                                         : o.servicesLog) = value;
            } else if (name == "--download") {
                if (!takeValue()) return false;
                if (!Shell_ParseHostPort(value, &o.downloadHost, &o.downloadPort)) {
                    *error = "--download needs HOST:PORT with a port from 1 to 65535, not '" + value + "'";
                    return false;
                }
            } else if (name == "--screenshot") {
                if (!takeValue()) return false;
                // The first colon ends the frame number, so "10:out/a:b.png" writes frame 10 to
                // "out/a:b.png"; "10:" is refused for having no file.
                size_t colon = value.find(':');
                ShellScreenshot shot;
                if (colon == std::string::npos || !ParseCount(value.substr(0, colon), &shot.frame) ||
                    colon + 1 >= value.size()) {
                    *error = "--screenshot needs FRAME:FILE with a frame from 1 to " + std::to_string(kShellCountMax) +
                             ", not '" + value + "'";
                    return false;
                }
                shot.file = value.substr(colon + 1);
                // Screenshots accumulate, and two may name the same frame.
                o.screenshots.push_back(shot);
            } else {
                *error = "unknown option " + name;
                return false;
            }
            continue;
        }
        // Only the first argument not starting with a dash, and only before any engine option, is
        // the game: in "-debug game.ios" both are engine options.
        if (!gameTaken && !engine && !a.empty() && a[0] != '-') {
            o.game = a;
            gameTaken = true;
            continue;
        }
        // An empty argument before the game is refused; after it, it becomes an empty engine
        // option, which Shell_EngineOptionsText quotes as "".
        if (!gameTaken && !engine && a.empty()) {
            *error = "the game path is empty";
            return false;
        }
        engine = true;
        o.engineOptions.push_back(a);
    }
    if (o.game.find('"') != std::string::npos) {
        *error = "the game path cannot hold a double quote";
        return false;
    }
    // Shell_EngineOptionsText wraps tokens in '"' and has no escape for a quote inside one.
    for (const std::string& t : o.engineOptions) {
        if (t.find('"') != std::string::npos) {
            *error = "engine options cannot hold a double quote: " + t;
            return false;
        }
    }
    *options = o;
    return true;
}

std::string Shell_EngineOptionsText(const std::vector<std::string>& tokens)
{
    std::string text;
    for (const std::string& t : tokens) {
        // A token is quoted when empty or when it holds any byte up to space, tabs and newlines
        // included. Example: tokens -record and my file give ' -record "my file"', with a space
        // before each token.
        bool blank = t.empty();
        for (unsigned char c : t)
            if (c <= 32) blank = true;
        text += ' ';
        if (blank) text += '"' + t + '"';
        else text += t;
    }
    return text;
}

void Shell_InstallEngineHooks()
{
    // Lambdas without captures serve as plain function pointers; each one that reaches the
    // application delegate does nothing while none is set.
    ShellSeams shell;
    shell.setupExtensions = SetupExtensions;
    shell.gameLoaded = [] {
        Platform_OnGameLoaded();
        SetupPushNotifications();
    };
    shell.option = GetIOSOption;
    shell.requestViewSize = View_RequestSize;
    shell.setViewCaption = View_SetCaption;
    shell.showPicker = [](int source) {
        if (g_Shell.appDelegate != nullptr) g_Shell.appDelegate->ShowImagePicker(source);
    };
    shell.presentGameService = [](const char* kind) {
        if (g_Shell.appDelegate != nullptr) g_Shell.appDelegate->PresentGameServiceView(kind);
    };
    shell.installChallengeHandler = [] {
        if (g_Shell.appDelegate != nullptr) g_Shell.appDelegate->InstallChallengeHandler();
    };
    shell.stopSignal = ShellWatch_OnStopSignal;
    Engine_Wire(&shell);
}

int Shell_Main(int argc, char** argv, const ShellPrograms& programs)
{
    // A reader of the console that goes (tarnwick GAME | head -1) must not
    // kill the process, which would leave a game folder's temporary folder
    // behind: writes to it fail instead, and the console ends the run.
    signal(SIGPIPE, SIG_IGN);
    Console_WatchOutput(OnOutputGone);
    std::string error;
    if (!Shell_ParseArguments(argc, argv, &g_Shell.options, &error)) {
        std::fprintf(stderr, "tarnwick: %s\nTry 'tarnwick --help'.\n", error.c_str());
        // Argument errors return status 1, the usage's bad-options status.
        return EXIT_STATUS_LOAD_FAILED;
    }
    // The time limit counts from the start of the process.
    ShellWatch_Start(g_Shell.options.timeout, ShellWatch_ProcessAge());
    // Stops the watch on every return from here on, including the early ones for --help and the
    // lists.
    struct WatchStop {
        ~WatchStop() { ShellWatch_Stop(); }
    } watchStop;
    // The information-only options answer before any file, setting or window is set up, and exit
    // with 0.
    if (g_Shell.options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (g_Shell.options.version) {
        std::printf("tarnwick %s\n", HostInfo_String("CFBundleVersion"));
        return 0;
    }
    if (g_Shell.options.listBuiltins) {
        std::fputs(Shell_BuiltinList().c_str(), stdout);
        return 0;
    }
    if (g_Shell.options.listRegistry) {
        std::fputs(Shell_RegistryList().c_str(), stdout);
        return 0;
    }
    Console_ShowLog(g_Shell.options.log);
    Timing_UseCpuTimer(g_Shell.options.cpuTimer);
    if (!ShellFiles_CheckOutputKinds(g_Shell.options) || !ShellFiles_CheckOutputsApart(g_Shell.options))
        return EXIT_STATUS_LOAD_FAILED;
    if (!g_Shell.options.inputFile.empty() && !ShellInput_LoadFile(g_Shell.options.inputFile, &error)) {
        std::fprintf(stderr, "tarnwick: %s\n", error.c_str());
        return EXIT_STATUS_LOAD_FAILED;
    }
    int packStatus = EXIT_STATUS_LOAD_FAILED;
    // Packing may replace the game path and fill the save folder, so it precedes SetUpFiles.
    if (!PackGameFolder(programs, &g_Shell.options, &packStatus)) return packStatus;
    if (!SetUpFiles(g_Shell.options)) return EXIT_STATUS_LOAD_FAILED;
    // The services file names files the run reads too.
    if (!LoadServices(g_Shell.options)) return EXIT_STATUS_LOAD_FAILED;
    // The run's files are listed before any output opens; the engine's
    // outputs are held to them too.
    const std::string game = g_Shell.options.game.empty() ? HostPaths_GameFile() : g_Shell.options.game;
    // Without a game option, the outputs are checked against the game file SetUpFiles set beside
    // the runner.
    if (!ShellFiles_CheckOutputs(g_Shell.options, game)) return EXIT_STATUS_LOAD_FAILED;
    // Settings come after the files, because the settings file sits with the save area that
    // SetUpFiles created.
    SetUpSettings(g_Shell.options);
    if (!OpenServicesLog(g_Shell.options)) return EXIT_STATUS_LOAD_FAILED;
    if (!HostCapture_CheckSimulated(&error)) {
        std::fprintf(stderr, "tarnwick: TW_CAPTURE_WAV: cannot read %s\n", error.c_str());
        return EXIT_STATUS_LOAD_FAILED;
    }
    if (!g_Shell.options.audioOut.empty() && !SoundOutput_RecordTo(g_Shell.options.audioOut.c_str(), &error)) {
        std::fprintf(stderr, "tarnwick: %s\n", error.c_str());
        return EXIT_STATUS_LOAD_FAILED;
    }
    // The sound device is looked for before the GL driver loads (its lines
    // still come where the game's sound starts).
    const std::vector<std::string>& engineOptions = g_Shell.options.engineOptions;
    // With -noaudio among the engine options, the sound device is not looked for.
    if (std::find(engineOptions.begin(), engineOptions.end(), "-noaudio") == engineOptions.end())
        SoundOutput_LookAhead();

    // The run is offscreen with --offscreen or when no display is set.
    bool windowed = !g_Shell.options.offscreen && DisplayAvailable();
    int status;
    {
        // A limit that ran out during the start-up still ends the run.
        VM_ClearInterrupt();
        if (ShellWatch_Expired()) VM_RequestInterrupt(VMInterrupt::TimedOut);
        // The delegate lives only for this block, so it is gone before the screenshot report
        // below.
        iPad_RunnerAppDelegate delegate(windowed);
        status = HostApp_Main(&delegate);
        // After the application returns, GL is left, the watch stopped and the dialog removed, in
        // that order, before the status is examined.
        HostGL_LeaveToExit();
        ShellWatch_Stop();
        ShellDialog_Remove();
        // The time limit ran out while no game code ran: nothing said so.
        if (status == EXIT_STATUS_TIMED_OUT && VM_InterruptPending())
            ErrorConsole->Output("Timed out: no game code was running\n");
        // Cleared so no pending interrupt outlives the run.
        VM_ClearInterrupt();
    }
    // A screenshot of a frame the run never reached was not written.
    for (const ShellScreenshot& shot : g_Shell.options.screenshots)
        if (shot.frame > g_Shell.lastFrameDone)
            std::fprintf(stderr, "tarnwick: the run ended before frame %ld: no screenshot %s\n", shot.frame,
                         shot.file.c_str());
    // Network requests and the store are shut down only after the application has returned.
    HostHttp_Shutdown();
    HostStore_Reset();
    return status;
}

bool Shell_RunEngine(void (*entry)())
{
    // Entering and leaving engine code are marked for the watch on both the normal and the
    // EngineExit path.
    ShellWatch_EnterEngine();
    try {
        entry();
        ShellWatch_LeaveEngine();
        return true;
    } catch (const EngineExit& e) {
        ShellWatch_LeaveEngine();
        // The engine's exit status goes to the host, and false tells the renderer to go idle.
        HostApp_Exit(e.status);
        return false;
    }
}

void Shell_EngineStarted()
{
    // After Runner_Main, no running game means the load failed, giving status 1; otherwise the
    // shell dialog is installed.
    if (!g_Run.gameRunning) HostApp_Terminate(EXIT_STATUS_LOAD_FAILED);
    else ShellDialog_Install();
}

void Shell_BeforeEngineFrame(long frame)
{
    // The script's events for this frame are delivered before the engine frame runs.
    ShellInput_Deliver(frame);
    // Without a window nothing but the script could make the application
    // active again.
    if (!HostApp_IsActive() && !ShellInput_Pending() && HostGL_Mode() != HostGLMode::Windowed) {
        // Offscreen, an inactive application with no script events left could never become active
        // again, so the run ends with status 0.
        Platform_Warn("The input script ended with the application inactive: ending the run");
        HostApp_Terminate(EXIT_STATUS_GAME_ENDED);
    }
}

void Shell_EngineFrameDone(long frame)
{
    // Recorded before the screenshots, so Shell_Main can tell which requested frames were never
    // reached.
    g_Shell.lastFrameDone = frame;
    for (const ShellScreenshot& shot : g_Shell.options.screenshots) {
        if (shot.frame != frame) continue;
        // Every screenshot naming this frame is written; a failed write is reported and the run
        // goes on.
        if (!HostGL_SaveFramePNG(shot.file.c_str()))
            std::fprintf(stderr, "tarnwick: cannot write the screenshot %s\n", shot.file.c_str());
    }
}

void Shell_AfterFrame(long frame)
{
    // The ad libraries answer between frames.
    HostAds_Pump();
    if (!g_Run.gameRunning) {
        // A game stopped by an error ends with status 2, and any other stop with 0.
        HostApp_Terminate(g_Code.errorAborting ? EXIT_STATUS_ABORTED : EXIT_STATUS_GAME_ENDED);
        return;
    }
    // The frame number counts skipped frames too: with --frames 3 the run ends after the third
    // frame's hooks.
    if (g_Shell.options.frameLimit > 0 && frame >= g_Shell.options.frameLimit) {
        HostApp_Terminate(EXIT_STATUS_GAME_ENDED);
        return;
    }
    // Frames back to back take a few milliseconds: the store answers what
    // this frame asked, and the audio groups it began to load are ready,
    // before the next one starts, as within a paced frame, so the frame that
    // sees them does not depend on how busy the machine is.
    if (g_Shell.options.fast) {
        HostStore_WaitIdle();
        AudioGroup_WaitLoaders();
    }
}

void Platform_Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Engine-level lines, which the usage text places under --log all.
    Console_WriteV(ConsoleLevel::Engine, format, args);
    va_end(args);
}

void Platform_Warn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Warnings, which the usage text shows at the normal and all levels.
    Console_WriteV(ConsoleLevel::Warning, format, args);
    va_end(args);
}
