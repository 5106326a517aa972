/*
 * Keeps each image as one memory-manager block: a 52-byte BMP-style header followed by unpadded
 * rows, top first. TakeBlock is the single place that derives width, height, format, stride and
 * row pointer from a block's header; ReadBMP, Assign and AttachBlock each build or check a block
 * and then hand it over there. Lock creates a block on demand from the size and format set through
 * the setters, and each setter and Free increments m_Changes. BitmapLoader holds one 32-bit block
 * and gives out independent TBitmap copies of it.
 */
#include "Graphics_API/TBitmap.h"

#include <cstring>

#include "Base/MemoryManager.h"
#include "Support/Support_Stream.h"

namespace {

// Offsets inside the block header, which is the BMP file header without its 2 signature bytes; in
// a file they sit 2 bytes later, which is why ReadBMP reads the header at file + 2.
constexpr int kRowOffsetField = 8;
constexpr int kWidthField = 16;
constexpr int kHeightField = 20;
constexpr int kBitsField = 26;
constexpr int kCompressionField = 28;
constexpr u32 kCompressionNone = 0;
constexpr u32 kCompressionBitfields = 3;
constexpr int kPaletteEntries = 256;

u32 GetU32(const u8* p)
{
    // Little-endian, as in a BMP file.
    return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

void PutU32(u8* p, u32 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
    p[2] = (u8)(v >> 16);
    p[3] = (u8)(v >> 24);
}

void PutU16(u8* p, u32 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}

int NormalFormat(int format)
{
    // Every value outside BF_1..BF_24 (zero, negative, 7 or more) becomes BF_32, so the tables
    // below are only indexed 1..7.
    return (format >= BF_1 && format <= BF_24) ? format : BF_32;
}

// Bits a pixel as a BMP file stores them, for its padded rows.
int FileBits(int format)
{
    // A file stores BF_15 pixels in 16 bits, whereas Bitmap_BitsOfFormat reports 15; this table is
    // used only for the file's padded row length.
    static const int kBits[8] = {32, 1, 4, 8, 16, 16, 24, 32};
    return kBits[NormalFormat(format)];
}

}  // namespace

int Bitmap_Stride(int format, int width)
{
    // Sub-byte strides truncate: BF_1 with width 12 gives 1.
    switch (NormalFormat(format)) {
    case BF_1: return width / 8;
    case BF_4: return width / 2;
    case BF_8: return width;
    case BF_15:
    case BF_16: return 2 * width;
    case BF_24: return 3 * width;
    default: return 4 * width;
    }
}

int Bitmap_FormatOfBits(int bits)
{
    switch (bits) {
    case 1: return BF_1;
    case 4: return BF_4;
    case 8: return BF_8;
    case 15: return BF_15;
    case 16: return BF_16;
    case 24: return BF_24;
    default: return BF_32;
    }
}

int Bitmap_BitsOfFormat(int format)
{
    static const int kBits[8] = {32, 1, 4, 8, 15, 16, 24, 32};
    return kBits[NormalFormat(format)];
}

void Bitmap_WriteHeader(u8* block, int format, int width, int height)
{
    u32 image = (u32)Bitmap_Stride(format, width) * (u32)height;
    std::memset(block, 0, kBitmapHeaderSize);
    // The stored file size counts the 2 signature bytes: BF_32 at 3 x 2 gives stride 12, image 24
    // and file size 24 + 52 + 2 = 78.
    PutU32(block + 0, image + kBitmapHeaderSize + 2);
    PutU32(block + kRowOffsetField, kBitmapHeaderSize);
    PutU32(block + 12, 40);
    PutU32(block + kWidthField, (u32)width);
    PutU32(block + kHeightField, (u32)height);
    PutU16(block + 24, 1);
    PutU16(block + kBitsField, (u32)Bitmap_BitsOfFormat(format));
    PutU32(block + 32, image);
}

// ---- TBitmap ----

TBitmap::TBitmap()
    : m_Block(nullptr), m_Source(nullptr), m_Rows(nullptr), m_BlockSize(0), m_Format(BF_32), m_Width(0),
      m_Height(0), m_Stride(0), m_Changes(0)
{
}

TBitmap::~TBitmap()
{
    MEM_FREE(m_Block);
}

void TBitmap::SetWidth(int width)
{
    m_Width = width;
    // The stride is recomputed on every change so that a later Lock sizes its block from the
    // current width and format.
    m_Stride = Bitmap_Stride(m_Format, m_Width);
    ++m_Changes;
}

void TBitmap::SetHeight(int height)
{
    m_Height = height;
    m_Stride = Bitmap_Stride(m_Format, m_Width);
    ++m_Changes;
}

void TBitmap::SetFormat(int format)
{
    m_Format = NormalFormat(format);
    m_Stride = Bitmap_Stride(m_Format, m_Width);
    ++m_Changes;
}

void TBitmap::Free()
{
    MEM_FREE(m_Block);
    m_Block = nullptr;
    m_Rows = nullptr;
    m_BlockSize = 0;
    ++m_Changes;
}

u8* TBitmap::Lock(int row, u8** rowPointer, int* stride)
{
    // A block is created only when none exists and the size passes Image_SizeOk, which also keeps
    // kBitmapHeaderSize + height * stride within int.
    if (m_Block == nullptr && m_Width >= 1 && m_Height >= 1 && Image_SizeOk(m_Width, m_Height)) {
        int size = kBitmapHeaderSize + m_Height * m_Stride;
        m_Block = (u8*)MEM_ALLOC(size);
        if (m_Block != nullptr) {
            m_BlockSize = size;
            Bitmap_WriteHeader(m_Block, m_Format, m_Width, m_Height);
            m_Rows = m_Block + kBitmapHeaderSize;
        }
    }
    if (stride != nullptr) *stride = m_Stride;
    if (rowPointer != nullptr)
        *rowPointer = (m_Rows != nullptr && row >= 0 && row < m_Height) ? m_Rows + (size_t)m_Stride * row : nullptr;
    return m_Rows;
}

// Trusts the header completely; every caller either wrote the header or checked it against size
// first.
void TBitmap::TakeBlock(u8* block, int size)
{
    m_Block = block;
    m_BlockSize = size;
    m_Width = (int)GetU32(block + kWidthField);
    m_Height = (int)GetU32(block + kHeightField);
    m_Format = Bitmap_FormatOfBits((int)(block[kBitsField] | block[kBitsField + 1] << 8));
    m_Stride = Bitmap_Stride(m_Format, m_Width);
    m_Rows = block + GetU32(block + kRowOffsetField);
}

void TBitmap::Assign(const IBitmap* other)
{
    Free();
    if (other == nullptr) return;
    m_Width = other->GetWidth();
    m_Height = other->GetHeight();
    // Uses this bitmap's current format; when a block is copied below, TakeBlock replaces format
    // and stride from the copied header.
    m_Stride = Bitmap_Stride(m_Format, m_Width);
    const TBitmap* source = dynamic_cast<const TBitmap*>(other);
    // For a non-TBitmap or a source without a block, only width and height are copied and the
    // format stays as it was.
    if (source == nullptr || source->m_Block == nullptr) return;
    u8* copy = (u8*)MEM_ALLOC_RAW(source->m_BlockSize);
    if (copy == nullptr) return;
    std::memcpy(copy, source->m_Block, (size_t)source->m_BlockSize);
    TakeBlock(copy, source->m_BlockSize);
    // The row pointer keeps the source's actual offset rather than the header's offset field.
    m_Rows = copy + (source->m_Rows - source->m_Block);
}

void TBitmap::AttachBlock(u8* block, int size)
{
    Free();
    if (block == nullptr) return;
    bool fits = size >= kBitmapHeaderSize;
    if (fits) {
        // Read as signed 32-bit values so that negative sizes fail Image_SizeOk; the s64 product
        // and sum below cannot overflow.
        s64 width = (s32)GetU32(block + kWidthField);
        s64 height = (s32)GetU32(block + kHeightField);
        s64 rows = GetU32(block + kRowOffsetField);
        fits = Image_SizeOk(width, height) && rows >= kBitmapHeaderSize && rows + width * height * 4 <= size;
    }
    if (!fits) {
        // The block is owned from entry, so a refused block is freed here.
        MEM_FREE(block);
        return;
    }
    TakeBlock(block, size);
    // The header's bits field is ignored: an attached block is always treated as 32-bit rows.
    m_Format = BF_32;
    m_Stride = 4 * m_Width;
}

void TBitmap::LoadFromStream(CStream* stream)
{
    Free();
    if (stream == nullptr || stream->GetPosition() >= stream->GetSize() || stream->GetPosition() < 0) return;
    u8 signature[2] = {0, 0};
    if (stream->ReadBuffer(signature, 2) != 2 || signature[0] != 'B' || signature[1] != 'M') return;
    // A failed ReadBMP leaves no block behind.
    if (!ReadBMP(stream)) Free();
}

// A BMP file: its header and rows (bottom row first, each padded to four
// bytes, blue before red) become a block of unpadded rows, top first, red
// first; 8-bit images become 32-bit through their palette.
bool TBitmap::ReadBMP(CStream* stream)
{
    int fileSize = stream->GetSize();
    const u8* file = stream->GetData();
    // ReadBMP works on the stream's whole data from GetData, with the header 2 bytes past its
    // start, independent of the stream position.
    if (file == nullptr || fileSize < 2 + kBitmapHeaderSize) return false;
    const u8* header = file + 2;
    s64 width = (s32)GetU32(header + kWidthField);
    s64 height = (s32)GetU32(header + kHeightField);
    // A negative height marks rows stored top first.
    bool topDown = height < 0;
    if (topDown) height = -height;
    int bits = header[kBitsField] | header[kBitsField + 1] << 8;
    u32 compression = GetU32(header + kCompressionField);
    // Counted from the start of the file, signature included, hence the check against 2 +
    // kBitmapHeaderSize.
    s64 rowOffset = GetU32(header + kRowOffsetField);
    if (!Image_SizeOk(width, height)) return false;
    if (compression != kCompressionNone && compression != kCompressionBitfields) return false;
    if (rowOffset < 2 + kBitmapHeaderSize) return false;
    int format = Bitmap_FormatOfBits(bits);
    // File rows are padded to 4 bytes: 24-bit width 5 gives (120 + 31) / 32 * 4 = 16 bytes.
    s64 fileStride = ((width * FileBits(format) + 31) / 32) * 4;
    // Every file row must lie inside the data before anything is allocated.
    if (rowOffset + fileStride * height > fileSize) return false;

    bool expand = format == BF_8;
    int outFormat = expand ? BF_32 : format;
    int w = (int)width, h = (int)height;
    int stride = Bitmap_Stride(outFormat, w);
    int size = kBitmapHeaderSize + stride * h;
    u8* block = (u8*)MEM_ALLOC(size);
    if (block == nullptr) return false;
    Bitmap_WriteHeader(block, outFormat, w, h);

    const u8* palette = header + kBitmapHeaderSize;
    // The palette follows the information header at file offset 54: a row offset of 1078 gives 256
    // entries; a row offset of 54 gives none, so any index is refused.
    s64 paletteEntries = (rowOffset - 2 - kBitmapHeaderSize) / 4;
    if (paletteEntries > kPaletteEntries) paletteEntries = kPaletteEntries;
    // The smaller of the two strides drops the file padding: 24-bit width 5 copies 15 of its 16
    // bytes.
    int copy = stride < (int)fileStride ? stride : (int)fileStride;
    for (int y = 0; y < h; ++y) {
        // Without top-down, file row 0 is the bottom row, so output row y reads file row h - 1 -
        // y.
        const u8* in = file + rowOffset + fileStride * (topDown ? y : h - 1 - y);
        u8* out = block + kBitmapHeaderSize + (size_t)stride * y;
        if (expand) {
            for (int x = 0; x < w; ++x) {
                u8 index = in[x];
                if (index >= paletteEntries) {
                    MEM_FREE(block);
                    return false;
                }
                const u8* entry = palette + 4 * index;
                // Palette entries are stored blue, green, red, so they are reversed into red-first
                // order.
                out[4 * x] = entry[2];
                out[4 * x + 1] = entry[1];
                out[4 * x + 2] = entry[0];
                out[4 * x + 3] = 0xFF;
            }
        } else {
            std::memcpy(out, in, (size_t)copy);
            if (format == BF_24 || format == BF_32) {
                int step = format == BF_24 ? 3 : 4;
                // Swaps blue and red inside each whole 3- or 4-byte pixel; other formats are
                // copied unchanged.
                for (int x = 0; x + step <= copy; x += step) {
                    u8 blue = out[x];
                    out[x] = out[x + 2];
                    out[x + 2] = blue;
                }
            }
        }
    }
    TakeBlock(block, size);
    return true;
}

// ---- BitmapLoader ----

BitmapLoader::~BitmapLoader()
{
    MEM_FREE(m_Frame);
}

IBitmap* BitmapLoader::GetFrame(int index) const
{
    // Every valid index returns a copy of the same single frame.
    if (index < 0 || index >= m_FrameCount || m_Frame == nullptr) return nullptr;
    int width = (int)GetU32(m_Frame + kWidthField);
    int height = (int)GetU32(m_Frame + kHeightField);
    // The size is taken from the frame's own header, which BitmapLoader_CreateFromRGBA wrote for
    // 32-bit rows.
    int size = kBitmapHeaderSize + width * height * 4;
    u8* copy = (u8*)MEM_ALLOC_RAW(size);
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, m_Frame, (size_t)size);
    TBitmap* bitmap = new TBitmap();
    // AttachBlock checks the copy and takes ownership of it; the caller owns the returned bitmap.
    bitmap->AttachBlock(copy, size);
    return bitmap;
}

BitmapLoader* BitmapLoader_CreateFromRGBA(const u8* pixels, int width, int height)
{
    if (pixels == nullptr || !Image_SizeOk(width, height)) return nullptr;
    // Image_SizeOk caps this at 2^28 + 52 bytes, which fits an int.
    int size = kBitmapHeaderSize + width * height * 4;
    u8* block = (u8*)MEM_ALLOC_RAW(size);
    if (block == nullptr) return nullptr;
    Bitmap_WriteHeader(block, BF_32, width, height);
    std::memcpy(block + kBitmapHeaderSize, pixels, (size_t)width * height * 4);
    BitmapLoader* loader = new BitmapLoader();
    loader->m_Frame = block;
    loader->m_FrameCount = 1;
    return loader;
}
