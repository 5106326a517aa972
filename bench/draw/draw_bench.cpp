// Filled rectangles per frame through the engine's shape layer and vertex
// batch, against the same rectangles drawn by a minimal hand-written OpenGL
// ES 2 client (the peer: one program, the vertices built on the CPU each
// frame, one glDrawArrays per batch of the same size). Both draw into the
// offscreen GL view on Mesa; each frame ends with glFinish.
//
//     tarnwick-bench-draw [--frames N] [--rectangles N]
//
// Prints per-frame medians and the draws per frame; exits 1 when the
// engine's 10,000 rectangles do not join into 4 draws.
#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/MemoryManager.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "host/HostGL.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The rectangle i of a frame: 8 x 8, spread over the window.
void RectOf(int i, int frame, float* x, float* y)
{
    *x = (float)((i * 37 + frame) % (kWidth - 8));
    *y = (float)((i * 53) % (kHeight - 8));
}

u32 ColourOf(int i)
{
    return 0xFF000000u | (u32)(i * 2654435761u & 0xFFFFFF);
}

// The engine: one draw_rectangle per rectangle.
double EngineFrame(int rectangles, int frame, int* draws)
{
    auto start = Clock::now();
    g_VertexBatch.flushCount = 0;
    for (int i = 0; i < rectangles; ++i) {
        float x, y;
        RectOf(i, frame, &x, &y);
        GR_SetDrawColour(ColourOf(i));
        GR_Draw_Rectangle(false, x, y, x + 7, y + 7);
    }
    Graphics::Flush();
    glFinish();
    *draws = g_VertexBatch.flushCount;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The peer: the same triangles from one array, one program, batches of the
// engine's size.
struct Peer {
    GLuint program = 0;
    GLint position = -1, colour = -1;
    std::vector<ColourVertex> vertices;

    static GLuint Compile(GLenum kind, const char* text)
    {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        return s;
    }

    bool Init()
    {
        const char* vs =
            "attribute vec3 p; attribute vec4 c; varying vec4 v;\n"
            "void main() { v = c; gl_Position = vec4(p.x / 320.0 - 1.0, 1.0 - p.y / 240.0, 0.0, 1.0); }\n";
        const char* fs = "precision mediump float; varying vec4 v; void main() { gl_FragColor = v; }\n";
        program = glCreateProgram();
        glAttachShader(program, Compile(GL_VERTEX_SHADER, vs));
        glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fs));
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        position = glGetAttribLocation(program, "p");
        colour = glGetAttribLocation(program, "c");
        return ok != 0;
    }

    double Frame(int rectangles, int frame, int* draws)
    {
        auto start = Clock::now();
        vertices.resize((size_t)rectangles * 6);
        ColourVertex* v = vertices.data();
        for (int i = 0; i < rectangles; ++i) {
            float x, y;
            RectOf(i, frame, &x, &y);
            u32 c = ColourOf(i);
            float r = x + 8, b = y + 8;
            *v++ = {x, y, 0, c};
            *v++ = {r, y, 0, c};
            *v++ = {r, b, 0, c};
            *v++ = {r, b, 0, c};
            *v++ = {x, b, 0, c};
            *v++ = {x, y, 0, c};
        }
        glUseProgram(program);
        glEnableVertexAttribArray((GLuint)position);
        glEnableVertexAttribArray((GLuint)colour);
        const int perDraw = kBatchAppendLimit / 6 * 6;
        int total = rectangles * 6;
        *draws = 0;
        for (int first = 0; first < total; first += perDraw) {
            int n = std::min(perDraw, total - first);
            glVertexAttribPointer((GLuint)position, 3, GL_FLOAT, GL_FALSE, sizeof(ColourVertex), &vertices[first].x);
            glVertexAttribPointer((GLuint)colour, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ColourVertex),
                                  &vertices[first].colour);
            glDrawArrays(GL_TRIANGLES, 0, n);
            ++*draws;
        }
        glDisableVertexAttribArray((GLuint)position);
        glDisableVertexAttribArray((GLuint)colour);
        glFinish();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
};

}  // namespace

int main(int argc, char** argv)
{
    int frames = 60, rectangles = 10000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--rectangles") == 0) rectangles = std::atoi(argv[i + 1]);
    }
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    MemoryManager::Init();
    HostGLConfig config = {HostGLMode::Offscreen, kWidth, kHeight, nullptr};
    if (!HostGL_Open(config)) {
        std::fprintf(stderr, "no offscreen GL view\n");
        return 1;
    }
    GR_SetWindowSize(kWidth, kHeight);
    GR_SetDefaultFramebuffer(HostGL_Framebuffer());
    SetFrameBuffer(HostGL_Framebuffer());
    if (!GR_D3D_Init(nullptr, kWidth, kHeight, 0)) return 1;
    GR_SetBlendMode(0);
    Peer peer;
    if (!peer.Init()) {
        std::fprintf(stderr, "the peer's program does not link\n");
        return 1;
    }

    std::vector<double> ours, theirs;
    int ourDraws = 0, theirDraws = 0;
    for (int f = 0; f < frames; ++f) {
        ours.push_back(EngineFrame(rectangles, f, &ourDraws));
        theirs.push_back(peer.Frame(rectangles, f, &theirDraws));
    }
    std::printf("%d filled rectangles a frame, median of %d frames (offscreen, Mesa):\n", rectangles, frames);
    std::printf("  draw_rectangle through the batch   %8.2f ms  %d draws\n", Median(ours), ourDraws);
    std::printf("  hand-written GL ES 2 (the peer)    %8.2f ms  %d draws\n", Median(theirs), theirDraws);
    std::printf("  ratio                              %8.2f\n", Median(ours) / Median(theirs));
    HostGL_Close();
    if (rectangles == 10000 && ourDraws != 4) {
        std::printf("FAIL: 10,000 rectangles took %d draws, not 4\n", ourDraws);
        return 1;
    }
    return 0;
}
