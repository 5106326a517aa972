/*
 * Decodes PNG data held in memory into 8-bit RGBA through libpng, and encodes RGBA pixels back to
 * PNG bytes in a growing buffer. Reading runs ReadPNG, then ReadPixels, which pulls bytes through
 * ReadFromMemory; writing runs PNG_Encode, then WritePixels, which pushes bytes through
 * WriteToMemory. Library errors longjmp back to a setjmp inside ReadPixels, ReadHeaderOnly or
 * WritePixels, which then return false or leave a stage mark, so the caller still releases the
 * libpng structures and blocks. Decoded images sit on the s_decodes stack, which PNG_LoadImage,
 * PNG_FreeDecoder and PNG_DecodeCount share.
 */
#include "Graphics_API/PNG_Main.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Platform/LoadSave.h"
#include "Graphics_API/TBitmap.h"

namespace {

// PNG data in memory: libpng reads through this and fails at the end.
struct MemoryReader {
    const u8* data;
    size_t size;
    size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length)
{
    MemoryReader* r = (MemoryReader*)png_get_io_ptr(png);
    // position never exceeds size, so the subtraction cannot wrap; a request for more bytes than
    // remain raises a library error instead of copying past the data.
    if (length > r->size - r->position) png_error(png, "read past the end of the data");
    std::memcpy(out, r->data + r->position, length);
    r->position += length;
}

// Library errors return to the decoder's jump point; nothing is printed by
// the library itself.
[[noreturn]] void OnError(png_structp png, png_const_charp)
{
    // png_longjmp does not return: control resumes at the setjmp of whichever reading or writing
    // function armed this png struct's jump buffer, and that function then reports failure.
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop a decode or encode.
void OnWarning(png_structp, png_const_charp) {}

bool HasSignature(const u8* data, int size)
{
    // The signature is checked here, before libpng is involved, so both readers can start their
    // MemoryReader at byte 8; data shorter than 8 bytes is refused before memcmp runs.
    return data != nullptr && size >= 8 && std::memcmp(data, kPNGSignature, 8) == 0;
}

// One decode: the data it was made from, the halving it had, its pixels.
struct PNGDecode {
    const u8* data;
    int size;
    int scale;
    int width;   // of the pixels (after halving)
    int height;
    u8* pixels;
    PNGDecode* below;
};

// Top of the stack is the most recent decode; each entry's pixels stay owned by the stack until
// PNG_FreeDecoder pops that entry.
PNGDecode* s_decodes = nullptr;

// What a read keeps across the library's jump: everything it must release.
struct ReadState {
    // Written through a pointer into the caller's frame, so values stored before a longjmp are
    // still there when ReadPNG cleans up.
    png_structp png;
    png_infop info;
    u8* pixels;
    png_bytep* rows;
};

// Decodes into state->pixels; false on any library error.
bool ReadPixels(ReadState* state, MemoryReader* reader, int* width, int* height)
{
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (state->png == nullptr) return false;
    state->info = png_create_info_struct(state->png);
    if (state->info == nullptr) return false;
    // Armed only after both structures exist; any library error below returns here with a nonzero
    // value, leaving what state already holds for ReadPNG to free.
    if (setjmp(png_jmpbuf(state->png)) != 0) return false;
    png_structp png = state->png;
    png_infop info = state->info;
    png_set_read_fn(png, reader, ReadFromMemory);
    // HasSignature already checked the first 8 bytes and the reader starts past them, so libpng is
    // told not to read them again.
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, kImageMaxSide, kImageMaxSide);
    png_read_info(png, info);

    png_uint_32 w = png_get_image_width(png, info);
    png_uint_32 h = png_get_image_height(png, info);
    int colourType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    if (!Image_SizeOk(w, h)) return false;
    bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // The transforms bring every colour type to 4 bytes a pixel. Example: 8-bit grey without tRNS
    // is widened to RGB and then gets a 0xFF filler after each pixel; a palette image with tRNS
    // gets RGB from the palette and alpha from tRNS, with no filler.
    if (bitDepth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparency) png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Makes png_read_image deliver complete rows for interlaced images as well.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Any layout the transforms did not bring to 4 bytes a pixel is refused here, before the w * h
    // * 4 buffer is allocated, so png_read_image cannot write past a row.
    if (png_get_rowbytes(png, info) != (size_t)w * 4) return false;

    state->pixels = (u8*)MEM_ALLOC_RAW((size_t)w * h * 4);
    state->rows = (png_bytep*)MEM_ALLOC_RAW(sizeof(png_bytep) * h);
    if (state->pixels == nullptr || state->rows == nullptr) return false;
    // Every row points into one contiguous block, so the result is unpadded rows, top first.
    for (png_uint_32 y = 0; y < h; ++y) state->rows[y] = state->pixels + (size_t)y * w * 4;
    png_read_image(png, state->rows);
    *width = (int)w;
    *height = (int)h;
    return true;
}

// The pixels of PNG data (a memory-manager block), or null.
u8* ReadPNG(const u8* data, int size, int* width, int* height)
{
    if (!HasSignature(data, size)) {
        WarningConsole->Output("Not a PNG\n");
        WarningConsole->Output("ReadPNG :: a PNG error occured\n");
        return nullptr;
    }
    MemoryReader reader = {data, (size_t)size, 8};
    ReadState state = {nullptr, nullptr, nullptr, nullptr};
    bool ok = ReadPixels(&state, &reader, width, height);
    // Runs on success and on failure alike; info is passed only when it was created. The row array
    // is always freed, the pixels only on failure, since on success they go to the caller.
    png_destroy_read_struct(&state.png, state.info != nullptr ? &state.info : nullptr, nullptr);
    MEM_FREE(state.rows);
    if (!ok) {
        MEM_FREE(state.pixels);
        WarningConsole->Output("ReadPNG :: a PNG error occured\n");
        return nullptr;
    }
    return state.pixels;
}

bool ReadHeaderOnly(png_structp png, png_infop info, MemoryReader* reader, png_uint_32* w, png_uint_32* h)
{
    // The setjmp sits in its own function so that a library error returns false here and
    // PNG_ReadHeader still destroys the structures.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_read_fn(png, reader, ReadFromMemory);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    *w = png_get_image_width(png, info);
    *h = png_get_image_height(png, info);
    return true;
}

// PNG bytes appended to a growing memory-manager block.
struct MemoryWriter {
    u8* data;
    size_t size;
    size_t capacity;
    bool failed;
};

void WriteToMemory(png_structp png, png_bytep bytes, size_t length)
{
    MemoryWriter* w = (MemoryWriter*)png_get_io_ptr(png);
    if (w->size + length > w->capacity) {
        // Doubles when that is enough, else grows to exactly what is needed plus 4096. The first
        // call (capacity 0) with 500 bytes gives 4596; capacity 8192 with size 8000 and 500 more
        // gives 16384.
        size_t capacity = w->capacity * 2 > w->size + length ? w->capacity * 2 : w->size + length + 4096;
        // Past the int range the size could not be returned through PNG_Encode's int, so the write
        // is stopped.
        if (capacity > 0x7FFFFFFF) {
            w->failed = true;
            png_error(png, "too large");
        }
        u8* grown = (u8*)MEM_REALLOC(w->data, capacity);
        if (grown == nullptr) {
            w->failed = true;
            png_error(png, "out of memory");
        }
        w->data = grown;
        w->capacity = capacity;
    }
    std::memcpy(w->data + w->size, bytes, length);
    w->size += length;
}

void FlushNothing(png_structp) {}

enum WriteStage { WS_Init, WS_Header, WS_Rows, WS_End, WS_Done };

// Runs the write stages; *stage tells where a library error stopped it.
void WritePixels(png_structp png, png_infop info, MemoryWriter* out, const u8* pixels, int width, int height,
                 volatile int* stage)
{
    // A library error returns here, leaving *stage at the step that was running when it failed.
    if (setjmp(png_jmpbuf(png)) != 0) return;
    *stage = WS_Init;
    png_set_write_fn(png, out, WriteToMemory, FlushNothing);
    *stage = WS_Header;
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    *stage = WS_Rows;
    for (int y = 0; y < height; ++y) png_write_row(png, (png_const_bytep)(pixels + (size_t)y * width * 4));
    *stage = WS_End;
    png_write_end(png, nullptr);
    *stage = WS_Done;
}

}  // namespace

