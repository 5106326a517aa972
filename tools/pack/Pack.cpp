// Packing: resolve and check a Game, prepare its code, run the chunk
// writers.
#include <algorithm>
#include <filesystem>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "pack/PackCode.h"
#include "pack/PackWriter.h"

namespace twpack {

namespace {

// The highest instance or tile id the game file holds.
constexpr int64_t kMaxId = 2147483647;

void Error(std::vector<Diagnostic>* errors, const SourcePlace& place, const std::string& message)
{
    errors->push_back(Diagnostic{place, message});
}

// Unique, non-empty names of one kind into index.
template <typename T>
void IndexNames(const std::vector<T>& items, const char* kind, std::map<std::string, int>* index,
                std::vector<Diagnostic>* errors)
{
    for (size_t i = 0; i < items.size(); ++i) {
        const T& item = items[i];
        if (item.name.empty()) Error(errors, item.place, std::string("a ") + kind + " has no name");
        else if (!index->emplace(item.name, (int)i).second)
            Error(errors, item.place, std::string("two ") + kind + "s are named " + item.name);
    }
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

// Resolves names and numbers the instances; false with errors.
bool Resolve(Game* game, PackContext* ctx, std::vector<Diagnostic>* errors)
{
    size_t before = errors->size();
    std::map<std::string, int> paths, timelines;
    IndexNames(game->objects, "object", &ctx->objectIndex, errors);
    IndexNames(game->rooms, "room", &ctx->roomIndex, errors);
    IndexNames(game->scripts, "script", &ctx->scriptIndex, errors);
    IndexNames(game->paths, "path", &paths, errors);
    IndexNames(game->timelines, "timeline", &timelines, errors);
    IndexNames(game->sprites, "sprite", &ctx->spriteIndex, errors);
    IndexNames(game->backgrounds, "background", &ctx->backgroundIndex, errors);
    // Assets named in objects and rooms become their indices.
    auto asset = [&](AssetRef* ref, const std::map<std::string, int>& index, const char* kind,
                     const SourcePlace& place, const std::string& where) {
        if (ref->name.empty()) return;
        auto it = index.find(ref->name);
        if (it == index.end()) Error(errors, place, where + ": no " + kind + " named " + ref->name);
        else ref->index = it->second;
    };
    for (Object& o : game->objects) {
        asset(&o.sprite, ctx->spriteIndex, "sprite", o.place, "object " + o.name);
        asset(&o.mask, ctx->spriteIndex, "sprite", o.place, "object " + o.name + " (its mask)");
    }
    for (Room& r : game->rooms) {
        for (Background& b : r.backgrounds)
            asset(&b.background, ctx->backgroundIndex, "background", r.place, "room " + r.name);
        for (Tile& t : r.tiles) asset(&t.background, ctx->backgroundIndex, "background", t.place, "room " + r.name);
    }
    auto objectExists = [&](const std::string& name) { return ctx->objectIndex.count(name) != 0; };

    for (Object& o : game->objects) {
        if (!o.parent.empty() && !objectExists(o.parent))
            Error(errors, o.place, "object " + o.name + ": no object named " + o.parent + " (its parent)");
        std::set<std::pair<int, std::string>> seen;
        for (Event& e : o.events) {
            if (e.type == EVENT_COLLISION) {
                if (!objectExists(e.collisionWith)) {
                    Error(errors, e.place, "object " + o.name + ": no object named " + e.collisionWith +
                                               " (collision event)");
                    continue;
                }
                e.sub = ctx->objectIndex.at(e.collisionWith);
            }
            if (!seen.emplace(e.type, std::to_string(e.sub)).second)
                Error(errors, e.place, "object " + o.name + " has this event twice");
        }
    }
    // Parent chains must end.
    for (const Object& o : game->objects) {
        std::set<std::string> chain{o.name};
        for (std::string p = o.parent; !p.empty() && objectExists(p);
             p = game->objects[(size_t)ctx->objectIndex.at(p)].parent) {
            if (!chain.insert(p).second) {
                Error(errors, o.place, "object " + o.name + ": its parents form a loop");
                break;
            }
        }
    }

    // An id is unique within its room; rooms may place the same instance (a
    // persistent instance arriving there takes the placed one's place).
    std::set<int> ids;
    for (Room& r : game->rooms) {
        std::set<int> inRoom;
        for (Instance& inst : r.instances) {
            if (inst.id == 0) continue;
            if (!inRoom.insert(inst.id).second)
                Error(errors, inst.place, "two instances have the id " + std::to_string(inst.id));
            ids.insert(inst.id);
        }
    }
    // Ids are counted wide, so the highest given id leaves no room to wrap.
    int64_t next = 100000;
    for (int id : ids) next = std::max<int64_t>(next, id);
    for (Room& r : game->rooms) {
        for (Instance& inst : r.instances) {
            if (!objectExists(inst.object))
                Error(errors, inst.place, "room " + r.name + ": no object named " + inst.object);
            if (inst.id != 0) continue;
            if (next >= kMaxId) {
                Error(errors, inst.place, "room " + r.name + ": no id is left for this instance: the ids in use reach " +
                                              std::to_string(kMaxId) + ", the highest there is");
                continue;
            }
            inst.id = (int)++next;
        }
        for (const View& v : r.views)
            if (!v.follow.empty() && !objectExists(v.follow))
                Error(errors, r.place, "room " + r.name + ": a view follows " + v.follow + ", which is no object");
    }
    ctx->lastInstanceId = (int)next;

    std::set<int> tileIds;
    for (Room& r : game->rooms)
        for (Tile& t : r.tiles)
            if (t.id != 0 && !tileIds.insert(t.id).second)
                Error(errors, t.place, "two tiles have the id " + std::to_string(t.id));
    int64_t nextTile = 10000000;
    for (int id : tileIds) nextTile = std::max<int64_t>(nextTile, id);
    for (Room& r : game->rooms)
        for (Tile& t : r.tiles) {
            if (t.id != 0) continue;
            if (nextTile >= kMaxId) {
                Error(errors, t.place, "room " + r.name + ": no id is left for this tile: the ids in use reach " +
                                           std::to_string(kMaxId) + ", the highest there is");
                continue;
            }
            t.id = (int)++nextTile;
        }
    ctx->lastTileId = (int)nextTile;

    for (const std::string& name : game->roomOrder)
        if (ctx->roomIndex.count(name) == 0) Error(errors, game->roomOrderPlace, "room_order names no room " + name);

    // Audio groups: the audio engine's; a sound names one of them.
    std::map<std::string, int> groups;
    for (size_t i = 0; i < game->audioGroups.size(); ++i)
        if (!groups.emplace(game->audioGroups[i], (int)i).second)
            Error(errors, game->audioGroupsPlace, "two audio groups are named " + game->audioGroups[i]);
    if (!game->audioGroups.empty() && !game->options.newAudio)
        Error(errors, game->audioGroupsPlace, "audio_groups are the audio engine's: set options.new_audio");
    for (Sound& s : game->sounds) {
        if (s.ogg != kOggModeMemory) {
            if (s.format != SoundFormat::Ogg)
                Error(errors, s.place, "sound " + s.name + ": \"ogg\" is for Ogg Vorbis files");
            else if (s.kindGiven)
                Error(errors, s.place, "sound " + s.name + ": give \"kind\" or \"ogg\", not both");
            else if (!game->options.newAudio)
                Error(errors, s.place, "sound " + s.name + ": \"ogg\" is the audio engine's: set options.new_audio");
            else
                s.kind = s.ogg;
        }
        if (s.group.empty()) continue;
        auto g = groups.find(s.group);
        if (g == groups.end())
            Error(errors, s.place, "sound " + s.name + ": no audio group named " + s.group + " in audio_groups");
        else
            s.groupIndex = g->second;
    }

    // MP3 music and streamed Ogg files are found beside the game by their
    // file names; MP3 names must say MP3.
    std::map<std::string, const Sound*> music;
    for (const Sound& s : game->sounds) {
        if (s.name.empty()) Error(errors, s.place, "a sound has no name");
        if (Pack_SoundIsStreamed(s)) {
            auto [it, fresh] = music.emplace(Pack_SoundFileName(s), &s);
            if (!fresh && it->second->bytes != s.bytes)
                Error(errors, s.place,
                      "sounds " + it->second->name + " and " + s.name + " are two files named " + it->first);
            continue;
        }
        if (s.format != SoundFormat::Mp3) continue;
        if (game->options.newAudio) {
            Error(errors, s.place, "sound " + s.name + ": the audio engine (options.new_audio) plays WAV and Ogg Vorbis, not MP3");
            continue;
        }
        std::string file = Pack_SoundFileName(s);
        if (file.size() < 5 || file.compare(file.size() - 4, 4, ".mp3") != 0)
            Error(errors, s.place, "sound " + s.name + ": the name of an MP3 file must end in .mp3, not \"" + file + "\"");
        auto [it, fresh] = music.emplace(file, &s);
        if (!fresh && it->second->bytes != s.bytes)
            Error(errors, s.place, "sounds " + it->second->name + " and " + s.name + " are two MP3 files named " + file);
    }

    // Extension function ids: those given are unique; the others take the
    // lowest free ones, in order.
    std::set<int> extensionIds;
    for (ExtensionPackage& p : game->extensions)
        for (ExtensionFile& f : p.files)
            for (ExtensionFunction& fn : f.functions)
                if (fn.id >= 0 && !extensionIds.insert(fn.id).second)
                    Error(errors, fn.place, "two extension functions have the id " + std::to_string(fn.id));
    int nextId = 0;
    for (ExtensionPackage& p : game->extensions)
        for (ExtensionFile& f : p.files)
            for (ExtensionFunction& fn : f.functions) {
                if (fn.id >= 0) continue;
                while (extensionIds.count(nextId) != 0) ++nextId;
                fn.id = nextId;
                extensionIds.insert(nextId);
            }

    for (const Timeline& t : game->timelines) {
        std::set<int> steps;
        for (const Moment& m : t.moments)
            if (!steps.insert(m.step).second)
                Error(errors, t.place, "timeline " + t.name + " has two moments at step " + std::to_string(m.step));
    }
    return errors->size() == before;
}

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

}  // namespace

bool PackGame(const Game& input, const PackSettings& settings, PackOutput* out, std::vector<Diagnostic>* errors)
{
    Game game = input;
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
    bool resolved = Resolve(&game, &ctx, errors);
    if (!Pack_PrepareCode(game, settings, &ctx, errors, &out->warnings) || !resolved) return false;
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
    for (const Sound& s : game.sounds)
        if ((s.format == SoundFormat::Mp3 || Pack_SoundIsStreamed(s)) && written.insert(Pack_SoundFileName(s)).second)
            out->files.push_back(BundledFile{Pack_SoundFileName(s), s.bytes});
    for (size_t g = 1; g < game.audioGroups.size(); ++g)
        out->files.push_back(BundledFile{"audiogroup" + std::to_string(g) + ".dat", Pack_AudioGroupFile(game, (int)g)});
    return true;
}

bool PackManifest(const std::string& json, const PackSettings& settings, PackOutput* out,
                  std::vector<Diagnostic>* errors, const std::string& baseDir, const std::string& manifestName)
{
    Game game;
    if (ReadManifest(json, baseDir, manifestName, &game, errors)) return PackGame(game, settings, out, errors);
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

bool PackFolder(const std::string& folder, const PackSettings& settings, PackOutput* out,
                std::vector<Diagnostic>* errors)
{
    std::string path = Pack_JoinPath(folder, "game.json");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        errors->push_back(Diagnostic{SourcePlace{path, 0}, "cannot read the manifest"});
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    if (!PackManifest(ss.str(), settings, out, errors, folder, path)) return false;
    // The extension libraries travel with the game, in file-name order.
    std::error_code ec;
    std::filesystem::path libraries = std::filesystem::path(Pack_JoinPath(folder, "extensions"));
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(libraries, ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == ".so") found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    for (const std::filesystem::path& p : found) {
        std::ifstream lib(p, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(lib)), std::istreambuf_iterator<char>());
        if (!lib.good() && !lib.eof()) {
            errors->push_back(Diagnostic{SourcePlace{p.string(), 0}, "cannot read the extension library"});
            return false;
        }
        out->files.push_back(BundledFile{"extensions/" + p.filename().string(), std::move(bytes)});
    }
    return true;
}

bool WriteOutput(const PackOutput& out, const std::string& path, std::string* error, std::string* debugPath)
{
    if (debugPath != nullptr) debugPath->clear();
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            *error = "cannot make the folder " + folder.string() + ": " + ec.message();
            return false;
        }
    }
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream f(name, std::ios::binary | std::ios::trunc);
        f.write((const char*)bytes.data(), (std::streamsize)bytes.size());
        f.close();
        if (!f) *error = "cannot write " + name;
        return (bool)f;
    };
    if (!write(path, out.data)) return false;
    for (const BundledFile& f : out.files) {
        std::filesystem::path target = folder / f.name;
        std::filesystem::create_directories(target.parent_path(), ec);
        if (!write(target.string(), f.bytes)) return false;
    }
    if (out.debugSymbols.empty()) return true;
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    std::string debug = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                            ? path.substr(0, dot) + ".vxdebug"
                            : path + ".vxdebug";
    if (debugPath != nullptr) *debugPath = debug;
    return write(debug, out.debugSymbols);
}

}  // namespace twpack
