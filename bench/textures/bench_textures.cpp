// tarnwick-bench-textures [ROUNDS]: the texture benchmarks, each against a
// peer in the same process on the same offscreen GL view (Mesa), rounds
// alternating between the two:
//
//   quads       20,000 quads of one texture page a frame through
//               GR_TPE_DrawExt and the vertex batch, against the
//               hand-written GLES2 client of PeerGL.h drawing the same quads
//               in one draw;
//   first-bind  the first bind of a 2048 x 2048 PNG page (decode and
//               upload), against libpng's own decode of the same data plus
//               one glTexImage2D.
//
// Each prints "BENCH name ours_us peer_us" with the medians and, for quads,
// the draws a frame took; bench/textures runs it.
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/MemoryManager.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/GLCheck.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/Graphics_Matrix.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Graphics_API/PNG_Main.h"
#include "host/HostGL.h"
#include "PeerGL.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kQuads = 20000;
constexpr int kFrames = 10;
constexpr int kPageSize = 2048;

double Now()
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Where quad i of a frame goes: spread over the view, 8 x 8 pixels.
void QuadPosition(int i, float* x, float* y)
{
    *x = (float)((i * 37) % (kWidth - 8));
    *y = (float)((i * 91) % (kHeight - 8));
}

// ---- quads: ours ----

double OursQuads(TexturePageEntry* entry, int* draws)
{
    double start = Now();
    for (int f = 0; f < kFrames; ++f) {
        g_VertexBatch.flushCount = 0;
        for (int i = 0; i < kQuads; ++i) {
            float x, y;
            QuadPosition(i, &x, &y);
            GR_TPE_DrawExt(entry, 0xFFFFFF, 0, 0, x, y, 1, 1, 0, 1);
        }
        Graphics::Flush();
        *draws = g_VertexBatch.flushCount;
        glFinish();
    }
    return (Now() - start) / kFrames;
}

// ---- quads: the peer ----

double PeerQuadFrames(PeerQuads* p, GLuint texture, const TexturePageEntry& e, float uScale, float vScale)
{
    Graphics::Flush();
    const float u0 = e.x * uScale, v0 = e.y * vScale, u1 = (e.x + e.width) * uScale, v1 = (e.y + e.height) * vScale;
    double start = Now();
    for (int f = 0; f < kFrames; ++f) {
        PeerQuads::Corner* c = p->Add(kQuads);
        for (int i = 0; i < kQuads; ++i, c += 4) {
            float x, y;
            QuadPosition(i, &x, &y);
            PeerRect(c, x, y, x + e.cropWidth, y + e.cropHeight, u0, v0, u1, v1, 0xFFFFFFFFu);
        }
        p->Draw(texture);
        glFinish();
    }
    return (Now() - start) / kFrames;
}

// ---- first bind ----

// A 2048 x 2048 page with gradients and some noise, as PNG data.
std::vector<uint8_t> MakePage()
{
    std::vector<uint8_t> rgba((size_t)kPageSize * kPageSize * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < kPageSize; ++y) {
        for (int x = 0; x < kPageSize; ++x) {
            seed = seed * 1103515245u + 12345u;
            uint8_t* p = &rgba[((size_t)y * kPageSize + x) * 4];
            p[0] = (uint8_t)(x >> 3);
            p[1] = (uint8_t)(y >> 3);
            p[2] = (uint8_t)((x ^ y) + (seed >> 28));
            p[3] = ((x / 64 + y / 64) & 1) ? 255 : (uint8_t)(128 + (seed >> 29));
        }
    }
    int size = 0;
    u8* png = PNG_Encode(rgba.data(), kPageSize, kPageSize, &size);
    std::vector<uint8_t> out(png, png + size);
    MEM_FREE(png);
    return out;
}

double OursFirstBind(const std::vector<uint8_t>& png)
{
    GLTexture* t = CreateTextureFromFileData(png.data(), (int)png.size(), nullptr, 0, 0, false);
    double start = Now();
    SetTextureStage(0, t);
    glFinish();
    double us = Now() - start;
    FreeTexture(t);
    return us;
}

double PeerFirstBind(const std::vector<uint8_t>& png)
{
    double start = Now();
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> pixels;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, (GLsizei)image.width, (GLsizei)image.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels.data());
    glFinish();
    double us = Now() - start;
    glDeleteTextures(1, &name);
    SetTextureStage(0, nullptr);
    return us;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (!Bench_OpenGraphics("tarnwick-bench-textures", kWidth, kHeight)) return 1;
    GR_SetView(0, 0, kWidth, kHeight, 0);

    // One 256 x 256 page of opaque texels; the entry an 8 x 8 image on it.
    std::vector<u32> texels(256 * 256);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | (u32)(i * 2654435761u >> 8);
    int page = GR_Texture_CreateFromData(256, 256, texels.data(), 256 * 256 * 4);
    TexturePageEntry entry = {16, 16, 8, 8, 0, 0, 8, 8, 8, 8, (s16)page};
    GLTexture* pageTexture = GR_Texture_GetHandle(page);
    SetTextureStage(0, pageTexture);
    TextureRecord* record = GR_Texture_GetRecord(page);
    PeerQuads peer;
    if (!peer.Init(kWidth, kHeight)) {
        std::fprintf(stderr, "the peer's program does not link\n");
        return 1;
    }

    std::vector<double> ours, theirs;
    int draws = 0;
    OursQuads(&entry, &draws);  // warm up both
    PeerQuadFrames(&peer, pageTexture->texture, entry, record->uScale, record->vScale);
    for (int r = 0; r < rounds; ++r) {
        ours.push_back(OursQuads(&entry, &draws));
        theirs.push_back(PeerQuadFrames(&peer, pageTexture->texture, entry, record->uScale, record->vScale));
    }
    std::printf("BENCH quads %.0f %.0f draws %d\n", Median(ours), Median(theirs), draws);

    std::vector<uint8_t> png = MakePage();
    ours.clear();
    theirs.clear();
    for (int r = 0; r < rounds; ++r) {
        ours.push_back(OursFirstBind(png));
        theirs.push_back(PeerFirstBind(png));
    }
    std::printf("BENCH first-bind %.0f %.0f bytes %zu\n", Median(ours), Median(theirs), png.size());
    return 0;
}
