// Image files made in memory for tests: PNGs of any colour type and bit
// depth (libpng), JPEGs (libjpeg), GIFs (giflib), BMPs, "RAW " and PVR
// texture data. Each returns the file's bytes.
#pragma once

#include <cstdio>
// jpeglib.h needs FILE and size_t first.
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

inline void PutU32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}

inline void AppendU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}

inline void AppendU16(Bytes& b, uint32_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

// A PNG: rows of samples as libpng takes them for the colour type and bit
// depth (packed for depths below 8, big-endian for 16). palette: RGB
// triples; transparency: tRNS bytes (palette alpha, or for grey and RGB the
// 16-bit key values packed as libpng's png_color_16 would read them).
struct PNGSpec {
    int width = 1, height = 1;
    int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    std::vector<Bytes> rows;
    std::vector<uint8_t> palette;      // r, g, b per entry
    std::vector<uint8_t> paletteAlpha; // tRNS of a palette image
    bool interlaced = false;
};

inline void PNGWrite(png_structp png, png_bytep data, size_t n)
{
    Bytes* out = (Bytes*)png_get_io_ptr(png);
    out->insert(out->end(), data, data + n);
}

inline void PNGFlush(png_structp) {}

inline Bytes MakePNG(const PNGSpec& spec)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PNGWrite, PNGFlush);
    png_set_IHDR(png, info, (png_uint_32)spec.width, (png_uint_32)spec.height, spec.bitDepth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    for (size_t i = 0; i + 2 < spec.palette.size(); i += 3)
        colours.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    if (!colours.empty()) png_set_PLTE(png, info, colours.data(), (int)colours.size());
    if (!spec.paletteAlpha.empty())
        png_set_tRNS(png, info, spec.paletteAlpha.data(), (int)spec.paletteAlpha.size(), nullptr);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    for (const Bytes& r : spec.rows) rows.push_back((png_bytep)r.data());
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An 8-bit RGBA PNG of the pixels (4 bytes a pixel, rows top first).
inline Bytes MakeRGBAPNG(int width, int height, const std::vector<uint8_t>& rgba)
{
    PNGSpec spec;
    spec.width = width;
    spec.height = height;
    for (int y = 0; y < height; ++y)
        spec.rows.emplace_back(rgba.begin() + (size_t)y * width * 4, rgba.begin() + (size_t)(y + 1) * width * 4);
    return MakePNG(spec);
}

// A JPEG of components 1 (grey) or 3 (RGB) at the quality.
inline Bytes MakeJPEG(int width, int height, int components, const std::vector<uint8_t>& samples, int quality = 100)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = (JDIMENSION)width;
    cinfo.image_height = (JDIMENSION)height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = (JSAMPROW)(samples.data() + (size_t)cinfo.next_scanline * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&cinfo);
    free(mem);
    return out;
}

inline int GIFWrite(GifFileType* gif, const GifByteType* data, int n)
{
    Bytes* out = (Bytes*)gif->UserData;
    out->insert(out->end(), data, data + n);
    return n;
}

// A GIF of one image (or more: images) on a screen, with a global colour
// table (RGB triples; a power of two entries) and optionally a graphics
// control block naming a transparent index before the first image.
struct GIFImage {
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> localColours;  // empty: the global table
    bool interlaced = false;
};

inline Bytes MakeGIF(int screenW, int screenH, const std::vector<uint8_t>& globalColours,
                     const std::vector<GIFImage>& images, int transparent = -1)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GIFWrite, &error);
    auto makeMap = [](const std::vector<uint8_t>& rgb) -> ColorMapObject* {
        if (rgb.empty()) return nullptr;
        std::vector<GifColorType> c;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) c.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
        return GifMakeMapObject((int)c.size(), c.data());
    };
    ColorMapObject* global = makeMap(globalColours);
    EGifPutScreenDesc(gif, screenW, screenH, 8, 0, global);
    if (transparent >= 0) {
        GifByteType gce[4] = {1, 0, 0, (GifByteType)transparent};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
    }
    for (const GIFImage& image : images) {
        ColorMapObject* local = makeMap(image.localColours);
        EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, image.interlaced, local);
        if (image.interlaced) {
            static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = kStart[pass]; y < image.height; y += kStep[pass])
                    EGifPutLine(gif, (GifPixelType*)image.indices.data() + (size_t)y * image.width, image.width);
        } else {
            EGifPutLine(gif, (GifPixelType*)image.indices.data(), image.width * image.height);
        }
        GifFreeMapObject(local);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(global);
    return out;
}

// A BMP file: bits 8 (palette: blue, green, red, 0 per entry), 24 or 32
// (bytes blue, green, red[, alpha]); rows given top first, padded to four
// bytes and stored bottom first unless topDown.
inline Bytes MakeBMP(int width, int height, int bits, const std::vector<uint8_t>& topFirstRows,
                     const std::vector<uint8_t>& palette = {}, bool topDown = false)
{
    int rowBytes = width * bits / 8;
    int stride = (rowBytes + 3) & ~3;
    int paletteBytes = (int)palette.size();
    int offset = 54 + paletteBytes;
    Bytes b = {'B', 'M'};
    AppendU32(b, (uint32_t)(offset + stride * height));
    AppendU32(b, 0);
    AppendU32(b, (uint32_t)offset);
    AppendU32(b, 40);
    AppendU32(b, (uint32_t)width);
    AppendU32(b, (uint32_t)(topDown ? -height : height));
    AppendU16(b, 1);
    AppendU16(b, (uint32_t)bits);
    for (int i = 0; i < 6; ++i) AppendU32(b, 0);
    b.insert(b.end(), palette.begin(), palette.end());
    for (int k = 0; k < height; ++k) {
        int y = topDown ? k : height - 1 - k;
        b.insert(b.end(), topFirstRows.begin() + (size_t)y * rowBytes, topFirstRows.begin() + (size_t)(y + 1) * rowBytes);
        for (int p = rowBytes; p < stride; ++p) b.push_back(0xEE);
    }
    return b;
}

// "RAW " texture data: kind 1 takes 16-bit R4G4B4A4 pixels (little-endian
// words), any other kind 8-bit RGBA.
inline Bytes MakeRaw(int width, int height, int kind, const std::vector<uint8_t>& pixels)
{
    Bytes b = {'R', 'A', 'W', ' '};
    AppendU32(b, (uint32_t)width);
    AppendU32(b, (uint32_t)height);
    AppendU32(b, (uint32_t)kind);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// A PVR texture: the 52-byte header (height at 4, width at 8, "PVR!" at
// 44), then the PVRTC blocks.
inline Bytes MakePVR(int width, int height, const std::vector<uint8_t>& blocks)
{
    // Sized once and copied into (an insert after the header draws a false
    // -Warray-bounds from g++ 12 in Release).
    Bytes b(52 + blocks.size(), 0);
    PutU32(b, 0, 52);
    PutU32(b, 4, (uint32_t)height);
    PutU32(b, 8, (uint32_t)width);
    std::memcpy(b.data() + 44, "PVR!", 4);
    if (!blocks.empty()) std::memcpy(b.data() + 52, blocks.data(), blocks.size());
    return b;
}

}  // namespace fixtures
