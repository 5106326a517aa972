#include "Graphics_API/CommonOpenGL/VertexBatch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Base/Console.h"
#include "Base/Profile.h"
#include "Graphics_API/CommonOpenGL/BuiltInShaders.h"
#include "Graphics_API/CommonOpenGL/GLCheck.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexFormat.h"

namespace {
// Static blocks for the process: no allocation per draw.
alignas(16) u8 s_batchMemory[kBatchBytes];
u16 s_batchIndices[kBatchIndices];

const GLenum kGLModes[7] = {
    GL_TRIANGLES, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN,
};

inline GLenum GLModeOf(int type)
{
    return (type >= 1 && type <= 6) ? kGLModes[type] : GL_TRIANGLES;
}

inline u8* VertexAt(int index)
{
    return g_VertexBatch.memory + (size_t)index * (size_t)g_VertexBatch.stride;
}

// Indices of n quads whose corners start at vertex first.
void WriteQuadIndices(u16* out, int first, int n, QuadSplit split)
{
    for (int q = 0; q < n; ++q, first += 4, out += 6) {
        const u16 k = (u16)first;
        out[0] = k;
        out[1] = (u16)(k + 1);
        out[2] = (u16)(k + 2);
        if (split == QS_Fan) {
            out[3] = (u16)(k + 2);
            out[4] = (u16)(k + 3);
            out[5] = k;
        } else {
            out[3] = (u16)(k + 1);
            out[4] = (u16)(k + 3);
            out[5] = (u16)(k + 2);
        }
    }
}

// Indices of n vertices drawn in order from vertex first.
void WriteRun(u16* out, int first, int n)
{
    for (int i = 0; i < n; ++i) out[i] = (u16)(first + i);
}

// From here on the batch lists its indices: those of what it holds so far
// are written first.
void ListIndices()
{
    VertexBatch& b = g_VertexBatch;
    if (b.indexing == BI_Listed) return;
    if (b.indexing == BI_FanQuads) {
        WriteQuadIndices(b.indices, 0, b.count / 4, QS_Fan);
        b.indexCount = b.count / 4 * 6;
    } else {
        WriteRun(b.indices, 0, b.count);
        b.indexCount = b.count;
    }
    b.indexing = BI_Listed;
}

// Fills the degenerate vertices of the strip join J now that the strip after
// it is written: J repeats the last vertex of the previous strip, the rest the
// first vertex of the next. A join followed by no vertices is dropped.
void FillStripJoin()
{
    VertexBatch& b = g_VertexBatch;
    int j = b.stripJoin;
    int next = (j & 1) ? j + 3 : j + 2;
    b.stripJoin = 0;
    if (b.count <= next) {
        if (b.count > j) b.count = j;
        return;
    }
    size_t stride = (size_t)b.stride;
    std::memcpy(VertexAt(j), VertexAt(j - 1), stride);
    for (int k = j + 1; k < next; ++k) std::memcpy(VertexAt(k), VertexAt(next), stride);
}

void PrintFlushError(int step)
{
    GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        WarningConsole->Output("OpenGL Error: Graphics::Flush(%d): 0x%04X\n", step, (unsigned)error);
}

inline const void* Offset(const void* base, u32 offset)
{
    // Integer arithmetic: base is null when drawing from a buffer object.
    return (const void*)((uintptr_t)base + offset);
}

void SetPointer(int location, int size, GLenum type, bool normalised, int stride, const void* data, u32 offset)
{
    if (location < 0 || size <= 0) return;
    glVertexAttribPointer((GLuint)location, size, type, normalised ? GL_TRUE : GL_FALSE, stride, Offset(data, offset));
}

void DrawBatch();

void SetFormatPointers(const ShaderProgram* program, u32 format, const void* data)
{
    const VertexFormat* vf = VertexFormat_Find(format);
    if (vf == nullptr) return;
    int stride = (int)vf->stride;
    if (program->attribCount == 0) {
        for (int e = 0; e < vf->elementCount; ++e) {
            const VertexElement& el = vf->elements[e];
            int location;
            switch (el.usage) {
            case VU_Position: location = program->position; break;
            case VU_Colour: location = program->colour; break;
            case VU_Normal: location = program->normal; break;
            case VU_TexCoord: location = program->texCoord; break;
            default: continue;
            }
            const VertexGLAttribute& ga = vf->glAttributes[e];
            SetPointer(location, (int)ga.components, ga.type, ga.normalised != 0, stride, data, el.offset);
        }
    } else if (program->attribUsage != nullptr) {
        for (int a = 0; a < program->attribCount; ++a) {
            if (program->attribLocations[a] < 0) continue;
            for (int e = 0; e < vf->elementCount; ++e) {
                if ((int)vf->elements[e].usage != program->attribUsage[a]) continue;
                if ((int)vf->glAttributes[e].usageIndex != program->attribUsageIndex[a]) continue;
                const VertexGLAttribute& ga = vf->glAttributes[e];
                SetPointer(program->attribLocations[a], (int)ga.components, ga.type, ga.normalised != 0, stride, data,
                           vf->elements[e].offset);
                break;
            }
        }
    } else {
        int n = program->attribCount < vf->elementCount ? program->attribCount : vf->elementCount;
        for (int i = 0; i < n; ++i) {
            const VertexGLAttribute& ga = vf->glAttributes[i];
            SetPointer(program->attribLocations[i], (int)ga.components, ga.type, ga.normalised != 0, stride, data,
                       vf->elements[i].offset);
        }
    }
}

}  // namespace

