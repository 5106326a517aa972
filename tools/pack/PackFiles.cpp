#include "pack/PackFiles.h"

#include "Base/InputFile.h"
#include "Platform/LoadSave.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

namespace twpack {

namespace {

std::string SizeText(uint64_t bytes)
{
    if (bytes >= (1ull << 20) && bytes % (1ull << 20) == 0) return std::to_string(bytes >> 20) + " MB";
    return std::to_string(bytes) + " bytes";
}

std::string ErrnoText(int error)
{
    if (error == ENOENT || error == ENOTDIR) return "no such file";
    return std::strerror(error);
}

bool TooLarge(uint64_t limit, std::string* why)
{
    *why = "it is larger than " + SizeText(limit);
    return false;
}

class DiskFiles final : public FileSource {
public:
    bool Read(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* why) override
    {
        bytes->clear();
        std::string text;
        InputFileResult read;
        if (InputFile_Read(path.c_str(), limit, &text, &read)) {
            bytes->assign(text.begin(), text.end());
            return true;
        }
        switch (read.status) {
        case InputFileStatus::NotAFile: {
            struct stat st;
            *why = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
            return false;
        }
        case InputFileStatus::TooLarge: return TooLarge(limit, why);
        default: *why = ErrnoText(read.error != 0 ? read.error : EIO); return false;
        }
    }

    EntryKind Kind(const std::string& path) override
    {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) return EntryKind::Missing;
        return S_ISREG(st.st_mode) ? EntryKind::File : S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::Other;
    }

    bool List(const std::string& path, std::vector<std::string>* names, std::string* why) override
    {
        names->clear();
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr) {
            *why = errno == ENOENT ? "no such folder" : std::strerror(errno);
            return false;
        }
        while (const struct dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names->emplace_back(e->d_name);
        closedir(dir);
        std::sort(names->begin(), names->end());
        return true;
    }

    bool Resolve(const std::string& path, std::string* real) override
    {
        char* resolved = realpath(path.c_str(), nullptr);
        if (resolved == nullptr) return false;
        *real = resolved;
        std::free(resolved);
        return true;
    }

};

// "/"-rooted, "." and ".." resolved, no trailing '/'.
std::string MemoryPath(const std::string& path)
{
    return Pack_NormalPath("/" + path);
}

}  // namespace

FileSource& Pack_DiskFiles()
{
    static DiskFiles disk;
    return disk;
}

void MemoryFiles::Add(const std::string& path, const std::string& bytes)
{
    m_Files[MemoryPath(path)] = std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool MemoryFiles::Read(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* why)
{
    bytes->clear();
    EntryKind kind = Kind(path);
    if (kind != EntryKind::File) {
        *why = kind == EntryKind::Folder ? "it is a folder" : "no such file";
        return false;
    }
    const std::vector<uint8_t>& file = m_Files.at(MemoryPath(path));
    if (file.size() > limit) return TooLarge(limit, why);
    *bytes = file;
    return true;
}

EntryKind MemoryFiles::Kind(const std::string& path)
{
    std::string p = MemoryPath(path);
    if (m_Files.count(p) != 0) return EntryKind::File;
    std::string prefix = p == "/" ? p : p + "/";
    auto it = m_Files.lower_bound(prefix);
    return it != m_Files.end() && it->first.compare(0, prefix.size(), prefix) == 0 ? EntryKind::Folder
                                                                                    : EntryKind::Missing;
}

bool MemoryFiles::List(const std::string& path, std::vector<std::string>* names, std::string* why)
{
    names->clear();
    if (Kind(path) != EntryKind::Folder) {
        *why = "no such folder";
        return false;
    }
    std::string p = MemoryPath(path);
    std::string prefix = p == "/" ? p : p + "/";
    std::set<std::string> found;
    for (auto it = m_Files.lower_bound(prefix); it != m_Files.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it)
        found.insert(it->first.substr(prefix.size(), it->first.find('/', prefix.size()) - prefix.size()));
    names->assign(found.begin(), found.end());
    return true;
}

bool MemoryFiles::Resolve(const std::string& path, std::string* real)
{
    if (Kind(path) == EntryKind::Missing) return false;
    *real = MemoryPath(path);
    return true;
}

bool RecordedFiles::Read(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* why)
{
    if (!m_Inner.Read(path, limit, bytes, why)) return false;
    m_Reads.push_back(path);
    return true;
}

std::string Pack_BundleName(const std::string& name)
{
    std::string out = name;
    LoadSave_MangleBundleName(out.data());
    return out;
}

std::string Pack_NormalPath(const std::string& path)
{
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal.empty() ? "." : normal;
}

}  // namespace twpack
