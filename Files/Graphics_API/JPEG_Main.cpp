/*
 * Decodes JPEG and GIF data in memory into RGBA pixel blocks from the memory manager. JPEG goes
 * through libjpeg with an in-memory source and an error manager that longjmps back into
 * DecodeJPEG. JPEG_Decode therefore holds all decode state in a heap JPEGDecode and cleans up the
 * same way whether decoding finished or jumped out. GIF goes through giflib with a read callback
 * over the buffer. Only the first image is drawn into a screen-sized block, and its graphics
 * control extension's transparent index gives alpha 0.
 */
#include "Graphics_API/JPEG_Main.h"

#include <cstdio>
// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>
#include <gif_lib.h>

#include <csetjmp>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Graphics_API/TBitmap.h"

namespace {

// ---- JPEG ----

// Errors jump back to the decoder; messages are not printed.
struct JPEGError {
    // The base must come first so that the library's err pointer can be cast back to JPEGError.
    jpeg_error_mgr base;
    jmp_buf jump;
};

[[noreturn]] void JPEGErrorExit(j_common_ptr cinfo)
{
    // Used instead of the library's exit; it lands at the setjmp in DecodeJPEG, which then returns
    // false.
    longjmp(((JPEGError*)cinfo->err)->jump, 1);
}

// Warnings and trace messages are discarded.
void JPEGMessage(j_common_ptr) {}

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void SourceNothing(j_decompress_ptr) {}

// Past the end of the data the source supplies an end-of-image marker, so a
// stream that ends early finishes instead of waiting for more.
boolean SourceFill(j_decompress_ptr cinfo)
{
    // DecodeJPEG hands over the whole input at once, so any refill means the data ran out.
    cinfo->src->next_input_byte = kEndOfImage;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

void SourceSkip(j_decompress_ptr cinfo, long count)
{
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    // Skipping past the end also ends the stream with the end-of-image marker instead of reading
    // beyond the data.
    if ((size_t)count > src->bytes_in_buffer) {
        SourceFill(cinfo);
        return;
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= (size_t)count;
}

// What the decode keeps across the library's jump.
struct JPEGDecode {
    // Values changed after setjmp are kept in this heap struct rather than in locals, which C
    // leaves indeterminate after a longjmp.
    jpeg_decompress_struct cinfo;
    JPEGError error;
    jpeg_source_mgr source;
    u8* row;
    u8* pixels;
    int width;
    int height;
};

constexpr int kHeaderAttempts = 16;

bool DecodeJPEG(JPEGDecode* d, const u8* data, int size)
{
    jpeg_decompress_struct* cinfo = &d->cinfo;
    // An error longjmp returns here with 1; whatever was allocated is left in d for JPEG_Decode to
    // release.
    if (setjmp(d->error.jump) != 0) return false;
    jpeg_create_decompress(cinfo);
    d->source.init_source = SourceNothing;
    d->source.fill_input_buffer = SourceFill;
    d->source.skip_input_data = SourceSkip;
    d->source.resync_to_restart = jpeg_resync_to_restart;
    d->source.term_source = SourceNothing;
    d->source.next_input_byte = data;
    d->source.bytes_in_buffer = (size_t)size;
    cinfo->src = &d->source;

    // A tables-only stream returns JPEG_HEADER_TABLES_ONLY; reading again, up to 16 times, lets a
    // stream that starts with tables reach its image header.
    int header = JPEG_HEADER_TABLES_ONLY;
    for (int i = 0; i < kHeaderAttempts && header == JPEG_HEADER_TABLES_ONLY; ++i)
        header = jpeg_read_header(cinfo, FALSE);
    if (header != JPEG_HEADER_OK) return false;
    if (!Image_SizeOk(cinfo->image_width, cinfo->image_height)) return false;
    jpeg_start_decompress(cinfo);
    int w = (int)cinfo->output_width;
    int h = (int)cinfo->output_height;
    int components = cinfo->output_components;
    // The output size is checked again, because it can differ from the header size checked before
    // start.
    if (!Image_SizeOk(w, h) || components < 1) return false;
    d->row = (u8*)MEM_ALLOC_RAW((size_t)components * w);
    d->pixels = (u8*)MEM_ALLOC((size_t)w * h * 4);
    if (d->row == nullptr || d->pixels == nullptr) return false;
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW rows[1] = {d->row};
        int y = (int)cinfo->output_scanline;
        // A short read stops the loop; rows not reached keep whatever the block held.
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1) break;
        u8* out = d->pixels + (size_t)y * w * 4;
        const u8* in = d->row;
        for (int x = 0; x < w; ++x) {
            // Grey is repeated into RGB, three components get opaque alpha, and four components
            // are copied as they are; any other count leaves the pixel untouched.
            switch (components) {
            case 1:
                out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = in[x];
                out[4 * x + 3] = 0xFF;
                break;
            case 3:
                out[4 * x] = in[3 * x];
                out[4 * x + 1] = in[3 * x + 1];
                out[4 * x + 2] = in[3 * x + 2];
                out[4 * x + 3] = 0xFF;
                break;
            case 4:
                std::memcpy(out + 4 * x, in + 4 * x, 4);
                break;
            default:
                break;
            }
        }
    }
    jpeg_finish_decompress(cinfo);
    d->width = w;
    d->height = h;
    return true;
}

// ---- GIF ----

struct GIFReader {
    const u8* data;
    int size;
    int position;
};

// Copies at most what is left, so a short count tells giflib the data has ended.
int GIFRead(GifFileType* gif, GifByteType* out, int n)
{
    GIFReader* r = (GIFReader*)gif->UserData;
    if (n <= 0) return 0;
    int left = r->size - r->position;
    if (n > left) n = left;
    std::memcpy(out, r->data + r->position, (size_t)n);
    r->position += n;
    return n;
}

// Label and block size of the graphics control extension.
constexpr int kGraphicsControl = 0xF9;
constexpr int kGraphicsControlSize = 4;

// Skips the rest of an extension; false on a read error.
bool SkipExtension(GifFileType* gif, GifByteType* block)
{
    // Reads sub-blocks until giflib returns null at the end of the extension.
    while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

// The first image into pixels (screen-sized, zero); false when it cannot.
bool DecodeFirstGIFImage(GifFileType* gif, u8* pixels, int screenW, int screenH, int* transparent)
{
    GifRecordType type;
    for (;;) {
        // Extensions before the image are read for transparency and other records are skipped;
        // reaching the end with no image is a failure.
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
        if (type == TERMINATE_RECORD_TYPE) return false;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
            if (code == kGraphicsControl && block != nullptr && block[0] == kGraphicsControlSize)
                *transparent = (block[1] & 1) != 0 ? block[4] : -1;
            if (!SkipExtension(gif, block)) return false;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
        const GifImageDesc& desc = gif->Image;
        // The image's local colour table takes precedence over the global one.
        const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        if (map == nullptr || map->Colors == nullptr || desc.Width < 1 || desc.Height < 1) return false;
        int w = desc.Width, h = desc.Height;
        GifPixelType* line = (GifPixelType*)MEM_ALLOC_RAW(w);
        if (line == nullptr) return false;
        // Interlaced rows come in four passes.
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        int passes = desc.Interlace ? 4 : 1;
        bool ok = true;
        for (int pass = 0; pass < passes && ok; ++pass) {
            int start = desc.Interlace ? kStart[pass] : 0;
            int step = desc.Interlace ? kStep[pass] : 1;
            for (int y = start; y < h && ok; y += step) {
                if (DGifGetLine(gif, line, w) == GIF_ERROR) {
                    ok = false;
                    break;
                }
                int sy = desc.Top + y;
                for (int x = 0; x < w; ++x) {
                    int index = line[x];
                    // An index past the colour table ends the decode as a failure.
                    if (index >= map->ColorCount) {
                        ok = false;
                        break;
                    }
                    int sx = desc.Left + x;
                    // The image is placed at its Left and Top offset, and pixels beyond the
                    // logical screen are dropped.
                    if (sx >= screenW || sy >= screenH) continue;
                    u8* p = pixels + ((size_t)sy * screenW + sx) * 4;
                    p[0] = map->Colors[index].Red;
                    p[1] = map->Colors[index].Green;
                    p[2] = map->Colors[index].Blue;
                    p[3] = index == *transparent ? 0 : 0xFF;
                }
            }
        }
        MEM_FREE(line);
        return ok;
    }
}

}  // namespace

u8* JPEG_Decode(const u8* data, int size, int* width, int* height)
{
    if (data == nullptr || size < 2) return nullptr;
    // Value-initialised, so row and pixels start null on every failure path.
    JPEGDecode* d = new JPEGDecode();
    d->cinfo.err = jpeg_std_error(&d->error.base);
    d->error.base.error_exit = JPEGErrorExit;
    d->error.base.output_message = JPEGMessage;
    bool ok = DecodeJPEG(d, data, size);
    // Runs on both paths, since the library state needs destroying even after a jump.
    jpeg_destroy_decompress(&d->cinfo);
    MEM_FREE(d->row);
    u8* pixels = d->pixels;
    if (ok) {
        *width = d->width;
        *height = d->height;
    } else {
        // A failed decode discards any partly filled pixels.
        MEM_FREE(pixels);
        pixels = nullptr;
    }
    delete d;
    return pixels;
}

u8* GIF_Decode(const u8* data, int size, int* width, int* height)
{
    if (data == nullptr || size < 6) return nullptr;
    GIFReader reader = {data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, GIFRead, &error);
    if (gif == nullptr) return nullptr;
    u8* pixels = nullptr;
    int w = gif->SWidth, h = gif->SHeight;
    // The logical screen size is checked before w * h * 4 is allocated.
    if (Image_SizeOk(w, h)) pixels = (u8*)MEM_ALLOC((size_t)w * h * 4);
    int transparent = -1;
    if (pixels != nullptr && !DecodeFirstGIFImage(gif, pixels, w, h, &transparent)) {
        MEM_FREE(pixels);
        pixels = nullptr;
    }
    // Closed on every path once opened.
    DGifCloseFile(gif, &error);
    if (pixels != nullptr) {
        *width = w;
        *height = h;
    }
    return pixels;
}
