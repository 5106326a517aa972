#include "Base/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Base/Base_State.h"
#include "Base/RegularFile.h"

namespace {

// The most links followed from an output that names nothing yet (the
// system's own limit on the links of a path).
constexpr int kLinksMax = 40;

std::string KindOf(const struct stat& st)
{
    if (S_ISREG(st.st_mode)) return "";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a device";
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

}  // namespace

std::string OutputFile_NotAFile(const char* path)
{
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0) return "";
    return KindOf(st);
}

std::FILE* OutputFile_Open(const char* path, std::string* why)
{
    RegularFileOpen opened = RegularFile_Open(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC);
    if (opened.notAFile) {
        *why = "it is " + KindOf(opened.st) + ", not a regular file";
        return nullptr;
    }
    if (!opened.Ok()) {
        *why = std::strerror(opened.error);
        return nullptr;
    }
    std::FILE* f = fdopen(opened.fd, "wb");
    if (f == nullptr) {
        *why = std::strerror(errno);
        close(opened.fd);
    }
    return f;
}

OutputPlace OutputFile_PlaceOf(const std::string& path)
{
    namespace fs = std::filesystem;
    OutputPlace p;
    struct stat st;
    p.there = stat(path.c_str(), &st) == 0;
    if (p.there) {
        p.dev = st.st_dev;
        p.ino = st.st_ino;
        return p;
    }
    fs::path place(PlaceOf(path));
    fs::path beneath = place.filename();
    for (fs::path folder = place.parent_path();; folder = folder.parent_path()) {
        if (stat(folder.c_str(), &st) == 0) {
            p.dev = st.st_dev;
            p.ino = st.st_ino;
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
    p.beneath = beneath.string();
    return p;
}

bool OutputFile_SamePlace(const OutputPlace& a, const OutputPlace& b)
{
    return a.there == b.there && a.dev == b.dev && a.ino == b.ino && a.beneath == b.beneath;
}

void OutputFile_ForgetRunFiles()
{
    g_Base.runReads.clear();
    g_Base.runOutputs.clear();
}

void OutputFile_ListRead(const std::string& path)
{
    if (std::find(g_Base.runReads.begin(), g_Base.runReads.end(), path) == g_Base.runReads.end())
        g_Base.runReads.push_back(path);
}

void OutputFile_ListOutput(const std::string& option, const std::string& path)
{
    std::pair<std::string, std::string> entry(option, path);
    if (std::find(g_Base.runOutputs.begin(), g_Base.runOutputs.end(), entry) == g_Base.runOutputs.end())
        g_Base.runOutputs.push_back(entry);
}

std::string OutputFile_Refusal(const std::string& option, const std::string& path)
{
    OutputPlace place = OutputFile_PlaceOf(path);
    if (place.there) {
        for (const std::string& read : g_Base.runReads) {
            struct stat st;
            if (stat(read.c_str(), &st) == 0 && st.st_dev == place.dev && st.st_ino == place.ino)
                return "the run reads it";
        }
    }
    for (const auto& [other, otherPath] : g_Base.runOutputs) {
        if (other != option && OutputFile_SamePlace(place, OutputFile_PlaceOf(otherPath)))
            return other + " names it too";
    }
    return "";
}