VertexBatch g_VertexBatch = {-1, nullptr, 0, 1, 0, 0, 0, 0, s_batchMemory, BI_None, 0, s_batchIndices, 0, 0, 0, 0, 0, 0, 0};

int VertexBatch_StrideOf(u32 format)
{
    if ((format & kVertexFormatIdBit) == 0) return (int)format;
    const VertexFormat* vf = VertexFormat_Find(format);
    if (vf == nullptr) {
        WarningConsole->Output("Invalid vertex format: 0x%x\n", format);
        return 1;
    }
    return (int)vf->stride;
}

void* Graphics::AllocVerts(int type, GLTexture* texture, u32 format, int n)
{
    VertexBatch& b = g_VertexBatch;
    if (n < 0) return nullptr;
    // Bytes are checked too: a VertexFormat may be wider than 36 bytes.
    int join = (type == PT_TriangleStrip && b.count >= 1) ? 3 : 0;
    bool keep = texture == b.texture && type == b.type && format == b.format && type != PT_LineStrip &&
                type != PT_TriangleFan && b.count + n < kBatchAppendLimit && g_RenderStates.combinedDirty == 0 &&
                !Shader_ProgramChangePending() &&
                (s64)(b.count + join + n) * b.stride <= kBatchBytes;
    if (!keep) {
        Flush();
        b.type = type;
        b.texture = texture;
        b.format = format;
        b.stride = VertexBatch_StrideOf(format);
        if ((s64)n * b.stride > kBatchBytes) {
            WarningConsole->Output("Vertex batch: %d vertices of %d bytes do not fit the batch\n", n, b.stride);
            b.type = -1;
            return nullptr;
        }
    }
    if (type == PT_TriangleStrip) {
        if (b.stripJoin >= 1) FillStripJoin();
        if (b.count >= 1) {
            b.stripJoin = b.count;
            b.count += (b.count & 1) ? 3 : 2;
        }
    }
    if (type == PT_TriangleList && b.indexing != BI_None) {
        ListIndices();
        WriteRun(b.indices + b.indexCount, b.count, n);
        b.indexCount += n;
    }
    void* p = VertexAt(b.count);
    b.count += n;
    return p;
}

void* Graphics::AllocQuads(GLTexture* texture, u32 format, int n, QuadSplit split)
{
    VertexBatch& b = g_VertexBatch;
    if (n < 0) return nullptr;
    const int verts = n <= kBatchQuadLimit ? n * 4 : kBatchCapacity;
    bool keep = texture == b.texture && b.type == PT_TriangleList && format == b.format &&
                b.count + verts < kBatchAppendLimit && g_RenderStates.combinedDirty == 0 &&
                !Shader_ProgramChangePending() && (s64)(b.count + verts) * b.stride <= kBatchBytes;
    if (!keep) {
        Flush();
        b.type = PT_TriangleList;
        b.texture = texture;
        b.format = format;
        b.stride = VertexBatch_StrideOf(format);
        if (verts >= kBatchAppendLimit || (s64)verts * b.stride > kBatchBytes) {
            WarningConsole->Output("Vertex batch: %d quads of %d-byte vertices do not fit the batch\n", n, b.stride);
            b.type = -1;
            return nullptr;
        }
    }
    if (b.count == 0) {
        b.indexing = split == QS_Fan ? BI_FanQuads : BI_Listed;
        b.indexCount = 0;
    }
    if (b.indexing != BI_FanQuads || split != QS_Fan) {
        ListIndices();
        WriteQuadIndices(b.indices + b.indexCount, b.count, n, split);
        b.indexCount += n * 6;
    }
    void* p = VertexAt(b.count);
    b.count += verts;
    return p;
}

