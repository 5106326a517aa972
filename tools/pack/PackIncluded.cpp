// included_files: files and folders of the game folder copied beside the
// game file under the names the runner looks them up by. An entry lies in
// the game folder (not absolute, no way out through ".." or a link); a
// folder brings every file under it; each is a regular file of a bounded
// size, and all of them together are bounded too. Every entry is opened
// once, name by name from the game folder without following a link (links
// are resolved by the opener and followed only while they stay inside), and
// read or listed through what was opened, so nothing swapped in after the
// check is read.
#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "Base/InputFile.h"
#include "pack/ManifestKeys.h"

namespace twpack {

namespace {

struct Inclusion {
    ManifestReader& r;
    Game& game;
    SourcePlace place;                           // the entry
    std::unique_ptr<OpenedEntry> root;           // the game folder, opened
    std::set<std::string> walked;                // identities of the folders walked
    std::map<std::string, std::string> sources;  // the source of each name
    uint64_t bytes = 0;                          // of every included file
    bool full = false;                           // a bound is reached: nothing more is included
};

bool Fail(Inclusion& in, const std::string& relative, const std::string& why)
{
    in.r.Error(in.place, "cannot include \"" + relative + "\": " + why);
    return false;
}

// relative's name beside the game within the bounds of kMaxIncludedPath and
// kMaxIncludedDepth; false with an error.
bool WithinBounds(Inclusion& in, const std::string& relative)
{
    if (relative.size() > kMaxIncludedPath)
        return Fail(in, relative.substr(0, 100) + "...",
                    "its path is longer than " + std::to_string(kMaxIncludedPath) + " bytes");
    if ((size_t)std::count(relative.begin(), relative.end(), '/') > kMaxIncludedDepth)
        return Fail(in, relative, "it is nested deeper than " + std::to_string(kMaxIncludedDepth) + " folders");
    return true;
}

// Adds the opened file, or the files under the opened folder, at relative
// (to the game folder); false (with an error) to stop the entry.
bool Include(Inclusion& in, OpenedEntry& entry, const std::string& relative)
{
    std::string why;
    if (entry.Kind() == EntryKind::Folder) {
        // A link back to a folder walked already adds nothing new.
        if (!in.walked.insert(entry.Identity()).second) return true;
        std::vector<std::string> names;
        if (!entry.List(&names, &why)) return Fail(in, relative, why);
        for (const std::string& name : names) {
            std::string inner = relative + "/" + name;
            if (!WithinBounds(in, inner)) return false;
            std::unique_ptr<OpenedEntry> opened = entry.Open(name, &why);
            if (opened == nullptr) return Fail(in, inner, why);
            if (!Include(in, *opened, inner)) return false;
        }
        return true;
    }
    IncludedFile f;
    f.name = Pack_BundleName(relative);
    f.source = in.r.Path(relative);
    f.place = in.place;
    auto known = in.sources.find(f.name);
    if (known != in.sources.end() && known->second == f.source) return true;  // included twice
    if (in.game.includedFiles.size() >= kMaxIncludedFiles) {
        in.full = true;
        return Fail(in, relative, "more than " + std::to_string(kMaxIncludedFiles) + " files would be included");
    }
    if (!entry.Read(kMaxDataFileBytes, &f.bytes, &why)) return Fail(in, relative, why);
    in.bytes += f.bytes.size();
    if (in.bytes > kMaxIncludedBytes) {
        in.full = true;
        return Fail(in, relative,
                    "the included files would come to more than " + InputFile_SizeText(kMaxIncludedBytes));
    }
    in.sources.emplace(f.name, f.source);
    in.game.includedFiles.push_back(std::move(f));
    return true;
}

}  // namespace

void Pack_ReadIncludedFiles(ManifestReader& r, const JsonValue& v, Game& game, const std::string&)
{
    if (!r.Expect(v, JsonValue::Array, "included_files")) return;
    Inclusion in{r, game, SourcePlace{}, nullptr, {}, {}, 0, false};
    for (const JsonValue& item : v.items) {
        std::string given;
        size_t before = r.ErrorCount();
        r.ReadString(item, &given, "an entry of included_files");
        if (r.ErrorCount() != before) continue;
        in.place = r.At(item);
        std::string relative = Pack_NormalPath(given);
        if (given.empty() || relative == ".") {
            r.Error(in.place, "cannot include \"" + given + "\": name a file or folder in the game folder");
            continue;
        }
        if (relative[0] == '/' || relative == ".." || relative.rfind("../", 0) == 0) {
            r.Error(in.place, "cannot include \"" + given + "\": it lies outside the game folder");
            continue;
        }
        if (!WithinBounds(in, relative)) continue;
        std::string why;
        if (in.root == nullptr) in.root = r.Files().OpenRoot(r.BaseDir().empty() ? "." : r.BaseDir(), &why);
        if (in.root == nullptr) {
            r.Error(in.place, "cannot include \"" + given + "\": the game folder cannot be opened: " + why);
            return;
        }
        std::unique_ptr<OpenedEntry> entry = in.root->Open(relative, &why);
        if (entry == nullptr) {
            Fail(in, relative, why);
            continue;
        }
        // What is written inside an included folder would be included by
        // the next pack.
        if (entry->Kind() == EntryKind::Folder) game.includedFolders.push_back({r.Path(relative), in.place});
        Include(in, *entry, relative);
        if (in.full) return;
    }
}

}  // namespace twpack
