/*
 * Forwards each GL view call to the backend table chosen at open, offscreen or windowed, which is
 * held with the mode in g_Host. While no view is open, the calls do nothing or return 0, false or
 * 1. The file also reads the current frame back from the backend's framebuffer, flipping it to
 * top-first rows. It writes RGBA rows as a PNG through libpng.
 */
#include "host/HostGL.h"

#include <png.h>

#include <GLES2/gl2.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/OutputFile.h"
#include "host/HostGL_Backend.h"
#include "host/HostLog.h"
#include "host/HostState.h"

bool HostGL_Open(const HostGLConfig& config)
{
    // Closing first means a failed open leaves no view, since the backend is recorded only after
    // its open succeeds.
    HostGL_Close();
    if (config.width < 1 || config.height < 1) {
        HostLog_WriteAt(ConsoleLevel::Error, "HostGL: the view needs a size of at least 1 x 1");
        return false;
    }
    const HostGLBackend* backend = config.mode == HostGLMode::Windowed ? &g_HostGLWindowed : &g_HostGLOffscreen;
    if (!backend->open(config)) return false;
    g_Host.glBackend = backend;
    g_Host.glMode = config.mode;
    return true;
}

void HostGL_Close()
{
    if (g_Host.glBackend == nullptr) return;
    // An offscreen context left to exit is not destroyed, but the backend pointer is still
    // cleared, so HostGL_IsOpen turns false.
    if (!g_Host.glLeftToExit || g_Host.glMode != HostGLMode::Offscreen) g_Host.glBackend->close();
    g_Host.glBackend = nullptr;
}

void HostGL_LeaveToExit()
{
    g_Host.glLeftToExit = true;
}

bool HostGL_IsOpen()
{
    return g_Host.glBackend != nullptr;
}

HostGLMode HostGL_Mode()
{
    return g_Host.glMode;
}

bool HostGL_MakeCurrent()
{
    return g_Host.glBackend != nullptr && g_Host.glBackend->makeCurrent();
}

unsigned HostGL_Framebuffer()
{
    return g_Host.glBackend != nullptr ? g_Host.glBackend->framebuffer() : 0;
}

// Zeros first, so a closed view reports 0 x 0.
void HostGL_GetSize(int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (g_Host.glBackend != nullptr) g_Host.glBackend->getSize(width, height);
}

bool HostGL_Resize(int width, int height)
{
    if (g_Host.glBackend == nullptr || width < 1 || height < 1) return false;
    return g_Host.glBackend->resize(width, height);
}

float HostGL_ContentScale()
{
    return g_Host.glBackend != nullptr ? g_Host.glBackend->contentScale() : 1.0f;
}

void HostGL_SetTitle(const char* title)
{
    // A null title is passed on as an empty string.
    if (g_Host.glBackend != nullptr) g_Host.glBackend->setTitle(title != nullptr ? title : "");
}

void HostGL_NeedDepthStencil()
{
    if (g_Host.glBackend != nullptr) g_Host.glBackend->needDepthStencil();
}

void HostGL_ClearingDepthStencil(unsigned mask)
{
    if (g_Host.glBackend != nullptr) g_Host.glBackend->clearingDepthStencil(mask);
}

void HostGL_DiscardFrame()
{
    if (g_Host.glBackend != nullptr) g_Host.glBackend->discard();
}

void HostGL_Present()
{
    if (g_Host.glBackend != nullptr) g_Host.glBackend->present();
}

bool HostGL_ReadFrame(unsigned char* rgba)
{
    if (g_Host.glBackend == nullptr || rgba == nullptr) return false;
    int width, height;
    g_Host.glBackend->getSize(&width, &height);
    GLint previous = 0;
    // The caller's framebuffer binding is saved, then restored after reading even when the read
    // fails.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, g_Host.glBackend->framebuffer());
    // Four bytes per pixel make each row a multiple of 4, so an alignment of 4 adds no padding:
    // width 3 gives a 12-byte pitch.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    size_t pitch = (size_t)width * 4;
    // Read into a scratch buffer so rows can be flipped: with height 2, output row 0 takes GL row
    // 1.
    std::vector<unsigned char> rows(pitch * (size_t)height);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    GLenum error = glGetError();
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previous);
    if (error != GL_NO_ERROR) {
        char line[96];
        std::snprintf(line, sizeof line, "HostGL: reading the frame failed: GL error 0x%04X", (unsigned)error);
        HostLog_WriteAt(ConsoleLevel::Warning, line);
        return false;
    }
    // GL counts rows from the bottom.
    for (int y = 0; y < height; ++y)
        std::memcpy(rgba + (size_t)y * pitch, rows.data() + (size_t)(height - 1 - y) * pitch, pitch);
    return true;
}

bool HostGL_SaveFramePNG(const char* path)
{
    if (g_Host.glBackend == nullptr) return false;
    int width, height;
    g_Host.glBackend->getSize(&width, &height);
    // Sized from the same getSize that HostGL_ReadFrame uses, so the buffer fits what it writes.
    std::vector<unsigned char> rgba((size_t)width * (size_t)height * 4);
    return HostGL_ReadFrame(rgba.data()) && HostGL_WritePNG(path, rgba.data(), width, height);
}

bool HostGL_WritePNG(const char* path, const unsigned char* rgba, int width, int height)
{
    if (path == nullptr || rgba == nullptr || width < 1 || height < 1) return false;
    std::string why;
    std::FILE* file = OutputFile_Open(path, &why);
    if (file == nullptr) {
        // A long path is cut to fit the line; the warning still carries the reason from
        // OutputFile_Open.
        char line[1200];
        std::snprintf(line, sizeof line, "HostGL: cannot write \"%s\": %s", path, why.c_str());
        HostLog_WriteAt(ConsoleLevel::Warning, line);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Row pointers into the caller's buffer, top row first, each width * 4 bytes apart.
    std::vector<png_bytep> rows((size_t)height);
    for (int y = 0; y < height; ++y) rows[(size_t)y] = (png_bytep)(rgba + (size_t)y * (size_t)width * 4);
    // libpng reports errors by a longjmp back to this setjmp with a nonzero result, which skips
    // written = true; volatile keeps written's value defined after that jump.
    volatile bool written = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    // A failed close counts as a failed write, since buffered data may not have reached the file.
    if (std::fclose(file) != 0) written = false;
    if (!written) HostLog_WriteAt(ConsoleLevel::Warning, "HostGL: writing the PNG file failed");
    return written;
}
