// Base64 texts: decoded as the readers decode them (into a block just large
// enough, and into a buffer), and any bytes encode and decode back unchanged.
#include "FuzzSupport.h"

#include <cstring>
#include <vector>

#include "Base/Base64.h"
#include "Base/MemoryManager.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return -1;
    fuzz::StartEngine();
    char* text = fuzz::TextCopy(data, size);
    // Three bytes per four characters, and the terminator.
    int capacity = (int)(size / 4 * 3 + 4);
    auto* decoded = (u8*)MEM_ALLOC(capacity);
    Base64_Decode(text, capacity, decoded, true);
    MEM_FREE(decoded);

    int handle = Buffer_Create(16, eBufferKind_Grow, 1);
    if (IBuffer* buffer = Buffer_Get(handle)) buffer->Base64Decode(text, 0, -1);
    Buffer_Free(handle);

    std::vector<char> encoded(size / 3 * 4 + 8);
    Base64_Encode(data, (u32)size, encoded.data());
    std::vector<u8> back(size + 1);
    Base64_Decode(encoded.data(), (int)size + 1, back.data(), true);
    fuzz::Require(size == 0 || std::memcmp(back.data(), data, size) == 0, "bytes changed on their way through Base64");
    MEM_FREE(text);
    return 0;
}
