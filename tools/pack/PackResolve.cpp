// Resolving a Game before its chunks are written: names become indices,
// instances and tiles get their ids, sounds their groups and files,
// extension functions their ids. A name that names nothing is reported
// where it is given, with the nearest name of its kind.
#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "pack/ManifestKeys.h"
#include "pack/PackWriter.h"

namespace twpack {

namespace {

// The highest instance or tile id the game file holds.
constexpr int64_t kMaxId = 2147483647;
// Ids given out after the highest id the manifest gives, at least these.
constexpr int64_t kFirstInstanceId = 100000;
constexpr int64_t kFirstTileId = 10000000;

void Error(std::vector<Diagnostic>* errors, const SourcePlace& place, const std::string& message)
{
    errors->push_back(Diagnostic{place, message});
}

// Gives *id, when the manifest gave none, the one after *next; past the
// highest id there is, an error at the entry (of the room).
void NumberId(int* id, int64_t* next, const SourcePlace& place, const std::string& room, const char* kind,
              std::vector<Diagnostic>* errors)
{
    if (*id != 0) return;
    if (*next >= kMaxId) {
        Error(errors, place, "room " + room + ": no id is left for this " + kind + ": the ids in use reach " +
                                 std::to_string(kMaxId) + ", the highest there is");
        return;
    }
    *id = (int)++*next;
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

void IndexAllNames(const Game& game, PackContext* ctx, std::vector<Diagnostic>* errors)
{
    std::map<std::string, int> paths, timelines;
    IndexNames(game.objects, "object", &ctx->objectIndex, errors);
    IndexNames(game.rooms, "room", &ctx->roomIndex, errors);
    IndexNames(game.scripts, "script", &ctx->scriptIndex, errors);
    IndexNames(game.paths, "path", &paths, errors);
    IndexNames(game.timelines, "timeline", &timelines, errors);
    IndexNames(game.sprites, "sprite", &ctx->spriteIndex, errors);
    IndexNames(game.backgrounds, "background", &ctx->backgroundIndex, errors);
}

// A named asset of an object or room becomes its index.
void ResolveAsset(AssetRef* ref, const std::map<std::string, int>& index, const NameList& names, const char* kind,
                  const SourcePlace& place, const std::string& where, std::vector<Diagnostic>* errors)
{
    if (ref->name.empty()) return;
    auto it = index.find(ref->name);
    if (it == index.end())
        Error(errors, Pack_PlaceOr(ref->place, place), where + ": " + Pack_NoneNamed(kind, ref->name, names));
    else ref->index = it->second;
}

void ResolveAssets(Game* game, const PackContext& ctx, std::vector<Diagnostic>* errors)
{
    const NameList sprites = Pack_KeysOf(ctx.spriteIndex), backgrounds = Pack_KeysOf(ctx.backgroundIndex);
    for (Object& o : game->objects) {
        ResolveAsset(&o.sprite, ctx.spriteIndex, sprites, "sprite", o.place, "object " + o.name, errors);
        ResolveAsset(&o.mask, ctx.spriteIndex, sprites, "sprite", o.place, "object " + o.name + " (its mask)", errors);
    }
    for (Room& r : game->rooms) {
        for (Background& b : r.backgrounds)
            ResolveAsset(&b.background, ctx.backgroundIndex, backgrounds, "background", r.place, "room " + r.name,
                         errors);
        for (Tile& t : r.tiles)
            ResolveAsset(&t.background, ctx.backgroundIndex, backgrounds, "background", t.place, "room " + r.name,
                         errors);
    }
}

// Parents and collision events name objects; an object has each event once.
void ResolveObjectEvents(Game* game, const PackContext& ctx, const NameList& objectNames,
                         std::vector<Diagnostic>* errors)
{
    for (Object& o : game->objects) {
        if (!o.parent.empty() && ctx.objectIndex.count(o.parent) == 0)
            Error(errors, Pack_PlaceOr(o.parentPlace, o.place),
                  "object " + o.name + " (its parent): " + Pack_NoneNamed("object", o.parent, objectNames));
        std::set<std::pair<int, std::string>> seen;
        for (Event& e : o.events) {
            if (e.type == EVENT_COLLISION) {
                auto with = ctx.objectIndex.find(e.collisionWith);
                if (with == ctx.objectIndex.end()) {
                    Error(errors, e.place, "object " + o.name + " (collision event): " +
                                               Pack_NoneNamed("object", e.collisionWith, objectNames));
                    continue;
                }
                e.sub = with->second;
            }
            if (!seen.emplace(e.type, std::to_string(e.sub)).second)
                Error(errors, e.place, "object " + o.name + " has this event twice");
        }
    }
}

// Parent chains must end: each object whose chain comes back onto itself or
// runs into a loop is reported.
void CheckParentChains(const Game& game, const PackContext& ctx, std::vector<Diagnostic>* errors)
{
    // The object a parent name leads to (-1: none).
    auto next = [&](const Object& o) {
        auto it = o.parent.empty() ? ctx.objectIndex.end() : ctx.objectIndex.find(o.parent);
        return it != ctx.objectIndex.end() ? it->second : -1;
    };
    // Whether the chain from each object runs into a loop, each object walked
    // once: a walk stops at an object an earlier walk passed.
    enum : uint8_t { kUnknown, kWalking, kLoops, kEnds };
    std::vector<uint8_t> marks(game.objects.size(), kUnknown);
    std::vector<int> walked;
    for (size_t i = 0; i < game.objects.size(); ++i) {
        walked.clear();
        int k = (int)i;
        while (k >= 0 && marks[(size_t)k] == kUnknown) {
            marks[(size_t)k] = kWalking;
            walked.push_back(k);
            k = next(game.objects[(size_t)k]);
        }
        uint8_t answer = k < 0 ? (uint8_t)kEnds : marks[(size_t)k] == kWalking ? (uint8_t)kLoops : marks[(size_t)k];
        for (int w : walked) marks[(size_t)w] = answer;
    }
    for (size_t i = 0; i < game.objects.size(); ++i) {
        const Object& o = game.objects[i];
        auto own = ctx.objectIndex.find(o.name);
        bool loops;
        if (own != ctx.objectIndex.end() && own->second == (int)i) {
            loops = marks[i] == kLoops;
        } else {
            // A name that leads elsewhere (two objects share it) or nowhere:
            // the chain of names, from this object's own parent.
            std::set<std::string> chain{o.name};
            loops = false;
            for (int p = next(o); p >= 0 && !loops; p = next(game.objects[(size_t)p]))
                loops = !chain.insert(game.objects[(size_t)p].name).second;
        }
        if (loops) Error(errors, o.place, "object " + o.name + ": its parents form a loop");
    }
}

// Rooms place objects and views follow them.
void ResolveRoomObjects(const Game& game, const PackContext& ctx, const NameList& objectNames,
                        std::vector<Diagnostic>* errors)
{
    for (const Room& r : game.rooms) {
        for (const Instance& inst : r.instances)
            if (ctx.objectIndex.count(inst.object) == 0)
                Error(errors, Pack_PlaceOr(inst.objectPlace, inst.place),
                      "room " + r.name + ": " + Pack_NoneNamed("object", inst.object, objectNames));
        for (const View& v : r.views)
            if (!v.follow.empty() && ctx.objectIndex.count(v.follow) == 0)
                Error(errors, Pack_PlaceOr(v.followPlace, r.place),
                      "room " + r.name + " (a view's follow): " + Pack_NoneNamed("object", v.follow, objectNames));
    }
}

// An instance id is unique within its room; rooms may place the same
// instance (a persistent instance arriving there takes the placed one's
// place). Instances without an id take the ones after the highest.
void NumberInstances(Game* game, PackContext* ctx, std::vector<Diagnostic>* errors)
{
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
    int64_t next = kFirstInstanceId;
    for (int id : ids) next = std::max<int64_t>(next, id);
    for (Room& r : game->rooms)
        for (Instance& inst : r.instances) NumberId(&inst.id, &next, inst.place, r.name, "instance", errors);
    ctx->lastInstanceId = (int)next;
}

// Tile ids are unique in the game; tiles without one take the ones after the
// highest.
void NumberTiles(Game* game, PackContext* ctx, std::vector<Diagnostic>* errors)
{
    std::set<int> tileIds;
    for (Room& r : game->rooms)
        for (Tile& t : r.tiles)
            if (t.id != 0 && !tileIds.insert(t.id).second)
                Error(errors, t.place, "two tiles have the id " + std::to_string(t.id));
    int64_t next = kFirstTileId;
    for (int id : tileIds) next = std::max<int64_t>(next, id);
    for (Room& r : game->rooms)
        for (Tile& t : r.tiles) NumberId(&t.id, &next, t.place, r.name, "tile", errors);
    ctx->lastTileId = (int)next;
}

void ResolveRoomOrder(const Game& game, const PackContext& ctx, std::vector<Diagnostic>* errors)
{
    std::optional<NameList> rooms;
    for (size_t i = 0; i < game.roomOrder.size(); ++i) {
        const std::string& name = game.roomOrder[i];
        if (ctx.roomIndex.count(name) != 0) continue;
        if (!rooms) rooms = Pack_KeysOf(ctx.roomIndex);
        SourcePlace given = i < game.roomOrderPlaces.size() ? game.roomOrderPlaces[i] : SourcePlace{};
        Error(errors, Pack_PlaceOr(given, game.roomOrderPlace), "room_order: " + Pack_NoneNamed("room", name, *rooms));
    }
}

// Audio groups are the audio engine's; a sound names one of them. So is
// "ogg", a sound's kind for Ogg Vorbis files.
void ResolveSoundGroups(Game* game, std::vector<Diagnostic>* errors)
{
    std::map<std::string, int> groups;
    for (size_t i = 0; i < game->audioGroups.size(); ++i)
        if (!groups.emplace(game->audioGroups[i], (int)i).second)
            Error(errors, game->audioGroupsPlace, "two audio groups are named " + game->audioGroups[i]);
    if (!game->audioGroups.empty() && !game->options.newAudio)
        Error(errors, game->audioGroupsPlace, "audio_groups are the audio engine's: set options.new_audio");
    const NameList groupNames(game->audioGroups);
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
            Error(errors, Pack_PlaceOr(s.groupPlace, s.place),
                  "sound " + s.name + ": " + Pack_NoneNamed("audio group", s.group, groupNames, "audio_groups"));
        else
            s.groupIndex = g->second;
    }
}

// MP3 music and streamed Ogg files are found beside the game by their file
// names; MP3 names must say MP3.
void CheckSoundFiles(const Game& game, std::vector<Diagnostic>* errors)
{
    std::map<std::string, const Sound*> music;
    for (const Sound& s : game.sounds) {
        if (s.name.empty()) Error(errors, s.place, "a sound has no name");
        if (Pack_SoundIsStreamed(s)) {
            auto [it, fresh] = music.emplace(Pack_SoundFileName(s), &s);
            if (!fresh && it->second->bytes != s.bytes)
                Error(errors, s.place,
                      "sounds " + it->second->name + " and " + s.name + " are two files named " + it->first);
            continue;
        }
        if (s.format != SoundFormat::Mp3) continue;
        if (game.options.newAudio) {
            Error(errors, s.place,
                  "sound " + s.name + ": the audio engine (options.new_audio) plays WAV and Ogg Vorbis, not MP3");
            continue;
        }
        std::string file = Pack_SoundFileName(s);
        if (file.size() < 5 || file.compare(file.size() - 4, 4, ".mp3") != 0)
            Error(errors, s.place,
                  "sound " + s.name + ": the name of an MP3 file must end in .mp3, not \"" + file + "\"");
        auto [it, fresh] = music.emplace(file, &s);
        if (!fresh && it->second->bytes != s.bytes)
            Error(errors, s.place,
                  "sounds " + it->second->name + " and " + s.name + " are two MP3 files named " + file);
    }
}

// Extension function ids: those given are unique; the others take the
// lowest free ones, in order.
void NumberExtensionFunctions(Game* game, std::vector<Diagnostic>* errors)
{
    std::set<int> ids;
    for (ExtensionPackage& p : game->extensions)
        for (ExtensionFile& f : p.files)
            for (ExtensionFunction& fn : f.functions)
                if (fn.id >= 0 && !ids.insert(fn.id).second)
                    Error(errors, fn.place, "two extension functions have the id " + std::to_string(fn.id));
    int next = 0;
    for (ExtensionPackage& p : game->extensions)
        for (ExtensionFile& f : p.files)
            for (ExtensionFunction& fn : f.functions) {
                if (fn.id >= 0) continue;
                while (ids.count(next) != 0) ++next;
                fn.id = next;
                ids.insert(next);
            }
}

void CheckTimelines(const Game& game, std::vector<Diagnostic>* errors)
{
    for (const Timeline& t : game.timelines) {
        std::set<int> steps;
        for (const Moment& m : t.moments)
            if (!steps.insert(m.step).second)
                Error(errors, t.place, "timeline " + t.name + " has two moments at step " + std::to_string(m.step));
    }
}

}  // namespace

bool Pack_Resolve(Game* game, PackContext* ctx, std::vector<Diagnostic>* errors)
{
    size_t before = errors->size();
    IndexAllNames(*game, ctx, errors);
    ResolveAssets(game, *ctx, errors);
    const NameList objectNames = Pack_KeysOf(ctx->objectIndex);
    ResolveObjectEvents(game, *ctx, objectNames, errors);
    CheckParentChains(*game, *ctx, errors);
    NumberInstances(game, ctx, errors);
    ResolveRoomObjects(*game, *ctx, objectNames, errors);
    NumberTiles(game, ctx, errors);
    ResolveRoomOrder(*game, *ctx, errors);
    ResolveSoundGroups(game, errors);
    CheckSoundFiles(*game, errors);
    NumberExtensionFunctions(game, errors);
    CheckTimelines(*game, errors);
    return errors->size() == before;
}

void Pack_WarnAboutExtensionFunctions(const Game& game, std::vector<Diagnostic>* warnings)
{
    std::vector<std::string> scripts;
    for (const Script& s : game.scripts) scripts.push_back(s.name);
    for (const ExtensionPackage& p : game.extensions) {
        std::vector<std::string> names = scripts;
        for (const ExtensionFile& f : p.files)
            for (const ExtensionFunction& fn : f.functions) names.push_back(fn.name);
        std::set<std::string> known(names.begin(), names.end());
        const NameList near(std::move(names));
        for (const ExtensionFile& f : p.files) {
            const struct {
                const char* key;
                const std::string& name;
                const SourcePlace& place;
            } uses[] = {{"init", f.init, f.initPlace}, {"final", f.final, f.finalPlace}};
            for (const auto& use : uses) {
                if (use.name.empty() || known.count(use.name) != 0) continue;
                warnings->push_back(Diagnostic{Pack_PlaceOr(use.place, f.place),
                                               "extension " + p.name + " file " + f.name + " (its " + use.key +
                                                   "): " +
                                                   Pack_NoneNamed("script or function of the package", use.name, near),
                                               true});
            }
        }
    }
}

}  // namespace twpack
