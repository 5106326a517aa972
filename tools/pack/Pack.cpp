// Packing: resolve and check a Game, prepare its code, run the chunk
// writers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "pack/ManifestKeys.h"
#include "pack/PackCode.h"
#include "pack/PackWriter.h"

namespace twpack {

namespace {

void Error(std::vector<Diagnostic>* errors, const SourcePlace& place, const std::string& message)
{
    errors->push_back(Diagnostic{place, message});
}

}  // namespace

bool Pack_SoundIsStreamed(const Sound& sound)
{
    return sound.format == SoundFormat::Ogg && sound.kind > 0 && sound.kind <= kOggModeStream;
}

std::string Pack_SoundFileName(const Sound& sound)
{
    size_t slash = sound.file.find_last_of("/\\");
    std::string name = slash == std::string::npos ? sound.file : sound.file.substr(slash + 1);
    bool streamed = Pack_SoundIsStreamed(sound);
    if (sound.format == SoundFormat::Mp3 || streamed)
        for (char& c : name) c = (char)std::tolower((unsigned char)c);
    if (streamed)
        for (char& c : name)
            if (c == ' ') c = '_';
    return name;
}

namespace {

// Where each byte of a code's text stands in its file, as runs of bytes that
// follow one another there from their first byte's line and column (a line
// feed starts the next line at column 1, a carriage return takes no column,
// any other byte one). A code file is one run; inline text in the manifest
// starts a run after each escape.
struct PlaceRun {
    uint32_t offset, line, column;
};

std::vector<PlaceRun> PlaceRuns(const Code& code)
{
    if (!code.inlineText) return {PlaceRun{0, (uint32_t)std::max(code.place.line, 1), 1}};
    std::vector<PlaceRun> runs;
    uint32_t line = 0, column = 0;
    for (size_t i = 0; i < code.text.size() && i < code.columns.size(); ++i) {
        uint32_t at = (uint32_t)code.place.line, atColumn = (uint32_t)code.columns[i];
        if (runs.empty() || at != line || atColumn != column) {
            runs.push_back(PlaceRun{(uint32_t)i, at, atColumn});
            line = at;
            column = atColumn;
        }
        if (code.text[i] == '\n') {
            ++line;
            column = 1;
        } else if (code.text[i] != '\r') {
            ++column;
        }
    }
    return runs;
}

// The debug-symbol file: DBGI (per code entry the offset of its line table:
// a count and that many words), SCPT (per code entry the offset of a word
// holding the offset of its source text), an empty INST, and SRCF, the
// source places of every piece of code (docs/PACKER.md).
std::vector<uint8_t> WriteDebugSymbols(const Game& game, const CodePlan& plan)
{
    FileWriter out;
    out.BeginFile();
    size_t n = plan.entries.size();
    out.BeginChunk("DBGI");
    out.U32((uint32_t)n);
    uint32_t table = out.Reserve((int)n);
    for (size_t i = 0; i < n; ++i) {
        const CodeEntry& e = plan.entries[i];
        if (e.lineTable.empty()) continue;
        out.Patch32(table + 4 * (uint32_t)i, out.Here());
        out.U32((uint32_t)e.lineTable.size());
        for (uint32_t w : e.lineTable) out.U32(w);
    }
    out.EndChunk();
    out.BeginChunk("SCPT");
    out.U32((uint32_t)n);
    table = out.Reserve((int)n);
    for (size_t i = 0; i < n; ++i) {
        const CodeEntry& e = plan.entries[i];
        out.Patch32(table + 4 * (uint32_t)i, out.Here());
        out.U32(out.Here() + 4);
        out.Bytes(e.source.data(), e.source.size());
        out.U8(0);
        out.Align4();
    }
    out.EndChunk();
    out.BeginChunk("INST");
    out.U32(0);
    out.EndChunk();

    out.BeginChunk("SRCF");
    std::vector<std::pair<std::string, const Code*>> pieces;
    Pack_ForEachCode(game, [&](const Code& code, const std::string& name) {
        if (code.present && !code.assembly) pieces.emplace_back(name, &code);
    });
    out.U32((uint32_t)pieces.size());
    table = out.Reserve((int)pieces.size());
    auto text = [&](const std::string& t) {
        out.Bytes(t.data(), t.size());
        out.U8(0);
    };
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto& [name, code] = pieces[i];
        std::vector<PlaceRun> runs = PlaceRuns(*code);
        uint32_t record = out.Here();
        out.Patch32(table + 4 * (uint32_t)i, record);
        uint32_t texts = record + 12 + 12 * (uint32_t)runs.size();
        out.U32(texts);
        out.U32(texts + (uint32_t)name.size() + 1);
        out.U32((uint32_t)runs.size());
        for (const PlaceRun& r : runs) {
            out.U32(r.offset);
            out.U32(r.line);
            out.U32(r.column);
        }
        text(name);
        text(code->file);
        out.Align4();
    }
    out.EndChunk();
    out.EndFile();
    return out.Bytes();
}

// ---- Packing -----------------------------------------------------------------------------


// What the packer itself writes beside the game under name ("the
// manifest", ...), or "" when a file the manifest names may take it.
std::string ReservedFor(const std::string& name)
{
    if (name == "game.json") return "the manifest";
    if (name == "game.ios") return "the game file";
    if (name == "game.vxdebug") return "the debug symbols";
    if (name == "options.ini") return "the options";
    if (name == "extensions" || name.rfind("extensions/", 0) == 0) return "the extension libraries";
    const std::string group = "audiogroup", dat = ".dat";
    if (name.size() > group.size() + dat.size() && name.rfind(group, 0) == 0 &&
        name.compare(name.size() - dat.size(), dat.size(), dat) == 0 &&
        std::all_of(name.begin() + (long)group.size(), name.end() - (long)dat.size(),
                    [](char c) { return c >= '0' && c <= '9'; }))
        return "an audio group's file";
    return "";
}

// The files beside the game: each name once, no name the packer writes
// itself taken by a file the manifest names, and none where a file of the
// game lies when the game file is written into the game's folder (the
// default), but the file itself.
bool CheckBundles(const std::string& folder, const PackOutput& out, std::vector<Diagnostic>* errors)
{
    size_t before = errors->size();
    std::map<std::string, std::string> inputs;  // normalized: as read
    for (const std::string& input : out.inputs) inputs.emplace(Pack_NormalPath(input), input);
    std::map<std::string, const BundledFile*> names;
    for (const BundledFile& f : out.files) {
        std::string written = f.what + " would be written beside the game as \"" + f.name + "\"";
        auto [it, fresh] = names.emplace(f.name, &f);
        if (!fresh) {
            Error(errors, f.place, written + ", as " + it->second->what + " is");
            continue;
        }
        std::string reserved = f.role == BundleRole::Asset ? ReservedFor(f.name) : "";
        if (!reserved.empty()) {
            Error(errors, f.place, written + ", the name of " + reserved);
            continue;
        }
        std::string target = Pack_NormalPath(Pack_JoinPath(folder, f.name));
        auto input = inputs.find(target);
        if (input != inputs.end() && (f.source.empty() || Pack_NormalPath(f.source) != target))
            Error(errors, f.place, written + ", over " + input->second + ", a file of the game");
    }
    return errors->size() == before;
}

bool PackGameWith(Game game, const PackSettings& settings, PackOutput* out, std::vector<Diagnostic>* errors)
{
    // Vector sprites take the indexes after the others.
    for (Sprite& s : game.vectorSprites) {
        s.vector = true;
        game.sprites.push_back(std::move(s));
    }
    game.vectorSprites.clear();
    FileWriter writer;
    CodePlan plan;
    PackContext ctx(game, settings, writer, plan);
    out->warnings.clear();
    // The code is checked even when names do not resolve, so one pass shows
    // every error.
    bool resolved = Pack_Resolve(&game, &ctx, errors);
    if (!Pack_PrepareCode(game, settings, &ctx, errors, &out->warnings) || !resolved) return false;
    Pack_WarnAboutExtensionFunctions(game, &out->warnings);
    if (!Pack_PrepareFonts(&game, &ctx, errors)) return false;
    if (!Pack_PrepareSprites(&game, &ctx, errors)) return false;
    if (!Pack_PrepareTextures(game, &ctx, errors)) return false;

    writer.BeginFile();
    for (const ChunkWriter& w : Pack_ChunkWriters()) {
        if (!w.present(ctx)) continue;
        writer.BeginChunk(w.tag);
        w.write(ctx);
        writer.EndChunk();
    }
    for (const auto& [at, entry] : ctx.entryRefs) writer.Patch32(at, ctx.entryOffsets[(size_t)entry]);
    writer.ResolveTexts();
    writer.EndFile();
    out->data = writer.Bytes();
    out->chunks = writer.Chunks();
    out->debugSymbols.clear();
    out->contents = Pack_Contents(game);
    if (settings.debugSymbols) out->debugSymbols = WriteDebugSymbols(game, plan);
    out->files.clear();
    std::set<std::string> written;
    // The game is done with: the bytes of the files beside it move there.
    for (Sound& s : game.sounds)
        if ((s.format == SoundFormat::Mp3 || Pack_SoundIsStreamed(s)) && written.insert(Pack_SoundFileName(s)).second)
            out->files.push_back(BundledFile{Pack_SoundFileName(s), std::move(s.bytes), BundleRole::Asset,
                                             "the file of sound " + s.name, s.source, s.place});
    for (size_t g = 1; g < game.audioGroups.size(); ++g)
        out->files.push_back(BundledFile{"audiogroup" + std::to_string(g) + ".dat", Pack_AudioGroupFile(game, (int)g),
                                         BundleRole::AudioGroup, "the file of audio group " + game.audioGroups[g], "",
                                         game.audioGroupsPlace});
    for (IncludedFile& f : game.includedFiles)
        out->files.push_back(BundledFile{f.name, std::move(f.bytes), BundleRole::Asset, "the included file " + f.source,
                                         f.source, f.place});
    return true;
}

bool PackManifestWith(const std::string& json, const PackSettings& settings, PackOutput* out,
                      std::vector<Diagnostic>* errors, const std::string& baseDir, const std::string& manifestName)
{
    Game game;
    if (ReadManifest(json, baseDir, manifestName, &game, errors, settings.files))
        return PackGameWith(std::move(game), settings, out, errors);
    // The manifest has errors: its code (what could be read of it) is still
    // checked, so its errors show in the same pass; names are not resolved
    // again (what the manifest got wrong would only be said twice).
    PackSettings check;
    FileWriter writer;
    CodePlan plan;
    PackContext ctx(game, check, writer, plan);
    std::vector<Diagnostic> warnings;
    Pack_PrepareCode(game, check, &ctx, errors, &warnings);
    return false;
}

// The file's identity on the disk (links followed); false when nothing is
// there.
bool Identity(const std::string& path, std::pair<dev_t, ino_t>* id)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

// Writes bytes beside path, then moves them into its place: a link there is
// replaced, not followed, and the old file stays whole until the new one is
// complete.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error)
{
    static unsigned written = 0;
    std::string temp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(written++);
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    int failure = 0;
    for (size_t done = 0; done < bytes.size() && failure == 0;) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failure = n < 0 ? errno : ENOSPC;
        else done += (size_t)n;
    }
    if (close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && rename(temp.c_str(), path.c_str()) != 0) failure = errno;
    if (failure == 0) return true;
    unlink(temp.c_str());
    *error = "cannot write " + path + ": " + std::strerror(failure);
    return false;
}

}  // namespace

