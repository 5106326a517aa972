// JSON texts as json_decode takes them; a text that decodes is encoded, and
// the encoding decodes and encodes again to the same text.
#include "FuzzSupport.h"

#include <string>

#include "Base/MemoryManager.h"
#include "Support/Support_DS.h"
#include "Support/Support_JSON.h"

namespace {

std::string Encoded(int map)
{
    char* text = nullptr;
    fuzz::Require(DSMap_ToJSONText(map, &text), "a decoded map does not encode");
    std::string s = text != nullptr ? text : "";
    MEM_FREE(text);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return -1;
    fuzz::StartEngine();
    char* text = fuzz::TextCopy(data, size);
    int map = JSON_DecodeToMap(text);
    if (map >= 0) {
        std::string once = Encoded(map);
        int again = JSON_DecodeToMap(once.c_str());
        fuzz::Require(again >= 0, "an encoded map does not decode");
        std::string twice = Encoded(again);
        int third = JSON_DecodeToMap(twice.c_str());
        fuzz::Require(third >= 0 && Encoded(third) == twice, "a JSON text changed on its way back");
    }
    MEM_FREE(text);
    DS_Reset();
    return 0;
}
