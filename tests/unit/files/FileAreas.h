// A fixture with a fresh bundle and save area under a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/LoadSave.h"
#include "host/HostPaths.h"

// Gives each test its own temporary root holding empty bundle/ and save/ folders, registered as
// the host's bundle and save roots; TearDown deletes the whole tree, so no file outlives its test.
class FileAreas : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // TMPDIR is used only when set and non-empty, otherwise /tmp; mkdtemp replaces the
        // trailing XXXXXX.
        std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/tw-files-XXXXXX";
        std::string buf = pattern;
        // mkdtemp rewrites the pattern in place, so it works on a mutable copy whose final name
        // becomes root.
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        root = buf;
        // The trailing slashes let tests append a name directly, as in save + "cfg.ini".
        bundle = root + "/bundle/";
        save = root + "/save/";
        mkdir(bundle.c_str(), 0775);
        mkdir(save.c_str(), 0775);
        ASSERT_TRUE(HostPaths_SetBundleRoot(bundle.c_str()));
        ASSERT_TRUE(HostPaths_SetSaveRoot(save.c_str()));
        // Clears any working directory left over from an earlier test.
        LoadSave_SetWorkingDirectory(nullptr);
    }

    void TearDown() override
    {
        LoadSave_SetWorkingDirectory(nullptr);
        // FTW_DEPTH visits a folder's contents before the folder, so remove() finds each folder
        // already empty; FTW_PHYS removes symbolic links themselves rather than following them.
        nftw(root.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }

    static void WriteRaw(const std::string& path, const std::string& bytes)
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    static std::string ReadRaw(const std::string& path)
    {
        std::string out;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        // A distinct marker, so a missing file never compares equal to an empty one.
        if (f == nullptr) return "<missing>";
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
        return out;
    }

    static bool Exists(const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }

    std::string root, bundle, save;
};
