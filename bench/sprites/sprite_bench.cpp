// Sprites drawn per second: 10,000 sprites a frame (16 x 16 frames of a
// 4-frame sprite on one texture page, as sprites of the game data are)
// through CSprite::DrawSimple and CSprite::Draw (scaled and turned) and the
// vertex batch, against the hand-written OpenGL ES 2 client of PeerGL.h (its
// own corners built on the CPU each frame, turned the same way, one
// glDrawElements a frame).
// Both draw into the offscreen GL view on Mesa; each frame ends with
// glFinish.
//
//     tarnwick-bench-sprites [--frames N] [--sprites N]
//
// Prints per-frame medians, the sprites a second and the draws a frame.
#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/MemoryManager.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Sprite/Sprite_Class.h"
#include "host/HostGL.h"
#include "PeerGL.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrame = 16;
constexpr int kFrames = 4;
constexpr int kPageWidth = kFrame * kFrames;

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double Since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Where sprite i of a frame stands, its image and its turn (degrees).
struct Placement {
    float x, y, angle;
    int image;
};

Placement PlacementOf(int i, int frame)
{
    return {(float)((i * 37 + frame) % (kWidth - kFrame) + kFrame / 2), (float)((i * 53) % (kHeight - kFrame) + kFrame / 2),
            (float)((i * 7 + frame) % 360), (i + frame) % kFrames};
}

// The page: four 16 x 16 frames of their own colours side by side.
int MakePage()
{
    std::vector<u32> pixels((size_t)kPageWidth * kFrame);
    const u32 colours[kFrames] = {0xFF2040E0u, 0xFF20E040u, 0xFFE04020u, 0xFF40E0E0u};
    for (int y = 0; y < kFrame; ++y)
        for (int x = 0; x < kPageWidth; ++x) pixels[(size_t)y * kPageWidth + x] = colours[x / kFrame];
    return GR_Texture_CreateFromData(kPageWidth, kFrame, pixels.data(), (int)(pixels.size() * 4));
}

// The engine: one sprite draw per sprite.
double EngineFrame(CSprite& sprite, int sprites, int frame, bool turned, int* draws)
{
    auto start = Clock::now();
    g_VertexBatch.flushCount = 0;
    for (int i = 0; i < sprites; ++i) {
        Placement p = PlacementOf(i, frame);
        if (turned) sprite.Draw(p.image, 0xFFFFFF, p.x, p.y, 1.5f, 1.5f, p.angle, 1.0f);
        else sprite.DrawSimple(p.image, p.x, p.y);
    }
    Graphics::Flush();
    glFinish();
    *draws = g_VertexBatch.flushCount;
    return Since(start);
}

// The peer: the same quads through PeerQuads.
struct Peer {
    GLuint page = 0;
    PeerQuads gl;
    float uScale = 1.0f, vScale = 1.0f;

    bool Init(int textureId)
    {
        // The same pixels in a texture of the peer's own.
        const TextureRecord* r = GR_Texture_GetRecord(textureId);
        uScale = r->uScale;
        vScale = r->vScale;
        int w = (int)std::lround(1.0f / uScale), h = (int)std::lround(1.0f / vScale);
        std::vector<u32> pixels((size_t)w * h, 0xFFFFFFFFu);
        glGenTextures(1, &page);
        glBindTexture(GL_TEXTURE_2D, page);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return gl.Init(kWidth, kHeight);
    }

    double Frame(int sprites, int frame, bool turned, int* draws)
    {
        auto start = Clock::now();
        PeerQuads::Corner* v = gl.Add(sprites);
        const u32 c = 0xFFFFFFFFu;
        for (int i = 0; i < sprites; ++i) {
            Placement p = PlacementOf(i, frame);
            float scale = turned ? 1.5f : 1.0f;
            float a = turned ? p.angle * 3.1415927f / 180.0f : 0.0f;
            float s = std::sin(a), k = std::cos(a);
            float lx[4] = {-8 * scale, 8 * scale, 8 * scale, -8 * scale};
            float ly[4] = {-8 * scale, -8 * scale, 8 * scale, 8 * scale};
            float x[4], y[4];
            for (int q = 0; q < 4; ++q) {
                x[q] = p.x + lx[q] * k + ly[q] * s;
                y[q] = p.y - lx[q] * s + ly[q] * k;
            }
            float u0 = (float)(p.image * kFrame) * uScale, u1 = (float)((p.image + 1) * kFrame) * uScale;
            float v1 = (float)kFrame * vScale;
            *v++ = {x[0], y[0], u0, 0, c};
            *v++ = {x[1], y[1], u1, 0, c};
            *v++ = {x[2], y[2], u1, v1, c};
            *v++ = {x[3], y[3], u0, v1, c};
        }
        *draws = gl.Draw(page);
        glFinish();
        return Since(start);
    }
};

void Report(const char* what, int sprites, const std::vector<double>& ours, const std::vector<double>& theirs,
            int ourDraws, int theirDraws)
{
    double o = Median(ours), t = Median(theirs);
    std::printf("  %-28s ours %7.2f ms  %10.0f sprites/s  draws %d   peer %7.2f ms  %10.0f sprites/s  draws %d"
                "   ours/peer %.2f\n",
                what, o, sprites / (o / 1000.0), ourDraws, t, sprites / (t / 1000.0), theirDraws, t / o);
}

}  // namespace

int main(int argc, char** argv)
{
    int frames = 60, sprites = 10000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--sprites") == 0) sprites = std::atoi(argv[i + 1]);
    }
    if (!Bench_OpenGraphics("tarnwick-bench-sprites", kWidth, kHeight)) return 1;
    GR_SetBlendMode(0);
    // Both sample the nearest texel (the games' default without
    // interpolation).
    GR_SetTextureInterpolation(0);

    // A sprite of the game data's kind: four page entries, origin centred.
    int page = MakePage();
    TexturePageEntry entries[kFrames];
    CSprite sprite;
    for (int i = 0; i < kFrames; ++i) {
        entries[i] = {(s16)(i * kFrame), 0, kFrame, kFrame, 0, 0, kFrame, kFrame, kFrame, kFrame, (s16)page};
        sprite.entries.push_back(&entries[i]);
    }
    sprite.frameCount = kFrames;
    sprite.width = sprite.height = kFrame;
    sprite.originX = sprite.originY = kFrame / 2;
    sprite.name = "spr_bench";
    sprite.ComputeBoundingBox();

    Peer peer;
    if (!peer.Init(page)) {
        std::fprintf(stderr, "the peer's program does not link\n");
        return 1;
    }
    std::printf("%d sprites a frame (16 x 16, 4 frames on one page), median of %d frames (offscreen, Mesa):\n",
                sprites, frames);
    for (bool turned : {false, true}) {
        std::vector<double> ours, theirs;
        int ourDraws = 0, theirDraws = 0;
        for (int f = 0; f < frames; ++f) {
            ours.push_back(EngineFrame(sprite, sprites, f, turned, &ourDraws));
            theirs.push_back(peer.Frame(sprites, f, turned, &theirDraws));
        }
        Report(turned ? "draw_sprite_ext (1.5x, turned)" : "draw_sprite", sprites, ours, theirs, ourDraws,
               theirDraws);
    }
    sprite.entries.clear();
    HostGL_Close();
    return 0;
}
