// included_files: files and folders of the game folder copied beside the
// game file under the names the runner looks them up by. An entry lies in
// the game folder (not absolute, no way out through ".." or a link); a
// folder brings every file under it; each is a regular file of a bounded
// size, and all of them together are bounded too.
#include <map>
#include <set>

#include "pack/ManifestKeys.h"

namespace twpack {

namespace {

struct Inclusion {
    ManifestReader& r;
    Game& game;
    SourcePlace place;             // the entry
    std::string root;              // the game folder, resolved
    std::set<std::string> walked;  // resolved folders already walked
    std::map<std::string, std::string> sources;  // the source of each name
    uint64_t bytes = 0;            // of every included file
    bool full = false;             // a bound is reached: nothing more is included
};

bool Inside(const std::string& real, const std::string& root)
{
    if (root == "/") return real.size() > 1 && real[0] == '/';
    return real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/';
}

// Adds the file, or the files under the folder, at relative (to the game
// folder); false (with an error) to stop the entry.
bool Include(Inclusion& in, const std::string& relative, bool given)
{
    FileSource& files = in.r.Files();
    std::string path = in.r.Path(relative);
    auto fail = [&](const std::string& why) {
        in.r.Error(in.place, "cannot include \"" + relative + "\": " + why);
        return false;
    };
    std::string real;
    if (!files.Resolve(path, &real)) return fail(given ? "no such file or folder" : "no such file");
    if (real == in.root) return fail("it is the game folder itself");
    if (!Inside(real, in.root)) return fail("it lies outside the game folder");
    EntryKind kind = files.Kind(path);
    if (kind == EntryKind::Folder) {
        // A link back to a folder walked already adds nothing new.
        if (!in.walked.insert(real).second) return true;
        std::vector<std::string> names;
        std::string why;
        if (!files.List(path, &names, &why)) return fail(why);
        for (const std::string& name : names)
            if (!Include(in, relative + "/" + name, false)) return false;
        return true;
    }
    if (kind != EntryKind::File) return fail("it is not a regular file");
    IncludedFile f;
    f.name = Pack_BundleName(relative);
    f.source = path;
    f.place = in.place;
    auto known = in.sources.find(f.name);
    if (known != in.sources.end() && known->second == f.source) return true;  // included twice
    if (in.game.includedFiles.size() >= kMaxIncludedFiles) {
        in.full = true;
        return fail("more than " + std::to_string(kMaxIncludedFiles) + " files would be included");
    }
    std::string why;
    if (!files.Read(path, kMaxDataFileBytes, &f.bytes, &why)) return fail(why);
    in.bytes += f.bytes.size();
    if (in.bytes > kMaxIncludedBytes) {
        in.full = true;
        return fail("the included files would come to more than " + std::to_string(kMaxIncludedBytes >> 20) + " MB");
    }
    in.sources.emplace(f.name, f.source);
    in.game.includedFiles.push_back(std::move(f));
    return true;
}

}  // namespace

void Pack_ReadIncludedFiles(ManifestReader& r, const JsonValue& v, Game& game, const std::string&)
{
    if (!r.Expect(v, JsonValue::Array, "included_files")) return;
    Inclusion in{r, game, SourcePlace{}, "", {}, {}, 0, false};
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
        if (in.root.empty() && !r.Files().Resolve(r.BaseDir().empty() ? "." : r.BaseDir(), &in.root)) {
            r.Error(in.place, "cannot include \"" + given + "\": the game folder cannot be found");
            return;
        }
        Include(in, relative, true);
        if (in.full) return;
    }
}

}  // namespace twpack
