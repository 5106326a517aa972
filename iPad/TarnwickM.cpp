// The platform's half of the engine's front door (Runner/Tarnwick.h): the
// command line built from the game the application carries, the splash,
// and the bundle and save-area services of the frame state machine.
#include <sys/stat.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Graphics_API/CommonOpenGL/GLCheck.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/PNG_Main.h"
#include "Platform/LoadSave.h"
#include "Run/Command_Unzip.h"
#include "Run/Run_Main.h"
#include "Runner/CommandLine.h"
#include "Game/GameFile.h"
#include "Runner/Runner_Form.h"
#include "Runner/Tarnwick.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Output.h"
#include "host/HostGL.h"
#include "host/HostPaths.h"
#include "iPad/Shell_State.h"
#include "iPad/ES2Renderer.h"
#include "iPad/RunnerShell.h"
#include "Platform/iPad/iPad_Platform.h"

namespace {


// The splash's vertex shader passes the clip-space position and texture coordinate through
// unchanged; DrawSplash supplies positions already in the -1..1 range, so no matrix is needed.
const char kSplashVertex[] =
    "attribute vec2 i_vPosition;\t\t\t\t\t\t\t\t\n"
    "attribute vec2 i_vTexcoord;\t\t\t\t\t\t\t\t\n"
    "varying vec2 o_vTexcoord;\t\t\t\t\t\t\t\t\t\n"
    "void main()\t\t\t\t\t\t\t\t\t\t\t\t\n"
    "{\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\n"
    "   gl_Position = vec4(i_vPosition, 0.0, 1.0);\t\t\t\t\n"
    "   o_vTexcoord = i_vTexcoord;\t\t\t\t\t\t\t\t\n"
    "}\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\n";

// The fragment shader samples the bound texture at the interpolated coordinate; the attribute,
// varying and sampler names here must match the lookups in MakeSplashProgram.
const char kSplashFragment[] =
    "precision mediump float;\t\t\t\t\t\t\t\t\t\n"
    "varying vec2 o_vTexcoord;\t\t\t\t\t\t\t\t\t\n"
    "uniform sampler2D s_TexSampler;\t\t\t\t\t\t\t\n"
    "void main()\t\t\t\t\t\t\t\t\t\t\t\t\n"
    "{\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\n"
    "\tgl_FragColor = texture2D( s_TexSampler, o_vTexcoord );\t\n"
    "}\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\n";

// Compiles and links the splash program; false when there is none.
bool MakeSplashProgram()
{
    ShellSplash& s = g_Shell.splash;
    // Everything lives in g_Shell.splash across calls, so a linked program is reused by every
    // later splash frame; a link failure deletes only the program and leaves linked at 0, so the
    // next call keeps the compiled shaders and links a fresh program.
    if (s.vertexShader != 0 && s.fragmentShader != 0 && s.program != 0 && s.linked != 0) return true;
    if (s.vertexShader == 0) s.vertexShader = LoadShader(GL_VERTEX_SHADER, kSplashVertex, nullptr);
    if (s.fragmentShader == 0) s.fragmentShader = LoadShader(GL_FRAGMENT_SHADER, kSplashFragment, nullptr);
    if (s.program == 0) s.program = glCreateProgram();
    if (s.program == 0) return false;
    glAttachShader(s.program, s.vertexShader);
    glAttachShader(s.program, s.fragmentShader);
    glLinkProgram(s.program);
    glGetProgramiv(s.program, GL_LINK_STATUS, &s.linked);
    if (s.linked == 0) {
        GLint length = 0;
        glGetProgramiv(s.program, GL_INFO_LOG_LENGTH, &length);
        // A log length of 1 holds only the terminator, so the log is printed only when it has
        // text.
        if (length > 1) {
            char* log = (char*)MEM_ALLOC(length);
            glGetProgramInfoLog(s.program, length, nullptr, log);
            WarningConsole->Output("Error linking program:\n%s\n", log);
            MEM_FREE(log);
        }
        glDeleteProgram(s.program);
        s.program = 0;
        return false;
    }
    // Locations are read once, after a successful link, and kept for DrawSplash.
    s.position = glGetAttribLocation(s.program, "i_vPosition");
    s.texcoord = glGetAttribLocation(s.program, "i_vTexcoord");
    s.sampler = glGetUniformLocation(s.program, "s_TexSampler");
    return true;
}

}  // namespace

void Runner_Main()
{
    DebugConsole->Output("\n***************************************\n*     Vexa Games iPad Runner V0.1      *\n"
                         "***************************************\t \n");
    // The development download names its game itself (Runner_SetGamePath);
    // the engine options still come along.
    std::string line = g_Shell.gameInBundle ? std::string("-game \"") + HostPaths_GameFile() + "\"" : std::string();
    // With the bundled game the line starts with -game and the quoted game file path; for the
    // development download it starts empty and gets only the options text.
    line += Shell_EngineOptionsText(g_Shell.options.engineOptions);
    // An empty line leaves commandLine as it was (null after Shell_Reset), and that is what
    // ParseCommandLine receives.
    if (!line.empty()) {
        // One leading blank is dropped so a line made only of options begins with its first
        // option.
        if (line[0] == ' ') line.erase(0, 1);
        // The previous copy is freed first so a second Runner_Main keeps one line; the strdup copy
        // lasts until Shell_Reset frees it.
        std::free(g_Shell.commandLine);
        g_Shell.commandLine = strdup(line.c_str());
        DebugConsole->Output("CommandLine: %s\n", g_Shell.commandLine);
    }
    // The memory manager starts before the command line is parsed and the engine starts;
    // Runner_Startup runs only when Runner_EarlyInit reports success.
    MemoryManager::Init();
    DebugConsole->Output("MemoryManager allocated: %d\n", MemoryManager::TotalBytes());
    ParseCommandLine(g_Shell.commandLine);
    if (Runner_EarlyInit()) Runner_Startup();
}