FileSource& PackSettings::Files() const
{
    return files != nullptr ? *files : Pack_DiskFiles();
}

namespace {

// Packs (pack(settings reading through a record of every file read)), then
// checks the files beside the game against those read.
bool PackRecorded(const PackSettings& settings, const std::string& folder, PackOutput* out,
                  std::vector<Diagnostic>* errors, const std::function<bool(const PackSettings&)>& pack)
{
    RecordedFiles files(settings.Files());
    PackSettings recorded = settings;
    recorded.files = &files;
    if (!pack(recorded)) return false;
    out->inputs = files.Reads();
    return CheckBundles(folder, *out, errors);
}

// The folder's manifest packed, and the files that travel with it.
bool PackFolderWith(const std::string& folder, const PackSettings& settings, PackOutput* out,
                    std::vector<Diagnostic>* errors)
{
    FileSource& files = settings.Files();
    std::string path = Pack_JoinPath(folder, "game.json");
    std::vector<uint8_t> json;
    std::string why;
    if (!files.Read(path, kMaxTextFileBytes, &json, &why)) {
        errors->push_back(Diagnostic{SourcePlace{path, 0}, "cannot read the manifest: " + why});
        return false;
    }
    if (!PackManifestWith(std::string(json.begin(), json.end()), settings, out, errors, folder, path)) return false;
    // options.ini travels with the game file.
    std::string ini = Pack_JoinPath(folder, "options.ini");
    if (files.Kind(ini) != EntryKind::Missing) {
        std::vector<uint8_t> bytes;
        if (!files.Read(ini, kMaxTextFileBytes, &bytes, &why)) {
            errors->push_back(Diagnostic{SourcePlace{ini, 0}, "cannot read the options: " + why});
            return false;
        }
        out->files.push_back(BundledFile{"options.ini", std::move(bytes), BundleRole::Options, "options.ini", ini,
                                         SourcePlace{ini, 0}});
    }
    // So do the extension libraries, in file-name order.
    std::string libraries = Pack_JoinPath(folder, "extensions");
    std::vector<std::string> names;
    if (files.Kind(libraries) == EntryKind::Folder && !files.List(libraries, &names, &why)) names.clear();
    for (const std::string& name : names) {
        std::string library = Pack_JoinPath(libraries, name);
        if (name.size() <= 3 || name.compare(name.size() - 3, 3, ".so") != 0 ||
            files.Kind(library) != EntryKind::File)
            continue;
        std::vector<uint8_t> bytes;
        if (!files.Read(library, kMaxDataFileBytes, &bytes, &why)) {
            errors->push_back(Diagnostic{SourcePlace{library, 0}, "cannot read the extension library: " + why});
            return false;
        }
        out->files.push_back(BundledFile{"extensions/" + name, std::move(bytes), BundleRole::Extension,
                                         "the extension library " + library, library, SourcePlace{library, 0}});
    }
    return true;
}

}  // namespace

