// The GL view hosts: the offscreen framebuffer, reading the frame back, the
// PNG file, and the windowed host on SDL's offscreen video driver (with its
// title).
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <SDL2/SDL.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/HostGL.h"
#include "host/HostState.h"

namespace {

// The third argument 0 keeps any value already in the environment. Each test calls this before
// HostGL_Open, so a run can still pick another GL driver or SDL video driver from outside.
void UseSoftwareRendering()
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // The windowed host runs without a display on SDL's offscreen driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

// Reads a parameter of the renderbuffer attached at the given attachment of the framebuffer bound
// now. It binds that renderbuffer to query it, then leaves the renderbuffer binding at 0 rather
// than restoring an earlier one.
GLint RenderbufferParameter(GLenum attachment, GLenum parameter)
{
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, (GLuint)name);
    GLint value = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, parameter, &value);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return value;
}

GLint AttachmentType(GLenum attachment)
{
    // Starts at -1 so that a query which writes nothing is told apart from GL_NONE, which is 0 and
    // means nothing is attached.
    GLint type = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    return type;
}

// Draws a quad over the whole framebuffer in red, at depth 0.5, with the
// depth test (less) on, or else with the stencil test (equal to stencil) on;
// white where it fails. The colour of each column at the middle row, as red
// (R) or white (W).
std::string TestedColumns(int width, int height, bool depth, int stencil = 0)
{
    const char* vs = "attribute vec2 xy; void main() { gl_Position = vec4(xy, 0.0, 1.0); }";
    const char* fs = "precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }";
    GLuint program = glCreateProgram();
    for (GLenum kind : {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER}) {
        GLuint shader = glCreateShader(kind);
        const char* text = kind == GL_VERTEX_SHADER ? vs : fs;
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    // The attribute location has to be bound before the link to take effect; the vertex array set
    // up below uses index 0.
    glBindAttribLocation(program, 0, "xy");
    glLinkProgram(program);
    glUseProgram(program);
    // With every channel writable and the scissor off, the white clear covers the whole frame, so
    // any column the quad does not reach reads as white.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The attachments must exist before either test is enabled. Otherwise the depth or stencil
    // test would have no buffer to compare with.
    HostGL_NeedDepthStencil();
    // The quad's z of 0 lands at window depth 0.5 under the default depth range. With GL_LESS it
    // passes only where the stored depth is above 0.5: red where a clear left 1, white where the
    // driver's 0 is left.
    glEnable(depth ? GL_DEPTH_TEST : GL_STENCIL_TEST);
    glDepthFunc(GL_LESS);
    // Depth writes are off and the stencil op keeps every value, so the draw does not change the
    // buffers it tests and the same frame can be tested again.
    glDepthMask(GL_FALSE);
    glStencilFunc(GL_EQUAL, stencil, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    // Four corners of clip space, drawn as a triangle strip, cover the whole viewport.
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    // The vertices come from client memory, which works only while no array buffer is bound.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    // The state the draw changed is put back, so the caller's later checks and draws are not
    // affected.
    glDisable(depth ? GL_DEPTH_TEST : GL_STENCIL_TEST);
    glDepthMask(GL_TRUE);
    glUseProgram(0);
    glDeleteProgram(program);
    std::vector<unsigned char> frame((size_t)width * height * 4);
    if (!HostGL_ReadFrame(frame.data())) return "unread";
    std::string columns;
    // Only the green byte is checked, since it is 0 for red and 255 for white. Example: width 8,
    // height 4, x 3 reads byte ((2 * 8) + 3) * 4 + 1 = 77.
    for (int x = 0; x < width; ++x) columns += frame[((size_t)(height / 2) * width + x) * 4 + 1] == 0 ? 'R' : 'W';
    return columns;
}

// Clears the whole frame to one colour and its top-left w x h to another.
void PaintTopLeft(int width, int height, int w, int h)
{
    // Binds the host's framebuffer in case another one is bound, so the clears land in the view.
    glBindFramebuffer(GL_FRAMEBUFFER, HostGL_Framebuffer());
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, height);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // GL rows count from the bottom, so the top h rows start at height - h. For 40 x 30 with h 5,
    // the red box covers rows 25 to 29 in GL terms.
    glScissor(0, height - h, w, h);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Leaves the scissor test on, but with a box covering the whole frame.
    glScissor(0, 0, width, height);
}

std::vector<unsigned char> ReadPNG(const std::string& path, int* width, int* height)
{
    std::vector<unsigned char> pixels;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    // On failure the vector comes back empty and width and height are not written.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
    // Asks libpng to convert whatever the file holds to 8-bit RGBA, the same layout
    // HostGL_ReadFrame fills.
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows. A failed read clears the pixels, but the size
    // from the header is still reported.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    *width = (int)image.width;
    *height = (int)image.height;
    return pixels;
}

TEST(HostGLOffscreen, FramebufferOfTheWindowSize)
{
    UseSoftwareRendering();
    HostGLConfig config = {HostGLMode::Offscreen, 320, 200, nullptr};
    ASSERT_TRUE(HostGL_Open(config));
    EXPECT_TRUE(HostGL_IsOpen());
    EXPECT_EQ(HostGL_Mode(), HostGLMode::Offscreen);
    int w, h;
    HostGL_GetSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    // A nonzero name means the offscreen view draws into its own framebuffer object rather than
    // the default framebuffer.
    ASSERT_NE(HostGL_Framebuffer(), 0u);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ((unsigned)bound, HostGL_Framebuffer());
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
    // The colour buffer is a renderbuffer with 8 bits per channel, which matches the 4 bytes per
    // pixel the frame reads assume.
    EXPECT_EQ(RenderbufferParameter(GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER_INTERNAL_FORMAT), GL_RGBA8_OES);
    // Depth and stencil come when first needed.
    EXPECT_EQ(AttachmentType(GL_DEPTH_ATTACHMENT), GL_NONE);
    HostGL_NeedDepthStencil();
    // Depth and stencil share one packed renderbuffer, so the depth attachment reports the
    // combined format and the stencil attachment reports its 8 bits.
    EXPECT_EQ(RenderbufferParameter(GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER_INTERNAL_FORMAT), GL_DEPTH24_STENCIL8_OES);
    EXPECT_EQ(RenderbufferParameter(GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER_DEPTH_SIZE), 24);
    EXPECT_EQ(RenderbufferParameter(GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER_STENCIL_SIZE), 8);
    EXPECT_EQ(RenderbufferParameter(GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER_WIDTH), 320);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 320);
    EXPECT_EQ(viewport[3], 200);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // Opening again replaces the view.
    config.width = 64;
    config.height = 48;
    // A second open without a close drops the 320 x 200 buffers and sizes the new ones to 64 x 48.
    ASSERT_TRUE(HostGL_Open(config));
    HostGL_GetSize(&w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(RenderbufferParameter(GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER_HEIGHT), 48);
    HostGL_Close();
    EXPECT_FALSE(HostGL_IsOpen());
    EXPECT_EQ(HostGL_Framebuffer(), 0u);
    EXPECT_FALSE(HostGL_MakeCurrent());
}

// A view left to the process's exit closes (its context is not destroyed);
// one opened after it draws as any other, and the host's reset forgets it.
TEST(HostGLOffscreen, ViewLeftToTheExitClosesAndOpensAgain)
{
    UseSoftwareRendering();
    HostGLConfig config = {HostGLMode::Offscreen, 40, 30, nullptr};
    ASSERT_TRUE(HostGL_Open(config));
    // Marks the view as left to the process's exit, so the close that follows does not destroy its
    // context.
    HostGL_LeaveToExit();
    HostGL_Close();
    EXPECT_FALSE(HostGL_IsOpen());
    EXPECT_FALSE(HostGL_MakeCurrent());

    ASSERT_TRUE(HostGL_Open(config));
    PaintTopLeft(40, 30, 10, 5);
    HostGL_Present();
    std::vector<unsigned char> frame(40 * 30 * 4);
    ASSERT_TRUE(HostGL_ReadFrame(frame.data()));
    // The first bytes are the top-left pixel: red 0xFF, blue 0, because the frame is read top row
    // first.
    EXPECT_EQ(frame[0], 0xFF);
    EXPECT_EQ(frame[2], 0x00);
    // The host-wide reset closes the view and also clears the left-to-exit flag set earlier.
    Host_Reset();
    EXPECT_FALSE(HostGL_IsOpen());
    EXPECT_FALSE(g_Host.glLeftToExit);
}

TEST(HostGLOffscreen, FrameReadsBackTopFirstAndSavesAsPNG)
{
    UseSoftwareRendering();
    HostGLConfig config = {HostGLMode::Offscreen, 40, 30, nullptr};
    ASSERT_TRUE(HostGL_Open(config));
    PaintTopLeft(40, 30, 10, 5);
    HostGL_Present();

    std::vector<unsigned char> frame(40 * 30 * 4);
    ASSERT_TRUE(HostGL_ReadFrame(frame.data()));
    // Packs a pixel little-endian, with red in the low byte: opaque red is 0xFF0000FF and opaque
    // blue is 0xFFFF0000.
    auto at = [&](const std::vector<unsigned char>& p, int x, int y) {
        const unsigned char* q = &p[(size_t)(y * 40 + x) * 4];
        return (unsigned)q[0] | (unsigned)q[1] << 8 | (unsigned)q[2] << 16 | (unsigned)q[3] << 24;
    };
    EXPECT_EQ(at(frame, 0, 0), 0xFF0000FFu);
    // (9,4) is the last pixel inside the 10 x 5 red box; (10,4) and (0,5) are the first pixels
    // past its right and bottom edges.
    EXPECT_EQ(at(frame, 9, 4), 0xFF0000FFu);
    EXPECT_EQ(at(frame, 10, 4), 0xFFFF0000u);
    EXPECT_EQ(at(frame, 0, 5), 0xFFFF0000u);
    EXPECT_EQ(at(frame, 39, 29), 0xFFFF0000u);

    // The process id in the name keeps test runs in parallel from writing the same file.
    std::string path = testing::TempDir() + "tw_hostgl_frame_" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(HostGL_SaveFramePNG(path.c_str()));
    int w = 0, h = 0;
    std::vector<unsigned char> png = ReadPNG(path, &w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    // The decoded PNG matches the read frame byte for byte, so the file keeps the rows top first
    // and the alpha as read.
    EXPECT_EQ(png, frame);
    std::remove(path.c_str());

    EXPECT_FALSE(HostGL_WritePNG("/nonexistent-dir/frame.png", frame.data(), 40, 30));
    // A zero width is refused even though the path is writable.
    EXPECT_FALSE(HostGL_WritePNG(path.c_str(), frame.data(), 0, 30));
    HostGL_Close();
    EXPECT_FALSE(HostGL_ReadFrame(frame.data()));
    EXPECT_FALSE(HostGL_SaveFramePNG(path.c_str()));
}

// The depth and stencil buffers made when first needed hold what they would
// have held had they been made with the framebuffer: the driver's depth 0, or
// depth 1 after a clear of the whole framebuffer (remembered, not made), or
// what a clear of part of it left (made at that clear). A framebuffer made
// again at another size forgets the clear.
TEST(HostGLOffscreen, DepthAndStencilMadeWhenFirstNeeded)
{
    UseSoftwareRendering();
    constexpr int kW = 8, kH = 4;
    enum Clear { kNone, kWhole, kLeftHalf, kWholeDepthOnly, kWholeStencil3, kWholeThenResized };
    struct Case {
        Clear clear;
        // Whether HostGL_ClearingDepthStencil makes the attachments at that clear, rather than
        // only remembering the clear.
        bool madeByTheClear;
        const char* columns;
    };
    const Case cases[] = {
        {kNone, false, "WWWWWWWW"},
        {kWhole, false, "RRRRRRRR"},
        {kLeftHalf, true, "RRRRWWWW"},
        {kWholeDepthOnly, true, "RRRRRRRR"},
        {kWholeStencil3, true, "RRRRRRRR"},
        {kWholeThenResized, false, "WWWWWWWW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (int)c.clear);
        HostGLConfig config = {HostGLMode::Offscreen, kW, kH, nullptr};
        // This case opens at width 16 so that its whole-frame clear covers 16 columns, then
        // resizes to 8 below.
        if (c.clear == kWholeThenResized) config.width = 16;
        ASSERT_TRUE(HostGL_Open(config));
        glEnable(GL_SCISSOR_TEST);
        // A scissor box the size of the framebuffer, so the clear counts as a clear of the whole
        // framebuffer.
        glScissor(0, 0, config.width, kH);
        glClearDepthf(1.0f);
        glClearStencil(c.clear == kWholeStencil3 ? 3 : 0);
        GLbitfield mask = c.clear == kWholeDepthOnly ? GL_DEPTH_BUFFER_BIT : GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
        if (c.clear == kLeftHalf) glScissor(0, 0, kW / 2, kH);
        // A clear of colour alone never makes the depth and stencil buffers.
        HostGL_ClearingDepthStencil(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(AttachmentType(GL_DEPTH_ATTACHMENT), GL_NONE) << "a clear of colour alone";
        if (c.clear != kNone) {
            // The host is told before glClear, so buffers it makes now exist when the clear lands.
            // Remembered clears are applied later, when the buffers are made.
            HostGL_ClearingDepthStencil(mask);
            EXPECT_EQ(AttachmentType(GL_DEPTH_ATTACHMENT), c.madeByTheClear ? GL_RENDERBUFFER : GL_NONE);
            glClear(mask);
        }
        if (c.clear == kWholeThenResized) {
            // The resize makes the framebuffer again at 8 x 4, which forgets the 16-wide clear
            // remembered before it.
            ASSERT_TRUE(HostGL_Resize(kW, kH));
        }
        // Stencil clear value and scissor box are set to values that differ from any used above,
        // so the checks below show that making the buffers restored them.
        glClearStencil(7);
        glScissor(1, 1, 2, 2);
        EXPECT_EQ(AttachmentType(GL_DEPTH_ATTACHMENT), c.madeByTheClear ? GL_RENDERBUFFER : GL_NONE);

        // Making them keeps the GL state as it was.
        glBindFramebuffer(GL_FRAMEBUFFER, HostGL_Framebuffer());
        HostGL_NeedDepthStencil();
        EXPECT_EQ(AttachmentType(GL_DEPTH_ATTACHMENT), GL_RENDERBUFFER);
        EXPECT_EQ(AttachmentType(GL_STENCIL_ATTACHMENT), GL_RENDERBUFFER);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
        GLint stencilClear = 0, box[4] = {0, 0, 0, 0}, renderbuffer = -1;
        glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &stencilClear);
        glGetIntegerv(GL_SCISSOR_BOX, box);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
        EXPECT_EQ(stencilClear, 7);
        // The box (1, 1, 2, 2) sums to 6.
        EXPECT_EQ(box[0] + box[1] + box[2] + box[3], 6);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        EXPECT_EQ(renderbuffer, 0);

        EXPECT_EQ(TestedColumns(kW, kH, true), c.columns);
        int stencil = c.clear == kWholeStencil3 ? 3 : 0;
        // The stencil test compares against 3 where 3 was cleared and against 0 elsewhere. All red
        // means every case holds that value in every column.
        EXPECT_EQ(TestedColumns(kW, kH, false, stencil), "RRRRRRRR") << "stencil " << stencil;
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        HostGL_Close();
    }
}

TEST(HostGLOffscreen, RefusesAnEmptySize)
{
    // A zero width fails the open, and no view is left half open.
    HostGLConfig config = {HostGLMode::Offscreen, 0, 10, nullptr};
    EXPECT_FALSE(HostGL_Open(config));
    EXPECT_FALSE(HostGL_IsOpen());
}

TEST(HostGLWindowed, SameInterfaceOnAnSDLWindow)
{
    UseSoftwareRendering();
    HostGLConfig config = {HostGLMode::Windowed, 160, 120, "Tarnwick test"};
    ASSERT_TRUE(HostGL_Open(config));
    EXPECT_EQ(HostGL_Mode(), HostGLMode::Windowed);
    EXPECT_TRUE(HostGL_MakeCurrent());
    int w, h;
    HostGL_GetSize(&w, &h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    const char* version = (const char*)glGetString(GL_VERSION);
    ASSERT_NE(version, nullptr);
    // rfind from position 0 succeeds only at the start, so the version string must begin with
    // "OpenGL ES ".
    EXPECT_EQ(std::string(version).rfind("OpenGL ES ", 0), 0u) << version;
    GLint depth = 0, stencil = 0;
    // These come from the bound framebuffer, so the window's framebuffer has depth and stencil
    // from the start rather than on first need.
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_GE(depth, 24);
    EXPECT_GE(stencil, 8);

    PaintTopLeft(160, 120, 16, 8);
    std::vector<unsigned char> frame(160 * 120 * 4);
    ASSERT_TRUE(HostGL_ReadFrame(frame.data()));
    EXPECT_EQ(frame[0], 0xFF);
    EXPECT_EQ(frame[2], 0x00);
    // The last pixel, at (159, 119): (119 * 160 + 159) * 4 = 76796. It stays blue because the red
    // box is at the top left.
    size_t bottomRight = (size_t)(119 * 160 + 159) * 4;
    EXPECT_EQ(frame[bottomRight], 0x00);
    EXPECT_EQ(frame[bottomRight + 2], 0xFF);
    // The caption hook names the window.
    HostGL_SetTitle("Caption");
    // The window asked for is the one whose context is current, which is the view's window.
    EXPECT_STREQ(SDL_GetWindowTitle(SDL_GL_GetCurrentWindow()), "Caption");
    HostGL_Present();
    HostGL_Close();
    EXPECT_FALSE(HostGL_IsOpen());
}

}  // namespace
