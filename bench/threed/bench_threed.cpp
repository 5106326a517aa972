// 3D models and vertex buffers against the ways they replace, in one
// process on the offscreen GL view (Mesa); each frame ends with glFinish.
//
//   models    a model of 1,000 blocks drawn 100 times a frame (replayed
//             from its recorder's GL buffers), against the same 100,000
//             blocks sent through the primitive builder (d3d_draw_block)
//             every frame. The model must take one GL draw per recorder
//             buffer per draw.
//   writers   100,000 vertices (position and colour) written a frame
//             through the vertex_* built-ins' fast variants (release mode),
//             against their checked variants. The fast ones must be at
//             least twice as fast.
//   frozen    a buffer of 100,000 vertices drawn frozen (one GL draw), and
//             the same buffer submitted from its block.
//
//     tarnwick-bench-threed [--frames N]
//
// Prints per-frame medians and draws; exits 1 when a target is missed.
#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Function/Function_Vertex.h"
#include "Graphics/Buffer_Vertex.h"
#include "Graphics/Graphics_3D.h"
#include "Graphics/Graphics_3D_Model.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/Graphics_D3D.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Graphics_API/CommonOpenGL/VertexFormat.h"
#include "Graphics_API/GraphicsRecorder.h"
#include "host/HostGL.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kBlocks = 1000;
constexpr int kModelDraws = 100;
constexpr int kVertices = 100000;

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

// Block i: 2 x 2 x 2, spread over the window.
void BlockAt(int i, float* x, float* y)
{
    *x = (float)((i * 37) % (kWidth - 4));
    *y = (float)((i * 53) % (kHeight - 4));
}

// Draws done by a frame's work, which ends with a flush and glFinish.
template <typename Work>
double Frame(Work work, int* draws)
{
    Graphics::Flush();
    int before = g_VertexBatch.flushCount;
    auto start = Clock::now();
    work();
    Graphics::Flush();
    glFinish();
    double ms = Since(start);
    *draws = g_VertexBatch.flushCount - before;
    return ms;
}

int BlockModel()
{
    int id = GR_Model_Create();
    for (int i = 0; i < kBlocks; ++i) {
        float x, y;
        BlockAt(i, &x, &y);
        D3DModelCommand c = {};
        c.kind = MC_Block;
        const float v[8] = {x, y, 0, x + 2, y + 2, 2, 1, 1};
        for (int k = 0; k < 8; ++k) c.values[k].f = v[k];
        GR_Model_AddCommand(id, c);
    }
    return id;
}

// A built-in called as the interpreter calls it.
struct Call {
    BuiltinFunction fn = nullptr;
    VMValue args[4] = {};
    int argc = 0;

    Call(const char* name, std::initializer_list<double> values)
    {
        int id = -1;
        if (Builtin_Find(name, &id)) fn = g_Builtins[id].function;
        for (double v : values) Value_SetReal(&args[argc++], v);
    }
    void operator()()
    {
        VMValue result;
        Value_SetReal(&result, 0);
        fn(&result, nullptr, nullptr, argc, args);
    }
};

