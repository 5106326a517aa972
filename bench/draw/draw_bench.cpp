// Filled rectangles per frame through the engine's shape layer and vertex
// batch, against the same rectangles drawn by the hand-written OpenGL ES 2
// client of PeerGL.h (its own corners with a white texture sampled, built on
// the CPU each frame, one glDrawElements a frame). Both draw into the offscreen GL view on Mesa; each
// frame ends with glFinish.
//
//     tarnwick-bench-draw [--frames N] [--rectangles N]
//
// Prints per-frame medians (whole frames, and the part before the first draw:
// the calls and the vertices) and the draws per frame; exits 1 when the
// engine's 10,000 rectangles do not join into one draw.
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
#include "PeerGL.h"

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

double Since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The calls alone: the same rectangles, the batch emptied without drawing
// before it fills.
double EngineCalls(int rectangles, int frame)
{
    const int perBatch = kBatchQuadLimit;
    auto start = Clock::now();
    for (int i = 0; i < rectangles; ++i) {
        if (i % perBatch == 0) VertexBatch_Reset();
        float x, y;
        RectOf(i, frame, &x, &y);
        GR_SetDrawColour(ColourOf(i));
        GR_Draw_Rectangle(false, x, y, x + 7, y + 7);
    }
    double ms = Since(start);
    VertexBatch_Reset();
    return ms;
}

// The engine: one draw_rectangle per rectangle.
double EngineFrame(int rectangles, int frame, int* draws, double* submit)
{
    *submit = EngineCalls(rectangles, frame);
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
    return Since(start);
}

// The peer: the same rectangles through PeerQuads.
struct Peer {
    GLuint white = 0;
    PeerQuads gl;

    bool Init()
    {
        const u32 pixel = 0xFFFFFFFFu;
        glGenTextures(1, &white);
        glBindTexture(GL_TEXTURE_2D, white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
        return gl.Init(kWidth, kHeight);
    }

    double Frame(int rectangles, int frame, int* draws, double* submit)
    {
        auto start = Clock::now();
        PeerQuads::Corner* v = gl.Add(rectangles);
        for (int i = 0; i < rectangles; ++i, v += 4) {
            float x, y;
            RectOf(i, frame, &x, &y);
            PeerRect(v, x, y, x + 8, y + 8, 0, 0, 0, 0, ColourOf(i));
        }
        *submit = Since(start);
        *draws = gl.Draw(white);
        glFinish();
        return Since(start);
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
    if (!Bench_OpenGraphics("tarnwick-bench-draw", kWidth, kHeight)) return 1;
    GR_SetBlendMode(0);
    Peer peer;
    if (!peer.Init()) {
        std::fprintf(stderr, "the peer's program does not link\n");
        return 1;
    }

    std::vector<double> ours, theirs, ourSubmit, theirSubmit;
    int ourDraws = 0, theirDraws = 0;
    for (int f = 0; f < frames; ++f) {
        double submit = 0.0;
        ours.push_back(EngineFrame(rectangles, f, &ourDraws, &submit));
        ourSubmit.push_back(submit);
        theirs.push_back(peer.Frame(rectangles, f, &theirDraws, &submit));
        theirSubmit.push_back(submit);
    }
    std::printf("%d filled rectangles a frame, median of %d frames (offscreen, Mesa):\n", rectangles, frames);
    std::printf("                                     frame (ms)  vertices (ms)  draws\n");
    std::printf("  draw_rectangle through the batch   %8.2f      %8.2f      %d\n", Median(ours), Median(ourSubmit),
                ourDraws);
    std::printf("  hand-written GL ES 2 (the peer)    %8.2f      %8.2f      %d\n", Median(theirs),
                Median(theirSubmit), theirDraws);
    std::printf("  ratio                              %8.2f      %8.2f\n", Median(ours) / Median(theirs),
                Median(ourSubmit) / Median(theirSubmit));
    HostGL_Close();
    if (rectangles == 10000 && ourDraws != 1) {
        std::printf("FAIL: 10,000 rectangles took %d draws, not 1\n", ourDraws);
        return 1;
    }
    return 0;
}