bool PackGame(const Game& input, const PackSettings& settings, PackOutput* out, std::vector<Diagnostic>* errors)
{
    return PackRecorded(settings, input.folder, out, errors, [&](const PackSettings& recorded) {
        return PackGameWith(input, recorded, out, errors);
    });
}

bool PackManifest(const std::string& json, const PackSettings& settings, PackOutput* out,
                  std::vector<Diagnostic>* errors, const std::string& baseDir, const std::string& manifestName)
{
    return PackRecorded(settings, baseDir, out, errors, [&](const PackSettings& recorded) {
        return PackManifestWith(json, recorded, out, errors, baseDir, manifestName);
    });
}

bool PackFolder(const std::string& folder, const PackSettings& settings, PackOutput* out,
                std::vector<Diagnostic>* errors)
{
    return PackRecorded(settings, folder, out, errors, [&](const PackSettings& recorded) {
        return PackFolderWith(folder, recorded, out, errors);
    });
}

bool WriteOutput(const PackOutput& out, const std::string& path, std::string* error, std::string* debugPath)
{
    if (debugPath != nullptr) debugPath->clear();
    struct Target {
        std::string path;
        const std::vector<uint8_t>* bytes;
        std::string what;
        std::string source;
        bool there = false;  // the file is its own source: left as it is
    };
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::vector<Target> targets = {{path, &out.data, "the game file", ""}};
    for (const BundledFile& f : out.files) targets.push_back({(folder / f.name).string(), &f.bytes, f.what, f.source});
    std::string debug;
    if (!out.debugSymbols.empty()) {
        size_t slash = path.find_last_of('/');
        size_t dot = path.find_last_of('.');
        debug = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                    ? path.substr(0, dot) + ".vxdebug"
                    : path + ".vxdebug";
        targets.push_back({debug, &out.debugSymbols, "the debug symbols", ""});
    }

    // Everything is checked before anything is written: no two outputs in
    // one place, none over a folder, none over a file the game was read
    // from (but a copy that is its own source, which is there already).
    std::map<std::pair<dev_t, ino_t>, std::string> inputs;
    for (const std::string& input : out.inputs) {
        std::pair<dev_t, ino_t> id;
        if (Identity(input, &id)) inputs.emplace(id, input);
    }
    std::map<std::string, const Target*> names;
    std::map<std::pair<dev_t, ino_t>, const Target*> files;
    std::error_code ec;
    for (Target& t : targets) {
        std::filesystem::path absolute = std::filesystem::absolute(t.path, ec);
        auto [named, fresh] = names.emplace(Pack_NormalPath(ec ? t.path : absolute.string()), &t);
        std::pair<dev_t, ino_t> id;
        bool exists = Identity(t.path, &id);
        const Target* other = fresh ? nullptr : named->second;
        if (other == nullptr && exists) {
            auto [same, first] = files.emplace(id, &t);
            if (!first) other = same->second;
        }
        if (other != nullptr) {
            *error = t.what + " and " + other->what + " would both be written as " + t.path;
            return false;
        }
        struct stat st;
        if (lstat(t.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            *error = "cannot write " + t.what + " as " + t.path + ": it is a folder";
            return false;
        }
        auto input = exists ? inputs.find(id) : inputs.end();
        if (input == inputs.end()) continue;
        std::pair<dev_t, ino_t> source;
        if (!t.source.empty() && Identity(t.source, &source) && source == id) {
            t.there = true;
            continue;
        }
        *error = t.what + " would be written over " + input->second + ", a file the game is made from";
        return false;
    }

    for (const Target& t : targets) {
        if (t.there) continue;
        std::filesystem::path parent = std::filesystem::path(t.path).parent_path();
        if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
            std::filesystem::create_directories(parent, ec);
            if (ec) {
                *error = "cannot make the folder " + parent.string() + ": " + ec.message();
                return false;
            }
        }
        if (!WriteFile(t.path, *t.bytes, error)) return false;
    }
    if (debugPath != nullptr) *debugPath = debug;
    return true;
}

}  // namespace twpack
