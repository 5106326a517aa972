/*
 * Keeps recorded 3D primitives in three vertex lists and draws them back on demand. AddPrimitives
 * unrolls strips and fans into plain lists and appends the result to the triangle, line or point
 * list. A change to the triangles or their colours frees the GL buffers, and the next Draw
 * rebuilds them from the triangle list in chunks of kRecorderBufferVertices. Draw adds a
 * translation to the world matrix, draws the triangles from those buffers and sends lines and
 * points through the vertex batch in capacity-sized pieces. It then restores the matrix and
 * texture repeat.
 */
#include "Graphics_API/GraphicsRecorder.h"

#include <climits>
#include <cstring>
#include <initializer_list>

#include "Base/MemoryManager.h"
#include "Graphics_API/CommonOpenGL/GLCheck.h"
#include "Graphics_API/CommonOpenGL/Graphics_Matrix.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"

namespace {

// The most vertices one memory-manager block holds.
constexpr int kMaxListVertices = INT_MAX / (int)sizeof(RecorderVertex);

// Vertices a primitive of n vertices adds to its list.
int ListVerticesOf(int type, int n)
{
    // A line strip of 5 vertices gives 4 segments, or 8 vertices; a triangle strip or fan of 5
    // gives 3 triangles, or 9 vertices. Too few vertices give 0, and AddPrimitives then returns
    // early.
    switch (type) {
    case PT_LineStrip: return n < 2 ? 0 : 2 * (n - 1);
    case PT_TriangleStrip:
    case PT_TriangleFan: return n < 3 ? 0 : 3 * (n - 2);
    default: return n;
    }
}

// Copies pieces of at most the batch's capacity (rounded down to a multiple
// of unit) into the batch as primitives of type.
void SubmitInPieces(int type, GLTexture* texture, const RecorderVertex* v, int count, int unit)
{
    // Rounding to a multiple of unit keeps both vertices of a line in the same piece; a capacity
    // of 1001 with unit 2 gives pieces of 1000.
    int piece = VertexBatch_Capacity() / unit * unit;
    for (int done = 0; done < count; done += piece) {
        int n = count - done < piece ? count - done : piece;
        void* p = Graphics::AllocVerts(type, texture, kFormatRecorder, n);
        // When allocation fails, the rest of the primitives are dropped undrawn.
        if (p == nullptr) return;
        std::memcpy(p, v + done, (size_t)n * sizeof(RecorderVertex));
    }
}

}  // namespace

// ---- Lists ----

RecorderVertex* RecorderVertexList::Extend(int n)
{
    // Written as n > max - count so that the test itself cannot overflow; count + n is then at
    // most kMaxListVertices.
    if (n < 0 || n > kMaxListVertices - count) return nullptr;
    int needed = count + n;
    if (needed > capacity) {
        // An empty list starts at n; otherwise the size doubles and is clamped at
        // kMaxListVertices. For example, capacity 4 needing 9 goes to 8, then 16.
        int size = capacity == 0 ? n : capacity;
        while (size < needed) size = size > kMaxListVertices / 2 ? kMaxListVertices : size * 2;
        RecorderVertex* block = (RecorderVertex*)MEM_ALLOC_RAW((size_t)size * sizeof(RecorderVertex));
        if (count > 0) std::memcpy(block, data, (size_t)count * sizeof(RecorderVertex));
        // The old block is freed, so a pointer returned earlier is valid only until the next
        // growth.
        MEM_FREE(data);
        data = block;
        capacity = size;
    }
    RecorderVertex* at = data + count;
    count = needed;
    return at;
}

void RecorderVertexList::FitToCount()
{
    // An already exact block is kept; an empty list ends with data null and capacity 0.
    if (capacity == count) return;
    RecorderVertex* block = nullptr;
    if (count > 0) {
        block = (RecorderVertex*)MEM_ALLOC_RAW((size_t)count * sizeof(RecorderVertex));
        std::memcpy(block, data, (size_t)count * sizeof(RecorderVertex));
    }
    MEM_FREE(data);
    data = block;
    capacity = count;
}

void RecorderVertexList::Free()
{
    MEM_FREE(data);
    data = nullptr;
    count = capacity = 0;
}

// ---- The recorder ----

GraphicsRecorder::~GraphicsRecorder()
{
    // The GL buffers are deleted first; then each list releases its block.
    FreeBuffers();
    triangles.Free();
    lines.Free();
    points.Free();
}

