#include "iPad/ShellFiles.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
// The most links followed from an output that names nothing yet (the
// system's own limit on the links of a path).
constexpr int kLinksMax = 40;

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

// Where opening path for writing puts the file when nothing is there yet:
// the absolute path with the links of its folders resolved as far as they
// exist, and a link it names that points at nothing followed.
std::string PlaceOf(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path place = fs::absolute(path, ec);
    if (ec) place = path;
    for (int links = 0; links < kLinksMax; ++links) {
        fs::path folder = fs::weakly_canonical(place.parent_path(), ec);
        if (ec) folder = place.parent_path();
        place = folder / place.filename();
        fs::path target = fs::read_symlink(place, ec);
        if (ec) break;
        place = folder / target;
    }
    return place.lexically_normal().string();
}

// An output's file: the file that is there, or the place it will be made,
// as the folder that is there nearest to that place (the folder it will be
// made in, when there) and the names beneath it. Folders are known by their
// device and inode, so two names of one folder (a linked folder, a bind
// mount) give one place.
struct OutputTarget {
    bool there;
    dev_t dev;
    ino_t ino;
    std::string beneath;  // for a place: the names below that folder
};

OutputTarget TargetOf(const std::string& path)
{
    namespace fs = std::filesystem;
    OutputTarget t{};
    struct stat st;
    t.there = stat(path.c_str(), &st) == 0;
    if (t.there) {
        t.dev = st.st_dev;
        t.ino = st.st_ino;
        return t;
    }
    fs::path place(PlaceOf(path));
    fs::path beneath = place.filename();
    for (fs::path folder = place.parent_path();; folder = folder.parent_path()) {
        if (stat(folder.c_str(), &st) == 0) {
            t.dev = st.st_dev;
            t.ino = st.st_ino;
            break;
        }
        // Nothing of the place is there (a relative place left as given):
        // its text alone.
        if (folder.empty() || folder == folder.parent_path()) {
            beneath = place;
            break;
        }
        beneath = folder.filename() / beneath;
    }
    t.beneath = beneath.string();
    return t;
}

bool SameTarget(const OutputTarget& a, const OutputTarget& b)
{
    return a.there == b.there && a.dev == b.dev && a.ino == b.ino && a.beneath == b.beneath;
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

bool ShellFiles_CheckOutputs(const ShellOptions& o, const std::string& game)
{
    std::vector<std::string> inputs = {game, o.inputFile, o.servicesFile,
                                       std::string(HostPaths_SaveRoot()) + "services.json",
                                       std::string(HostPaths_BundleRoot()) + "services.json"};
    if (!game.empty()) {
        inputs.push_back(ShellFiles_FolderOf(game) + "options.ini");
        inputs.push_back(GameFile_DebugSymbolsPath(game));
    }
    if (const char* capture = std::getenv("TW_CAPTURE_WAV")) inputs.emplace_back(capture);
    std::vector<struct stat> read;
    for (const std::string& path : inputs) {
        struct stat st;
        if (!path.empty() && stat(path.c_str(), &st) == 0) read.push_back(st);
    }
    for (const auto& [option, path] : OutputsOf(o)) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        for (const struct stat& input : read)
            if (SameFile(st, input)) return Fail(std::string(option) + " names " + path + ", which the run reads");
    }
    return true;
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
    std::vector<OutputTarget> targets;
    for (const auto& output : outputs) targets.push_back(TargetOf(output.second));
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (size_t j = i + 1; j < outputs.size(); ++j) {
            const auto& [option, path] = outputs[i];
            const auto& [other, otherPath] = outputs[j];
            // Each screenshot replaces the whole file: the last one stays.
            if (std::string_view(option) == kScreenshotOption && std::string_view(other) == kScreenshotOption) continue;
            if (!SameTarget(targets[i], targets[j])) continue;
            std::fprintf(stderr, "tarnwick: %s names %s and %s names %s: one file for two outputs\n", option,
                         path.c_str(), other, otherPath.c_str());
            return false;
        }
    }
    return true;
}
