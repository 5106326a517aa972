// Decoded images: IBitmap (a BMP-style block of rows in one of seven pixel
// formats) with its implementation TBitmap, and the frame source
// IBitmapLoader with BitmapLoader.
//
// Block layout: a 52-byte header (the BMP file header without its two
// signature bytes, then the 40-byte information header, little-endian), then
// the rows, top first and unpadded (row stride from the format and width):
//   0 u32 file size     4 u32 reserved     8 u32 offset of the rows (52)
//  12 u32 40           16 s32 width       20 s32 height
//  24 u16 planes (1)   26 u16 bits a pixel 28 u32 compression (0)
//  32 u32 image size   36 s32 x resolution 40 s32 y resolution
//  44 u32 colours used 48 u32 important colours
#pragma once

#include "Base/Types.h"

class CStream;

// Pixel formats; any other number is taken as BF_32.
enum BitmapFormat : int {
    BF_1 = 1,    // 1 bit a pixel, stride w / 8
    BF_4 = 2,    // 4 bits, stride w / 2
    BF_8 = 3,    // 8 bits with a palette, stride w
    BF_15 = 4,   // 15 bits in 16, stride 2w
    BF_16 = 5,   // 16 bits, stride 2w
    BF_24 = 6,   // bytes red, green, blue; stride 3w
    BF_32 = 7,   // bytes red, green, blue, alpha; stride 4w
};

constexpr int kBitmapHeaderSize = 52;

// Decoders refuse images larger than this: a side above 16384 or more pixels
// than this count (256 MB of RGBA).
constexpr int kImageMaxSide = 16384;
constexpr s64 kImageMaxPixels = (s64)1 << 26;
inline bool Image_SizeOk(s64 width, s64 height)
{
    return width >= 1 && height >= 1 && width <= kImageMaxSide && height <= kImageMaxSide &&
           width * height <= kImageMaxPixels;
}

// The row stride of a format (table above).
int Bitmap_Stride(int format, int width);
// The format of a header's bits a pixel (1, 4, 8, 15, 16, 24; else BF_32).
int Bitmap_FormatOfBits(int bits);
int Bitmap_BitsOfFormat(int format);
// Writes a complete header for rows of the format and size at offset 52.
void Bitmap_WriteHeader(u8* block, int format, int width, int height);

class IBitmap {
public:
    virtual ~IBitmap() {}
    // Free, then, unless the stream is at its end, reads a BMP image when
    // its first two bytes are "BM". A malformed file leaves the bitmap empty.
    virtual void LoadFromStream(CStream* stream) = 0;
    virtual void SetWidth(int width) = 0;
    virtual int GetWidth() const = 0;
    virtual void SetHeight(int height) = 0;
    virtual int GetHeight() const = 0;
    virtual void SetFormat(int format) = 0;
    virtual int GetFormat() const = 0;
    // Makes the block when there is none (zero rows, a complete header) and
    // returns the top row; *row gets that row's address (null outside
    // 0..height-1) and *stride the row stride.
    virtual u8* Lock(int row, u8** rowPointer, int* stride) = 0;
    virtual void Unlock() = 0;
    // A copy of other: its block whole (format, size and stride from the
    // copied header), or only its size when it has no block.
    virtual void Assign(const IBitmap* other) = 0;
    virtual void Free() = 0;
    virtual void* GetSource() const = 0;
    // Takes over a block of 32-bit rows (memory-manager block of size
    // bytes); a block whose header does not fit its size is released and
    // the bitmap stays empty.
    virtual void AttachBlock(u8* block, int size) = 0;
};

class TBitmap : public IBitmap {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void LoadFromStream(CStream* stream) override;
    void SetWidth(int width) override;
    int GetWidth() const override { return m_Width; }
    void SetHeight(int height) override;
    int GetHeight() const override { return m_Height; }
    void SetFormat(int format) override;
    int GetFormat() const override { return m_Format; }
    u8* Lock(int row, u8** rowPointer, int* stride) override;
    void Unlock() override {}
    void Assign(const IBitmap* other) override;
    void Free() override;
    void* GetSource() const override { return m_Source; }
    void AttachBlock(u8* block, int size) override;

    // The block (header included) and its size, null when none.
    const u8* Block() const { return m_Block; }
    int BlockSize() const { return m_BlockSize; }
    int Stride() const { return m_Stride; }
    int ChangeCount() const { return m_Changes; }

private:
    void TakeBlock(u8* block, int size);
    bool ReadBMP(CStream* stream);

    u8* m_Block;
    void* m_Source;
    u8* m_Rows;
    int m_BlockSize;
    int m_Format;
    int m_Width;
    int m_Height;
    int m_Stride;
    int m_Changes;
};

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() {}
    virtual int Query() const = 0;
    virtual int GetFrameCount() const = 0;
    // A new bitmap (owned by the caller) of frame index, or null.
    virtual IBitmap* GetFrame(int index) const = 0;
};

class BitmapLoader : public IBitmapLoader {
public:
    BitmapLoader() : m_Frame(nullptr), m_FrameCount(0) {}
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    int Query() const override { return 0; }
    int GetFrameCount() const override { return m_FrameCount; }
    IBitmap* GetFrame(int index) const override;

    friend BitmapLoader* BitmapLoader_CreateFromRGBA(const u8* pixels, int width, int height);

private:
    u8* m_Frame;  // one block of 32-bit rows
    int m_FrameCount;
};

// A loader of one frame holding a copy of width x height RGBA pixels; null
// for an unusable size.
BitmapLoader* BitmapLoader_CreateFromRGBA(const u8* pixels, int width, int height);
