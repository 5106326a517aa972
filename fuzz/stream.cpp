// Byte streams: the first byte picks the reader of the rest: hexadecimal
// text (a container's content), zlib data (sprite and texture blocks), or
// the stream's numbers and strings read to the end.
#include "FuzzSupport.h"

#include <cstring>

#include "Base/MemoryManager.h"
#include "Support/Support_Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return -1;
    fuzz::StartEngine();
    const uint8_t* rest = data + 1;
    int n = (int)size - 1;
    switch (data[0] % 3) {
    case 0: {
        char* text = fuzz::TextCopy(rest, n);
        CStream s(0);
        s.FromHexString(text);
        char* hex = nullptr;
        s.SetPosition(s.GetSize());
        s.ToHexString(&hex);
        MEM_FREE(hex);
        MEM_FREE(text);
        break;
    }
    case 1: {
        CStream source(n);
        source.WriteBytes(rest, n);
        source.SetPosition(0);
        CStream* out = ZDecompressStream(&source);
        if (out != nullptr) CStream::Free(out);
        break;
    }
    default: {
        CStream s(n);
        s.WriteBytes(rest, n);
        s.SetPosition(0);
        for (int i = 0; i < 4096 && s.GetPosition() < s.GetSize(); ++i) {
            char* text = nullptr;
            switch (i % 3) {
            case 0: s.ReadInteger(); break;
            case 1: s.ReadReal(); break;
            default: s.ReadString(&text); break;
            }
            MEM_FREE(text);
        }
        break;
    }
    }
    return 0;
}
