// Vector frames: the reader of the vector data, the bitmap and gradient
// textures, and CSprite's vector members (loading, extents, freeing).
// Drawing is Sprite_VectorDraw.cpp.
#include "Sprite/Sprite_Vector.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/JPEG_Main.h"
#include "Graphics_API/PNG_Main.h"
#include "Graphics_API/TBitmap.h"
#include "Sprite/Sprite_Class.h"

namespace {

// In the first header word, this bit means a version word follows; the remaining bits are the
// length of the shared tables.
constexpr u32 kVersionFlag = 0x80000000u;
// The version used when the header carries no version word.
constexpr u32 kDefaultVersion = 4;
constexpr float kTwentieth = 0.05f;  // twentieths of a pixel to pixels
// A placement is read as exactly this many words, which Parse uses to check that a frame's
// placements can fit.
constexpr u32 kPlacementWords = 25;
// Counts the words from timelineKept through maskHeight, all checked at once before any is read.
constexpr u32 kTimelineWords = 9;
// Includes the kind word, which ReadFill reads first, so a gradient checks for one word fewer.
constexpr u32 kFillMatrixWords = 12;  // gradient and bitmap fills
constexpr int kLinearTexels = 256;
// The radial texture is 64 by 64 with its centre at 31. A distance of 31 texels maps to the last
// gradient position, 255.
constexpr int kRadialSide = 64;
constexpr int kRadialCentre = 31;
constexpr u32 kMaxIndex = 0xFFFF;     // indexes are held in 16 bits
constexpr u8 kRunValue = 0x80;        // mask run bytes: the value bit
constexpr u8 kRunLength = 0x7F;       //   and the length - 1
constexpr u8 kJpegMarker = 0xFF, kJpegStart = 0xD8, kJpegEnd = 0xD9;

u32 Pad4(u32 n)
{
    // Rounds up to a multiple of 4: 5 becomes 8 and 8 stays 8.
    return (n + 3u) & ~3u;
}

// A reader over the bytes that refuses to go past them.
class WordReader {
public:
    // The position only moves after a size check, so it never passes the length.
    WordReader(const u8* data, u32 length) : m_Data(data), m_Length(length) {}

