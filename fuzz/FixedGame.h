// The fixed game a target plays its inputs against, packed once at start
// (targets that link the packer).
#pragma once

#include <vector>

#include "Base/EngineExit.h"
#include "FuzzSupport.h"
#include "Runner/Runner_Form.h"
#include "pack/Pack.h"

namespace fuzz {

inline twpack::PackOutput PackFixedGame(const char* manifest, twpack::CodeMode mode)
{
    twpack::PackSettings settings;
    settings.mode = mode;
    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    Require(twpack::PackManifest(manifest, settings, &out, &errors), "the fixed game does not pack");
    return out;
}

// Start-up's loading of the bundle's game.ios (with the files beside it),
// which the fixed game must pass.
inline void LoadFixedGameFile()
{
    Runner_SetGameName("game.ios");
    try {
        RunnerLoadGame();
    } catch (const EngineExit&) {
        Require(false, "the fixed game did not load");
    }
}

}  // namespace fuzz