bool Graphics::SubmitVerts(int type, GLTexture* texture, u32 format, const void* data, int n)
{
    if (n < 1 || data == nullptr) return false;
    void* p = (s64)n * VertexBatch_StrideOf(format) <= kBatchBytes ? AllocVerts(type, texture, format, n) : nullptr;
    if (p != nullptr) {
        std::memcpy(p, data, (size_t)n * (size_t)g_VertexBatch.stride);
        return true;
    }
    Flush();
    SetTextureStage(g_VertexBatch.textureStage, texture);
    VertexBatch_Draw(type, n, data, format);
    PrintFlushError(3);
    g_VertexBatch.flushCount++;
    return true;
}

void Graphics::Flush()
{
    VertexBatch& b = g_VertexBatch;
    if (b.type != -1) {
        ProfileZone zone(eZone_GraphicsFlush);
        if (b.type == PT_TriangleStrip && b.stripJoin >= 1) FillStripJoin();
        PrintFlushError(1);
        SetTextureStage(b.textureStage, b.texture);
        PrintFlushError(2);
        DrawBatch();
        PrintFlushError(3);
        b.count = 0;
        b.type = -1;
        b.stripJoin = 0;
        b.indexing = BI_None;
        b.indexCount = 0;
        b.flushCount++;
    }
    g_RenderStates.Apply();
    Shader_ApplyPending();
}

namespace {

// The program for the format made current with its attribute pointers into
// data (offsets into the bound array buffer when data is null); null when
// there is none.
const ShaderProgram* BindVertices(u32 format, const void* data)
{
    const ShaderProgram* program = Shader_BindForFormat(format);
    if (program == nullptr) return nullptr;
    if (format == kFormatTextured) {
        SetPointer(program->position, 3, GL_FLOAT, false, 24, data, 0);
        SetPointer(program->colour, 4, GL_UNSIGNED_BYTE, true, 24, data, 12);
        SetPointer(program->texCoord, 2, GL_FLOAT, false, 24, data, 16);
    } else if (format == kFormatColour) {
        SetPointer(program->position, 3, GL_FLOAT, false, 16, data, 0);
        SetPointer(program->colour, 4, GL_UNSIGNED_BYTE, true, 16, data, 12);
    } else if ((format & kVertexFormatIdBit) == 0) {
        SetPointer(program->position, 3, GL_FLOAT, false, 36, data, 0);
        SetPointer(program->normal, 3, GL_FLOAT, false, 36, data, 12);
        SetPointer(program->colour, 4, GL_UNSIGNED_BYTE, true, 36, data, 24);
        SetPointer(program->texCoord, 2, GL_FLOAT, false, 36, data, 28);
    } else {
        SetFormatPointers(program, format, data);
    }
    return program;
}

// The fan quads' indices for at least quads quads, in a buffer of their own:
// a power of two from 256 quads up to a full batch, so that a scene of few
// quads does not write and upload a full batch's indices.
void MakeQuadIndexBuffer(int quads)
{
    VertexBatch& b = g_VertexBatch;
    int size = std::max(b.quadIndexQuads, 256);
    while (size < quads && size < kBatchQuads) size *= 2;
    size = std::min(size, kBatchQuads);
    if (b.quadIndexBuffer == 0) glGenBuffers(1, &b.quadIndexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.quadIndexBuffer);
    WriteQuadIndices(b.indices, 0, size, QS_Fan);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)sizeof(u16) * 6 * size, b.indices, GL_STATIC_DRAW);
    b.quadIndexQuads = size;
}

// The size of a stream buffer's store that holds need bytes: a power of two
// from 64 KB up to most, never smaller than the store it has. Every orphan
// of a store is of one size once a scene's flushes have reached it (a driver
// can hand back a free one without allocating), and a scene of few vertices
// does not have the driver allocate and clear a full batch's store.
int StoreBytes(int have, s64 need, int most)
{
    int size = have > 0 ? have : 65536;
    while (size < need && size < most) size *= 2;
    return std::min(size, most);
}

