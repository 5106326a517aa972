// Vertex formats built by game code (vertex_format_*), and the GL buffer
// objects behind frozen vertex buffers.
#pragma once

#include "Base/Types.h"

struct GLTexture;

// Element usages (the built-in programs know the first four).
enum VertexUsage : u32 {
    VU_Position = 1,
    VU_Colour = 2,
    VU_Normal = 3,
    VU_TexCoord = 4,
};

// Element kinds: bytes 4, 8, 12, 16, 4, 4.
enum VertexElementKind : u32 {
    VK_Float = 1,
    VK_Float2 = 2,
    VK_Float3 = 3,
    VK_Float4 = 4,
    VK_Colour = 5,    // 4 normalised unsigned bytes
    VK_UByte4 = 6,    // 4 unsigned bytes
};

constexpr int kMaxVertexElements = 32;

struct VertexElement {
    u32 offset;
    u32 kind;
    u32 usage;
    u32 bit;        // 1 << position in the format
};

struct VertexGLAttribute {
    u32 type;        // GL type
    u32 components;
    u8 normalised;
    u32 usageIndex;  // how many earlier elements have the same usage
};

// id = 0x1000000 | index in the formats table.
struct VertexFormat {
    u32 id;
    int elementCount;
    VertexElement elements[kMaxVertexElements];
    VertexGLAttribute glAttributes[kMaxVertexElements];
    u32 elementMask;
    u32 stride;
    u32 usageMask;   // bit 0 position, 1 colour, 2 texture coordinate, 3 normal
};

// Bytes of an element kind; 0 outside 1..6.
int VertexFormat_KindSize(u32 kind);
// The format with that id, or null.
VertexFormat* VertexFormat_Find(u32 id);
// Usage mask of a format value: 3 for 16, 7 for 24, 0xF for other fixed
// values, the elements' usages for a VertexFormat (0 for an unknown id).
u32 VertexFormat_UsageMask(u32 format);
void VertexFormat_AddElement(VertexFormat* format, u32 kind, u32 usage, u32 bit);
// Reverses the bytes of every 32-bit word of every element of each vertex.
// A buffer size of 0 or more cuts the count to what fits; with bit 0 of wrap
// byte positions wrap at the buffer size.
void VertexFormat_SwapEndian(const VertexFormat* format, u8* data, int vertexCount, int byteOffset, int bufferSize,
                             int wrap);
// Frees every format and the table; no format is being built afterwards.
void VertexFormat_FreeAll();

// The builder behind the vertex_format_* built-ins (their messages stay with
// the built-ins).
enum VertexFormatAddResult {
    VFA_Added,
    VFA_NotStarted,   // no format is being built
    VFA_TooMany,      // 32 elements already
};
// False when a format is being built already.
bool VertexFormat_Begin();
bool VertexFormat_Building();
VertexFormatAddResult VertexFormat_BuilderAdd(u32 kind, u32 usage);
// Stores the format being built in the first free slot; its id, or -1 when
// none is being built.
s64 VertexFormat_End();
// Frees the format with that id; nothing when none has it.
void VertexFormat_Delete(u32 id);

// The GL side of a frozen vertex buffer.
struct VertexBufferObject {
    int usageFlags;     // bit 1: stream drawing
    u32 glBuffer;       // valid while hasBuffer
    bool hasBuffer;
    u32 format;
    int stride;
    int vertexCount;
    u64 reserved;
};

// All do nothing (Create: false) when buffer objects are not supported.
bool VBO_Create(VertexBufferObject* object, u32 format, int vertexCount, int usageFlags);
void VBO_Upload(VertexBufferObject* object, const void* data, int byteSize);
bool VBO_Exists(const VertexBufferObject* object);
void VBO_Delete(VertexBufferObject* object);
void VBO_Draw(int type, int vertexCount, int unused, u32 format, GLTexture* texture, VertexBufferObject* object);