// 100,000 vertices of position and colour written through the vertex_*
// built-ins as they are registered (checked, or fast in release mode).
double WriteFrame(int handle, u32 format)
{
    Call position("vertex_position", {(double)handle, 10, 20});
    Call colour("vertex_colour", {(double)handle, 0xFF00FF, 1});
    VertexBuffer_Begin(VertexBuffer_Get(handle), format);
    auto start = Clock::now();
    for (int i = 0; i < kVertices; ++i) {
        position.args[1].real = (double)(i % kWidth);
        position();
        colour();
    }
    double ms = Since(start);
    VertexBuffer_End(VertexBuffer_Get(handle));
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    int frames = 30;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoi(argv[i + 1]);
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
    GR_D3D_SetProjectionOrtho(0, 0, kWidth, kHeight, 0);
    GR_SetDrawColour(0xFFFFFFFFu);
    bool ok = true;

    // Models.
    int model = BlockModel();
    std::vector<double> modelMs, blockMs;
    int modelDraws = 0, blockDraws = 0;
    for (int f = 0; f < frames; ++f) {
        modelMs.push_back(Frame(
            [&] {
                for (int d = 0; d < kModelDraws; ++d) GR_Model_Draw(model, kNoTexture, (float)d, 0, 0);
            },
            &modelDraws));
        blockMs.push_back(Frame(
            [&] {
                for (int d = 0; d < kModelDraws; ++d)
                    for (int i = 0; i < kBlocks; ++i) {
                        float x, y;
                        BlockAt(i, &x, &y);
                        GR_D3D_DrawBlock(kNoTexture, x + (float)d, y, 0, x + (float)d + 2, y + 2, 2, 1, 1);
                    }
            },
            &blockDraws));
    }
    const GraphicsRecorder* recorder = GR_Model_Get(model)->head;
    int buffers = recorder != nullptr ? recorder->bufferCount : 0;
    std::printf("%d blocks, %d draws a frame, median of %d frames (offscreen, Mesa):\n", kBlocks, kModelDraws,
                frames);
    std::printf("                                   frame (ms)  GL draws\n");
    std::printf("  d3d_model_draw of one model       %8.2f    %6d\n", Median(modelMs), modelDraws);
    std::printf("  d3d_draw_block per block          %8.2f    %6d\n", Median(blockMs), blockDraws);
    std::printf("  ratio                             %8.2f\n", Median(blockMs) / Median(modelMs));
    if (buffers < 1 || modelDraws != kModelDraws * buffers) {
        std::printf("FAIL: %d draws of a model in %d recorder buffers took %d GL draws\n", kModelDraws, buffers,
                    modelDraws);
        ok = false;
    }

    // Writers.
    InitVertexFunctions();
    VertexFormat_Begin();
    VertexFormat_BuilderAdd(VK_Float2, VU_Position);
    VertexFormat_BuilderAdd(VK_Colour, VU_Colour);
    u32 format = (u32)VertexFormat_End();
    int handle = VertexBuffer_Create(32768);
    std::vector<double> checked, fast;
    for (int f = 0; f < frames; ++f) {
        Vertex_RegisterWriters(1);
        checked.push_back(WriteFrame(handle, format));
        Vertex_RegisterWriters(0);
        fast.push_back(WriteFrame(handle, format));
    }
    std::printf("\n%d vertices written a frame, median of %d frames:\n", kVertices, frames);
    std::printf("                                   writes (ms)\n");
    std::printf("  checked writers                   %8.2f\n", Median(checked));
    std::printf("  fast writers (release mode)       %8.2f\n", Median(fast));
    std::printf("  ratio                             %8.2f\n", Median(checked) / Median(fast));
    if (Median(checked) < 2.0 * Median(fast)) {
        std::printf("FAIL: the fast writers are not twice as fast\n");
        ok = false;
    }

    // Frozen.
    int frozenHandle = VertexBuffer_Create(32768);
    Vertex_RegisterWriters(1);
    WriteFrame(frozenHandle, format);
    CVertexBuffer* unfrozen = VertexBuffer_Get(handle);
    CVertexBuffer* frozen = VertexBuffer_Get(frozenHandle);
    VertexBuffer_Freeze(frozen);
    std::vector<double> frozenMs, blockSubmitMs;
    int frozenDraws = 0, submitDraws = 0;
    for (int f = 0; f < frames; ++f) {
        frozenMs.push_back(Frame([&] { VertexBuffer_Submit(frozen, PT_PointList, kNoTexture); }, &frozenDraws));
        blockSubmitMs.push_back(
            Frame([&] { VertexBuffer_Submit(unfrozen, PT_PointList, kNoTexture); }, &submitDraws));
    }
    std::printf("\nA buffer of %d vertices (points), median of %d frames:\n", kVertices, frames);
    std::printf("                                   frame (ms)  GL draws\n");
    std::printf("  frozen                            %8.2f    %6d\n", Median(frozenMs), frozenDraws);
    std::printf("  submitted from its block          %8.2f    %6d\n", Median(blockSubmitMs), submitDraws);
    if (!frozen->frozen || frozenDraws != 1) {
        std::printf("FAIL: the frozen buffer took %d GL draws\n", frozenDraws);
        ok = false;
    }
    HostGL_Close();
    return ok ? 0 : 1;
}
