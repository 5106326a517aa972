// ZIP archives expanded into a folder of the save area, as zip_unzip and the
// development download expand them.
#include "FuzzSupport.h"

#include <string>

#include "Run/Command_Unzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (8u << 20)) return -1;
    fuzz::StartEngine();
    fuzz::Require(fuzz::WriteSaveFile("in.zip", data, size), "cannot write the archive");
    std::string path = fuzz::SaveFolder() + "in.zip";
    char names[4 * 64] = {};
    Command_Unzip(path.c_str(), "out", 4, 64, names);
    fuzz::ClearSaveFolder();
    return 0;
}
