/*
 * Keeps a table of user-defined vertex layouts and handles GL vertex buffer objects. A layout is
 * built one element at a time between VertexFormat_Begin and VertexFormat_End. Each element is
 * packed right after the previous one and gets its own bit. End stores the layout in the first
 * free slot, and the slot number with kVertexFormatIdBit becomes the id that VertexFormat_Find
 * resolves. The batch code reads a found format's elements and glAttributes to set attribute
 * pointers, and VBO_Draw draws a buffer through the batch's draw path after flushing the batch.
 */
#include "Graphics_API/CommonOpenGL/VertexFormat.h"

#include "Base/MemoryManager.h"
#include "Graphics_API/CommonOpenGL/GLCheck.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"

namespace {

// The formats table: a deleted format leaves a null slot for reuse.
VertexFormat** s_formats = nullptr;
int s_formatCount = 0;

// The format being built, and the bit its next element gets (0 after 32).
VertexFormat* s_building = nullptr;
u32 s_nextBit = 0;

// Per element kind: its bytes in a vertex, the 4-byte words SwapEndian reverses, and the GL type,
// component count and normalisation of its attribute.
struct KindInfo {
    int bytes;
    int words;
    GLenum type;
    int components;
    bool normalised;
};

// Row 0 serves every kind outside 1..6, with no bytes and no words, so such an element adds
// nothing to the stride.
const KindInfo kKinds[7] = {
    {0, 0, GL_FLOAT, 0, false},
    {4, 1, GL_FLOAT, 1, false},
    {8, 2, GL_FLOAT, 2, false},
    {12, 3, GL_FLOAT, 3, false},
    {16, 4, GL_FLOAT, 4, false},
    {4, 1, GL_UNSIGNED_BYTE, 4, true},
    {4, 1, GL_UNSIGNED_BYTE, 4, false},
};

inline const KindInfo& Kind(u32 kind)
{
    return kKinds[(kind >= 1 && kind <= 6) ? kind : 0];
}

u32 UsageBit(u32 usage)
{
    switch (usage) {
    case VU_Position: return 1;
    case VU_Colour: return 2;
    case VU_TexCoord: return 4;
    case VU_Normal: return 8;
    default: return 0;
    }
}

void BuildGLAttributes(VertexFormat* format)
{
    for (int e = 0; e < format->elementCount; ++e) {
        const KindInfo& k = Kind(format->elements[e].kind);
        VertexGLAttribute& a = format->glAttributes[e];
        a.type = k.type;
        a.components = (u32)k.components;
        a.normalised = k.normalised ? 1 : 0;
        a.usageIndex = 0;
        // usageIndex counts earlier elements of the same usage, so a second texture-coordinate
        // element gets 1, which SetFormatPointers matches against a program's attribUsageIndex.
        for (int p = 0; p < e; ++p)
            if (format->elements[p].usage == format->elements[e].usage) a.usageIndex++;
    }
}

}  // namespace

int VertexFormat_KindSize(u32 kind)
{
    return Kind(kind).bytes;
}

VertexFormat* VertexFormat_Find(u32 id)
{
    if (id < kVertexFormatIdBit) return nullptr;
    u32 index = id & 0xFFFFFF;
    if (index >= (u32)s_formatCount) return nullptr;
    VertexFormat* format = s_formats[index];
    // The id compare rejects an id with other high bits set, e.g. 0x3000005 against slot 5, whose
    // format has id 0x1000005.
    return (format != nullptr && format->id == id) ? format : nullptr;
}

u32 VertexFormat_UsageMask(u32 format)
{
    // 16 holds position and colour (1|2), 24 adds texture coordinates (4), and any other value
    // without the id bit counts as the 36-byte layout with all four.
    if (format == kFormatColour) return 3;
    if (format == kFormatTextured) return 7;
    if ((format & kVertexFormatIdBit) == 0) return 0xF;
    const VertexFormat* vf = VertexFormat_Find(format);
    return vf != nullptr ? vf->usageMask : 0;
}

void VertexFormat_AddElement(VertexFormat* format, u32 kind, u32 usage, u32 bit)
{
    // A format already at kMaxVertexElements drops the element silently.
    if (format->elementCount >= kMaxVertexElements) return;
    // Elements have no padding: kinds 3 then 5 give offsets 0 and 12 and a stride of 16.
    u32 offset = 0;
    for (int e = 0; e < format->elementCount; ++e) offset += (u32)Kind(format->elements[e].kind).bytes;
    VertexElement& el = format->elements[format->elementCount++];
    el.offset = offset;
    el.kind = kind;
    el.usage = usage;
    el.bit = bit;
    format->elementMask |= bit;
    format->stride = offset + (u32)Kind(kind).bytes;
    format->usageMask |= UsageBit(usage);
}

