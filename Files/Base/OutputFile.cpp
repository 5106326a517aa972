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

namespace {

// The place path names, whatever is there: the nearest folder there to
// where it lies and the names beneath that folder.
OutputPlace NamedPlace(const std::string& path)
{
    namespace fs = std::filesystem;
    OutputPlace p;
    fs::path place(PlaceOf(path));
    fs::path beneath = place.filename();
    for (fs::path folder = place.parent_path();; folder = folder.parent_path()) {
        struct stat st;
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

template <typename T>
bool Listed(const std::vector<T>& sorted, const T& entry)
{
    return std::binary_search(sorted.begin(), sorted.end(), entry);
}

template <typename T>
void SortOnce(std::vector<T>* entries)
{
    std::sort(entries->begin(), entries->end());
    entries->erase(std::unique(entries->begin(), entries->end()), entries->end());
}

// Sorts what was listed since the last lookup.
void SortReads()
{
    if (g_Base.runReadsSorted) return;
    SortOnce(&g_Base.runReadFiles);
    SortOnce(&g_Base.runReadPlaces);
    SortOnce(&g_Base.runReadFolders);
    g_Base.runReadsSorted = true;
}

// Whether path lies beneath a folder the run reads whole: any folder above
// its place, its links resolved.
bool BeneathReadFolder(const std::string& path)
{
    namespace fs = std::filesystem;
    if (g_Base.runReadFolders.empty()) return false;
    fs::path place(PlaceOf(path));
    for (fs::path folder = place.parent_path();; folder = folder.parent_path()) {
        struct stat st;
        if (stat(folder.c_str(), &st) == 0 && Listed(g_Base.runReadFolders, {(u64)st.st_dev, (u64)st.st_ino}))
            return true;
        if (folder.empty() || folder == folder.parent_path()) return false;
    }
}

bool ReadByRun(const std::string& path, const OutputPlace& place)
{
    SortReads();
    if (place.there && Listed(g_Base.runReadFiles, {(u64)place.dev, (u64)place.ino})) return true;
    if (!g_Base.runReadPlaces.empty()) {
        // A file made since it was listed is still at its place.
        OutputPlace named = place.there ? NamedPlace(path) : place;
        if (Listed(g_Base.runReadPlaces, {(u64)named.dev, (u64)named.ino, named.beneath})) return true;
    }
    return BeneathReadFolder(path);
}

}  // namespace

OutputPlace OutputFile_PlaceOf(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return NamedPlace(path);
    OutputPlace p;
    p.there = true;
    p.dev = st.st_dev;
    p.ino = st.st_ino;
    return p;
}

bool OutputFile_SamePlace(const OutputPlace& a, const OutputPlace& b)
{
    return a.there == b.there && a.dev == b.dev && a.ino == b.ino && a.beneath == b.beneath;
}

void OutputFile_ForgetRunFiles()
{
    g_Base.runReadFiles.clear();
    g_Base.runReadPlaces.clear();
    g_Base.runReadFolders.clear();
    g_Base.runReadsSorted = true;
    g_Base.runOutputs.clear();
}

void OutputFile_ListRead(const std::string& path)
{
    if (path.empty()) return;
    OutputPlace place = OutputFile_PlaceOf(path);
    if (place.there) g_Base.runReadFiles.emplace_back(place.dev, place.ino);
    else g_Base.runReadPlaces.emplace_back(place.dev, place.ino, place.beneath);
    g_Base.runReadsSorted = false;
}

void OutputFile_ListReadFolder(const std::string& path)
{
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    g_Base.runReadFolders.emplace_back(st.st_dev, st.st_ino);
    g_Base.runReadsSorted = false;
}

void OutputFile_ListOutput(const std::string& option, const std::string& path)
{
    std::pair<std::string, std::string> entry(option, path);
    if (std::find(g_Base.runOutputs.begin(), g_Base.runOutputs.end(), entry) == g_Base.runOutputs.end())
        g_Base.runOutputs.push_back(entry);
}

std::string OutputFileRefusal::Why() const
{
    if (read) return "the run reads it";
    if (!other.empty()) return other + " names it too";
    return "";
}

OutputFileRefusal OutputFile_Check(const std::string& option, const std::string& path)
{
    OutputFileRefusal r;
    OutputPlace place = OutputFile_PlaceOf(path);
    r.read = ReadByRun(path, place);
    if (r.read) return r;
    for (const auto& [other, otherPath] : g_Base.runOutputs) {
        if (other != option && OutputFile_SamePlace(place, OutputFile_PlaceOf(otherPath))) {
            r.other = other;
            r.otherPath = otherPath;
            break;
        }
    }
    return r;
}

std::string OutputFile_Refusal(const std::string& option, const std::string& path)
{
    return OutputFile_Check(option, path).Why();
}