bool PNG_ReadHeader(const u8* data, int size, int* width, int* height, const char* failureMessage)
{
    bool ok = false;
    if (!HasSignature(data, size)) {
        WarningConsole->Output("Not a PNG\n");
    } else {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
        png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
        MemoryReader reader = {data, (size_t)size, 8};
        png_uint_32 w = 0, h = 0;
        // Short-circuits: a null info means one of the two creations failed; a readable header
        // must also pass Image_SizeOk.
        ok = info != nullptr && ReadHeaderOnly(png, info, &reader, &w, &h) && Image_SizeOk(w, h);
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        if (ok) {
            *width = (int)w;
            *height = (int)h;
        }
    }
    if (!ok && failureMessage != nullptr) WarningConsole->Output("%s\n", failureMessage);
    return ok;
}

void PNG_HalveInPlace(u8* pixels, int width, int height)
{
    if (pixels == nullptr || width < 1 || height < 1) return;
    int w2 = width / 2 > 0 ? width / 2 : 1;
    int h2 = height / 2 > 0 ? height / 2 : 1;
    // Fixed-point 16.16 ratio of old to new side. Example: width 5 gives w2 = 2 and xs = 163840
    // (2.5), so i = 1 reads x0 = 2 and x1 = 3; width 1 gives w2 = 1 and xs = 65536, and x1 clamps
    // to x0 = 0.
    u32 xs = (u32)(((u64)width << 16) / (u64)w2);
    u32 ys = (u32)(((u64)height << 16) / (u64)h2);
    for (int j = 0; j < h2; ++j) {
        int y0 = (int)(((u64)j * ys) >> 16);
        int y1 = y0 + 1 < height ? y0 + 1 : y0;
        const u8* row0 = pixels + (size_t)y0 * width * 4;
        const u8* row1 = pixels + (size_t)y1 * width * 4;
        // Output rows are packed at the new width w2 from the start of the same buffer.
        u8* out = pixels + (size_t)j * w2 * 4;
        for (int i = 0; i < w2; ++i) {
            int x0 = (int)(((u64)i * xs) >> 16);
            int x1 = x0 + 1 < width ? x0 + 1 : x0;
            for (int c = 0; c < 4; ++c) {
                int sum = row0[x0 * 4 + c] + row0[x1 * 4 + c] + row1[x0 * 4 + c] + row1[x1 * 4 + c];
                // Integer division truncates: 255 + 255 + 255 + 254 = 1019 gives 254.
                out[i * 4 + c] = (u8)(sum / 4);
            }
        }
    }
}

