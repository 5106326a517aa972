// A bare OpenGL ES 2 program on Mesa's surfaceless EGL platform, written
// without the engine: the yardstick for the runner's frames and start-up.
//
//     tarnwick-bench-peer-gl [--sprites N] [--frames N] [--per-draw N]
//
// Each frame clears a 640 x 480 framebuffer object and draws N 16 x 16
// sprites from a 64 x 16 texture page of four frames (sprite i of frame f at
// ((i * 37 + f) mod 624, (i * 53) mod 464), frame i mod 4, alpha blended,
// nearest texel): their corners are written into a streamed vertex buffer
// (20 bytes a corner: x, y, u, v as floats and a colour) and
// drawn with one glDrawElements from an index buffer made once (32-bit
// indices when the corners pass 65,536), or with --per-draw N in draws of N
// quads at most (16-bit indices for N up to 16,384); then glFinish. With
// --sprites 0 --frames 1 it is the bare program that starts, draws one frame
// (a clear and one quad) and ends.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kSize = 16;
constexpr int kImages = 4;

struct Corner {
    float x, y;
    float u, v;
    uint32_t rgba;
};

int Fail(const char* what)
{
    std::fprintf(stderr, "peer: %s\n", what);
    return 1;
}

bool OpenContext()
{
    auto getDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (getDisplay == nullptr) return false;
    EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return false;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return false;
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    return context != EGL_NO_CONTEXT && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
}

GLuint Shader(GLenum kind, const char* text)
{
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
}

GLuint Program()
{
    const char* vs =
        "attribute vec2 a_xy; attribute vec2 a_uv; attribute vec4 a_rgba;\n"
        "varying vec2 uv; varying vec4 rgba;\n"
        "void main() {\n"
        "  uv = a_uv; rgba = a_rgba;\n"
        "  gl_Position = vec4(a_xy.x * (2.0 / 640.0) - 1.0, 1.0 - a_xy.y * (2.0 / 480.0), 0.0, 1.0);\n"
        "}\n";
    const char* fs =
        "precision mediump float; uniform sampler2D page; varying vec2 uv; varying vec4 rgba;\n"
        "void main() { gl_FragColor = rgba * texture2D(page, uv); }\n";
    GLuint p = glCreateProgram();
    glAttachShader(p, Shader(GL_VERTEX_SHADER, vs));
    glAttachShader(p, Shader(GL_FRAGMENT_SHADER, fs));
    glBindAttribLocation(p, 0, "a_xy");
    glBindAttribLocation(p, 1, "a_uv");
    glBindAttribLocation(p, 2, "a_rgba");
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok ? p : 0;
}

// Four frames of their own colours, each with a darker border.
GLuint Page()
{
    static const uint32_t colours[kImages] = {0xFF2040E0u, 0xFF20E040u, 0xFFE04020u, 0xFF40E0E0u};
    std::vector<uint32_t> pixels(kSize * kImages * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize * kImages; ++x) {
            int fx = x % kSize;
            bool edge = fx == 0 || y == 0 || fx == kSize - 1 || y == kSize - 1;
            pixels[(size_t)y * kSize * kImages + x] = edge ? 0xFF000000u : colours[x / kSize];
        }
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize * kImages, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return t;
}

bool Framebuffer()
{
    GLuint fbo = 0, colour = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glViewport(0, 0, kWidth, kHeight);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

}  // namespace

int main(int argc, char** argv)
{
    int sprites = 20000, frames = 100, perDraw = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sprites") == 0) sprites = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--per-draw") == 0) perDraw = std::atoi(argv[i + 1]);
    }
    if (!OpenContext()) return Fail("no surfaceless EGL context");
    if (!Framebuffer()) return Fail("no framebuffer");
    GLuint program = Program();
    if (program == 0) return Fail("the program does not link");
    // A bare frame draws one quad over the view.
    bool bare = sprites < 1;
    int quads = bare ? 1 : sprites;
    if (perDraw < 1 || perDraw > quads) perDraw = quads;
    // More than 65,536 corners a draw need 32-bit indices.
    bool wide = perDraw * 4 > 65536;
    if (wide && std::strstr((const char*)glGetString(GL_EXTENSIONS), "GL_OES_element_index_uint") == nullptr)
        return Fail("no 32-bit indices");

    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "page"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, Page());
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    {
        std::vector<uint32_t> wideIndices;
        std::vector<uint16_t> narrowIndices;
        for (int q = 0; q < perDraw; ++q) {
            const uint32_t k = (uint32_t)q * 4;
            const uint32_t six[6] = {k, k + 1, k + 2, k + 2, k + 3, k};
            for (uint32_t i : six) {
                if (wide) wideIndices.push_back(i);
                else narrowIndices.push_back((uint16_t)i);
            }
        }
        if (wide) glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(wideIndices.size() * 4), wideIndices.data(),
                               GL_STATIC_DRAW);
        else glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(narrowIndices.size() * 2), narrowIndices.data(),
                          GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);

    std::vector<Corner> corners((size_t)quads * 4);
    const GLsizeiptr bytes = (GLsizeiptr)(corners.size() * sizeof(Corner));
    for (int f = 0; f < frames; ++f) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        Corner* c = corners.data();
        for (int i = 0; i < quads; ++i) {
            float x0, y0, x1, y1, u0, u1;
            if (bare) {
                x0 = y0 = 0.0f, x1 = kWidth, y1 = kHeight, u0 = 0.0f, u1 = 0.25f;
            } else {
                x0 = (float)((i * 37 + f) % (kWidth - kSize)), y0 = (float)((i * 53) % (kHeight - kSize));
                x1 = x0 + kSize, y1 = y0 + kSize;
                u0 = (float)(i % kImages) / kImages, u1 = u0 + 1.0f / kImages;
            }
            *c++ = {x0, y0, u0, 0.0f, 0xFFFFFFFFu};
            *c++ = {x1, y0, u1, 0.0f, 0xFFFFFFFFu};
            *c++ = {x1, y1, u1, 1.0f, 0xFFFFFFFFu};
            *c++ = {x0, y1, u0, 1.0f, 0xFFFFFFFFu};
        }
        // A fresh store each frame: the driver need not wait for the last one.
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, corners.data());
        for (int first = 0; first < quads; first += perDraw) {
            const size_t at = (size_t)first * 4 * sizeof(Corner);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Corner), (const void*)(at + offsetof(Corner, x)));
            glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Corner), (const void*)(at + offsetof(Corner, u)));
            glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Corner),
                                  (const void*)(at + offsetof(Corner, rgba)));
            int n = quads - first < perDraw ? quads - first : perDraw;
            glDrawElements(GL_TRIANGLES, n * 6, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    }
    if (glGetError() != GL_NO_ERROR) return Fail("a GL error");
    return 0;
}
