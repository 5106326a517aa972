// Packing: resolve and check a Game, prepare its code, run the chunk
// writers.
#include <algorithm>
#include <cctype>
#include <functional>
#include <set>

#include "pack/ManifestKeys.h"
#include "pack/PackCode.h"
#include "pack/PackOutputs.h"
#include "pack/PackWriter.h"

namespace twpack {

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
    out->includedFolders = game.includedFolders;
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
    out->folder = folder;
    return Pack_CheckBundles(folder, *out, errors);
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
    // So do the extension libraries, in file-name order; a NAME.so that is
    // not a regular file is refused, not left out.
    std::string libraries = Pack_JoinPath(folder, "extensions");
    std::vector<std::string> names;
    if (files.Kind(libraries) == EntryKind::Folder && !files.List(libraries, &names, &why)) {
        errors->push_back(Diagnostic{SourcePlace{libraries, 0}, "cannot list the extension libraries: " + why});
        return false;
    }
    for (const std::string& name : names) {
        std::string library = Pack_JoinPath(libraries, name);
        if (name.size() <= 3 || name.compare(name.size() - 3, 3, ".so") != 0) continue;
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

}  // namespace twpack
