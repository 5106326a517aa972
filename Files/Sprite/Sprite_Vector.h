// Vector frames (kind-1 sprites): the data read from a kind-1 SPRT record
// (from its offset 72) or a ".vxs" file, their textures and their drawing.
//
// The data, little-endian 32-bit words (f32: IEEE single; colours with red in
// the low byte); shape points, fringe offsets and matrices in twentieths of a
// pixel, extents read in twentieths and held in pixels:
//   header H; bit 31 set: tables length L = H & 0x7FFFFFFF, then version V;
//     else L = H and V = 4. L bytes of JPEG tables, padded to 4.
//   definition count S, S definitions by kind:
//     1 shape:  id, 4 kept words, part count, parts
//     2 bitmap: id, format 0..9, width, height, lengths A, B, C, the blocks
//               back to back padded to 4
//     other:    id (an empty entry)
//   timeline: kept word, frame count F, minimum x, maximum x, minimum y,
//     maximum y, mask count M, mask width, mask height
//   F frames: placement count, 4 extents, placements of 25 words (present,
//     definition, depth, clip depth, 4 multipliers (256 = 1), 4 offsets,
//     4 extents, matrix a c tx b d ty, 3 kept words)
//   M masks: byte length, run bytes (bit 7 the value, bits 0-6 the length
//     - 1) filling width x height row by row, padded to 4.
// A part: fill count, line colour count, mesh count, fills (1 solid: colour;
// 2 gradient: shape, matrix, 3 kept, stop count, stops (ratio, colour);
// 3 bitmap: mode, bitmap id, matrix, 3 kept; other: the kind word alone),
// line colours, meshes. A mesh: a header of 8 (V <= 4), 10 (V = 5) or 12
// words (kept, fill index, line index, fill points P, edge pairs Q, fill
// triangles T, line points P2, line triangles T2 [, fill fringe edges E,
// fill fringe offsets O [, line fringe edges E2, line fringe offsets O2]]),
// then the points, pairs, triangles, line points, line triangles, fringe
// edges and offsets in that order.
//
// Every count and length is checked against the bytes left and every index
// against its table: bad data refuse the whole load.
#pragma once

#include <vector>

#include "Base/Types.h"

struct GLTexture;

enum VectorDefinitionKind : u32 {
    VD_EMPTY = 0,
    VD_SHAPE = 1,
    VD_BITMAP = 2,
};

enum VectorFillKind : u32 {
    VF_ABSENT = 0,
    VF_SOLID = 1,
    VF_GRADIENT = 2,
    VF_BITMAP = 3,
};

enum VectorGradientShape : u32 {
    VG_LINEAR = 0,
    VG_RADIAL = 1,
};

// Bitmap formats of a bitmap definition.
enum VectorBitmapFormat : u32 {
    VB_JPEG_SHARED_TABLES = 0,
    VB_JPEG = 1,
    VB_JPEG_ALPHA = 2,
    VB_PNG = 3,
    VB_GIF = 4,
    VB_PALETTE = 5,
    VB_RAW = 6,
    VB_RAW_2 = 7,
    VB_PALETTE_2 = 8,
    VB_RAW_3 = 9,
};

struct VectorGradientStop {
    int ratio;  // 0..255
    u32 colour;
};

struct VectorFill {
    u32 kind = VF_ABSENT;
    u32 colour = 0;                 // solid
    u32 gradientShape = VG_LINEAR;  // gradient
    u32 mode = 0;                   // bitmap: 0 and 2 repeat, others clamp
    u32 bitmapId = 0;
    int bitmap = -1;                // the bitmap's definition index, -1 none
    float matrix[6] = {1, 0, 0, 0, 1, 0};  // a c tx b d ty
    u32 kept[3] = {0, 0, 0};
    std::vector<VectorGradientStop> stops;
    int textureId = -1;             // the gradient's texture
    GLTexture* texture = nullptr;
};

struct VectorMesh {
    u32 kept = 0;
    int fill = -1, line = -1;        // indexes in the part, -1 none
    std::vector<float> points;       // x, y pairs
    std::vector<u32> edgePairs;      // read and kept
    std::vector<u16> triangles;
    std::vector<float> linePoints;
    std::vector<u16> lineTriangles;
    std::vector<u16> fringeEdges;    // point index pairs
    std::vector<float> fringeOffsets;
    std::vector<u16> lineFringeEdges;
    std::vector<float> lineFringeOffsets;
};

struct VectorPart {
    std::vector<VectorFill> fills;
    std::vector<u32> lineColours;
    std::vector<VectorMesh> meshes;
};

struct VectorDefinition {
    u32 kind = VD_EMPTY;  // as read (kinds other than shape and bitmap are empty entries)
    u32 id = 0;
    // Shapes.
    u32 kept[4] = {0, 0, 0, 0};
    std::vector<VectorPart> parts;
    // Bitmaps.
    u32 format = 0;
    int width = 0, height = 0;  // as declared
    int textureId = -1;         // -1: none could be made
    GLTexture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;  // the texture object's size
    // Decoded at parse time, handed to the texture and dropped.
    std::vector<u8> pixels;
    int pixelWidth = 0, pixelHeight = 0;
};

struct VectorPlacement {
    bool present = false;
    int definition = 0;
    int depth = 0;
    int clipDepth = 0;
    int multiply[4] = {256, 256, 256, 256};  // red, green, blue, alpha
    int offset[4] = {0, 0, 0, 0};
    int fringeOffset[4] = {0, 0, 0, 0};
    float extents[4] = {0, 0, 0, 0};  // minimum x, maximum x, minimum y, maximum y (pixels)
    float six[6] = {1, 0, 0, 0, 1, 0};  // a c tx b d ty
    float matrix[16] = {};
    u32 kept[3] = {0, 0, 0};
};

struct VectorFrame {
    float extents[4] = {0, 0, 0, 0};
    std::vector<VectorPlacement> placements;
};

class CVectorData {
public:
    u32 version = 4;
    std::vector<u8> jpegTables;
    std::vector<VectorDefinition> definitions;
    u32 timelineKept = 0;
    float extents[4] = {0, 0, 0, 0};  // minimum x, maximum x, minimum y, maximum y (pixels)
    std::vector<VectorFrame> frames;
    int maskCount = 0, maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<u8>> masks;  // decoded, maskWidth x maskHeight bytes each

    // Parses the data; false (and the record left partly filled) when they
    // are short, a count is impossible or an index names nothing.
    bool Parse(const u8* data, u32 length);
    // The bitmap and gradient textures.
    void MakeTextures();
    void FreeTextures();
};

// The colour at position p (clamped to 0..255) of a gradient's stops.
u32 Vector_GradientColour(const std::vector<VectorGradientStop>& stops, int p);
// The RGBA texels of a gradient: 256 x 1 linear, 64 x 64 radial.
std::vector<u8> Vector_GradientTexels(const VectorFill& fill, int* width, int* height);
// The RGBA pixels of a bitmap definition's blocks; empty when they cannot be
// decoded (the size goes to width and height).
std::vector<u8> Vector_DecodeBitmap(u32 format, int width, int height, const u8* a, u32 lengthA, const u8* b,
                                    u32 lengthB, const u8* c, u32 lengthC, const std::vector<u8>& tables,
                                    int* outWidth, int* outHeight);
// A colour transform on one channel in integer steps:
// clamp(offset + (multiplier * ((channel * vector) >> 8)) >> 8, 0, 255), the
// sum taken without overflow for any multiplier and offset. A channel of 256
// leaves the channel out (textured fills).
int Vector_TransformChannel(int channel, int vector, int multiplier, int offset);
