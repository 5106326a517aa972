// tarnwick-loadcheck [--textures DIR] GAME: runs the game loader over a game
// data file (the file, its options.ini and debug symbols, then both chunk
// walks) and exits with 0 when the game loaded, 1 when it did not.
//
// --textures DIR starts the graphics device on an offscreen GL view first
// (with the device facts the runner has, from services.json beside GAME:
// the device class's texture scale,
// then options.ini's) and, once loaded, writes DIR/page_<i>.png for each
// TXTR entry i that uploads: the texels of its GL texture, read back through
// a framebuffer, so decoding and halving can be checked from outside.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/EngineExit.h"
#include "Base/MemoryManager.h"
#include "Code/World.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Runner/Engine_Wire.h"
#include "Game/GameFile.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Runner/Runner_Form.h"
#include "host/HostGL.h"
#include "host/HostPaths.h"
#include "host/HostServices.h"
#include "iPad/EAGLView.h"

namespace {

constexpr int kViewSize = 64;

bool StartGraphics()
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    HostGLConfig config = {HostGLMode::Offscreen, kViewSize, kViewSize, nullptr};
    if (!HostGL_Open(config)) return false;
    GR_SetWindowSize(kViewSize, kViewSize);
    GR_SetDefaultFramebuffer(HostGL_Framebuffer());
    SetFrameBuffer(HostGL_Framebuffer());
    return GR_D3D_Init(nullptr, kViewSize, kViewSize, 0);
}

// page_<i>.png for each page that uploads; the number written.
int DumpPages(const std::string& dir)
{
    int written = 0;
    for (int i = 0; i < g_GameFile.textureCount; ++i) {
        int w = 0, h = 0;
        u8* texels = Texture_ReadTexels(GR_Texture_GetHandle(g_GameFile.textureIds[i]), &w, &h);
        if (texels == nullptr) continue;
        std::string path = dir + "/page_" + std::to_string(i) + ".png";
        if (HostGL_WritePNG(path.c_str(), texels, w, h)) ++written;
        else std::fprintf(stderr, "tarnwick-loadcheck: cannot write %s\n", path.c_str());
        MEM_FREE(texels);
    }
    return written;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string textures;
    int arg = 1;
    if (argc == 4 && std::strcmp(argv[1], "--textures") == 0) {
        textures = argv[2];
        arg = 3;
    }
    if (arg != argc - 1) {
        std::fprintf(stderr, "usage: tarnwick-loadcheck [--textures DIR] GAME\n");
        return 2;
    }
    MemoryManager::Init();
    // The game model answers the loader's look-ups of scripts by name.
    Engine_Wire(nullptr);
    std::string path = argv[arg];
    size_t slash = path.find_last_of('/');
    std::string bundle = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    HostPaths_SetBundleRoot(bundle.c_str());
    // The device facts come from the bundle's services file, as in the runner.
    std::string services = bundle + "services.json", error;
    if (FILE* f = std::fopen(services.c_str(), "rb")) {
        std::fclose(f);
        if (!HostServices_Load(services.c_str(), &error)) {
            std::fprintf(stderr, "tarnwick-loadcheck: %s\n", error.c_str());
            return 1;
        }
    }
    if (!textures.empty()) {
        if (!StartGraphics()) {
            std::fprintf(stderr, "tarnwick-loadcheck: no GL view\n");
            return 2;
        }
        EAGLView_SetDeviceTextureScale(Device_GetModelClass());
    }
    try {
        Runner_SetGameName(path.c_str());
        RunnerLoadGame();
        Code_Load(g_GameFile.data, g_GameFile.size);
        bool loaded = LoadGameData();
        if (loaded && !textures.empty()) DumpPages(textures);
        return loaded ? 0 : 1;
    } catch (const EngineExit& e) {
        return e.status;
    }
}
