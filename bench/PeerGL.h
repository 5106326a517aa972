// What the C++ graphics benchmarks share: the offscreen GL view with the
// graphics device started on it, and the peer, a minimal hand-written
// OpenGL ES 2 client with one program that draws 24-byte textured vertices
// (TexturedVertex: position in pixels of a 640 x 480 view, colour, texture
// coordinates) from a client array, batch by batch.
#pragma once

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Base/MemoryManager.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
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

struct PeerProgram {
    GLuint program = 0;
    GLint position = -1, colour = -1, uv = -1;

    static GLuint Compile(GLenum kind, const char* text)
    {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        return s;
    }

    // False when the program does not link.
    bool Init()
    {
        const char* vs =
            "attribute vec3 p; attribute vec4 c; attribute vec2 t; varying vec4 v; varying vec2 w;\n"
            "void main() { v = c; w = t; gl_Position = vec4(p.x / 320.0 - 1.0, 1.0 - p.y / 240.0, 0.0, 1.0); }\n";
        const char* fs =
            "precision mediump float; uniform sampler2D s; varying vec4 v; varying vec2 w;\n"
            "void main() { gl_FragColor = v * texture2D(s, w); }\n";
        program = glCreateProgram();
        glAttachShader(program, Compile(GL_VERTEX_SHADER, vs));
        glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fs));
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        position = glGetAttribLocation(program, "p");
        colour = glGetAttribLocation(program, "c");
        uv = glGetAttribLocation(program, "t");
        return ok != 0;
    }

    // Draws the vertices as triangles with the texture, as many a draw as the
    // engine's batch takes; the draws made.
    int Draw(const std::vector<TexturedVertex>& vertices, GLuint texture) const
    {
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glEnableVertexAttribArray((GLuint)position);
        glEnableVertexAttribArray((GLuint)colour);
        glEnableVertexAttribArray((GLuint)uv);
        const int perDraw = kBatchAppendLimit / 6 * 6;
        int total = (int)vertices.size(), draws = 0;
        for (int first = 0; first < total; first += perDraw) {
            int n = std::min(perDraw, total - first);
            glVertexAttribPointer((GLuint)position, 3, GL_FLOAT, GL_FALSE, sizeof(TexturedVertex),
                                  &vertices[(size_t)first].x);
            glVertexAttribPointer((GLuint)colour, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TexturedVertex),
                                  &vertices[(size_t)first].colour);
            glVertexAttribPointer((GLuint)uv, 2, GL_FLOAT, GL_FALSE, sizeof(TexturedVertex),
                                  &vertices[(size_t)first].u);
            glDrawArrays(GL_TRIANGLES, 0, n);
            ++draws;
        }
        glDisableVertexAttribArray((GLuint)position);
        glDisableVertexAttribArray((GLuint)colour);
        glDisableVertexAttribArray((GLuint)uv);
        return draws;
    }
};
