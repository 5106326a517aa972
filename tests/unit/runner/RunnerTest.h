// Helpers of the runner tests: a scratch folder, games packed in-process and
// written there, and the console captured as lines.
#pragma once

#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pack/Pack.h"

namespace runnertest {

// A folder removed with everything in it when the object goes.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string buf = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/tw-runner-XXXXXX";
        if (mkdtemp(buf.data()) != nullptr) path = buf;
    }
    ~ScratchFolder()
    {
        if (!path.empty())
            nftw(path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
                 FTW_DEPTH | FTW_PHYS);
    }
    std::string path;
};

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Packs manifest text; fails the test on errors.
inline twpack::PackOutput PackGame(const std::string& json, twpack::CodeMode mode = twpack::CodeMode::Source)
{
    twpack::PackSettings settings;
    settings.mode = mode;
    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    bool ok = twpack::PackManifest(json, settings, &out, &errors);
    std::string text;
    for (const auto& d : errors) text += d.Text() + "\n";
    EXPECT_TRUE(ok) << text;
    return out;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Whether want appears in lines in this order (others may come between).
inline ::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& want)
{
    std::vector<std::string> lines = Lines(text);
    size_t at = 0;
    for (const std::string& w : want) {
        while (at < lines.size() && lines[at] != w) ++at;
        if (at == lines.size()) return ::testing::AssertionFailure() << "missing (in order): \"" << w << "\"\n" << text;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace runnertest