// Batches up to this size are drawn from the batch's memory: the driver
// copies them into a stream of its own without allocating. Larger ones go
// through the batch's buffers, whose stores are orphaned at each flush: an
// allocation a flush that a few small draws do not repay (a frame of many
// small draws ran many times slower).
constexpr s64 kClientBatchBytes = 64 * 1024;

// Draws the collected vertices (and listed indices): one GL draw.
void DrawBatch()
{
    VertexBatch& b = g_VertexBatch;
    if (b.vertexBuffer == 0) {
        glGenBuffers(1, &b.vertexBuffer);
        glGenBuffers(1, &b.indexBuffer);
    }
    if (b.indexing == BI_FanQuads && b.count / 4 > b.quadIndexQuads) MakeQuadIndexBuffer(b.count / 4);
    const s64 bytes = (s64)b.count * b.stride;
    const bool streamed = bytes > kClientBatchBytes;
    glBindBuffer(GL_ARRAY_BUFFER, streamed ? b.vertexBuffer : 0);
    if (BindVertices(b.format, streamed ? nullptr : b.memory) != nullptr) {
        if (g_GLApplied.depthTest || g_GLApplied.stencilTest) GR_NeedDepthStencil();
        if (streamed) {
            // The driver need not wait for the last draw.
            b.vertexStore = StoreBytes(b.vertexStore, bytes, kBatchBytes);
            glBufferData(GL_ARRAY_BUFFER, b.vertexStore, nullptr, GL_STREAM_DRAW);
            glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)bytes, b.memory);
        }
        if (b.type == PT_TriangleList && b.indexing == BI_FanQuads) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.quadIndexBuffer);
            glDrawElements(GL_TRIANGLES, b.count / 4 * 6, GL_UNSIGNED_SHORT, nullptr);
        } else if (b.type == PT_TriangleList && b.indexing == BI_Listed) {
            const s64 indexBytes = (s64)sizeof(u16) * b.indexCount;
            if (streamed || indexBytes > kClientBatchBytes) {
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.indexBuffer);
                b.indexStore = StoreBytes(b.indexStore, indexBytes, (int)sizeof(u16) * kBatchIndices);
                glBufferData(GL_ELEMENT_ARRAY_BUFFER, b.indexStore, nullptr, GL_STREAM_DRAW);
                glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, (GLsizeiptr)indexBytes, b.indices);
                glDrawElements(GL_TRIANGLES, b.indexCount, GL_UNSIGNED_SHORT, nullptr);
            } else {
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
                glDrawElements(GL_TRIANGLES, b.indexCount, GL_UNSIGNED_SHORT, b.indices);
            }
        } else {
            glDrawArrays(GLModeOf(b.type), 0, b.count);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        b.glDraws++;
        Shader_DisableAttribArrays();
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace

void VertexBatch_Draw(int type, int count, const void* data, u32 format)
{
    if (BindVertices(format, data) == nullptr) return;
    if (g_GLApplied.depthTest || g_GLApplied.stencilTest) GR_NeedDepthStencil();
    glDrawArrays(GLModeOf(type), 0, count);
    g_VertexBatch.glDraws++;
    Shader_DisableAttribArrays();
}

void VertexBatch_Reset()
{
    g_VertexBatch.type = -1;
    g_VertexBatch.count = 0;
    g_VertexBatch.stripJoin = 0;
    g_VertexBatch.indexing = BI_None;
    g_VertexBatch.indexCount = 0;
    // The GL buffers belonged to the context of an earlier view: the next
    // draw makes its own (a draw that bound the old names drew from none).
    g_VertexBatch.vertexBuffer = g_VertexBatch.indexBuffer = g_VertexBatch.quadIndexBuffer = 0;
    g_VertexBatch.quadIndexQuads = g_VertexBatch.vertexStore = g_VertexBatch.indexStore = 0;
}

void VertexBatch_ReturnVerts(int n)
{
    VertexBatch& b = g_VertexBatch;
    b.count -= n;
    if (b.count < 0) b.count = 0;
    // The request given back listed its vertices in order.
    if (b.indexing == BI_Listed) {
        b.indexCount -= n;
        if (b.indexCount < 0) b.indexCount = 0;
    }
}

int VertexBatch_Capacity()
{
    return kBatchCapacity;
}

void VertexBatch_ForgetTexture(const GLTexture* texture)
{
    if (g_VertexBatch.texture == texture) g_VertexBatch.texture = nullptr;
}
