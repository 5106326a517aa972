// The fixed game a target plays its inputs against, packed once at start
// (targets that link the packer).
#pragma once

#include <vector>

#include "FuzzSupport.h"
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

}  // namespace fuzz