    u32 Left() const { return m_Length - m_At; }
    // Takes a 64-bit size, so a count multiplied up past 32 bits is refused, not wrapped.
    bool Fits(u64 bytes) const { return bytes <= Left(); }
    bool Word(u32* out)
    {
        if (!Fits(4)) return false;
        // memcpy reads the word in host byte order and needs no alignment.
        std::memcpy(out, m_Data + m_At, 4);
        m_At += 4;
        return true;
    }
    bool Int(int* out)
    {
        u32 w;
        if (!Word(&w)) return false;
        *out = (int)w;
        return true;
    }
    bool Float(float* out)
    {
        u32 w;
        if (!Word(&w)) return false;
        std::memcpy(out, &w, 4);
        return true;
    }
    bool Floats(float* out, int n)
    {
        for (int i = 0; i < n; ++i)
            if (!Float(out + i)) return false;
        return true;
    }
    // count items of itemBytes each may still follow.
    bool Holds(u64 count, u64 itemBytes) const { return count <= Left() / itemBytes; }
    // n bytes from here (null when they are not there), then past their
    // padding to 4.
    const u8* Block(u32 n)
    {
        // Holds divides rather than multiplying, for the same reason. With 10 bytes left and
        // 8-byte items, at most 1 item fits.
        if (!Fits(n)) return nullptr;
        const u8* p = m_Data + m_At;
        m_At += n;
        u32 pad = Pad4(n) - n;
        // Padding is clamped to what remains, so a final block that is not padded at the end of
        // the data still reads.
        m_At += std::min(pad, Left());
        return p;
    }

private:
    const u8* m_Data;
    u32 m_Length;
    u32 m_At = 0;
};

bool ReadFloats(WordReader& r, u32 pairs, std::vector<float>* out)
{
    // Each pair is two floats, 8 bytes. The count is checked before the resize, so a huge count
    // fails instead of allocating.
    if (!r.Holds(pairs, 8)) return false;
    out->resize((size_t)pairs * 2);
    return r.Floats(out->data(), (int)out->size());
}

// count groups of size indexes, each below limit.
bool ReadIndexes(WordReader& r, u32 count, int size, u32 limit, std::vector<u16>* out)
{
    // Every index must be below limit and must fit the 16-bit store.
    if (!r.Holds(count, 4u * (u32)size)) return false;
    out->resize((size_t)count * (size_t)size);
    for (u16& index : *out) {
        u32 w;
        if (!r.Word(&w) || w >= limit || w > kMaxIndex) return false;
        index = (u16)w;
    }
    return true;
}

bool ReadFill(WordReader& r, const std::vector<VectorDefinition>& before, VectorFill* f)
{
    u32 kind;
    if (!r.Word(&kind)) return false;
    // An unknown kind reads nothing past its kind word and becomes VF_ABSENT, so the next item is
    // read from the following word.
    switch (kind) {
    case VF_SOLID:
        f->kind = VF_SOLID;
        return r.Word(&f->colour);
    case VF_GRADIENT: {
        f->kind = VF_GRADIENT;
        u32 count;
        // The gradient's fixed words are checked for size up front, and each stop takes 8 bytes, a
        // ratio and a colour.
        if (!r.Fits(4u * (kFillMatrixWords - 1)) || !r.Word(&f->gradientShape) || !r.Floats(f->matrix, 6) ||
            !r.Word(&f->kept[0]) || !r.Word(&f->kept[1]) || !r.Word(&f->kept[2]) || !r.Word(&count) ||
            !r.Holds(count, 8))
            return false;
        f->stops.resize(count);
        for (VectorGradientStop& s : f->stops)
            if (!r.Int(&s.ratio) || !r.Word(&s.colour)) return false;
        return true;
    }
    case VF_BITMAP: {
        f->kind = VF_BITMAP;
        if (!r.Word(&f->mode) || !r.Word(&f->bitmapId) || !r.Floats(f->matrix, 6) || !r.Word(&f->kept[0]) ||
            !r.Word(&f->kept[1]) || !r.Word(&f->kept[2]))
            return false;
        // The first bitmap before this shape with that id; none: the fill
        // draws nothing.
        for (size_t i = 0; i < before.size(); ++i) {
            // Only definitions already parsed are searched, so a bitmap defined after this shape
            // is never found. f->bitmap is a position in the definition list, not an id.
            if (before[i].kind == VD_BITMAP && before[i].id == f->bitmapId) {
                f->bitmap = (int)i;
                break;
            }
        }
        return true;
    }
    default:
        f->kind = VF_ABSENT;
        return true;
    }
}

bool ReadMesh(WordReader& r, u32 version, const VectorPart& part, VectorMesh* m)
{
    u32 header[12] = {};
    // Versions up to 4 give 8 header words, version 5 gives 10, and later versions give 12. Words
    // that are not read stay 0, so older data has no fringe edges or offsets.
    int words = version <= 4 ? 8 : version == 5 ? 10 : 12;
    for (int i = 0; i < words; ++i)
        if (!r.Word(&header[i])) return false;
    m->kept = header[0];
    m->fill = (int)header[1];
    m->line = (int)header[2];
    // An index past the part's table names nothing to draw with.
    if (m->fill >= (int)part.fills.size() || m->fill < -1) return false;
    if (m->line >= (int)part.lineColours.size() || m->line < -1) return false;
    u32 points = header[3], pairs = header[4], triangles = header[5], linePoints = header[6],
        lineTriangles = header[7], fringeEdges = header[8], fringeOffsets = header[9], lineFringeEdges = header[10],
        lineFringeOffsets = header[11];
    if (!ReadFloats(r, points, &m->points)) return false;
    if (!r.Holds(pairs, 8)) return false;
    m->edgePairs.resize((size_t)pairs * 2);
    // Edge pairs are read as raw words and are not checked against the points.
    for (u32& w : m->edgePairs)
        if (!r.Word(&w)) return false;
    if (!ReadIndexes(r, triangles, 3, points, &m->triangles)) return false;
    if (!ReadFloats(r, linePoints, &m->linePoints)) return false;
    if (!ReadIndexes(r, lineTriangles, 3, linePoints, &m->lineTriangles)) return false;
    // A fringe edge needs both its points and their offsets.
    if (!ReadIndexes(r, fringeEdges, 2, std::min(points, fringeOffsets), &m->fringeEdges)) return false;
    if (!ReadFloats(r, fringeOffsets, &m->fringeOffsets)) return false;
    if (!ReadIndexes(r, lineFringeEdges, 2, std::min(linePoints, lineFringeOffsets), &m->lineFringeEdges))
        return false;
    return ReadFloats(r, lineFringeOffsets, &m->lineFringeOffsets);
}

bool ReadShape(WordReader& r, u32 version, const std::vector<VectorDefinition>& before, VectorDefinition* d)
{
    u32 partCount;
    for (u32& k : d->kept)
        if (!r.Word(&k)) return false;
    // Each part needs at least its three count words, 12 bytes, before anything is allocated.
    if (!r.Word(&partCount) || !r.Holds(partCount, 12)) return false;
    d->parts.resize(partCount);
    for (VectorPart& part : d->parts) {
        u32 fills, lines, meshes;
        if (!r.Word(&fills) || !r.Word(&lines) || !r.Word(&meshes)) return false;
        // A mesh has at least 8 header words, 32 bytes, which is the smallest version's header.
        if (!r.Holds(fills, 4) || !r.Holds(lines, 4) || !r.Holds(meshes, 32)) return false;
        part.fills.resize(fills);
        for (VectorFill& f : part.fills)
            if (!ReadFill(r, before, &f)) return false;
        part.lineColours.resize(lines);
        for (u32& c : part.lineColours)
            if (!r.Word(&c)) return false;
        part.meshes.resize(meshes);
        for (VectorMesh& m : part.meshes)
            if (!ReadMesh(r, version, part, &m)) return false;
    }
    return true;
}

bool ReadBitmap(WordReader& r, const std::vector<u8>& tables, VectorDefinition* d)
{
    u32 lengths[3];
    if (!r.Word(&d->format) || !r.Int(&d->width) || !r.Int(&d->height) || !r.Word(&lengths[0]) ||
        !r.Word(&lengths[1]) || !r.Word(&lengths[2]))
        return false;
    // Summed in 64 bits so three large lengths cannot wrap. The three blocks lie back to back
    // after the header.
    u64 total = (u64)lengths[0] + lengths[1] + lengths[2];
    if (!r.Fits(total)) return false;
    const u8* blocks = r.Block((u32)total);
    if (blocks == nullptr) return false;
    d->pixels = Vector_DecodeBitmap(d->format, d->width, d->height, blocks, lengths[0], blocks + lengths[0],
                                    lengths[1], blocks + lengths[0] + lengths[1], lengths[2], tables,
                                    &d->pixelWidth, &d->pixelHeight);
    // Succeeds even when the image does not decode. The definition then has no pixels, and
    // MakeTextures skips it.
    return true;
}

bool ReadPlacement(WordReader& r, size_t definitions, VectorPlacement* p)
{
    u32 present, definition;
    if (!r.Word(&present) || !r.Word(&definition) || !r.Int(&p->depth) || !r.Int(&p->clipDepth)) return false;
    // A placement may only name a definition already in the list.
    if (definition >= definitions) return false;
    p->present = present != 0;
    p->definition = (int)definition;
    for (int& m : p->multiply)
        if (!r.Int(&m)) return false;
    for (int& o : p->offset)
        if (!r.Int(&o)) return false;
    if (!r.Floats(p->extents, 4) || !r.Floats(p->six, 6)) return false;
    for (u32& k : p->kept)
        if (!r.Word(&k)) return false;
    // Extents are stored in twentieths of a pixel: 200 becomes 10.
    for (float& e : p->extents) e *= kTwentieth;
    // Fringe colours take the placement's offsets (their vector has alpha 0).
    std::copy(p->offset, p->offset + 4, p->fringeOffset);
    const float* s = p->six;  // a c tx b d ty, rows for row vectors
    // a, b, c, d, tx and ty go to elements 0, 1, 4, 5, 12 and 13 of the 4-by-4 matrix. The rest is
    // identity, and the translation is kept as read, not scaled to pixels.
    float m[16] = {s[0], s[3], 0, 0, s[1], s[4], 0, 0, 0, 0, 1, 0, s[2], s[5], 0, 1};
    std::copy(m, m + 16, p->matrix);
    return true;
}

// Runs fill the mask row by row; runs past its end are dropped.
void DecodeMask(const u8* runs, u32 length, std::vector<u8>* mask)
{
    // Each byte holds a value bit and a run length minus 1. For example, 0x85 writes six 1s and
    // 0x03 writes four 0s. Runs stop once the mask is full.
    size_t at = 0, size = mask->size();
    for (u32 i = 0; i < length && at < size; ++i) {
        size_t n = std::min((size_t)(runs[i] & kRunLength) + 1, size - at);
        std::fill_n(mask->begin() + (long)at, n, (u8)((runs[i] & kRunValue) != 0 ? 1 : 0));
        at += n;
    }
}

// Joins the shared tables and an image so the decoder sees one stream: the
// tables' end marker and the image's start marker (with a stray end-start
// pair some writers put first) are left out.
std::vector<u8> JoinJpeg(const std::vector<u8>& tables, const u8* image, u32 length)
{
    // The shared tables lose their final end marker if they have one.
    std::vector<u8> joined(tables.begin(), tables.end());
    if (joined.size() >= 2 && joined[joined.size() - 2] == kJpegMarker && joined.back() == kJpegEnd)
        joined.erase(joined.end() - 2, joined.end());
    u32 skip = 0;
    // A leading end-start pair is skipped. The image's start marker is skipped only when tables
    // come before it, so an image without tables keeps its own start.
    if (length >= 4 && image[0] == kJpegMarker && image[1] == kJpegEnd && image[2] == kJpegMarker &&
        image[3] == kJpegStart)
        skip = 4;
    if (!joined.empty() && length >= skip + 2 && image[skip] == kJpegMarker && image[skip + 1] == kJpegStart)
        skip += 2;
    joined.insert(joined.end(), image + skip, image + length);
    return joined;
}

std::vector<u8> FromBlock(u8* pixels, int w, int h)
{
    std::vector<u8> out;
    // Copies w * h * 4 bytes. The result is empty when there are no pixels or the size is refused.
    if (pixels != nullptr && Image_SizeOk(w, h)) out.assign(pixels, pixels + (size_t)w * h * 4);
    return out;
}

}  // namespace

