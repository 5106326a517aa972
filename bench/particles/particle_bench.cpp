// 10,000 live particles updated and drawn every frame through the particle
// layer, against a plain peer: the same particles as a hand-written C++ loop
// (the same motion, ageing, fading and stream) drawn as the same textured
// quads by the minimal OpenGL ES 2 client of PeerGL.h. Both draw the disk
// shape into the offscreen GL view on Mesa; each frame ends with glFinish.
//
//     tarnwick-bench-particles [--frames N]
//
// Prints per-frame medians of the update and of the drawing, and the live
// particles; exits 1 when either side does not hold 10,000.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "Base/Random.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Graphics_API/EmbeddedImages.h"
#include "Particle/Particle_Main.h"
#include "PeerGL.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kLife = 100;       // updates
constexpr int kStream = 100;     // particles made every update: 10,000 live
constexpr float kDegToRad = 0.017453292f;

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The engine: one system, one type, one emitter streaming over the view.
struct Engine {
    int system = -1;

    void Init()
    {
        EmbeddedImages_SetTable(EmbeddedImages_ProgramTable());
        Particle_InitTextures();
        system = ParticleSystem_Create();
        int t = ParticleType_Create();
        ParticleType_Shape(t, PT_SHAPE_DISK);
        ParticleType_Size(t, 0.1f, 0.2f, 0.001f, 0);
        ParticleType_Life(t, kLife, kLife);
        ParticleType_Speed(t, 1, 3, 0, 0);
        ParticleType_Direction(t, 0, 360, 0, 0);
        ParticleType_Colour2(t, 0x00FFFF, 0x0000FF);
        ParticleType_Alpha2(t, 1, 0);
        int e = ParticleEmitter_Create(system);
        ParticleEmitter_Region(system, e, ES_Rectangle, ED_Linear, 0, kWidth, 0, kHeight);
        ParticleEmitter_Stream(system, e, t, kStream);
    }
    void Update() { ParticleSystem_Update(system); }
    void Draw()
    {
        ParticleSystem_Draw(system);
        Graphics::Flush();
        glFinish();
    }
    int Count() const { return ParticleSystem_ParticleCount(system); }
};

// The peer: the same rules written out for this one type.
struct Peer {
    struct P {
        float x, y, speed, dir, size, alpha;
        int age;
        u32 colour;
    };
    std::vector<P> live;
    PeerQuads gl;
    GLuint texture = 0;

    bool Init(GLuint disk)
    {
        texture = disk;
        return gl.Init(kWidth, kHeight);
    }
    static float Range(float min, float max) { return (float)(min + (max - min) * Random_Real(1.0)); }
    static u32 Merge(u32 a, u32 b, float t)
    {
        u32 out = 0;
        for (int s = 0; s < 24; s += 8) {
            float c = (1 - t) * (float)(a >> s & 0xFF) + t * (float)(b >> s & 0xFF);
            out |= (u32)std::lrint(c) << s;
        }
        return out;
    }
    void Update()
    {
        size_t n = 0;
        for (P& p : live)
            if (++p.age < kLife) live[n++] = p;
        live.resize(n);
        for (P& p : live) {
            float d = p.dir * kDegToRad;
            p.x += std::cos(d) * p.speed;
            p.y -= std::sin(d) * p.speed;
            p.size += 0.001f;
            float f = (float)p.age / kLife;
            p.colour = Merge(0x00FFFF, 0x0000FF, f);
            p.alpha = 1 - f;
        }
        for (int i = 0; i < kStream; ++i) {
            P p{Range(0, kWidth), Range(0, kHeight), Range(1, 3), Range(0, 360), Range(0.1f, 0.2f), 1, 0, 0x00FFFF};
            live.push_back(p);
        }
    }
    void Draw()
    {
        PeerQuads::Corner* v = gl.Add((int)live.size());
        for (const P& p : live) {
            float X = std::trunc(p.x), Y = std::trunc(p.y), h = 32 * p.size;
            u32 c = (u32)(p.alpha * 255) << 24 | p.colour;
            PeerRect(v, X - h, Y - h, X + h, Y + h, 0, 0, 1, 1, c);
            v += 4;
        }
        gl.Draw(texture);
        glFinish();
    }
    int Count() const { return (int)live.size(); }
};

}  // namespace

int main(int argc, char** argv)
{
    int frames = 120;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoi(argv[i + 1]);
    if (!Bench_OpenGraphics("tarnwick-bench-particles", kWidth, kHeight)) return 1;
    GR_SetBlendMode(0);

    Engine engine;
    engine.Init();
    engine.Update();
    engine.Draw();  // the shape texture is uploaded at its first draw
    Peer peer;
    if (!peer.Init(g_Particles.shapeTextures[PT_SHAPE_DISK]->texture)) {
        std::fprintf(stderr, "the peer's program does not link\n");
        return 1;
    }
    for (int i = 0; i < kLife; ++i) {
        engine.Update();
        peer.Update();
    }
    peer.Update();
    std::vector<double> eu, ed, pu, pd;
    for (int f = 0; f < frames; ++f) {
        auto start = Clock::now();
        engine.Update();
        eu.push_back(Since(start));
        start = Clock::now();
        engine.Draw();
        ed.push_back(Since(start));
        start = Clock::now();
        peer.Update();
        pu.push_back(Since(start));
        start = Clock::now();
        peer.Draw();
        pd.push_back(Since(start));
    }
    double e = Median(eu) + Median(ed), p = Median(pu) + Median(pd);
    std::printf("particles   live: ours %d  peer %d\n", engine.Count(), peer.Count());
    std::printf("            update (ms)  draw (ms)  frame (ms)\n");
    std::printf("ours        %11.2f  %9.2f  %10.2f\n", Median(eu), Median(ed), e);
    std::printf("peer        %11.2f  %9.2f  %10.2f\n", Median(pu), Median(pd), p);
    std::printf("ours / peer frame time %.2f\n", e / p);
    bool ok = engine.Count() == kLife * kStream && peer.Count() == kLife * kStream;
    return ok ? 0 : 1;
}
