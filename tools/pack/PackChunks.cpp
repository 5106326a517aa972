// The chunk writers: one function per chunk, writing the layout its reader
// expects. Offsets are from the start of the file; 0 means none.
#include <algorithm>
#include <cstring>
#include <map>

#include "Object/Object_Event.h"
#include "Game/GameFile.h"
#include "pack/PackWriter.h"

namespace twpack {

// ---- FileWriter ---------------------------------------------------------------

void FileWriter::U32(uint32_t v)
{
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    m_Bytes.insert(m_Bytes.end(), b, b + 4);
}

void FileWriter::F32(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
}

void FileWriter::Bytes(const void* data, size_t n)
{
    const uint8_t* p = (const uint8_t*)data;
    m_Bytes.insert(m_Bytes.end(), p, p + n);
}

void FileWriter::Align4()
{
    while (m_Bytes.size() % 4 != 0) m_Bytes.push_back(0);
}

uint32_t FileWriter::Reserve(int words)
{
    uint32_t at = Here();
    m_Bytes.resize(m_Bytes.size() + 4 * (size_t)words, 0);
    return at;
}

void FileWriter::Patch32(uint32_t at, uint32_t v)
{
    m_Bytes[at] = (uint8_t)v;
    m_Bytes[at + 1] = (uint8_t)(v >> 8);
    m_Bytes[at + 2] = (uint8_t)(v >> 16);
    m_Bytes[at + 3] = (uint8_t)(v >> 24);
}

uint32_t FileWriter::Read32(uint32_t at) const
{
    return (uint32_t)m_Bytes[at] | ((uint32_t)m_Bytes[at + 1] << 8) | ((uint32_t)m_Bytes[at + 2] << 16) |
           ((uint32_t)m_Bytes[at + 3] << 24);
}

int FileWriter::PoolIndex(const std::string& text)
{
    auto it = m_PoolIndex.find(text);
    if (it != m_PoolIndex.end()) return it->second;
    int index = (int)m_Pool.size();
    m_Pool.push_back(text);
    m_PoolIndex.emplace(text, index);
    return index;
}

void FileWriter::TextRef(const std::string& text)
{
    TextRefAt(Here(), text);
    U32(0);
}

void FileWriter::TextRefAt(uint32_t at, const std::string& text)
{
    m_TextFixups.emplace_back(at, PoolIndex(text));
}

std::vector<uint32_t> FileWriter::WritePool()
{
    std::vector<uint32_t> lengthWords;
    m_PoolOffsets.clear();
    for (const std::string& text : m_Pool) {
        Align4();
        lengthWords.push_back(Here());
        U32((uint32_t)text.size());
        m_PoolOffsets.push_back(Here());
        Bytes(text.data(), text.size());
        U8(0);
    }
    Align4();
    return lengthWords;
}

void FileWriter::ResolveTexts()
{
    for (const auto& [at, index] : m_TextFixups) Patch32(at, m_PoolOffsets[(size_t)index]);
}

void FileWriter::FinishWithTexts()
{
    BeginChunk("STRG");
    U32(0);
    WritePool();
    EndChunk();
    ResolveTexts();
    EndFile();
}

void FileWriter::BeginFile()
{
    Bytes("FORM", 4);
    U32(0);
}

void FileWriter::EndFile()
{
    Patch32(4, Here() - 8);
}

void FileWriter::BeginChunk(const char* tag)
{
    Align4();
    m_ChunkStart = Here();
    Bytes(tag, 4);
    U32(0);
}

void FileWriter::EndChunk()
{
    Align4();
    uint32_t length = Here() - m_ChunkStart - 8;
    Patch32(m_ChunkStart + 4, length);
    ChunkInfo info;
    info.tag.assign((const char*)&m_Bytes[m_ChunkStart], 4);
    info.offset = m_ChunkStart;
    info.length = length;
    m_Chunks.push_back(info);
}

void PackContext::CodeRef(const Code& c)
{
    if (Compiled()) {
        auto it = code.index.find(&c);
        out.S32(it != code.index.end() ? it->second : -1);
    } else if (c.present) {
        out.TextRef(c.text);
    } else {
        out.U32(0);
    }
}

namespace {

// A list of records: count, offsets, then each record written by fn(i).
template <typename Fn>
void RecordList(FileWriter& out, size_t count, Fn fn)
{
    out.U32((uint32_t)count);
    uint32_t table = out.Reserve((int)count);
    for (size_t i = 0; i < count; ++i) {
        out.Patch32(table + 4 * (uint32_t)i, out.Here());
        fn(i);
    }
}

bool Always(const PackContext&)
{
    return true;
}

bool CompiledOnly(const PackContext& ctx)
{
    return ctx.Compiled();
}

bool HasExtensions(const PackContext& ctx)
{
    return !ctx.game.extensions.empty();
}

// ---- GEN8 -----------------------------------------------------------------
// The layout is described at GameHeader_RoomOrderWord.

void WriteHeader(PackContext& ctx)
{
    const Game& g = ctx.game;
    FileWriter& out = ctx.out;
    int version = g.headerVersion;
    uint32_t at = out.Reserve(GameHeader_RoomOrderWord(version));
    out.Patch32(at, (uint32_t)(g.debugger ? 0 : 1) | ((uint32_t)(version & 0xFF) << 8));
    out.TextRefAt(at + 8, g.config);
    out.Patch32(at + 12, (uint32_t)ctx.lastInstanceId);
    out.Patch32(at + 16, (uint32_t)ctx.lastTileId);
    out.Patch32(at + 20, (uint32_t)g.gameId);
    out.TextRefAt(at + 40, g.name);
    if (version >= 8) {
        out.Patch32(at + 60, (uint32_t)g.windowWidth);
        out.Patch32(at + 64, (uint32_t)g.windowHeight);
        out.Patch32(at + 68, g.windowFlags);
    }
    if (version >= 10 && version <= 14) out.TextRefAt(at + 100, g.displayName.empty() ? g.name : g.displayName);
    if (version == 14) out.Patch32(at + 124, (uint32_t)g.debuggerPort);
    std::vector<int> order;
    if (!g.roomOrder.empty()) {
        for (const std::string& name : g.roomOrder) order.push_back(ctx.roomIndex.at(name));
    } else {
        for (size_t i = 0; i < g.rooms.size(); ++i) order.push_back((int)i);
    }
    out.U32((uint32_t)order.size());
    for (int r : order) out.S32(r);
}

// ---- OPTN (newer layout) ----------------------------------------------------
// +0 -1, +4 version 2, +8 u64 flags, +16 value 1, +20 window colour, +24..+40
// values 2 to 6, +44 8 bytes, +52 option data, +56 value 7, +60 constant
// count N, +64 N x (name offset, value offset).
void WriteOptions(PackContext& ctx)
{
    const Options& o = ctx.game.options;
    FileWriter& out = ctx.out;
    uint64_t flags = 0;
    auto bit = [&](int n, bool on) {
        if (on) flags |= (uint64_t)1 << n;
    };
    bit(0, o.fullScreen);
    bit(2, o.newAudio);
    bit(4, o.showCursor);
    bit(7, o.changeDisplay);
    for (int n = 9; n <= 14; ++n) bit(n, true);  // flags whose default is on
    bit(16, true);
    bit(18, true);
    bit(21, o.errorsAbort);
    bit(22, o.strictVariables);
    out.S32(-1);
    out.S32(2);
    out.U32((uint32_t)flags);
    out.U32((uint32_t)(flags >> 32));
    out.S32(100);
    out.U32(o.windowColour);
    for (int i = 0; i < 5; ++i) out.S32(0);
    out.U32(0);
    out.U32(0);
    out.U32(0);
    out.S32(0);
    std::vector<Constant> constants = o.constants;
    if (o.versionMajor >= 0) constants.push_back(Constant{"VersionMajor", std::to_string(o.versionMajor), {}});
    if (o.versionMinor >= 0) constants.push_back(Constant{"VersionMinor", std::to_string(o.versionMinor), {}});
    out.U32((uint32_t)constants.size());
    for (const Constant& c : constants) {
        out.TextRef(c.name);
        out.TextRef(c.value);
    }
}

// ---- PATH ---------------------------------------------------------------------
// Record: name, kind, closed, precision, point count m, m x (x, y, speed) f32.
void WritePaths(PackContext& ctx)
{
    FileWriter& out = ctx.out;
    RecordList(out, ctx.game.paths.size(), [&](size_t i) {
        const Path& p = ctx.game.paths[i];
        out.TextRef(p.name);
        out.S32(p.kind);
        out.S32(p.closed ? 1 : 0);
        out.S32(p.precision);
        out.U32((uint32_t)p.points.size());
        for (const PathPoint& pt : p.points) {
            out.F32(pt.x);
            out.F32(pt.y);
            out.F32(pt.speed);
        }
    });
}

// ---- SCPT ---------------------------------------------------------------------
// Record: name, code (compiled entry index, or source text offset).
void WriteScripts(PackContext& ctx)
{
    FileWriter& out = ctx.out;
    RecordList(out, ctx.game.scripts.size(), [&](size_t i) {
        out.TextRef(ctx.game.scripts[i].name);
        ctx.CodeRef(ctx.game.scripts[i].code);
    });
}

// ---- SHDR ---------------------------------------------------------------------
// Record: name, type 1 (GLSL ES; bit 31 clear: not extended), 8 source
// references (vertex, fragment, 6 none), attribute count n, n names.
constexpr uint32_t kShaderTypeGLSLES = 1;
constexpr int kShaderSourceSlots = 8;

bool HasShaders(const PackContext& ctx)
{
    return !ctx.game.shaders.empty();
}

void WriteShaders(PackContext& ctx)
{
    FileWriter& out = ctx.out;
    RecordList(out, ctx.game.shaders.size(), [&](size_t i) {
        const Shader& s = ctx.game.shaders[i];
        out.TextRef(s.name);
        out.U32(kShaderTypeGLSLES);
        out.TextRef(s.vertex);
        out.TextRef(s.fragment);
        for (int k = 2; k < kShaderSourceSlots; ++k) out.U32(0);
        out.U32((uint32_t)s.attributes.size());
        for (const std::string& a : s.attributes) out.TextRef(a);
    });
}

// Action record (16 words): word 8 the compiled entry index, word 15 the
// source text offset; the other words are zero.
void WriteAction(PackContext& ctx, const Code& code)
{
    FileWriter& out = ctx.out;
    uint32_t at = out.Reserve(16);
    if (ctx.Compiled()) {
        auto it = ctx.code.index.find(&code);
        out.Patch32(at + 32, it != ctx.code.index.end() ? (uint32_t)it->second : 0xFFFFFFFFu);
    } else if (code.present) {
        out.TextRefAt(at + 60, code.text);
    }
}

// Event entry: sub-event (or step), action count 1, offset of the action.
void WriteEventEntry(PackContext& ctx, int sub, const Code& code)
{
    FileWriter& out = ctx.out;
    out.S32(sub);
    out.U32(1);
    out.U32(out.Here() + 4);
    WriteAction(ctx, code);
}

// ---- TMLN ---------------------------------------------------------------------
// Record: name, moment count m, m x (step, offset of the moment's event
// entry); the entries follow.
void WriteTimelines(PackContext& ctx)
{
    FileWriter& out = ctx.out;
    RecordList(out, ctx.game.timelines.size(), [&](size_t i) {
        const Timeline& t = ctx.game.timelines[i];
        std::vector<const Moment*> moments;
        for (const Moment& m : t.moments) moments.push_back(&m);
        std::stable_sort(moments.begin(), moments.end(),
                         [](const Moment* a, const Moment* b) { return a->step < b->step; });
        out.TextRef(t.name);
        out.U32((uint32_t)moments.size());
        uint32_t table = out.Reserve(2 * (int)moments.size());
        for (size_t k = 0; k < moments.size(); ++k) {
            out.Patch32(table + 8 * (uint32_t)k, (uint32_t)moments[k]->step);
            out.Patch32(table + 8 * (uint32_t)k + 4, out.Here());
            WriteEventEntry(ctx, moments[k]->step, moments[k]->code);
        }
    });
}

// ---- SPRT, BGND -----------------------------------------------------------------
// The layouts are described in Sprite/Sprite_Class.h and
// Background/Background_Main.h. Page entries are referred to by their
// offsets, patched once TPAG is written.

void EntryRef(PackContext& ctx, const std::string& image)
{
    ctx.entryRefs.emplace_back(ctx.out.Here(), ctx.imageIndex.at(image));
    ctx.out.U32(0);
}

constexpr int32_t kSpriteExtendedForm = -1;
constexpr int32_t kSpriteKindSkeleton = 2;

bool HasSprites(const PackContext& ctx)
{
    return !ctx.game.sprites.empty();
}

void WriteSprites(PackContext& ctx)
{
    FileWriter& out = ctx.out;
    RecordList(out, ctx.game.sprites.size(), [&](size_t i) {
        const Sprite& s = ctx.game.sprites[i];
        const PackContext::SpriteData& d = ctx.sprites[i];
        out.TextRef(s.name);
        out.S32(d.width);
        out.S32(d.height);
        out.S32(d.bbox[0]);  // left, right, bottom, top
        out.S32(d.bbox[2]);
        out.S32(d.bbox[3]);
        out.S32(d.bbox[1]);
        out.S32(s.transparent ? 1 : 0);
        out.S32(s.smooth ? 1 : 0);
        out.S32(s.preload ? 1 : 0);
        out.S32(s.bboxMode);
        out.S32(s.precise ? 1 : 0);
        out.S32(s.originX);
        out.S32(s.originY);
        if (d.skeleton) {
            out.S32(kSpriteExtendedForm);
            out.U32(0);
            out.S32(kSpriteKindSkeleton);
            out.U32(0);
            out.U32((uint32_t)d.skeletonText.size());
            out.U32((uint32_t)d.atlasText.size());
            out.U32((uint32_t)d.image.size());
            out.S32(d.width);
            out.S32(d.height);
            out.Bytes(d.skeletonText.data(), d.skeletonText.size());
            out.Bytes(d.atlasText.data(), d.atlasText.size());
            out.Bytes(d.image.data(), d.image.size());
            out.Align4();
            return;
        }
        if (s.vector) {
            out.S32(-1);  // the extended form: kind 1, the vector data from 72
            out.U32(0);
            out.U32(1);
            out.U32(0);
            out.Bytes(d.vectorData.data(), d.vectorData.size());
            out.Align4();
            return;
        }
        out.S32((int32_t)d.frames.size());
        for (const std::string& frame : d.frames) EntryRef(ctx, frame);
        out.U32((uint32_t)d.masks.size());
        for (const std::vector<uint8_t>& mask : d.masks) out.Bytes(mask.data(), mask.size());
        out.Align4();
    });
}

bool HasBackgrounds(const PackContext& ctx)
{
    return !ctx.game.backgrounds.empty();
}

void WriteBackgrounds(PackContext& ctx)
{
    FileWriter& out = ctx.out;
    RecordList(out, ctx.game.backgrounds.size(), [&](size_t i) {
        const BackgroundAsset& b = ctx.game.backgrounds[i];
        out.TextRef(b.name);
        out.S32(b.transparent ? 1 : 0);
        out.S32(b.smooth ? 1 : 0);
        out.S32(b.preload ? 1 : 0);
        EntryRef(ctx, b.image);
    });
}

// ---- FONT ---------------------------------------------------------------------
// Records: name, face name, size, bold, italic, first (low 16 bits), last,
// page entry, x scale, y scale, glyph count, glyph offsets, each glyph's
// seven 16-bit fields after its record; the chunk ends with the 256 16-bit
// character codes.
bool HasFonts(const PackContext& ctx)
{
    return !ctx.game.fonts.empty() || !ctx.game.fontCharacters.empty();
}

void WriteFonts(PackContext& ctx)
{
    FileWriter& out = ctx.out;
    RecordList(out, ctx.game.fonts.size(), [&](size_t i) {
        const Font& f = ctx.game.fonts[i];
        const PackContext::FontData& d = ctx.fonts[i];
        out.TextRef(f.name);
        out.TextRef(d.faceName);
        out.S32(f.size);
        out.S32(f.bold ? 1 : 0);
        out.S32(f.italic ? 1 : 0);
        out.U32((uint32_t)f.first & 0xFFFF);
        out.S32(f.last);
        EntryRef(ctx, d.image);
        out.F32(f.scaleX);
        out.F32(f.scaleY);
        out.U32((uint32_t)d.glyphs.size());
        uint32_t table = out.Reserve((int)d.glyphs.size());
        for (size_t k = 0; k < d.glyphs.size(); ++k) {
            const FontGlyph& g = d.glyphs[k];
            out.Patch32(table + 4 * (uint32_t)k, out.Here());
            const int fields[7] = {g.character, g.x, g.y, g.width, g.height, g.shift, g.offset};
            for (int v : fields) {
                uint16_t u = (uint16_t)v;
                out.Bytes(&u, 2);
            }
        }
        out.Align4();
    });
    for (int i = 0; i < 256; ++i) {
        uint16_t code = (uint16_t)(ctx.game.fontCharacters.empty() ? i : ctx.game.fontCharacters[(size_t)i]);
        out.Bytes(&code, 2);
    }
}

// ---- OBJT ---------------------------------------------------------------------
// Record words: 0 name, 1 sprite, 2 visible, 3 solid, 4 depth, 5 persistent,
// 6 parent, 7 mask; version 6+: 8 uses physics, 9 sensor, 10 shape, 11
// density, 12 restitution, 13 group, 14 linear damping, 15 angular damping,
// 16 point count P; version 9+: 17 friction, 18 awake, 19 kinematic; then P
// (x, y) pairs. Then the event section: 12, then 12 offsets of per-type lists {count, offsets of
// event entries}.
void WriteObjects(PackContext& ctx)
{
    FileWriter& out = ctx.out;
    int version = ctx.game.headerVersion;
    RecordList(out, ctx.game.objects.size(), [&](size_t i) {
        const Object& o = ctx.game.objects[i];
        out.TextRef(o.name);
        out.S32(o.sprite.index);
        out.S32(o.visible ? 1 : 0);
        out.S32(o.solid ? 1 : 0);
        out.S32(o.depth);
        out.S32(o.persistent ? 1 : 0);
        out.S32(o.parent.empty() ? -1 : ctx.objectIndex.at(o.parent));
        out.S32(o.mask.index);
        if (version >= 6) {
            const ObjectPhysics& p = o.physics;
            std::vector<std::pair<float, float>> points = p.points;
            if (p.shape == OS_CIRCLE) points = {{p.centreX, p.centreY}, {p.radius, p.radius}};
            out.S32(p.uses ? 1 : 0);
            out.S32(p.sensor ? 1 : 0);
            out.S32(p.shape);
            out.F32(p.density);
            out.F32(p.restitution);
            out.S32(p.group);
            out.F32(p.linearDamping);
            out.F32(p.angularDamping);
            out.U32((uint32_t)points.size());
            if (version >= 9) {
                out.F32(p.friction);
                out.S32(p.awake ? 1 : 0);
                out.S32(p.kinematic ? 1 : 0);
            }
            for (const auto& [x, y] : points) {
                out.F32(x);
                out.F32(y);
            }
        }
        out.U32(12);
        uint32_t types = out.Reserve(12);
        for (int type = 0; type < 12; ++type) {
            std::vector<const Event*> events;
            for (const Event& e : o.events)
                if (e.type == type) events.push_back(&e);
            out.Patch32(types + 4 * (uint32_t)type, out.Here());
            RecordList(out, events.size(), [&](size_t k) {
                const Event& e = *events[k];
                int sub = e.type == EVENT_COLLISION && !e.collisionWith.empty() ? ctx.objectIndex.at(e.collisionWith)
                                                                               : e.sub;
                WriteEventEntry(ctx, sub, e.code);
            });
        }
    });
}

// ---- ROOM ---------------------------------------------------------------------
// Record (88 bytes): name, caption, width, height, speed, persistent, colour,
// show colour, creation code, flags (bit 0 views, bit 1 clear view
// background, bit 2 keep the display buffer), background list, view list,
// instance list, tile list, uses physics, 16 bytes, gravity x, gravity y,
// pixels to metres. Lists: count and offsets; 8 backgrounds (40 bytes), 8
// views (56 bytes), instances (36 bytes), tiles (48 bytes: x, y, background,
// left, top, width, height, depth, id, f32 x scale, f32 y scale, colour).
void WriteRooms(PackContext& ctx)
{
    FileWriter& out = ctx.out;
    RecordList(out, ctx.game.rooms.size(), [&](size_t i) {
        const Room& r = ctx.game.rooms[i];
        uint32_t at = out.Here();
        out.TextRef(r.name);
        if (r.caption.empty()) out.U32(0);
        else out.TextRef(r.caption);
        out.S32(r.width);
        out.S32(r.height);
        out.S32(r.speed);
        out.S32(r.persistent ? 1 : 0);
        out.U32(r.colour);
        out.S32(r.showColour ? 1 : 0);
        ctx.CodeRef(r.code);
        out.U32((r.viewsEnabled ? 1u : 0u) | (r.clearViewBackground ? 2u : 0u) | (r.clearDisplayBuffer ? 0u : 4u));
        uint32_t lists = out.Reserve(4);
        out.S32(r.usesPhysics ? 1 : 0);
        out.Reserve(4);
        out.F32(r.gravityX);
        out.F32(r.gravityY);
        out.F32(r.pixelsToMetres);
        (void)at;

        out.Patch32(lists, out.Here());
        RecordList(out, 8, [&](size_t k) {
            Background b = k < r.backgrounds.size() ? r.backgrounds[k] : Background{};
            out.S32(b.visible ? 1 : 0);
            out.S32(b.foreground ? 1 : 0);
            out.S32(b.background.index);
            out.S32(b.x);
            out.S32(b.y);
            out.S32(b.tileH ? 1 : 0);
            out.S32(b.tileV ? 1 : 0);
            out.S32(b.speedH);
            out.S32(b.speedV);
            out.S32(b.stretch ? 1 : 0);
        });
        out.Patch32(lists + 4, out.Here());
        RecordList(out, 8, [&](size_t k) {
            View v = k < r.views.size() ? r.views[k] : View{};
            out.S32(v.visible ? 1 : 0);
            out.S32(v.viewX);
            out.S32(v.viewY);
            out.S32(v.viewW);
            out.S32(v.viewH);
            out.S32(v.portX);
            out.S32(v.portY);
            out.S32(v.portW);
            out.S32(v.portH);
            out.S32(v.borderH);
            out.S32(v.borderV);
            out.S32(v.speedH);
            out.S32(v.speedV);
            out.S32(v.follow.empty() ? -1 : ctx.objectIndex.at(v.follow));
        });
        out.Patch32(lists + 8, out.Here());
        RecordList(out, r.instances.size(), [&](size_t k) {
            const Instance& inst = r.instances[k];
            out.S32(inst.x);
            out.S32(inst.y);
            out.S32(ctx.objectIndex.at(inst.object));
            out.S32(inst.id);
            ctx.CodeRef(inst.code);
            out.F32(inst.scaleX);
            out.F32(inst.scaleY);
            out.U32(inst.colour);
            out.F32(inst.rotation);
        });
        out.Patch32(lists + 12, out.Here());
        RecordList(out, r.tiles.size(), [&](size_t k) {
            const Tile& t = r.tiles[k];
            out.S32(t.x);
            out.S32(t.y);
            out.S32(t.background.index);
            out.S32(t.left);
            out.S32(t.top);
            out.S32(t.width);
            out.S32(t.height);
            out.S32(t.depth);
            out.S32(t.id);
            out.F32(t.scaleX);
            out.F32(t.scaleY);
            out.U32(t.colour);
        });
    });
}

// ---- TPAG, TXTR ---------------------------------------------------------------
// TPAG: count, offsets of the 22-byte entries (each padded to 24). TXTR:
// count, offsets of 8-byte entries (flags, offset of the page's data), then
// the data.

bool HasTextures(const PackContext& ctx)
{
    return !ctx.pages.empty() || !ctx.entries.empty();
}

void WriteTexturePageEntries(PackContext& ctx)
{
    FileWriter& out = ctx.out;
    out.U32((uint32_t)ctx.entries.size());
    uint32_t table = out.Reserve((int)ctx.entries.size());
    ctx.entryOffsets.clear();
    for (size_t i = 0; i < ctx.entries.size(); ++i) {
        out.Patch32(table + 4 * (uint32_t)i, out.Here());
        ctx.entryOffsets.push_back(out.Here());
        for (int16_t field : ctx.entries[i]) {
            out.U8((uint8_t)field);
            out.U8((uint8_t)((uint16_t)field >> 8));
        }
        out.Align4();
    }
}

void WriteTextures(PackContext& ctx)
{
    FileWriter& out = ctx.out;
    size_t n = ctx.pages.size();
    out.U32((uint32_t)n);
    uint32_t table = out.Reserve((int)n);
    std::vector<uint32_t> dataWords;
    for (size_t i = 0; i < n; ++i) {
        out.Patch32(table + 4 * (uint32_t)i, out.Here());
        out.U32(ctx.pages[i].flags);
        dataWords.push_back(out.Reserve(1));
    }
    for (size_t i = 0; i < n; ++i) {
        out.Patch32(dataWords[i], out.Here());
        out.Bytes(ctx.pages[i].data.data(), ctx.pages[i].data.size());
        out.Align4();
    }
}

// ---- CODE, VARI, FUNC -----------------------------------------------------------
// CODE: count, offsets of entries {name, byte-code length, words}. VARI and
// FUNC: 12-byte records {name, reference count, offset of the first
// referencing instruction}; each reference's operand holds the distance to
// the next one (variables: in the low 29 bits beside the kind bits).
void AddRef(std::vector<std::pair<std::string, std::vector<uint32_t>>>* refs, const std::string& name,
            uint32_t at)
{
    for (auto& [n, list] : *refs) {
        if (n == name) {
            list.push_back(at);
            return;
        }
    }
    refs->emplace_back(name, std::vector<uint32_t>{at});
}

void WriteCode(PackContext& ctx)
{
    FileWriter& out = ctx.out;
    RecordList(out, ctx.code.entries.size(), [&](size_t i) {
        const CodeEntry& e = ctx.code.entries[i];
        out.TextRef(e.name);
        out.U32((uint32_t)(4 * e.words.size()));
        uint32_t base = out.Here();
        for (uint32_t w : e.words) out.U32(w);
        for (const auto& [word, name] : e.variables) AddRef(&ctx.variableRefs, name, base + 4 * (uint32_t)word);
        for (const auto& [word, name] : e.functions) AddRef(&ctx.functionRefs, name, base + 4 * (uint32_t)word);
    });
}

void WriteChains(PackContext& ctx, const std::vector<std::pair<std::string, std::vector<uint32_t>>>& refs,
                 bool variables)
{
    FileWriter& out = ctx.out;
    for (const auto& [name, list] : refs) {
        out.TextRef(name);
        out.U32((uint32_t)list.size());
        out.U32(list.front());
        for (size_t k = 0; k < list.size(); ++k) {
            uint32_t operand = list[k] + 4;
            int32_t distance = k + 1 < list.size() ? (int32_t)(list[k + 1] - list[k]) : 0;
            uint32_t old = out.Read32(operand);
            out.Patch32(operand, variables ? (old & 0xE0000000u) | ((uint32_t)distance & 0x1FFFFFFFu)
                                           : (uint32_t)distance);
        }
    }
}

void WriteVariables(PackContext& ctx)
{
    WriteChains(ctx, ctx.variableRefs, true);
}

void WriteFunctions(PackContext& ctx)
{
    WriteChains(ctx, ctx.functionRefs, false);
}

// ---- STRG ---------------------------------------------------------------------
// ---- SOND, AUDO -----------------------------------------------------------------
// The layouts are described in Sound/Sound_Main.h.

bool HasSounds(const PackContext& ctx)
{
    return !ctx.game.sounds.empty();
}

// The sounds whose bytes go into group's AUDO (group 0: the game's): WAV and
// Ogg files that are not streamed, in order.
std::vector<const Sound*> AudoEntries(const Game& game, int group)
{
    std::vector<const Sound*> entries;
    for (const Sound& s : game.sounds)
        if (s.format != SoundFormat::Mp3 && !Pack_SoundIsStreamed(s) && s.groupIndex == group) entries.push_back(&s);
    return entries;
}

// Per sound, in order: a byte count and the file's bytes.
void WriteAudoPayload(FileWriter& out, const std::vector<const Sound*>& entries)
{
    RecordList(out, entries.size(), [&](size_t i) {
        out.U32((uint32_t)entries[i]->bytes.size());
        out.Bytes(entries[i]->bytes.data(), entries[i]->bytes.size());
        out.Align4();
    });
}

// Nine words per sound; the seventh is the preload flag for the older sound
// layer and the audio group for the audio engine; the ninth the entry in its
// group's AUDO (-1: none, the file lies beside the game).
void WriteSounds(PackContext& ctx)
{
    FileWriter& out = ctx.out;
    std::map<int, int> audo;
    RecordList(out, ctx.game.sounds.size(), [&](size_t i) {
        const Sound& s = ctx.game.sounds[i];
        std::string file = Pack_SoundFileName(s);
        size_t dot = file.find_last_of('.');
        out.TextRef(s.name);
        out.S32(s.kind);
        out.TextRef(dot != std::string::npos ? file.substr(dot) : std::string());
        out.TextRef(file);
        out.U32((uint32_t)s.effects);
        out.F32(s.volume);
        out.F32(s.pan);
        out.U32(ctx.game.options.newAudio ? (uint32_t)s.groupIndex : s.preload ? 1 : 0);
        out.S32(s.format == SoundFormat::Mp3 || Pack_SoundIsStreamed(s) ? -1 : audo[s.groupIndex]++);
    });
}

bool HasGroups(const PackContext& ctx)
{
    return ctx.game.options.newAudio && !ctx.game.audioGroups.empty();
}

// The audio groups' names, one word each.
void WriteGroups(PackContext& ctx)
{
    FileWriter& out = ctx.out;
    RecordList(out, ctx.game.audioGroups.size(), [&](size_t i) { out.TextRef(ctx.game.audioGroups[i]); });
}

// ---- EXTN -----------------------------------------------------------------
// Packages {tag, name, class, files}; files {name, final, init, kind,
// functions}; functions {name, id, kind, return kind, external name,
// argument count (-1 any), kinds}. Lists are a count and record offsets.

// A text reference, 0 for the empty text.
void OptionalText(FileWriter& out, const std::string& text)
{
    if (text.empty()) out.U32(0);
    else out.TextRef(text);
}

void WriteExtensions(PackContext& ctx)
{
    Pack_WriteExtensions(ctx.out, ctx.game.extensions);
}

bool HasAudio(const PackContext& ctx)
{
    return !AudoEntries(ctx.game, 0).empty();
}

void WriteAudio(PackContext& ctx)
{
    WriteAudoPayload(ctx.out, AudoEntries(ctx.game, 0));
}

// count, offsets of the string constants of the code (each: u32 length,
// bytes, zero); then every other text of the file in the same form.
void WriteStrings(PackContext& ctx)
{
    FileWriter& out = ctx.out;
    const std::vector<std::string>& strings = ctx.code.strings;
    out.U32((uint32_t)strings.size());
    uint32_t table = out.Reserve((int)strings.size());
    std::vector<int> pool;
    for (const std::string& s : strings) pool.push_back(out.PoolIndex(s));
    std::vector<uint32_t> lengthWords = out.WritePool();
    for (size_t i = 0; i < strings.size(); ++i) out.Patch32(table + 4 * (uint32_t)i, lengthWords[(size_t)pool[i]]);
}

}  // namespace

void Pack_WriteExtensions(FileWriter& out, const std::vector<ExtensionPackage>& packages)
{
    RecordList(out, packages.size(), [&](size_t i) {
        const ExtensionPackage& p = packages[i];
        OptionalText(out, p.tag);
        OptionalText(out, p.name);
        OptionalText(out, p.className);
        RecordList(out, p.files.size(), [&](size_t j) {
            const ExtensionFile& f = p.files[j];
            OptionalText(out, f.name);
            OptionalText(out, f.final);
            OptionalText(out, f.init);
            out.S32(f.kind);
            RecordList(out, f.functions.size(), [&](size_t k) {
                const ExtensionFunction& fn = f.functions[k];
                OptionalText(out, fn.name);
                out.S32(fn.id);
                out.S32(12);  // the calling convention of external libraries
                out.S32(fn.returns);
                OptionalText(out, fn.external.empty() ? fn.name : fn.external);
                out.S32(fn.anyArgs ? -1 : (int32_t)fn.args.size());
                if (!fn.anyArgs)
                    for (int kind : fn.args) out.S32(kind);
            });
        });
    });
}

const std::vector<ChunkWriter>& Pack_ChunkWriters()
{
    // The order carries meaning for the loader: OPTN before the audio
    // chunks, SOND and AGRP before AUDO, SCPT (and EXTN) before FUNC, TPAG before TXTR, and STRG, which
    // holds every text, after every chunk that refers to one. SPRT and BGND
    // refer to TPAG's entries ahead of it.
    static const std::vector<ChunkWriter> writers = {
        {"GEN8", Always, WriteHeader},
        {"OPTN", Always, WriteOptions},
        {"EXTN", HasExtensions, WriteExtensions},
        {"SOND", HasSounds, WriteSounds},
        {"AGRP", HasGroups, WriteGroups},
        {"SPRT", HasSprites, WriteSprites},
        {"BGND", HasBackgrounds, WriteBackgrounds},
        {"PATH", Always, WritePaths},
        {"SCPT", Always, WriteScripts},
        {"SHDR", HasShaders, WriteShaders},
        {"FONT", HasFonts, WriteFonts},
        {"TMLN", Always, WriteTimelines},
        {"OBJT", Always, WriteObjects},
        {"ROOM", Always, WriteRooms},
        {"TPAG", HasTextures, WriteTexturePageEntries},
        {"TXTR", HasTextures, WriteTextures},
        {"CODE", CompiledOnly, WriteCode},
        {"VARI", CompiledOnly, WriteVariables},
        {"FUNC", CompiledOnly, WriteFunctions},
        {"STRG", Always, WriteStrings},
        {"AUDO", HasAudio, WriteAudio},
    };
    return writers;
}

std::vector<uint8_t> Pack_AudioGroupFile(const Game& game, int group)
{
    FileWriter out;
    out.BeginFile();
    out.BeginChunk("AUDO");
    WriteAudoPayload(out, AudoEntries(game, group));
    out.EndChunk();
    out.EndFile();
    return out.Bytes();
}

// ---- Event names of compiled code ---------------------------------------------

std::string Pack_EventCodeName(const Game& game, const Object& object, const Event& event)
{
    // The runner's own names, but a collision's other object by its name in
    // the manifest.
    std::string e = event.type == EVENT_COLLISION ? event.collisionWith : Event_ShortName(event.type, event.sub);
    (void)game;
    std::string name = "Object." + object.name + "." + e + ".0";
    for (char& c : name)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') c = '_';
    return name;
}

}  // namespace twpack