// Scales the channel by the vector and then by the multiplier, each over 256, adds the offset and
// clamps to 0..255. Channel 200, vector 256, multiplier 128 and offset 10 give 200, then 100, then
// 110.
int Vector_TransformChannel(int channel, int vector, int multiplier, int offset)
{
    // Multipliers and offsets are whole words of the data: worked out wide,
    // every one saturates.
    s64 v = (s64)offset + (((s64)multiplier * ((channel * vector) >> 8)) >> 8);
    return (int)std::clamp<s64>(v, 0, 255);
}

u32 Vector_GradientColour(const std::vector<VectorGradientStop>& stops, int p)
{
    // No stops gives colour 0. Positions outside 0..255 are clamped first.
    if (stops.empty()) return 0;
    p = std::clamp(p, 0, 255);
    if (p < stops.front().ratio) return stops.front().colour;
    if (p > stops.back().ratio) return stops.back().colour;
    // The search finds the first stop whose ratio is at least p. The end cases above make i always
    // land between 1 and the last stop.
    size_t i = 0;
    while (i < stops.size() && stops[i].ratio < p) ++i;
    if (i == 0) return stops[0].colour;
    if (i >= stops.size()) return stops.back().colour;
    const VectorGradientStop &a = stops[i - 1], &b = stops[i];
    // Equal ratios take the earlier colour, which also avoids dividing by zero.
    if (b.ratio == a.ratio) return a.colour;
    // t runs from 0 to 256. Each byte is blended separately: stops at 0 (byte 0) and 128 (byte
    // 200) give t = 128 at p = 64, so the byte is 100.
    s64 t = ((s64)(p - a.ratio) * 256) / ((s64)b.ratio - a.ratio);
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        s64 ca = (a.colour >> shift) & 0xFF, cb = (b.colour >> shift) & 0xFF;
        s64 c = (ca * (256 - t)) / 256 + (cb * t) / 256;
        out |= (u32)std::clamp<s64>(c, 0, 255) << shift;
    }
    return out;
}

