// The packer's outputs: the checks of the files beside the game made when
// packing (WriteOutput, in Pack.h, writes them). One rule decides whether an
// output may go to a place, when packing and when writing.
#pragma once

#include <string>
#include <vector>

#include "pack/Pack.h"

namespace twpack {

// The files beside the game (out.files): each name once, no name the
// packer writes itself taken by a file the manifest names, and none where
// a file of the game lies when the game file is written into the game's
// folder (the default), but the file itself. False with an error at each
// entry at fault.
bool Pack_CheckBundles(const std::string& folder, const PackOutput& out, std::vector<Diagnostic>* errors);

}  // namespace twpack
