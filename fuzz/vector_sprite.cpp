// Vector sprites as the engine reads them: a ".vxs" file, or a SPRT record
// of the vector kind in a game file. What loads is drawn (every frame, its
// fills, lines, clip layers and fringes) and measured.
//
// First byte: bit 0 picks the form (0 the file, 1 the record, which then
// starts the game file), bit 1 switches the fringe on, bits 2-3 pick the draw
// colour; the rest is the file or the game file.
#include "FuzzSupport.h"

#include <cstring>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Game/GameFile.h"
#include "Graphics/Graphics_Window.h"
#include "Sprite/Sprite_Class.h"

namespace {

// Frames drawn of one sprite.
constexpr int kDrawnFrames = 4;

const u32 kColours[4] = {0xFFFFFFFFu, 0x000000FFu, 0x00808080u, 0x00000000u};

void Exercise(CSprite* sprite, u8 flags)
{
    g_Window.vectorAA = (flags & 2) != 0;
    u32 colour = kColours[(flags >> 2) & 3];
    int frames = sprite->frameCount < kDrawnFrames ? sprite->frameCount : kDrawnFrames;
    for (int f = -1; f < frames; ++f) {
        float extents[4];
        sprite->GetVectorExtents(f, extents);
        if (f >= 0) sprite->Draw(f, colour, 10, 20, 1.5f, -1, 30, 0.5f);
    }
    g_Window.vectorAA = false;
}

// ---- Seeds ----

struct Words {
    std::vector<u8> bytes;
    Words& U(u32 w)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back((u8)(w >> (8 * i)));
        return *this;
    }
    Words& F(float f)
    {
        u32 w;
        std::memcpy(&w, &f, 4);
        return U(w);
    }
};

// A square of side 20 pixels (in twentieths) as points, and its two triangles.
void Square(Words& w)
{
    for (float p : {0.0f, 0.0f, 400.0f, 0.0f, 400.0f, 400.0f, 0.0f, 400.0f}) w.F(p);
}

void Triangles(Words& w)
{
    for (u32 t : {0u, 1u, 2u, 0u, 2u, 3u}) w.U(t);
}

// Version 6 data: a 2 x 2 raw bitmap; a shape with a solid, a gradient and a
// bitmap fill, a line and fringes; two frames (the second with a clip layer
// and large colour factors); one mask.
std::vector<u8> VectorData(u32 multiplier)
{
    Words w;
    w.U(0x80000000u).U(6);  // no tables, version 6
    w.U(2);                 // definitions
    w.U(2).U(7).U(6).U(2).U(2).U(16).U(0).U(0);  // bitmap id 7: raw, 2 x 2, 16 bytes
    for (u32 px : {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80FFFFFFu}) w.U(px);
    w.U(1).U(1);                   // shape id 1
    w.U(0).U(0).U(0).U(0);         // kept
    w.U(1);                        // one part
    w.U(3).U(1).U(3);              // fills, line colours, meshes
    w.U(1).U(0xFF3264C8u);         // solid
    w.U(2).U(1);                   // radial gradient
    for (float m : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) w.F(m);
    w.U(0).U(0).U(0).U(2).U(0).U(0xFF0000FFu).U(255).U(0xFFFF0000u);
    w.U(3).U(0).U(7);              // bitmap fill of id 7, repeating
    for (float m : {20.0f, 0.0f, 0.0f, 0.0f, 20.0f, 0.0f}) w.F(m);
    w.U(0).U(0).U(0);
    w.U(0xFF00FF00u);              // the line colour
    for (u32 fill = 0; fill < 3; ++fill) {
        // kept, fill, line, points, pairs, triangles, line points, line
        // triangles, fringe edges, fringe offsets, line fringe edges, offsets
        w.U(0).U(fill).U(fill == 0 ? 0 : 0xFFFFFFFFu).U(4).U(1).U(2).U(fill == 0 ? 4 : 0).U(fill == 0 ? 2 : 0);
        w.U(4).U(4).U(0).U(0);
        Square(w);
        w.U(0).U(1);
        Triangles(w);
        if (fill == 0) {
            Square(w);
            Triangles(w);
        }
        for (u32 e : {0u, 1u, 1u, 2u, 2u, 3u, 3u, 0u}) w.U(e);
        for (float o : {-0.7f, -0.7f, 0.7f, -0.7f, 0.7f, 0.7f, -0.7f, 0.7f}) w.F(o);
    }
    w.U(7).U(2);  // timeline: kept, two frames
    for (float e : {0.0f, 400.0f, 0.0f, 400.0f}) w.F(e);
    w.U(1).U(4).U(2);  // one mask of 4 x 2
    for (int frame = 0; frame < 2; ++frame) {
        int placements = frame == 0 ? 1 : 2;
        w.U((u32)placements);
        for (float e : {0.0f, 400.0f, 0.0f, 400.0f}) w.F(e);
        for (int p = 0; p < placements; ++p) {
            bool clip = frame == 1 && p == 0;
            w.U(1).U(1).U((u32)(p + 1)).U(clip ? 5u : 0u);
            for (int k = 0; k < 4; ++k) w.U(frame == 1 ? multiplier : 256u);
            for (u32 o : {10u, 0xFFFFFF00u, 0x7FFFFFFFu, 0u}) w.U(frame == 1 ? o : 0u);
            for (int k = 0; k < 4; ++k) w.F(0);
            for (float m : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) w.F(m);
            w.U(0).U(0).U(0);
        }
    }
    w.U(2).bytes.insert(w.bytes.end(), {0x83, 0x03, 0, 0});  // mask runs: 4 set, 4 clear
    return w.bytes;
}