std::vector<u8> Vector_GradientTexels(const VectorFill& fill, int* width, int* height)
{
    std::vector<u8> texels;
    auto put = [&texels](u32 colour) {
        // Writes the colour's lowest byte first, four bytes per texel.
        for (int shift = 0; shift < 32; shift += 8) texels.push_back((u8)(colour >> shift));
    };
    if (fill.gradientShape == VG_RADIAL) {
        *width = *height = kRadialSide;
        for (int y = 0; y < kRadialSide; ++y) {
            for (int x = 0; x < kRadialSide; ++x) {
                // The distance from the centre scales to 0..255. A corner is about 43.8 texels
                // away, which gives about 360, and GradientColour clamps that to the last colour.
                double dx = x - kRadialCentre, dy = y - kRadialCentre;
                put(Vector_GradientColour(fill.stops,
                                          Math_TruncToInt32(std::sqrt(dx * dx + dy * dy) / kRadialCentre * 255.0)));
            }
        }
    } else {
        *width = kLinearTexels;
        *height = 1;
        for (int p = 0; p < kLinearTexels; ++p) put(Vector_GradientColour(fill.stops, p));
    }
    return texels;
}

std::vector<u8> Vector_DecodeBitmap(u32 format, int width, int height, const u8* a, u32 lengthA, const u8* b,
                                    u32 lengthB, const u8* c, u32 lengthC, const std::vector<u8>& tables,
                                    int* outWidth, int* outHeight)
{
    *outWidth = *outHeight = 0;
    std::vector<u8> out;
    int w = 0, h = 0;
    switch (format) {
    case VB_JPEG_SHARED_TABLES: {
        // Decodes this format only after joining it to the definitions' shared tables.
        std::vector<u8> joined = JoinJpeg(tables, a, lengthA);
        u8* p = JPEG_Decode(joined.data(), (int)joined.size(), &w, &h);
        out = FromBlock(p, w, h);
        MEM_FREE(p);
        break;
    }
    case VB_JPEG:
    case VB_JPEG_ALPHA: {
        u8* p = JPEG_Decode(a, (int)lengthA, &w, &h);
        out = FromBlock(p, w, h);
        MEM_FREE(p);
        if (format == VB_JPEG_ALPHA && !out.empty()) {
            // At most one byte a pixel, whatever the block would inflate to.
            std::vector<u8> alpha((size_t)w * h, 0);
            // The buffer holds one alpha byte per decoded pixel, so inflating can never write past
            // it.
            uLongf size = (uLongf)alpha.size();
            int z = uncompress(alpha.data(), &size, b, lengthB);
            // Z_BUF_ERROR is accepted, so a block that inflates only partly still sets alpha for
            // the bytes it gave.
            if (z == Z_OK || z == Z_BUF_ERROR) {
                size_t n = std::min((size_t)size, alpha.size());
                for (size_t i = 0; i < n; ++i) out[i * 4 + 3] = alpha[i];
            }
        }
        break;
    }
    case VB_PNG: {
        u8* p = PNG_LoadImage(a, (int)lengthA, &w, &h, false);
        out = FromBlock(p, w, h);
        // PNG pixels are released through the decoder, and only when decoding produced some.
        if (p != nullptr) PNG_FreeDecoder();
        break;
    }
    case VB_GIF: {
        u8* p = GIF_Decode(a, (int)lengthA, &w, &h);
        out = FromBlock(p, w, h);
        MEM_FREE(p);
        break;
    }
    case VB_PALETTE:
    case VB_PALETTE_2: {
        if (!Image_SizeOk(width, height)) break;
        // Palette rows are padded to 4 bytes: a width of 5 gives a stride of 8. The block must
        // hold every padded row.
        u64 stride = Pad4((u32)width);
        if ((u64)lengthA < stride * (u64)height) break;
        // Each palette entry is 4 bytes; a remainder of under 4 bytes is ignored.
        u32 entries = lengthC / 4;
        w = width;
        h = height;
        out.assign((size_t)w * h * 4, 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Indexes past the palette leave the pixel at its zero fill, which is transparent.
                u32 index = a[(size_t)y * stride + (size_t)x];
                // An index past the palette is a transparent pixel.
                if (index < entries) std::memcpy(&out[((size_t)y * w + x) * 4], c + 4 * index, 4);
            }
        }
        break;
    }
    case VB_RAW:
    case VB_RAW_2:
    case VB_RAW_3:
        // Raw formats copy width * height * 4 bytes as they are and need at least that many.
        if (!Image_SizeOk(width, height) || (u64)lengthA < (u64)width * (u64)height * 4) break;
        w = width;
        h = height;
        out.assign(a, a + (size_t)w * h * 4);
        break;
    default:
        break;
    }
    (void)lengthC;
    // Sizes are reported only when pixels came out. A failed decode leaves them at 0 with an empty
    // result.
    if (!out.empty()) {
        *outWidth = w;
        *outHeight = h;
    }
    return out;
}