u8* PNG_LoadImage(const u8* data, int size, int* width, int* height, bool allowHalving)
{
    // The texture scale is consulted only when allowHalving is set; otherwise the request always
    // has scale 1.
    int scale = allowHalving ? GR_Texture_GetScale() : 1;
    PNGDecode* top = s_decodes;
    // Only the top entry is compared, by pointer, size and scale rather than contents; data
    // matching an entry lower in the stack is decoded again and pushed above it.
    if (top == nullptr || top->data != data || top->size != size || top->scale != scale) {
        int w = 0, h = 0;
        u8* pixels = ReadPNG(data, size, &w, &h);
        if (pixels == nullptr) {
            *width = -1;
            *height = -1;
            return nullptr;
        }
        if (scale >= 2) {
            PNG_HalveInPlace(pixels, w, h);
            // Keeps the recorded size equal to what PNG_HalveInPlace produced; any scale of 2 or
            // more halves once.
            w = w / 2 > 0 ? w / 2 : 1;
            h = h / 2 > 0 ? h / 2 : 1;
        }
        top = new PNGDecode{data, size, scale, w, h, pixels, s_decodes};
        s_decodes = top;
    }
    *width = top->width;
    *height = top->height;
    return top->pixels;
}

void PNG_FreeDecoder()
{
    PNGDecode* top = s_decodes;
    if (top == nullptr) return;
    // Pops only the most recent decode; nothing happens on an empty stack.
    s_decodes = top->below;
    MEM_FREE(top->pixels);
    delete top;
}

int PNG_DecodeCount()
{
    int n = 0;
    for (PNGDecode* d = s_decodes; d != nullptr; d = d->below) ++n;
    return n;
}

u8* PNG_Encode(const u8* pixels, int width, int height, int* size)
{
    *size = 0;
    if (pixels == nullptr || !Image_SizeOk(width, height)) {
        WarningConsole->Output("[write_png_file] Error during writing header\n");
        return nullptr;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png == nullptr) {
        WarningConsole->Output("[write_png_file] png_create_write_struct failed\n");
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        WarningConsole->Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        return nullptr;
    }
    MemoryWriter out = {nullptr, 0, 0, false};
    // volatile because it is written between setjmp and a possible longjmp and is read after
    // WritePixels returns.
    volatile int stage = WS_Init;
    WritePixels(png, info, &out, pixels, width, height, &stage);
    // Destroyed before the stage is examined, on both paths; out.data is a separate block that
    // PNG_Encode still owns at this point.
    png_destroy_write_struct(&png, &info);
    static const char* const kStageErrors[] = {
        "[write_png_file] Error during init_io\n",
        "[write_png_file] Error during writing header\n",
        "[write_png_file] Error during writing bytes",
        "[write_png_file] Error during end of write",
    };
    // Any stage other than WS_Done lies in 0..3 and selects its own message from the table.
    if (stage != WS_Done) {
        WarningConsole->Output("%s", kStageErrors[stage]);
        MEM_FREE(out.data);
        return nullptr;
    }
    *size = (int)out.size;
    return out.data;
}

bool write_png_file(const char* name, const u8* pixels, int width, int height)
{
    // A null or empty name is refused before any encoding work.
    if (name == nullptr || name[0] == '\0') return false;
    int size = 0;
    u8* png = PNG_Encode(pixels, width, height, &size);
    if (png == nullptr) return false;
    bool ok = LoadSave_WriteSaveFile(name, png, size);
    // The PNG bytes are freed whether or not the save succeeded.
    MEM_FREE(png);
    return ok;
}
