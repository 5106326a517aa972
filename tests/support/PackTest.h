// Games packed in-process for tests (link tw_pack).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pack/Pack.h"

// The packer's diagnostics, one a line.
inline std::string Pack_ErrorText(const std::vector<twpack::Diagnostic>& errors)
{
    std::string text;
    for (const auto& d : errors) text += d.Text() + "\n";
    return text;
}

// Packs manifest text (with the packer's checks unless check is false);
// fails the test on errors. *packed (may be null) tells whether it packed.
inline twpack::PackOutput PackOrFail(const std::string& json, twpack::CodeMode mode = twpack::CodeMode::Source,
                                     bool check = true, bool* packed = nullptr)
{
    twpack::PackSettings settings;
    settings.mode = mode;
    settings.check = check;
    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    bool ok = twpack::PackManifest(json, settings, &out, &errors);
    EXPECT_TRUE(ok) << Pack_ErrorText(errors);
    if (packed != nullptr) *packed = ok;
    return out;
}

// The packer tool, built beside the test executable; "" when the test's own
// path cannot be read.
inline std::string PackTest_Tool()
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    std::string path(self, (size_t)n);
    return path.substr(0, path.find_last_of('/')) + "/tarnwick-pack";
}