bool CVectorData::Parse(const u8* data, u32 length)
{
    if (data == nullptr) return false;
    WordReader r(data, length);
    u32 header;
    if (!r.Word(&header)) return false;
    // Without the version bit, the whole header word is the tables' length.
    u32 tablesLength = header;
    version = kDefaultVersion;
    if ((header & kVersionFlag) != 0) {
        tablesLength = header & ~kVersionFlag;
        if (!r.Word(&version)) return false;
    }
    if (tablesLength > 0) {
        // The tables are copied, so decoded bitmaps do not depend on the input buffer afterwards.
        const u8* tables = r.Block(tablesLength);
        if (tables == nullptr) return false;
        jpegTables.assign(tables, tables + tablesLength);
    }

    u32 count;
    // Each definition takes at least a kind and an id, 8 bytes.
    if (!r.Word(&count) || !r.Holds(count, 8)) return false;
    definitions.reserve(count);
    for (u32 i = 0; i < count; ++i) {
        VectorDefinition d;
        if (!r.Word(&d.kind) || !r.Word(&d.id)) return false;
        if (d.kind == VD_SHAPE) {
            // Passes the definitions read so far, so bitmap fills can find their bitmap.
            if (!ReadShape(r, version, definitions, &d)) return false;
        } else if (d.kind == VD_BITMAP) {
            if (!ReadBitmap(r, jpegTables, &d)) return false;
        }
        // Definitions of other kinds keep only their kind and id but still take a place, so later
        // placement numbers stay aligned.
        definitions.push_back(std::move(d));
    }

    u32 frameCount, maskWidth, maskHeight, masksGiven;
    if (!r.Fits(4 * kTimelineWords) || !r.Word(&timelineKept) || !r.Word(&frameCount) || !r.Floats(extents, 4) ||
        !r.Word(&masksGiven) || !r.Word(&maskWidth) || !r.Word(&maskHeight))
        return false;
    // Timeline extents are converted from twentieths, like each frame's.
    for (float& e : extents) e *= kTwentieth;
    // Each frame takes at least a placement count and four extents, 20 bytes.
    if (!r.Holds(frameCount, 20)) return false;
    frames.resize(frameCount);
    for (VectorFrame& f : frames) {
        u32 placements;
        if (!r.Word(&placements) || !r.Floats(f.extents, 4) || !r.Holds(placements, 4 * kPlacementWords))
            return false;
        for (float& e : f.extents) e *= kTwentieth;
        f.placements.resize(placements);
        for (VectorPlacement& p : f.placements)
            if (!ReadPlacement(r, definitions.size(), &p)) return false;
    }

    if (!r.Holds(masksGiven, 4)) return false;
    // A mask size is checked only when masks are given.
    if (masksGiven > 0 && !Image_SizeOk(maskWidth, maskHeight)) return false;
    // The mask size is stored even when there are no masks; LoadVector then ignores it.
    maskCount = (int)masksGiven;
    this->maskWidth = (int)maskWidth;
    this->maskHeight = (int)maskHeight;
    masks.resize(masksGiven);
    for (std::vector<u8>& mask : masks) {
        u32 bytes;
        if (!r.Word(&bytes)) return false;
        const u8* runs = r.Block(bytes);
        // A byte runs over at most 128 pixels: a mask larger than its runs
        // can fill is damaged.
        if (runs == nullptr || (u64)maskWidth * maskHeight > (u64)bytes * (kRunLength + 1u)) return false;
        mask.assign((size_t)maskWidth * maskHeight, 0);
        // Runs that fall short leave the rest of the mask at 0.
        DecodeMask(runs, bytes, &mask);
    }
    return true;
}

