// What the C++ graphics benchmarks share: the offscreen GL view with the
// graphics device started on it, and the peer, a hand-written OpenGL ES 2
// client of its own design that draws textured quads the way a small 2D
// renderer would: 20-byte corners (x and y in pixels of the view, u, v as
// floats, a colour word), written by the caller into a block of its own,
// streamed into one vertex buffer a frame, and drawn with one glDrawElements
// from an index buffer of quads made once (32-bit indices when a frame has
// more corners than 16-bit indices reach).
#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/MemoryManager.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "host/HostGL.h"

// Opens the offscreen view (Mesa's software renderer) of width x height and
// starts the graphics device on it; false, after a line naming the program,
// when it cannot.
inline bool Bench_OpenGraphics(const char* program, int width, int height)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    MemoryManager::Init();
    HostGLConfig config = {HostGLMode::Offscreen, width, height, nullptr};
    if (!HostGL_Open(config)) {
        std::fprintf(stderr, "%s: no offscreen GL view\n", program);
        return false;
    }
    GR_SetWindowSize(width, height);
    GR_SetDefaultFramebuffer(HostGL_Framebuffer());
    SetFrameBuffer(HostGL_Framebuffer());
    return GR_D3D_Init(nullptr, width, height, 0);
}

class PeerQuads {
public:
    struct Corner {
        float x, y, u, v;
        unsigned rgba;
    };

    // The program and the buffers for a view of width x height; false when
    // the program does not link.
    bool Init(int width, int height)
    {
        const char* vs =
            "attribute vec2 a_xy; attribute vec2 a_uv; attribute vec4 a_rgba; uniform vec2 u_toClip;\n"
            "varying vec2 uv; varying vec4 rgba;\n"
            "void main() { uv = a_uv; rgba = a_rgba;\n"
            "  gl_Position = vec4(a_xy.x * u_toClip.x - 1.0, 1.0 - a_xy.y * u_toClip.y, 0.0, 1.0); }\n";
        const char* fs =
            "precision mediump float; uniform sampler2D page; varying vec2 uv; varying vec4 rgba;\n"
            "void main() { gl_FragColor = rgba * texture2D(page, uv); }\n";
        program_ = glCreateProgram();
        glAttachShader(program_, Compile(GL_VERTEX_SHADER, vs));
        glAttachShader(program_, Compile(GL_FRAGMENT_SHADER, fs));
        glBindAttribLocation(program_, 0, "a_xy");
        glBindAttribLocation(program_, 1, "a_uv");
        glBindAttribLocation(program_, 2, "a_rgba");
        glLinkProgram(program_);
        GLint ok = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &ok);
        glUseProgram(program_);
        glUniform2f(glGetUniformLocation(program_, "u_toClip"), 2.0f / (float)width, 2.0f / (float)height);
        glUniform1i(glGetUniformLocation(program_, "page"), 0);
        glUseProgram(0);
        glGenBuffers(1, &vertexBuffer_);
        glGenBuffers(1, &indexBuffer_);
        return ok != 0;
    }

    // Room for n more quads: 4n corners, each quad's top-left, top-right,
    // bottom-right and bottom-left, to be written by the caller.
    Corner* Add(int n)
    {
        size_t at = corners_.size();
        corners_.resize(at + (size_t)n * 4);
        return corners_.data() + at;
    }

    // Draws the quads added since the last draw with the texture (alpha
    // blended), in one glDrawElements; the draws made. The engine's GL state
    // is handed back afterwards.
    int Draw(GLuint texture)
    {
        int quads = (int)(corners_.size() / 4);
        if (quads == 0) return 0;
        MakeIndices(quads);
        glUseProgram(program_);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        GLsizeiptr bytes = (GLsizeiptr)(corners_.size() * sizeof(Corner));
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, corners_.data());
        for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Corner), (const void*)offsetof(Corner, x));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Corner), (const void*)offsetof(Corner, u));
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Corner), (const void*)offsetof(Corner, rgba));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        glDrawElements(GL_TRIANGLES, quads * 6, wide_ ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
        for (GLuint a = 0; a < 3; ++a) glDisableVertexAttribArray(a);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        corners_.clear();
        // Hand the GL state back to the graphics layer.
        g_RenderStates.ApplyAll();
        SetTextureStage(0, nullptr);
        return 1;
    }

private:
    static GLuint Compile(GLenum kind, const char* text)
    {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        return s;
    }

    // Indices for at least n quads, made when a frame first needs more.
    void MakeIndices(int n)
    {
        if (n <= indexedQuads_) return;
        wide_ = (long long)n * 4 > 65536;
        std::vector<unsigned> wide;
        std::vector<unsigned short> narrow;
        for (unsigned q = 0; q < (unsigned)n; ++q) {
            const unsigned k = q * 4, six[6] = {k, k + 1, k + 2, k + 2, k + 3, k};
            for (unsigned i : six) {
                if (wide_) wide.push_back(i);
                else narrow.push_back((unsigned short)i);
            }
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        if (wide_)
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(wide.size() * 4), wide.data(), GL_STATIC_DRAW);
        else
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(narrow.size() * 2), narrow.data(), GL_STATIC_DRAW);
        indexedQuads_ = n;
    }

    GLuint program_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0;
    std::vector<Corner> corners_;
    int indexedQuads_ = 0;
    bool wide_ = false;
};

// Writes one axis-aligned quad of (left, top)..(right, bottom) with texture
// coordinates (u0, v0)..(u1, v1).
inline void PeerRect(PeerQuads::Corner* c, float left, float top, float right, float bottom, float u0, float v0,
                     float u1, float v1, unsigned rgba)
{
    c[0] = {left, top, u0, v0, rgba};
    c[1] = {right, top, u1, v0, rgba};
    c[2] = {right, bottom, u1, v1, rgba};
    c[3] = {left, bottom, u0, v1, rgba};
}
