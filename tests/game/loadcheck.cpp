// tarnwick-loadcheck GAME: runs the game loader over a game data file (the
// file, its options.ini and debug symbols, then both chunk walks) and exits
// with 0 when the game loaded, 1 when it did not. Game tests use it until the
// runner plays games.
#include <cstdio>
#include <cstring>
#include <string>

#include "Base/MemoryManager.h"
#include "Runner/GameFile.h"
#include "Runner/Runner_Form.h"
#include "host/HostPaths.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnwick-loadcheck GAME\n");
        return 2;
    }
    MemoryManager::Init();
    std::string path = argv[1];
    size_t slash = path.find_last_of('/');
    HostPaths_SetBundleRoot(slash == std::string::npos ? "." : path.substr(0, slash + 1).c_str());
    Runner_SetGameName(path.c_str());
    RunnerLoadGame();
    Code_Load(g_GameFile.data, g_GameFile.size);
    return LoadGameData() ? 0 : 1;
}