void CVectorData::MakeTextures()
{
    for (VectorDefinition& d : definitions) {
        // A bitmap's texture is made once: an id of 0 or more is skipped.
        if (d.kind == VD_BITMAP && !d.pixels.empty() && d.textureId < 0) {
            d.textureId = GR_Texture_CreateFromData(d.pixelWidth, d.pixelHeight, d.pixels.data(),
                                                    (int)d.pixels.size());
            d.texture = d.textureId >= 0 ? GR_Texture_GetHandle(d.textureId) : nullptr;
            // An id with no handle is freed, so the definition never keeps a texture it cannot
            // draw.
            if (d.texture == nullptr && d.textureId >= 0) {
                GR_Texture_Free(d.textureId);
                d.textureId = -1;
            }
            const TextureRecord* record = d.textureId >= 0 ? GR_Texture_GetRecord(d.textureId) : nullptr;
            // The texture size is the inverse of its UV scale: a uScale of 0.0078125 gives 128.
            d.textureWidth = record != nullptr && record->uScale > 0 ? Math_TruncToInt32(1.0 / record->uScale) : 0;
            d.textureHeight = record != nullptr && record->vScale > 0 ? Math_TruncToInt32(1.0 / record->vScale) : 0;
        }
        // Pixels are dropped for every definition, even when no texture was made.
        d.pixels.clear();
        d.pixels.shrink_to_fit();
        for (VectorPart& part : d.parts) {
            for (VectorFill& f : part.fills) {
                // Gradient textures are also made once per fill. A failed creation leaves a
                // negative id and a null texture.
                if (f.kind != VF_GRADIENT || f.textureId >= 0) continue;
                int w = 0, h = 0;
                std::vector<u8> texels = Vector_GradientTexels(f, &w, &h);
                f.textureId = GR_Texture_CreateFromData(w, h, texels.data(), (int)texels.size());
                f.texture = f.textureId >= 0 ? GR_Texture_GetHandle(f.textureId) : nullptr;
            }
        }
    }
}