// A vector record of a 20 x 20 sprite with its origin at (10, 10): its
// fields, the frame count -1 of the extended form, the kind at 64 (vector),
// the data from 72.
std::vector<u8> Record(const std::vector<u8>& data)
{
    Words w;
    w.U(0).U(20).U(20).U(0).U(19).U(19).U(0);  // name, size, box
    w.U(1).U(0).U(1).U(0).U(1).U(10).U(10);    // transparent .. origin
    w.U(0xFFFFFFFFu).U(0).U(SPRITE_KIND_VECTOR).U(0);
    w.bytes.insert(w.bytes.end(), data.begin(), data.end());
    return w.bytes;
}

void WriteSeed(const char* dir, const char* name, u8 first, const std::vector<u8>& bytes)
{
    fuzz::WriteSeedFile(dir, name, first, bytes.data(), bytes.size());
}

// TW_FUZZ_WRITE_SEEDS=DIR: the data in both forms, with ordinary and with
// vast colour factors.
void WriteSeeds(const char* dir)
{
    WriteSeed(dir, "seed_file", 0, VectorData(256));
    WriteSeed(dir, "seed_file_fringe", 2 | 4, VectorData(128));
    WriteSeed(dir, "seed_record", 1, Record(VectorData(256)));
    WriteSeed(dir, "regress_colour_factor_file", 0, VectorData(0x10000000u));
    WriteSeed(dir, "regress_colour_factor_record", 1 | 2, Record(VectorData(0x10000000u)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzz::StartEngineOrWriteSeeds(WriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return -1;
    fuzz::StartEngine();
    u8 flags = data[0];
    CSprite sprite;
    if ((flags & 1) == 0) {
        // A file's bytes, exactly: a read past them shows.
        std::vector<u8> file(data + 1, data + size);
        if (sprite.LoadVector(file.empty() ? nullptr : file.data(), (u32)file.size(), 3, 4)) Exercise(&sprite, flags);
        sprite.Clear();
    } else {
        // The record at the start of a game file of exactly these bytes,
        // which lives as long as the sprite (a record of the bitmap form
        // points into it).
        u8* saved = g_GameFile.data;
        u32 savedSize = g_GameFile.size;
        g_GameFile.data = (u8*)fuzz::TextCopy(data + 1, size - 1);
        g_GameFile.size = (u32)(size - 1);
        if (sprite.LoadFromChunk(0)) Exercise(&sprite, flags);
        sprite.Clear();
        MEM_FREE(g_GameFile.data);
        g_GameFile.data = saved;
        g_GameFile.size = savedSize;
    }
    return 0;
}
