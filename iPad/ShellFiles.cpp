/*
 * Checks the files of a run before the engine starts. ShellFiles_ReadFiles gathers everything the
 * run reads or may read. ShellFiles_ListRunFiles registers those, together with the output
 * options, with Base/OutputFile. CheckListed then asks OutputFile_Check about each output,
 * stopping at the first refusal with a message on standard error. ShellFiles_CheckOutputsApart
 * registers only the outputs, so it finds clashes between outputs alone, and both listings replace
 * whatever was listed before.
 */
#include "iPad/ShellFiles.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Base/InputFile.h"
#include "Base/OutputFile.h"
#include "Game/GameFile.h"
#include "Game/GameFile_Beside.h"
#include "Platform/LoadSave.h"
#include "Runner/CommandLine.h"
#include "host/HostPaths.h"
#include "host/HostServices.h"
#include "iPad/ShellInput.h"
#include "iPad/Shell_State.h"

namespace {

bool Fail(const std::string& message)
{
    // Returns false so callers can report and fail in one statement.
    std::fprintf(stderr, "tarnwick: %s\n", message.c_str());
    return false;
}

constexpr char kSettingsFileName[] = ".settings";
constexpr char kServicesFileName[] = "services.json";

// The files the options name for the run to write, with their options
// ("--services-log -" is standard error).
std::vector<std::pair<const char*, std::string>> OutputsOf(const ShellOptions& o)
{
    std::vector<std::pair<const char*, std::string>> outputs;
    if (!o.audioOut.empty()) outputs.emplace_back("--audio-out", o.audioOut);
    // "-" means standard error rather than a file, so it is not listed; an empty option names
    // nothing.
    if (!o.servicesLog.empty() && o.servicesLog != "-") outputs.emplace_back("--services-log", o.servicesLog);
    for (const ShellScreenshot& shot : o.screenshots) outputs.emplace_back("--screenshot", shot.file);
    return outputs;
}

// Each output against the listed files; false after a message at the first
// one refused.
bool CheckListed(const ShellOptions& o)
{
    for (const auto& [option, path] : OutputsOf(o)) {
        OutputFileRefusal r = OutputFile_Check(option, path);
        // r.read means the output is one of the listed reads; a non-empty r.other names the other
        // output option that reaches the same file, at r.otherPath.
        if (r.read) return Fail(std::string(option) + " names " + path + ", which the run reads");
        if (!r.other.empty()) {
            std::fprintf(stderr, "tarnwick: %s names %s and %s names %s: one file for two outputs\n", option,
                         path.c_str(), r.other.c_str(), r.otherPath.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

std::string ShellFiles_FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    // "games/a.ios" gives "games/", and "a.ios" gives "./".
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

bool ShellFiles_CheckGame(const std::string& game)
{
    InputFileResult check = InputFile_Check(game.c_str(), kShellGameFileMax);
    if (check.status == InputFileStatus::NotAFile)
        std::fprintf(stderr, "tarnwick: the game file %s is not a file\n", game.c_str());
    else if (!check.Ok())
        std::fprintf(stderr, "tarnwick: cannot read the game file %s: %s\n", game.c_str(), check.Why().c_str());
    else return ShellFiles_CheckBesideGame(game);
    // An unreadable game file still returns true after its message, because the engine reports it
    // itself; only a readable game has the files beside it checked.
    return true;
}

bool ShellFiles_CheckBesideGame(const std::string& game)
{
    const struct {
        std::string path;
        u64 limit;
        const char* what;
    } files[] = {{GameFile_OptionsPath(game), kShellOptionsFileMax, "the options file"},
                 {GameFile_DebugSymbolsPath(game), kShellGameFileMax, "the debug symbols"}};
    for (const auto& f : files) {
        // An empty path means no such file is looked for beside this game.
        if (f.path.empty()) continue;
        InputFileResult check = InputFile_Check(f.path.c_str(), f.limit);
        // A missing file is accepted; any other failed check ends the run's checks with a message.
        if (!check.Ok() && check.status != InputFileStatus::Missing)
            return Fail(std::string("cannot read ") + f.what + " " + f.path + ": " + check.Why());
    }
    return true;
}

std::string ShellFiles_SettingsFile()
{
    return std::string(HostPaths_SaveRoot()) + kSettingsFileName;
}

std::vector<std::string> ShellFiles_ServicesLookedFor()
{
    return {std::string(HostPaths_SaveRoot()) + kServicesFileName,
            std::string(HostPaths_BundleRoot()) + kServicesFileName};
}

std::string ShellFiles_PlaybackFile(const ShellOptions& o)
{
    std::string line = Shell_EngineOptionsText(o.engineOptions);
    CommandLineFiles files = CommandLine_Files(line.c_str());
    // Empty unless the engine options play back a named recording.
    if (!files.playback || files.inputFile.empty()) return "";
    char path[kLoadSavePathMax];
    // Resolved as the engine resolves it, relative to the game file's folder, into a buffer of
    // kLoadSavePathMax bytes.
    LoadSave_SaveFileNameIn(path, sizeof path, files.inputFile.c_str(),
                            ShellFiles_FolderOf(HostPaths_GameFile()).c_str());
    return path;
}

ShellReadFiles ShellFiles_ReadFiles(const ShellOptions& o, const std::string& game)
{
    ShellReadFiles read;
    std::vector<std::string>& files = read.files;
    files = GameFile_ReadFiles(game);
    // A missing input file or playback recording adds an empty name here; such names are erased at
    // the end.
    files.insert(files.end(), {o.inputFile, ShellFiles_PlaybackFile(o), ShellFiles_SettingsFile()});
    files.insert(files.end(), g_Shell.folderReads.begin(), g_Shell.folderReads.end());
    read.folders = g_Shell.folderReadFolders;
    for (const ShellInputEvent& e : g_Shell.inputEvents)
        if (ShellInput_NamesFile(e)) files.push_back(e.text);
    std::vector<std::string> services =
        o.servicesFile.empty() ? ShellFiles_ServicesLookedFor() : std::vector<std::string>{o.servicesFile};
    files.insert(files.end(), services.begin(), services.end());
    files.insert(files.end(), g_HostServices.files.begin(), g_HostServices.files.end());
    if (const char* capture = std::getenv("TW_CAPTURE_WAV")) files.emplace_back(capture);
    // Every empty name is dropped at once, so no "" reaches the listing.
    std::erase(files, std::string());
    return read;
}

void ShellFiles_ListRunFiles(const ShellOptions& o, const std::string& game)
{
    // Forgetting first makes each call replace the list rather than add to it.
    OutputFile_ForgetRunFiles();
    ShellReadFiles read = ShellFiles_ReadFiles(o, game);
    for (const std::string& path : read.files) OutputFile_ListRead(path);
    for (const std::string& path : read.folders) OutputFile_ListReadFolder(path);
    for (const auto& [option, path] : OutputsOf(o)) OutputFile_ListOutput(option, path);
}

bool ShellFiles_CheckOutputs(const ShellOptions& o, const std::string& game)
{
    ShellFiles_ListRunFiles(o, game);
    return CheckListed(o);
}

bool ShellFiles_CheckOutputKinds(const ShellOptions& o)
{
    for (const auto& [option, path] : OutputsOf(o)) {
        // The result is empty when the path is fine; otherwise it is the kind word used in the
        // message.
        std::string kind = OutputFile_NotAFile(path.c_str());
        if (!kind.empty())
            return Fail(std::string(option) + " names " + path + ", which is " + kind + ", not a regular file");
    }
    return true;
}

bool ShellFiles_CheckOutputsApart(const ShellOptions& o)
{
    // Only the outputs are listed, so only clashes between two outputs are refused.
    OutputFile_ForgetRunFiles();
    for (const auto& [option, path] : OutputsOf(o)) OutputFile_ListOutput(option, path);
    return CheckListed(o);
}
