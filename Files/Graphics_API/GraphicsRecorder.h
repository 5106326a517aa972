// The primitive recorder: 3D primitives kept as plain vertex lists so that
// they can be drawn again and again. Models keep one per texture they were
// drawn with. Triangles are uploaded once into static GL array buffers of at
// most kRecorderBufferVertices vertices and drawn from there; lines and
// points go through the vertex batch on every draw.
//
// The colour mark: bit 0 of a vertex's red byte is 0 when the vertex took
// the draw colour (bit 0 cleared) and 1 when its colour was given; a
// recolouring changes only the first kind.
#pragma once

#include "Base/Types.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"

struct GLTexture;

constexpr int kRecorderBufferVertices = 999999;
constexpr u32 kExplicitColourMark = 1;

// A growable list of vertices in a memory-manager block.
struct RecorderVertexList {
    RecorderVertex* data = nullptr;
    int count = 0;
    int capacity = 0;

    // Room for n more vertices (the block doubles); null when the list would
    // outgrow what one block can hold.
    RecorderVertex* Extend(int n);
    // The block cut to exactly count vertices.
    void FitToCount();
    void Free();
};

struct RecorderBuffer {
    u32 glBuffer;
    int count;
};

class GraphicsRecorder {
public:
    GraphicsRecorder() = default;
    GraphicsRecorder(const GraphicsRecorder&) = delete;
    GraphicsRecorder& operator=(const GraphicsRecorder&) = delete;
    ~GraphicsRecorder();

    // Appends n vertices of a PrimitiveType: strips and fans become lists,
    // point lists and unknown types go to the points.
    void AddPrimitives(int type, int n, const RecorderVertex* v);
    // Gives every vertex that took the draw colour (its colour equals the
    // key) the new colour with bit 0 cleared, which becomes the key; the
    // triangles are uploaded again at the next draw. Nothing when the key has
    // bit 0 set.
    void Recolour(u32 colour);
    // Draws everything recorded, translated by x, y, z (the world matrix
    // comes back afterwards), with texture repeat on.
    void Draw(float x, float y, float z);
    // Releases the GL buffers; the next draw makes them again.
    void FreeBuffers();

    GraphicsRecorder* next = nullptr;   // the owning model's list
    GraphicsRecorder* prev = nullptr;
    u32 colourKey = 0;                  // the draw colour default vertices carry; 0 none
    s64 textureKey = -1;                // the texture value it was built for
    GLTexture* texture = nullptr;       // drawn with; null for none
    RecorderVertexList triangles;
    RecorderVertexList lines;
    RecorderVertexList points;
    RecorderBuffer* buffers = nullptr;  // memory-manager block, bufferCount entries
    int bufferCount = 0;

private:
    void MakeBuffers();
};
