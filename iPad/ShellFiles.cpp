#include "iPad/ShellFiles.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "Base/InputFile.h"
#include "Base/OutputFile.h"
#include "Game/GameFile.h"
#include "host/HostPaths.h"

namespace {

bool Fail(const std::string& message)
{
    std::fprintf(stderr, "tarnwick: %s\n", message.c_str());
    return false;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

constexpr char kScreenshotOption[] = "--screenshot";

// The files the options name for the run to write, with their options
// ("--services-log -" is standard error).
std::vector<std::pair<const char*, std::string>> OutputsOf(const ShellOptions& o)
{
    std::vector<std::pair<const char*, std::string>> outputs;
    if (!o.audioOut.empty()) outputs.emplace_back("--audio-out", o.audioOut);
    if (!o.servicesLog.empty() && o.servicesLog != "-") outputs.emplace_back("--services-log", o.servicesLog);
    for (const ShellScreenshot& shot : o.screenshots) outputs.emplace_back(kScreenshotOption, shot.file);
    return outputs;
}

}  // namespace

std::string ShellFiles_FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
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
    return true;
}

bool ShellFiles_CheckBesideGame(const std::string& game)
{
    const struct {
        std::string path;
        u64 limit;
        const char* what;
    } files[] = {{ShellFiles_FolderOf(game) + "options.ini", kShellOptionsFileMax, "the options file"},
                 {GameFile_DebugSymbolsPath(game), kShellGameFileMax, "the debug symbols"}};
    for (const auto& f : files) {
        if (f.path.empty()) continue;
        InputFileResult check = InputFile_Check(f.path.c_str(), f.limit);
        if (!check.Ok() && check.status != InputFileStatus::Missing)
            return Fail(std::string("cannot read ") + f.what + " " + f.path + ": " + check.Why());
    }
    return true;
}

std::vector<std::string> ShellFiles_ReadFiles(const ShellOptions& o, const std::string& game)
{
    std::vector<std::string> inputs = {game, o.inputFile, o.servicesFile,
                                       std::string(HostPaths_SaveRoot()) + "services.json",
                                       std::string(HostPaths_BundleRoot()) + "services.json"};
    if (!game.empty()) {
        inputs.push_back(ShellFiles_FolderOf(game) + "options.ini");
        inputs.push_back(GameFile_DebugSymbolsPath(game));
    }
    if (const char* capture = std::getenv("TW_CAPTURE_WAV")) inputs.emplace_back(capture);
    std::erase(inputs, std::string());
    return inputs;
}

bool ShellFiles_CheckOutputs(const ShellOptions& o, const std::string& game)
{
    std::vector<struct stat> read;
    for (const std::string& path : ShellFiles_ReadFiles(o, game)) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0) read.push_back(st);
    }
    for (const auto& [option, path] : OutputsOf(o)) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        for (const struct stat& input : read)
            if (SameFile(st, input)) return Fail(std::string(option) + " names " + path + ", which the run reads");
    }
    return true;
}

void ShellFiles_ListRunFiles(const ShellOptions& o, const std::string& game)
{
    OutputFile_ForgetRunFiles();
    for (const std::string& path : ShellFiles_ReadFiles(o, game)) OutputFile_ListRead(path);
    for (const auto& [option, path] : OutputsOf(o)) OutputFile_ListOutput(option, path);
}

bool ShellFiles_CheckOutputKinds(const ShellOptions& o)
{
    for (const auto& [option, path] : OutputsOf(o)) {
        std::string kind = OutputFile_NotAFile(path.c_str());
        if (!kind.empty())
            return Fail(std::string(option) + " names " + path + ", which is " + kind + ", not a regular file");
    }
    return true;
}

bool ShellFiles_CheckOutputsApart(const ShellOptions& o)
{
    std::vector<std::pair<const char*, std::string>> outputs = OutputsOf(o);
    std::vector<OutputPlace> places;
    for (const auto& output : outputs) places.push_back(OutputFile_PlaceOf(output.second));
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (size_t j = i + 1; j < outputs.size(); ++j) {
            const auto& [option, path] = outputs[i];
            const auto& [other, otherPath] = outputs[j];
            // Each screenshot replaces the whole file: the last one stays.
            if (std::string_view(option) == kScreenshotOption && std::string_view(other) == kScreenshotOption) continue;
            if (!OutputFile_SamePlace(places[i], places[j])) continue;
            std::fprintf(stderr, "tarnwick: %s names %s and %s names %s: one file for two outputs\n", option,
                         path.c_str(), other, otherPath.c_str());
            return false;
        }
    }
    return true;
}