int Runner_Frame()
{
    // Run_Frame's result is the frame rate, handed both to the sound mixer and back to the caller.
    int framesPerSecond = Run_Frame();
    // Mixed in step with the frames: this frame's span of game time.
    SoundOutput_EndFrame(framesPerSecond);
    return framesPerSecond;
}

void Runner_PauseAudio(bool suspend)
{
    // Every sound and the legacy music are paused; only with suspend (an audio interruption) is
    // the audio output suspended too, while a full-screen video pauses without it.
    Audio_PauseAll();
    Audio_PauseLegacyMusic();
    if (suspend) Audio_Suspend();
}

void Runner_ResumeAudio()
{
    // Resuming unsuspends the output before restarting the sounds and music, the reverse of the
    // pause.
    Audio_Unsuspend();
    Audio_ResumeAll();
    Audio_ResumeLegacyMusic();
}

void DrawSplash(const u8* png, int size)
{
    ShellSplash& s = g_Shell.splash;
    // Without shader support nothing is drawn, not even the clear.
    if (!GR_ShadersSupported()) return;
    int width = GR_Window_GetWidth();
    int height = GR_Window_GetHeight();
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    // Depth writes are switched on so the depth clear takes effect whatever mask the engine last
    // left.
    glDepthMask(GL_TRUE);
    HostGL_ClearingDepthStencil(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The clear comes before the program check, so a failed program still leaves a blank screen
    // rather than the last frame.
    if (!MakeSplashProgram()) return;
    glUseProgram(s.program);
    GL_CHECK("glUseProgram");

    // The PNG is decoded once; the pixels stay with the decoder until FreeSplash, so later frames
    // reuse them.
    if (s.pixels == nullptr) {
        s.pixels = PNG_LoadImage(png, size, &s.width, &s.height, true);
        if (s.pixels == nullptr) return;
    }
    // The texture gets GetPow2TextureSize dimensions, is allocated empty and then filled only in
    // its top-left width x height corner.
    if (s.texture == 0) {
        s.textureWidth = GetPow2TextureSize(s.width);
        s.textureHeight = GetPow2TextureSize(s.height);
        glGenTextures(1, &s.texture);
        glBindTexture(GL_TEXTURE_2D, s.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s.textureWidth, s.textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, s.pixels);
    }

    // u and v are the share of the texture the image covers: a 1000 x 700 image in a 1024 x 1024
    // texture gives u ≈ 0.977 and v ≈ 0.684, so the unfilled padding is never sampled.
    float u = (float)s.width / (float)s.textureWidth;
    float v = (float)s.height / (float)s.textureHeight;
    // Four interleaved x, y, u, v vertices (16 bytes each, hence the stride) in strip order
    // top-left, top-right, bottom-left, bottom-right, with texture row 0 at the top, stretched
    // over the whole viewport.
    const float vertices[16] = {-1, 1, 0, 0, 1, 1, u, 0, -1, -1, 0, v, 1, -1, u, v};
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s.texture);
    glUniform1i(s.sampler, 0);
    // With no array buffer bound, the pointers below are addresses of the local array rather than
    // offsets into a buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer((GLuint)s.position, 2, GL_FLOAT, GL_FALSE, 16, vertices);
    glEnableVertexAttribArray((GLuint)s.position);
    glVertexAttribPointer((GLuint)s.texcoord, 2, GL_FLOAT, GL_FALSE, 16, vertices + 2);
    glEnableVertexAttribArray((GLuint)s.texcoord);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The attribute arrays are switched off again so a later draw does not read this stack array.
    glDisableVertexAttribArray((GLuint)s.position);
    glDisableVertexAttribArray((GLuint)s.texcoord);
}

void FreeSplash(u8* png)
{
    ShellSplash& s = g_Shell.splash;
    DebugConsole->Output("FreeSplash\n");
    // The texture goes with the image; the program is kept for a later splash.
    if (s.texture != 0) {
        glDeleteTextures(1, &s.texture);
        s.texture = 0;
    }
    DebugConsole->Output("FreePNGFile()\n");
    // The pixels belong to the PNG decoder, so freeing it ends them and the pointer is cleared,
    // making the next DrawSplash decode again; png, the held splash file, is freed last.
    PNG_FreeDecoder();
    s.pixels = nullptr;
    MEM_FREE(png);
    DebugConsole->Output("FreeSplash - finished\n");
}

bool Runner_HasBundledGame()
{
    struct stat st;
    // Only a regular file counts; a missing path or a folder of that name gives false.
    return stat(HostPaths_GameFile(), &st) == 0 && S_ISREG(st.st_mode);
}

u8* Runner_ReadBundleFile(const char* name, int* size)
{
    return LoadSave_ReadBundleFile(name, size);
}

int Runner_UnzipGame(const char* folder, const char* archive, int nameSlots, int nameSize, char* names)
{
    return LoadSave_Unzip(folder, archive, nameSlots, nameSize, names);
}

void Runner_SaveFileName(char* out, int size, const char* name)
{
    LoadSave_SaveFileName(out, size, name);
}

const char* Runner_SetGamePath(const char* path)
{
    // The name returned is the one the game file record keeps after Runner_SetGameName, not the
    // path passed in.
    Runner_SetGameName(path);
    return g_GameFile.gameName;
}

const char* GetBundlePath()
{
    return Path_BundleDirectory();
}

const char* GetSavePath()
{
    return Path_SaveDirectory();
}