void CVectorData::FreeTextures()
{
    for (VectorDefinition& d : definitions) {
        // Ids are reset to -1 after freeing, so a second call frees nothing twice.
        if (d.textureId >= 0) GR_Texture_Free(d.textureId);
        d.textureId = -1;
        d.texture = nullptr;
        for (VectorPart& part : d.parts) {
            for (VectorFill& f : part.fills) {
                if (f.textureId >= 0) GR_Texture_Free(f.textureId);
                f.textureId = -1;
                f.texture = nullptr;
            }
        }
    }
}

// ---- CSprite's vector members ----

bool CSprite::LoadVector(const u8* data, u32 length, int xorigin, int yorigin)
{
    // The old vector is freed first, so even a failed parse leaves the sprite without vector data.
    FreeVectorData();
    if (data == nullptr) return false;
    CVectorData* v = new CVectorData();
    if (!v->Parse(data, length)) {
        delete v;
        return false;
    }
    v->MakeTextures();
    vector = v;
    kind = SPRITE_KIND_VECTOR;
    entries.clear();
    // A vector sprite draws from its own textures, so no texture-page entries are kept or owned.
    ownsEntries = false;

    // Game data keeps its stored precision, box mode, preload, bounding box and origin. Run-time
    // loads get the defaults set below.
    bool fromGame = vectorFromGameData;
    masks.clear();
    masksPresent = false;
    if (v->maskCount > 0) {
        width = v->maskWidth;
        height = v->maskHeight;
        if (!fromGame) precise = true;
        // Masks move into the sprite only when it is precise. Either way they are released from
        // the vector data below.
        if (precise) {
            for (std::vector<u8>& bits : v->masks) {
                SpriteMask m;
                m.width = v->maskWidth;
                m.height = v->maskHeight;
                m.bits = std::move(bits);
                masks.push_back(std::move(m));
            }
            masksPresent = true;
        }
    } else {
        // Without masks, the size comes from the right and bottom extents.
        width = Math_TruncToInt32(v->extents[1]);
        height = Math_TruncToInt32(v->extents[3]);
        if (!fromGame) precise = false;
    }
    v->masks.clear();
    if (!fromGame) {
        bboxMode = BBOX_AUTOMATIC;
        preload = true;
    }
    // Non-precise game data keeps its own bounding box and origin.
    if (!fromGame || precise) {
        bboxLeft = Math_TruncToInt32(v->extents[0]);
        bboxTop = Math_TruncToInt32(v->extents[2]);
        bboxRight = Math_TruncToInt32(v->extents[1]);
        bboxBottom = Math_TruncToInt32(v->extents[3]);
        originX = xorigin;
        originY = yorigin;
    }
    frameCount = (int)v->frames.size();
    transparent = true;

    // The farthest corner of the box from the origin, truncated.
    float ox = (float)originX, oy = (float)originY;
    // The radius is the distance from the origin to the farthest box corner. With the origin at
    // (0,0) and a box from (0,0) to (30,40), it is 50.
    float l = (float)bboxLeft, t = (float)bboxTop, rt = (float)bboxRight, b = (float)bboxBottom;
    float corners[4][2] = {{ox - l, oy - t}, {rt - ox, oy - t}, {ox - l, b - oy}, {rt - ox, b - oy}};
    float radius = 0.0f;
    for (auto& c : corners) radius = std::max(radius, std::sqrt(c[0] * c[0] + c[1] * c[1]));
    boundingRadius = Math_TruncToInt32(radius);
    return true;
}

void CSprite::FreeVectorData()
{
    if (vector != nullptr) {
        vector->FreeTextures();
        delete vector;
    }
    vector = nullptr;
}

// A negative frame gives the whole timeline's extents. Any other frame must exist.
bool CSprite::GetVectorExtents(int frame, float out[4]) const
{
    if (vector == nullptr) return false;
    const float* e = vector->extents;
    if (frame >= 0) {
        if ((size_t)frame >= vector->frames.size()) return false;
        e = vector->frames[(size_t)frame].extents;
    }
    // Extents are stored as left, right, top, bottom and returned as left, top, right, bottom.
    out[0] = e[0];
    out[1] = e[2];
    out[2] = e[1];
    out[3] = e[3];
    return true;
}
