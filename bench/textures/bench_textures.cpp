// tarnwick-bench-textures [ROUNDS]: the texture benchmarks, each against a
// peer in the same process on the same offscreen GL view (Mesa), rounds
// alternating between the two:
//
//   quads       20,000 quads of one texture page a frame through
//               GR_TPE_DrawExt and the vertex batch, against a hand-written
//               GLES2 loop that writes the same 24-byte vertices into a
//               client array and draws them in as many draws;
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
constexpr int kQuadsPerDraw = 2730;  // what fills the 16,384-vertex batch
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

const char kPeerVertex[] =
    "attribute vec3 a_pos; attribute vec4 a_colour; attribute vec2 a_uv;\n"
    "uniform vec2 u_scale; varying vec4 v_colour; varying vec2 v_uv;\n"
    "void main() { gl_Position = vec4(a_pos.x * u_scale.x - 1.0, 1.0 - a_pos.y * u_scale.y, 0.0, 1.0);\n"
    "  v_colour = a_colour; v_uv = a_uv; }\n";
const char kPeerFragment[] =
    "precision mediump float; uniform sampler2D u_tex; varying vec4 v_colour; varying vec2 v_uv;\n"
    "void main() { gl_FragColor = v_colour * texture2D(u_tex, v_uv); }\n";

struct Peer {
    GLuint program = 0;
    GLint pos = -1, colour = -1, uv = -1;
    std::vector<TexturedVertex> vertices = std::vector<TexturedVertex>((size_t)kQuads * 6);
};

GLuint Compile(GLenum kind, const char* text)
{
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
}

void PeerSetUp(Peer* p)
{
    p->program = glCreateProgram();
    glAttachShader(p->program, Compile(GL_VERTEX_SHADER, kPeerVertex));
    glAttachShader(p->program, Compile(GL_FRAGMENT_SHADER, kPeerFragment));
    glLinkProgram(p->program);
    p->pos = glGetAttribLocation(p->program, "a_pos");
    p->colour = glGetAttribLocation(p->program, "a_colour");
    p->uv = glGetAttribLocation(p->program, "a_uv");
}

double PeerQuads(Peer* p, GLuint texture, const TexturePageEntry& e, float uScale, float vScale)
{
    Graphics::Flush();
    glUseProgram(p->program);
    glUniform2f(glGetUniformLocation(p->program, "u_scale"), 2.0f / kWidth, 2.0f / kHeight);
    glUniform1i(glGetUniformLocation(p->program, "u_tex"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableVertexAttribArray((GLuint)p->pos);
    glEnableVertexAttribArray((GLuint)p->colour);
    glEnableVertexAttribArray((GLuint)p->uv);
    double start = Now();
    for (int f = 0; f < kFrames; ++f) {
        TexturedVertex* v = p->vertices.data();
        float u0 = e.x * uScale, v0 = e.y * vScale, u1 = (e.x + e.width) * uScale, v1 = (e.y + e.height) * vScale;
        for (int i = 0; i < kQuads; ++i) {
            float x, y;
            QuadPosition(i, &x, &y);
            float r = x + e.cropWidth, b = y + e.cropHeight;
            v[0] = {x, y, 0, 0xFFFFFFFFu, u0, v0};
            v[1] = {r, y, 0, 0xFFFFFFFFu, u1, v0};
            v[2] = {r, b, 0, 0xFFFFFFFFu, u1, v1};
            v[3] = v[2];
            v[4] = {x, b, 0, 0xFFFFFFFFu, u0, v1};
            v[5] = v[0];
            v += 6;
        }
        for (int first = 0; first < kQuads; first += kQuadsPerDraw) {
            const TexturedVertex* at = p->vertices.data() + (size_t)first * 6;
            glVertexAttribPointer((GLuint)p->pos, 3, GL_FLOAT, GL_FALSE, 24, &at->x);
            glVertexAttribPointer((GLuint)p->colour, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24, &at->colour);
            glVertexAttribPointer((GLuint)p->uv, 2, GL_FLOAT, GL_FALSE, 24, &at->u);
            glDrawArrays(GL_TRIANGLES, 0, std::min(kQuadsPerDraw, kQuads - first) * 6);
        }
        glFinish();
    }
    double frame = (Now() - start) / kFrames;
    glDisableVertexAttribArray((GLuint)p->pos);
    glDisableVertexAttribArray((GLuint)p->colour);
    glDisableVertexAttribArray((GLuint)p->uv);
    // Hand the GL state back to the graphics layer.
    g_RenderStates.ApplyAll();
    SetTextureStage(0, nullptr);
    return frame;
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
    Peer peer;
    PeerSetUp(&peer);

    std::vector<double> ours, theirs;
    int draws = 0;
    OursQuads(&entry, &draws);  // warm up both
    PeerQuads(&peer, pageTexture->texture, entry, record->uScale, record->vScale);
    for (int r = 0; r < rounds; ++r) {
        ours.push_back(OursQuads(&entry, &draws));
        theirs.push_back(PeerQuads(&peer, pageTexture->texture, entry, record->uScale, record->vScale));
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
