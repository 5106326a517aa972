// Temporary folders for tests: scratch folders removed with everything in
// them, the bundle and save areas the file layer maps names onto, and whole
// files written and read as bytes.
#pragma once

#include <gtest/gtest.h>
#include <ftw.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Platform/LoadSave.h"
#include "host/HostPaths.h"

// A new folder $TMPDIR/tw-<what>-XXXXXX (/tmp when TMPDIR is unset or
// empty), without a trailing '/'; "" when it cannot be made.
inline std::string TempFolder_Make(const char* what)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/tw-" + what + "-XXXXXX";
    return mkdtemp(path.data()) != nullptr ? path : std::string();
}

// Removes path with everything in it (links are removed, not followed).
inline void TempFolder_Remove(const std::string& path)
{
    if (path.empty()) return;
    nftw(path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

// A folder removed with everything in it when the object goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* what = "scratch") : path(TempFolder_Make(what)) {}
    ~ScratchFolder() { TempFolder_Remove(path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string path;
};

// A fresh bundle and save area: root/bundle/ and root/save/ under a new
// temporary folder, installed as the host's roots with the working
// directory reset.
struct FileAreaPaths {
    // Fails the test (fatally) when the folders cannot be made or installed.
    void MakeAreas(const char* what)
    {
        root = TempFolder_Make(what);
        ASSERT_NE(root, "");
        bundle = root + "/bundle/";
        save = root + "/save/";
        mkdir(bundle.c_str(), 0775);
        mkdir(save.c_str(), 0775);
        ASSERT_TRUE(HostPaths_SetBundleRoot(bundle.c_str()));
        ASSERT_TRUE(HostPaths_SetSaveRoot(save.c_str()));
        LoadSave_SetWorkingDirectory(nullptr);
    }

    void RemoveAreas()
    {
        LoadSave_SetWorkingDirectory(nullptr);
        TempFolder_Remove(root);
    }

    std::string root, bundle, save;
};

// Writes bytes as the whole file at path; fails the test when it cannot.
inline void WriteRaw(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline void WriteRaw(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteRaw(path, std::string(bytes.begin(), bytes.end()));
}

// The whole file at path, or "<missing>".
inline std::string ReadRaw(const std::string& path)
{
    std::string out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

// Every entry under folder (relative) with its bytes; links as "-> target",
// FIFOs and devices as what they are.
inline std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        std::string relative = std::filesystem::relative(it->path(), folder).string();
        if (it->is_symlink()) files[relative] = "-> " + std::filesystem::read_symlink(it->path()).string();
        else if (it->is_regular_file()) files[relative] = ReadRaw(it->path().string());
        else if (it->is_directory()) files[relative] = "<folder>";
        else if (it->is_fifo()) files[relative] = "<fifo>";
        else if (it->is_character_file()) files[relative] = "<device>";
        else files[relative] = "<other>";
    }
    return files;
}

inline bool PathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Runs fn with the files the process writes limited to limit bytes, as on a
// full disk (writes past it fail; SIGXFSZ is ignored meanwhile), then puts
// the limit and the signal back. False, without running fn, when the limit
// cannot be set.
template <typename Fn>
bool WithFileSizeLimit(rlim_t limit, Fn fn)
{
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = limit;
    struct sigaction ignore = {}, previous;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    bool limited = setrlimit(RLIMIT_FSIZE, &small) == 0;
    if (limited) {
        fn();
        setrlimit(RLIMIT_FSIZE, &old);
    }
    sigaction(SIGXFSZ, &previous, nullptr);
    return limited;
}

// A fixture with a fresh bundle and save area under a temporary folder.
class FileAreas : public ::testing::Test, protected FileAreaPaths {
protected:
    void SetUp() override { MakeAreas("files"); }
    void TearDown() override { RemoveAreas(); }

    static void WriteRaw(const std::string& path, const std::string& bytes) { ::WriteRaw(path, bytes); }
    static std::string ReadRaw(const std::string& path) { return ::ReadRaw(path); }
    static bool Exists(const std::string& path) { return PathExists(path); }
};
