#include "Graphics_API/CommonOpenGL/FillProbe.h"

#include <utility>

#include "Graphics_API/CommonOpenGL/GLCheck.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"

namespace {

// The probe's target: 4 x 4 pixels; a quad from pixel 1's centre to 3 along
// one axis, across the whole of the other, shows pixel 1 when a quad's low
// edge keeps a centre on it, and one from 0 to that centre when its high
// edge does. Triangles with an edge through pixel centres at 45 degrees tell
// which of the two slanted edges follow.
constexpr int kSide = 4;
constexpr float kCentreOne = 1.5f;

const char* const kVertexShader = "attribute vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
const char* const kFragmentShader = "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";

GLuint Program()
{
    GLuint vs = LoadShader(GL_VERTEX_SHADER, kVertexShader, nullptr);
    GLuint fs = LoadShader(GL_FRAGMENT_SHADER, kFragmentShader, nullptr);
    GLuint program = vs != 0 && fs != 0 ? glCreateProgram() : 0;
    if (program != 0) {
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glBindAttribLocation(program, 0, "p");
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            glDeleteProgram(program);
            program = 0;
        }
    }
    if (vs != 0) glDeleteShader(vs);
    if (fs != 0) glDeleteShader(fs);
    return program;
}

float Ndc(float pixel)
{
    return pixel * 2.0f / kSide - 1.0f;
}

// Whether the pixel at (x, y) shows the polygon of n corners (pixels).
bool Shows(const float (*corners)[2], int n, int x, int y)
{
    glClear(GL_COLOR_BUFFER_BIT);
    float ndc[4][2];
    for (int k = 0; k < n; ++k) ndc[k][0] = Ndc(corners[k][0]), ndc[k][1] = Ndc(corners[k][1]);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, ndc);
    glDrawArrays(GL_TRIANGLE_FAN, 0, n);
    unsigned char pixel[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return pixel[0] != 0;
}

// Whether pixel 1 of the axis shows the quad [from, to] along it.
bool Shows(int axis, float from, float to)
{
    float quad[4][2] = {{from, 0}, {to, 0}, {to, kSide}, {from, kSide}};
    if (axis == 1)
        for (auto& v : quad) std::swap(v[0], v[1]);
    return Shows(quad, 4, axis == 0 ? 1 : 2, axis == 0 ? 2 : 1);
}

// Which rule slanted edges go by, given the upright and level ones: the
// triangle right of an edge through pixel centres rising (then it lies
// below the edge) and falling (above it) shows them as a left edge would
// (along x), or as a top and a bottom edge would (along y).
SlantRule Slant(FillSide x, FillSide y)
{
    if (x == kFillUnknown || y == kFillUnknown) return kSlantUnknown;
    const float rising[3][2] = {{0.5f, 0.5f}, {3.5f, 0.5f}, {3.5f, 3.5f}};
    const float falling[3][2] = {{0.5f, 3.5f}, {3.5f, 0.5f}, {3.5f, 3.5f}};
    const bool below = Shows(rising, 3, 1, 1), above = Shows(falling, 3, 1, 2);
    const bool alongX = below == (x == kFillLow) && above == (x == kFillLow);
    const bool alongY = below == (y == kFillHigh) && above == (y == kFillLow);
    return alongX == alongY ? kSlantUnknown : alongX ? kSlantAlongX : kSlantAlongY;
}

FillSides Probe()
{
    FillSides sides;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return sides;
    glViewport(0, 0, kSide, kSide);
    FillSide* axes[2] = {&sides.x, &sides.y};
    for (int axis = 0; axis < 2; ++axis) {
        bool low = Shows(axis, kCentreOne, kSide - 1.0f), high = Shows(axis, 0.0f, kCentreOne);
        *axes[axis] = low == high ? kFillUnknown : low ? kFillLow : kFillHigh;
    }
    sides.slant = Slant(sides.x, sides.y);
    glClear(GL_COLOR_BUFFER_BIT);
    return sides;
}

}  // namespace

void DisplayM_ProbeFillSides()
{
    GLint framebuffer = 0, arrayBuffer = 0, program = 0, viewport[4] = {0, 0, 0, 0}, texture = 0;
    GLfloat clear[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const GLenum off[] = {GL_SCISSOR_TEST, GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_DITHER};
    bool on[sizeof off / sizeof off[0]];
    for (size_t k = 0; k < sizeof off / sizeof off[0]; ++k) {
        on[k] = glIsEnabled(off[k]);
        glDisable(off[k]);
    }
    // Vertex attribute 0 as it was: the probe points it at its own corners.
    GLint attribute = 0, attributeBuffer = 0, size = 4, type = GL_FLOAT, normalized = 0, stride = 0;
    void* pointer = nullptr;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &attribute);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &attributeBuffer);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    GLCapabilities& caps = g_GLCaps;
    caps.windowFill = caps.textureFill = FillSides();
    GLuint probe = Program();
    if (probe != 0) {
        glUseProgram(probe);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glEnableVertexAttribArray(0);
        glClearColor(0, 0, 0, 0);
        caps.windowFill = Probe();

        GLuint target = 0, frame = 0;
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glGenFramebuffers(1, &frame);
        glBindFramebuffer(GL_FRAMEBUFFER, frame);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        caps.textureFill = Probe();
        glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)framebuffer);
        glDeleteFramebuffers(1, &frame);
        glDeleteTextures(1, &target);
        glDeleteProgram(probe);
    }

    glBindBuffer(GL_ARRAY_BUFFER, (GLuint)attributeBuffer);
    glVertexAttribPointer(0, size, (GLenum)type, (GLboolean)normalized, stride, pointer);
    if (!attribute) glDisableVertexAttribArray(0);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    glUseProgram((GLuint)program);
    glBindBuffer(GL_ARRAY_BUFFER, (GLuint)arrayBuffer);
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    for (size_t k = 0; k < sizeof off / sizeof off[0]; ++k)
        if (on[k]) glEnable(off[k]);
    GL_CHECK("fill probe");
}
