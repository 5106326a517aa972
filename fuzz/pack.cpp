// The packer on a game folder held in memory (nothing is read from the disk
// but the system's fonts, nothing is written): game.json and the files
// after it, packed as tarnwick-pack packs a folder. What packs is checked
// for what the packer promises of its output: a game file, and files beside
// it each of one name, none where a file of the game lies or named as what
// the packer writes itself.
//
// First byte: bit 0 compiled code, bit 1 no debug symbols, bit 2 code stored
// unchecked. Then the manifest, then each file after a line "--- NAME"
// (NAME relative to the folder).
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "pack/Pack.h"
#include "pack/PackFiles.h"

namespace {

constexpr const char* kFolder = "/game";
constexpr const char* kMark = "\n--- ";

// The folder of the input: game.json first, then the named files.
void Unpack(const std::string& text, twpack::MemoryFiles* files)
{
    const size_t mark = std::strlen(kMark);
    std::string name = "game.json";
    size_t at = 0;
    for (;;) {
        size_t next = text.find(kMark, at);
        files->Add(std::string(kFolder) + "/" + name, text.substr(at, next == std::string::npos ? next : next - at));
        if (next == std::string::npos) return;
        size_t end = text.find('\n', next + mark);
        name = text.substr(next + mark, end == std::string::npos ? end : end - next - mark);
        at = end == std::string::npos ? text.size() : end + 1;
    }
}

void CheckOutput(const twpack::PackOutput& out)
{
    fuzz::Require(out.data.size() >= 8 && std::memcmp(out.data.data(), "FORM", 4) == 0, "no game file");
    std::set<std::string> names, inputs;
    for (const std::string& input : out.inputs) inputs.insert(twpack::Pack_NormalPath(input));
    for (const twpack::BundledFile& f : out.files) {
        fuzz::Require(names.insert(f.name).second, "two files beside the game of one name");
        fuzz::Require(!f.name.empty() && f.name[0] != '/' && twpack::Pack_NormalPath(f.name) == f.name &&
                          f.name.rfind("..", 0) != 0,
                      "a file beside the game named outside its folder");
        std::string target = twpack::Pack_NormalPath(std::string(kFolder) + "/" + f.name);
        fuzz::Require(inputs.count(target) == 0 || twpack::Pack_NormalPath(f.source) == target,
                      "a file beside the game in the place of a file of the game");
        if (f.role == twpack::BundleRole::Asset)
            fuzz::Require(f.name != "game.json" && f.name != "game.ios" && f.name != "game.vxdebug" &&
                              f.name != "options.ini" && f.name != "extensions" && f.name.rfind("extensions/", 0) != 0,
                          "a file beside the game named as the packer's own");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20)) return -1;
    const uint8_t flags = data[0];
    twpack::MemoryFiles files;
    Unpack(std::string((const char*)data + 1, size - 1), &files);
    twpack::PackSettings settings;
    settings.mode = (flags & 1) != 0 ? twpack::CodeMode::Compiled : twpack::CodeMode::Source;
    settings.debugSymbols = (flags & 2) == 0;
    settings.check = (flags & 4) == 0;
    settings.files = &files;
    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    bool packed = twpack::PackFolder(kFolder, settings, &out, &errors);
    // TW_FUZZ_VERBOSE: what the packer said.
    if (std::getenv("TW_FUZZ_VERBOSE") != nullptr) {
        for (const twpack::Diagnostic& d : errors) std::fprintf(stderr, "%s\n", d.Text().c_str());
        std::fprintf(stderr, "%s: %s\n", packed ? "packed" : "refused", out.contents.c_str());
    }
    if (packed) CheckOutput(out);
    else fuzz::Require(!errors.empty(), "refused without an error");
    return 0;
}