void GraphicsRecorder::AddPrimitives(int type, int n, const RecorderVertex* v)
{
    // A zero result (too few vertices) or a null array adds nothing.
    int added = ListVerticesOf(type, n);
    if (added <= 0 || v == nullptr) return;
    // Line lists and strips go to lines, types from PT_TriangleList through PT_TriangleFan go to
    // triangles, and everything else goes to points.
    RecorderVertexList& list = (type == PT_LineList || type == PT_LineStrip) ? lines
                               : (type >= PT_TriangleList && type <= PT_TriangleFan) ? triangles
                                                                                     : points;
    RecorderVertex* out = list.Extend(added);
    if (out == nullptr) return;
    // Uploaded buffers no longer match the triangle list, so they are dropped for the next Draw to
    // rebuild; lines and points have no buffers.
    if (&list == &triangles) FreeBuffers();
    switch (type) {
    case PT_LineStrip:
        for (int i = 0; i + 1 < n; ++i) {
            *out++ = v[i];
            *out++ = v[i + 1];
        }
        break;
    case PT_TriangleStrip:
        // For a strip 0,1,2,3 this writes 0,1,2 and then 3,2,1.
        for (int i = 0; i + 2 < n; ++i) {
            // Every other triangle reversed keeps the strip's winding.
            bool even = (i & 1) == 0;
            *out++ = v[even ? i : i + 2];
            *out++ = v[i + 1];
            *out++ = v[even ? i + 2 : i];
        }
        break;
    case PT_TriangleFan:
        // A fan 0..4 gives 0,1,2 then 0,2,3 then 0,3,4.
        for (int i = 1; i + 1 < n; ++i) {
            *out++ = v[0];
            *out++ = v[i];
            *out++ = v[i + 1];
        }
        break;
    default:
        // Here added equals n, so the vertices are copied as given.
        std::memcpy(out, v, (size_t)n * sizeof(RecorderVertex));
        break;
    }
}

void GraphicsRecorder::Recolour(u32 colour)
{
    // A key with the mark bit set matches no recolourable vertex, so nothing changes.
    if (colourKey & kExplicitColourMark) return;
    // The mark is cleared so that recoloured vertices still count as taking the draw colour and
    // match the key next time.
    u32 c = colour & ~kExplicitColourMark;
    for (RecorderVertexList* list : {&triangles, &lines, &points})
        for (int i = 0; i < list->count; ++i)
            if (list->data[i].colour == colourKey) list->data[i].colour = c;
    // The uploaded triangle data holds the old colours, so the buffers are dropped.
    FreeBuffers();
    colourKey = c;
}

void GraphicsRecorder::FreeBuffers()
{
    // With bufferCount 0 no GL call is made, so this can run before any buffers exist.
    for (int i = 0; i < bufferCount; ++i) glDeleteBuffers(1, &buffers[i].glBuffer);
    MEM_FREE(buffers);
    buffers = nullptr;
    bufferCount = 0;
}

void GraphicsRecorder::MakeBuffers()
{
    FreeBuffers();
    // Trims the triangle block to count before uploading from it.
    triangles.FitToCount();
    int count = triangles.count;
    if (count == 0) return;
    // Ceiling division: 2,500,000 vertices give three buffers of 999999, 999999 and 500002.
    bufferCount = (count + kRecorderBufferVertices - 1) / kRecorderBufferVertices;
    buffers = (RecorderBuffer*)MEM_ALLOC((size_t)bufferCount * sizeof(RecorderBuffer));
    for (int i = 0; i < bufferCount; ++i) {
        int first = i * kRecorderBufferVertices;
        int n = count - first < kRecorderBufferVertices ? count - first : kRecorderBufferVertices;
        RecorderBuffer& b = buffers[i];
        b.count = n;
        glGenBuffers(1, &b.glBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, b.glBuffer);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)n * (GLsizeiptr)sizeof(RecorderVertex), triangles.data + first,
                     GL_STATIC_DRAW);
    }
    // Unbinds so later array-buffer use does not pick up the last upload.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GraphicsRecorder::Draw(float x, float y, float z)
{
    float kept[16], translation[16], world[16];
    // The caller's world matrix is kept here and restored at the end.
    GR_Matrix_Get(MK_World, kept);
    Matrix_Identity(translation);
    // These are the translation slots of the 16-float matrix.
    translation[12] = x;
    translation[13] = y;
    translation[14] = z;
    Matrix_Multiply(world, translation, kept);
    GR_Matrix_Set(MK_World, world);
    GR_MarkViewBoundsDirty();

    bool repeat = GR_GetTextureRepeat();
    GR_SetTextureRepeat(1);
    // Empties the vertex batch before the recorder binds its own buffers.
    Graphics::Flush();

    if (triangles.count > 0) {
        // Buffers exist unless AddPrimitives, Recolour or FreeBuffers freed them since the last
        // draw.
        if (bufferCount == 0) MakeBuffers();
        SetTextureStage(g_VertexBatch.textureStage, texture);
        for (int i = 0; i < bufferCount; ++i) {
            glBindBuffer(GL_ARRAY_BUFFER, buffers[i].glBuffer);
            // Draws from the bound buffer; no client vertex data is passed.
            VertexBatch_Draw(PT_TriangleList, buffers[i].count, nullptr, kFormatRecorder);
            // Each buffer drawn counts as one batch flush.
            g_VertexBatch.flushCount++;
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    // A last odd line vertex is not drawn.
    if (lines.count >= 2) SubmitInPieces(PT_LineList, texture, lines.data, lines.count & ~1, 2);
    if (points.count > 0) SubmitInPieces(PT_PointList, texture, points.data, points.count, 1);

    // Draws the submitted pieces while the translated matrix and texture repeat are still in
    // place.
    Graphics::Flush();
    GR_SetTextureRepeat(repeat ? 1 : 0);
    GR_Matrix_Set(MK_World, kept);
    GR_MarkViewBoundsDirty();
}
