// Secure map files: with the first byte even, the rest follows this device's
// header (so the body's Base64 and JSON are what is read); odd, the rest is
// the whole file. A map that loads saves and loads again.
#include "FuzzSupport.h"

#include <cstring>
#include <string>

#include "Base/MemoryManager.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSSecure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return -1;
    fuzz::StartEngine();
    std::string file;
    if ((data[0] & 1) == 0) {
        char* header = DSMap_SecureHeader();
        file = header;
        MEM_FREE(header);
    }
    file.append((const char*)data + 1, size - 1);
    fuzz::Require(fuzz::WriteSaveFile("secure.dat", (const uint8_t*)file.data(), file.size()), "cannot write the file");
    int map = DSMap_SecureLoad("secure.dat");
    if (map >= 0) {
        fuzz::Require(DSMap_SecureSave(map, "again.dat"), "a loaded map does not save");
        fuzz::Require(DSMap_SecureLoad("again.dat") >= 0, "a saved map does not load");
    }
    DS_Reset();
    fuzz::ClearSaveFolder();
    return 0;
}
