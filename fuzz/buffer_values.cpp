// Byte buffers and the value format: the first byte picks what reads the
// rest, laid in a buffer of the kind its bits name: typed reads of every
// type to the end, peeks, the value format value by value, a variable list,
// the saved globals, or the buffer's own file load, copy and digests.
#include "FuzzSupport.h"

#include <cstring>

#include "Base/MemoryManager.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/VMValue.h"
#include "Code/VariableAccess.h"
#include "Code/VariableList.h"

namespace {

constexpr int kLastType = eBufferType_Text;
// A wrap buffer never ends: its reads stop here.
constexpr int kMaxReads = 256;

void TypedReads(IBuffer* buffer)
{
    for (int type = eBufferType_U8; type <= kLastType; ++type) {
        buffer->Seek(eBufferSeek_Start, 0);
        VMValue v{};
        for (int i = 0; i < kMaxReads && buffer->Read(type, &v) == kBufferOk; ++i) Value_Free(&v);
        Value_Free(&v);
    }
    for (int offset : {-1, 0, 1, 7, 1 << 30}) {
        VMValue v{};
        buffer->Peek(offset, eBufferType_String, &v);
        Value_Free(&v);
        buffer->Peek(offset, eBufferType_F64, &v);
        Value_Free(&v);
    }
}

void ValueReads(IBuffer* buffer)
{
    buffer->Seek(eBufferSeek_Start, 0);
    VMValue v{};
    for (int i = 0; i < kMaxReads && Value_ReadFromBuffer(&v, buffer); ++i) {
        int probe = Buffer_Create(16, eBufferKind_Grow, 1);
        if (IBuffer* out = Buffer_Get(probe)) {
            fuzz::Require(Value_WriteToBuffer(&v, out), "a value read does not write");
            out->Seek(eBufferSeek_Start, 0);
            VMValue back{};
            fuzz::Require(Value_ReadFromBuffer(&back, out), "a value written does not read back");
            Value_Free(&back);
        }
        Buffer_Free(probe);
    }
    Value_Free(&v);
}

void ListRead(IBuffer* buffer)
{
    buffer->Seek(eBufferSeek_Start, 0);
    CVariableList list;
    list.Deserialise(buffer);
}

void GlobalsRead(IBuffer* buffer)
{
    buffer->Seek(eBufferSeek_Start, 0);
    Globals_Load(buffer);
}

void WholeRange(IBuffer* buffer)
{
    VMValue v{};
    buffer->MD5(&v, 0, -1);
    Value_Free(&v);
    buffer->SHA1(&v, 0, -1);
    Value_Free(&v);
    buffer->Base64Encode(&v, 1, -1);
    Value_Free(&v);
    buffer->Save("fuzz.bin", 0, -1);
    int other = Buffer_Create(0, eBufferKind_Grow, 4);
    if (IBuffer* b = Buffer_Get(other)) {
        b->LoadFromFile("fuzz.bin", 3, -1, 5);
        buffer->Copy(2, -1, b, 9);
        b->Resize(3);
    }
    Buffer_Free(other);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return -1;
    fuzz::StartEngine();
    int pick = data[0] & 7;
    int kind = (data[0] >> 3) & 3;  // fixed, grow, wrap, fast
    int alignment = 1 << ((data[0] >> 5) & 7);
    int n = (int)size - 1;
    int handle = Buffer_Create(n, kind, alignment);
    if (IBuffer* buffer = Buffer_Get(handle)) {
        for (int i = 0; i < n; ++i) {
            VMValue byte{};
            Value_SetReal(&byte, data[1 + i]);
            buffer->Write(eBufferType_U8, &byte);
        }
        switch (pick) {
        case 0:
        case 1: TypedReads(buffer); break;
        case 2:
        case 3: ValueReads(buffer); break;
        case 4: ListRead(buffer); break;
        case 5: GlobalsRead(buffer); break;
        default: WholeRange(buffer); break;
        }
    }
    Buffer_Free(handle);
    Globals_Init();
    fuzz::ClearSaveFolder();
    return 0;
}