void VertexFormat_SwapEndian(const VertexFormat* format, u8* data, int vertexCount, int byteOffset, int bufferSize,
                             int wrap)
{
    if (format == nullptr || data == nullptr || format->stride == 0 || vertexCount < 1) return;
    bool wraps = (wrap & 1) != 0 && bufferSize > 0;
    // A negative bufferSize skips the clamp. Otherwise only whole vertices that fit are swapped:
    // with bufferSize 100, byteOffset 40 and stride 24, 60 bytes of room hold 2 vertices. When
    // wrapping, the whole buffer counts as room and positions wrap modulo bufferSize.
    if (bufferSize >= 0) {
        int room = wraps ? bufferSize : bufferSize - byteOffset;
        int fits = room > 0 ? room / (int)format->stride : 0;
        if (vertexCount > fits) vertexCount = fits;
    }
    for (int v = 0; v < vertexCount; ++v) {
        s64 base = (s64)byteOffset + (s64)v * format->stride;
        for (int e = 0; e < format->elementCount; ++e) {
            const VertexElement& el = format->elements[e];
            for (int w = 0; w < Kind(el.kind).words; ++w) {
                s64 pos[4];
                for (int i = 0; i < 4; ++i) {
                    pos[i] = base + el.offset + w * 4 + i;
                    if (wraps) pos[i] %= bufferSize;
                }
                u8 b0 = data[pos[0]], b1 = data[pos[1]];
                data[pos[0]] = data[pos[3]];
                data[pos[1]] = data[pos[2]];
                data[pos[2]] = b1;
                data[pos[3]] = b0;
            }
        }
    }
}

void VertexFormat_FreeAll()
{
    for (int i = 0; i < s_formatCount; ++i) {
        VertexFormat* format = s_formats[i];
        if (format == nullptr) continue;
        // A format can fill several slots; all of them are cleared before it is freed, so later
        // iterations skip it and it is freed once.
        for (int j = i; j < s_formatCount; ++j)
            if (s_formats[j] == format) s_formats[j] = nullptr;
        MEM_FREE(format);
    }
    MEM_FREE(s_formats);
    s_formats = nullptr;
    s_formatCount = 0;
    MEM_FREE(s_building);
    s_building = nullptr;
    s_nextBit = 0;
}

bool VertexFormat_Begin()
{
    // Only one format is built at a time; a second Begin fails until End.
    if (s_building != nullptr) return false;
    s_building = (VertexFormat*)MEM_ALLOC(sizeof(VertexFormat));
    s_nextBit = 1;
    return true;
}

bool VertexFormat_Building()
{
    return s_building != nullptr;
}

VertexFormatAddResult VertexFormat_BuilderAdd(u32 kind, u32 usage)
{
    if (s_building == nullptr) return VFA_NotStarted;
    // s_nextBit reaches 0 once 32 elements have shifted it out of the word.
    if (s_nextBit == 0) return VFA_TooMany;
    VertexFormat_AddElement(s_building, kind, usage, s_nextBit);
    s_nextBit <<= 1;
    return VFA_Added;
}

s64 VertexFormat_End()
{
    if (s_building == nullptr) return -1;
    int slot = 0;
    while (slot < s_formatCount && s_formats[slot] != nullptr) ++slot;
    if (slot == s_formatCount) {
        s_formats = (VertexFormat**)MEM_REALLOC(s_formats, (s_formatCount + 1) * sizeof(VertexFormat*));
        s_formats[s_formatCount++] = nullptr;
    }
    VertexFormat* format = s_building;
    format->id = kVertexFormatIdBit | (u32)slot;
    BuildGLAttributes(format);
    s_formats[slot] = format;
    s_building = nullptr;
    s_nextBit = 0;
    return format->id;
}

void VertexFormat_Delete(u32 id)
{
    for (int i = 0; i < s_formatCount; ++i) {
        VertexFormat* format = s_formats[i];
        if (format == nullptr || format->id != id) continue;
        for (int j = 0; j < s_formatCount; ++j)
            if (s_formats[j] == format) s_formats[j] = nullptr;
        MEM_FREE(format);
        return;
    }
}

// ---- Buffer objects ----

bool VBO_Create(VertexBufferObject* object, u32 format, int vertexCount, int usageFlags)
{
    if (object == nullptr || !g_GLCaps.vbo) return false;
    object->format = format;
    object->stride = VertexBatch_StrideOf(format);
    object->vertexCount = vertexCount;
    object->usageFlags = usageFlags;
    object->reserved = 0;
    if (object->hasBuffer) glDeleteBuffers(1, &object->glBuffer);
    glGenBuffers(1, &object->glBuffer);
    // hasBuffer holds only when GL reports no error after generating the buffer.
    object->hasBuffer = GL_CHECK("VBO_Create") == GL_NO_ERROR;
    return object->hasBuffer;
}

void VBO_Upload(VertexBufferObject* object, const void* data, int byteSize)
{
    if (!VBO_Exists(object) || byteSize < 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, object->glBuffer);
    // The usageFlags bit of value 2 selects a stream store, otherwise a static one.
    glBufferData(GL_ARRAY_BUFFER, byteSize, data, (object->usageFlags & 2) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GL_CHECK("VBO_Upload");
}

bool VBO_Exists(const VertexBufferObject* object)
{
    return g_GLCaps.vbo && object != nullptr && object->hasBuffer;
}

void VBO_Delete(VertexBufferObject* object)
{
    if (!VBO_Exists(object)) return;
    glDeleteBuffers(1, &object->glBuffer);
    object->glBuffer = 0;
    object->hasBuffer = false;
}

void VBO_Draw(int type, int vertexCount, int, u32 format, GLTexture* texture, VertexBufferObject* object)
{
    if (!VBO_Exists(object) || vertexCount < 1) return;
    // Flushing first draws what the batch collected earlier and applies pending states and the
    // shader program.
    Graphics::Flush();
    SetTextureStage(g_VertexBatch.textureStage, texture);
    glBindBuffer(GL_ARRAY_BUFFER, object->glBuffer);
    // With null data, the attribute pointers are offsets into the array buffer bound above.
    VertexBatch_Draw(type, vertexCount, nullptr, format);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    g_VertexBatch.flushCount++;
}
