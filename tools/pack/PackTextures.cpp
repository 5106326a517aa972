// Texture pages and page entries: the pages given exactly (texture_pages),
// then the images packed onto pages of their own. Images lose their
// transparent margin (kept as the entry's offsets and crop size) and are
// placed on shelves, tallest first, two pixels apart; each page shrinks to
// the powers of two its images need.
#include <algorithm>
#include <numeric>

#include "Base/MemoryManager.h"
#include "Graphics_API/PNG_Main.h"
#include "pack/PackWriter.h"

namespace twpack {

namespace {

// Pixels left empty between images on a shelf and between shelves.
constexpr int kPadding = 2;
// The page flag bit for a page that may be halved; it is taken from each given page's manifest
// entry, and from game.pagesMayHalve for packed pages.
constexpr uint32_t kPageMayHalve = 1;

// Entry fields in TPAG order.
enum EntryField { EF_X, EF_Y, EF_W, EF_H, EF_XOFF, EF_YOFF, EF_CROPW, EF_CROPH, EF_FRAMEW, EF_FRAMEH, EF_PAGE };

// A decoded image at four bytes a pixel, rows top to bottom with no padding between them.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

bool DecodePNG(const std::vector<uint8_t>& bytes, Pixels* out)
{
    // The eight-byte signature is checked first, so bytes that are no PNG are refused before the
    // decoder sees them.
    if (bytes.size() < 8 || !std::equal(kPNGSignature, kPNGSignature + 8, bytes.begin())) return false;
    int w = 0, h = 0;
    const u8* p = PNG_LoadImage(bytes.data(), (int)bytes.size(), &w, &h, false);
    if (p == nullptr) return false;
    out->width = w;
    out->height = h;
    // The w * h * 4 bytes are copied into out before PNG_FreeDecoder is called.
    out->rgba.assign(p, p + (size_t)w * h * 4);
    PNG_FreeDecoder();
    return true;
}

// The size a PNG's header names, without decoding it.
bool PNGSize(const std::vector<uint8_t>& bytes, int* w, int* h)
{
    // In a PNG, the IHDR chunk follows the 8-byte signature and its own 4-byte length and type
    // fields, so the width sits at bytes 16 to 19 and the height at 20 to 23, big-endian; hence
    // the file must hold at least 24 bytes.
    if (bytes.size() < 24 || !std::equal(kPNGSignature, kPNGSignature + 8, bytes.begin())) return false;
    auto be = [&](size_t at) {
        return (int)((uint32_t)bytes[at] << 24 | (uint32_t)bytes[at + 1] << 16 | (uint32_t)bytes[at + 2] << 8 |
                     bytes[at + 3]);
    };
    *w = be(16);
    *h = be(20);
    return true;
}

void PutU32(std::vector<uint8_t>& b, uint32_t v)
{
    // Little-endian: 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}

// "RAW " data of the pixels: kind 1 packs each channel's top four bits into
// a little-endian 16-bit word, red highest; any other kind keeps RGBA.
std::vector<uint8_t> RawData(const Pixels& p, int kind)
{
    // A 16-byte header: the tag, then width, height and kind as little-endian 32-bit words.
    std::vector<uint8_t> b = {'R', 'A', 'W', ' '};
    PutU32(b, (uint32_t)p.width);
    PutU32(b, (uint32_t)p.height);
    PutU32(b, (uint32_t)kind);
    if (kind != 1) {
        b.insert(b.end(), p.rgba.begin(), p.rgba.end());
        return b;
    }
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        // Example: the pixel (0xFF, 0x80, 0x10, 0xF0) keeps F, 8, 1 and F, giving 0xF81F, which is
        // appended low byte first as 1F F8.
        uint16_t w = (uint16_t)((p.rgba[i] >> 4) << 12 | (p.rgba[i + 1] >> 4) << 8 | (p.rgba[i + 2] >> 4) << 4 |
                                (p.rgba[i + 3] >> 4));
        b.push_back((uint8_t)w);
        b.push_back((uint8_t)(w >> 8));
    }
    return b;
}

int Pow2AtLeast(int n)
{
    // Gives 1 for n of 1 or less; 100 gives 128, and 128 stays 128.
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

// An image with its transparent margin measured.
struct Cut {
    // Index of the image in game.images; it is kept because cuts skips unreadable images, so a
    // cut's position can differ from its image's index.
    size_t image;
    Pixels pixels;
    int left = 0, top = 0, width = 0, height = 0;  // the part kept
    int page = 0, x = 0, y = 0;                    // where it goes
};

void MeasureMargin(Cut* c, bool crop)
{
    const Pixels& p = c->pixels;
    c->left = 0;
    c->top = 0;
    c->width = p.width;
    c->height = p.height;
    // Without crop, the whole image is kept at offset 0.
    if (!crop) return;
    // l and t start past the image and r and b before it, so the first visible pixel sets all
    // four; r stays -1 only when no pixel has alpha above 0.
    int l = p.width, t = p.height, r = -1, b = -1;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (p.rgba[((size_t)y * p.width + x) * 4 + 3] == 0) continue;
            l = std::min(l, x);
            r = std::max(r, x);
            t = std::min(t, y);
            b = std::max(b, y);
        }
    }
    if (r < 0) {  // nothing visible: keep one pixel
        // The kept pixel is at (0, 0), since left and top stay 0.
        c->width = c->height = 1;
        return;
    }
    c->left = l;
    c->top = t;
    // Example: visible pixels spanning columns 3 to 7 and rows 2 to 4 give left 3, top 2, width 5
    // and height 3.
    c->width = r - l + 1;
    c->height = b - t + 1;
}

bool Fail(std::vector<Diagnostic>* errors, const SourcePlace& at, const std::string& message)
{
    errors->push_back(Diagnostic{at, message});
    return false;
}

// entry is the index the name's entry will take in ctx->entries. Unnamed entries are allowed and
// left out of the index. Given and packed pages share one index, so a name used in both is an
// error at the second use.
bool AddName(PackContext* ctx, const std::string& name, int entry, const SourcePlace& at,
             std::vector<Diagnostic>* errors)
{
    if (name.empty()) return true;
    if (!ctx->imageIndex.emplace(name, entry).second) return Fail(errors, at, "two images are named " + name);
    return true;
}

bool GivenPages(const Game& game, PackContext* ctx, std::vector<Diagnostic>* errors)
{
    bool ok = true;
    for (size_t i = 0; i < game.texturePages.size(); ++i) {
        const TexturePage& tp = game.texturePages[i];
        std::vector<uint8_t> bytes;
        std::string why;
        if (!ctx->Files().Read(tp.file, kMaxDataFileBytes, &bytes, &why)) {
            ok = Fail(errors, tp.place, "cannot read the texture page file \"" + tp.file + "\": " + why);
            continue;
        }
        PackContext::Page page;
        page.flags = tp.mayHalve ? kPageMayHalve : 0;
        int w = 0, h = 0;
        // The header size is read whatever the page's format, so the entries of a raw page still
        // default to the PNG's size.
        bool sized = PNGSize(bytes, &w, &h);
        // A raw page is decoded and stored as RawData; any other format stores the file's bytes as
        // they are.
        if (tp.format == PF_RAW) {
            Pixels pixels;
            if (!DecodePNG(bytes, &pixels)) {
                ok = Fail(errors, tp.place, "the texture page file \"" + tp.file + "\" is no PNG to store as raw");
                continue;
            }
            page.data = RawData(pixels, tp.rawKind);
        } else {
            page.data = std::move(bytes);
        }
        for (const PageEntry& e : tp.entries) {
            // A negative width or height means "take the page's"; a page with no PNG header has no
            // size to give, so such an entry is refused.
            int width = e.width >= 0 ? e.width : w, height = e.height >= 0 ? e.height : h;
            if ((e.width < 0 || e.height < 0) && !sized) {
                ok = Fail(errors, e.place, "an entry of a page that is no PNG needs its width and height");
                continue;
            }
            int cropW = e.cropWidth >= 0 ? e.cropWidth : width, cropH = e.cropHeight >= 0 ? e.cropHeight : height;
            // The fields are in EntryField order and cast to int16_t. The frame size defaults to
            // offset plus crop size, so an entry at offset (4, 2) cropped to 10 x 8 has a 14 x 10
            // frame. The page defaults to this given page's position i.
            std::array<int16_t, 11> fields = {
                (int16_t)e.x,
                (int16_t)e.y,
                (int16_t)width,
                (int16_t)height,
                (int16_t)e.xOffset,
                (int16_t)e.yOffset,
                (int16_t)cropW,
                (int16_t)cropH,
                (int16_t)(e.frameWidth >= 0 ? e.frameWidth : e.xOffset + cropW),
                (int16_t)(e.frameHeight >= 0 ? e.frameHeight : e.yOffset + cropH),
                (int16_t)(e.page != -1 ? e.page : (int)i),
            };
            // AddName is called before the push, so entries.size() is this entry's own index.
            ok = AddName(ctx, e.name, (int)ctx->entries.size(), e.place, errors) && ok;
            ctx->entries.push_back(fields);
        }
        ctx->pages.push_back(std::move(page));
    }
    return ok;
}

bool PackedPages(const Game& game, PackContext* ctx, std::vector<Diagnostic>* errors)
{
    const int size = game.texturePageSize;
    std::vector<Cut> cuts;
    bool ok = true;
    for (size_t i = 0; i < game.images.size(); ++i) {
        const Image& image = game.images[i];
        Cut c;
        c.image = i;
        std::string why;
        if (!Pack_ImagePixels(ctx->Files(), image, &c.pixels.rgba, &c.pixels.width, &c.pixels.height, &why)) {
            ok = Fail(errors, image.place, why);
            continue;
        }
        // Entry fields are int16_t, whose highest value is 32767.
        if (c.pixels.width > 32767 || c.pixels.height > 32767) {
            ok = Fail(errors, image.place, "image " + image.name + " is too large");
            continue;
        }
        MeasureMargin(&c, image.crop);
        // Only the kept part, after the margin is cut, must fit within the page size.
        if (c.width > size || c.height > size) {
            ok = Fail(errors, image.place,
                      "image " + image.name + " is " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                          ", larger than the texture page size " + std::to_string(size));
            continue;
        }
        cuts.push_back(std::move(c));
    }
    // Any unreadable or oversized image stops packing altogether, so no packed page or entry is
    // made. When there are no images, the function returns ok with nothing packed.
    if (!ok || cuts.empty()) return ok;

    // Shelves, tallest images first (ties in manifest order).
    std::vector<size_t> order(cuts.size());
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps equal heights in manifest order, so the same manifest always gives the
    // same layout.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cuts[a].height > cuts[b].height; });
    // x and y are the next free place on the current shelf; shelf is the height of the tallest
    // image on it so far.
    int page = 0, x = 0, y = 0, shelf = 0;
    std::vector<std::pair<int, int>> used(1, {0, 0});  // per page: width and height in use
    for (size_t k : order) {
        Cut& c = cuts[k];
        // A full shelf closes, and the next one starts below its tallest image plus padding. The x
        // > 0 test places an image on an empty shelf regardless, where it fits because its width
        // is at most size. With size 256, a 200-wide image at (0, 0) leaves x at 202, so a
        // 100-wide image starts a new shelf.
        if (x > 0 && x + c.width > size) {
            x = 0;
            y += shelf + kPadding;
            shelf = 0;
        }
        // When the image does not fit below, a new page starts, and the image takes its (0, 0).
        if (y + c.height > size) {
            ++page;
            used.push_back({0, 0});
            x = y = shelf = 0;
        }
        c.page = page;
        c.x = x;
        c.y = y;
        x += c.width + kPadding;
        shelf = std::max(shelf, c.height);
        // used tracks the right and bottom edges reached on each page, padding excluded.
        used[(size_t)page].first = std::max(used[(size_t)page].first, c.x + c.width);
        used[(size_t)page].second = std::max(used[(size_t)page].second, c.y + c.height);
    }

    // Packed pages follow the given ones, so each cut's page index is offset by their count.
    int firstPage = (int)ctx->pages.size();
    for (size_t p = 0; p < used.size(); ++p) {
        // Each page is only as large as its images need, rounded up to powers of two: a page using
        // (200, 90) becomes 256 x 128.
        int w = Pow2AtLeast(used[p].first), h = Pow2AtLeast(used[p].second);
        std::vector<uint8_t> rgba((size_t)w * h * 4, 0);
        for (const Cut& c : cuts) {
            if (c.page != (int)p) continue;
            for (int row = 0; row < c.height; ++row) {
                // Rows are read from the source starting at the cut's top and left, which skips
                // the transparent margin, and land at the cut's place; the rest of the page stays
                // zero, fully transparent.
                const uint8_t* from = &c.pixels.rgba[((size_t)(c.top + row) * c.pixels.width + c.left) * 4];
                std::copy(from, from + (size_t)c.width * 4, &rgba[((size_t)(c.y + row) * w + c.x) * 4]);
            }
        }
        int length = 0;
        u8* png = PNG_Encode(rgba.data(), w, h, &length);
        // The error is placed at the first image's entry, since a packed page has no entry of its
        // own.
        if (png == nullptr) return Fail(errors, game.images[0].place, "cannot encode a texture page");
        PackContext::Page page;
        // The encoded bytes are copied before MEM_FREE(png).
        page.data.assign(png, png + length);
        page.flags = game.pagesMayHalve ? kPageMayHalve : 0;
        MEM_FREE(png);
        ctx->pages.push_back(std::move(page));
    }
    for (const Cut& c : cuts) {
        const Image& image = game.images[c.image];
        // Place and kept size on the page, the cut margin as offsets, crop equal to the kept size,
        // the image's full size as the frame, and the page offset by firstPage.
        std::array<int16_t, 11> fields = {
            (int16_t)c.x,
            (int16_t)c.y,
            (int16_t)c.width,
            (int16_t)c.height,
            (int16_t)c.left,
            (int16_t)c.top,
            (int16_t)c.width,
            (int16_t)c.height,
            (int16_t)c.pixels.width,
            (int16_t)c.pixels.height,
            (int16_t)(firstPage + c.page),
        };
        // Entries are added in the manifest order of the images, not in packing order.
        ok = AddName(ctx, image.name, (int)ctx->entries.size(), image.place, errors) && ok;
        ctx->entries.push_back(fields);
    }
    return ok;
}

}  // namespace

bool Pack_DecodePNG(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* rgba, int* width, int* height)
{
    Pixels p;
    if (!DecodePNG(bytes, &p)) return false;
    *rgba = std::move(p.rgba);
    *width = p.width;
    *height = p.height;
    return true;
}

bool Pack_ImagePixels(FileSource& files, const Image& image, std::vector<uint8_t>* rgba, int* width, int* height,
                      std::string* why)
{
    // An image without a file carries its pixels in the manifest, and they are copied as given.
    if (image.file.empty()) {
        *rgba = image.rgba;
        *width = image.width;
        *height = image.height;
        return true;
    }
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!files.Read(image.file, kMaxDataFileBytes, &bytes, &reason)) {
        *why = "image " + image.name + ": cannot read \"" + image.file + "\": " + reason;
        return false;
    }
    if (!Pack_DecodePNG(bytes, rgba, width, height)) {
        *why = "image " + image.name + ": \"" + image.file + "\" is no PNG";
        return false;
    }
    return true;
}

bool Pack_PrepareTextures(const Game& game, PackContext* ctx, std::vector<Diagnostic>* errors)
{
    // Given pages go first, so their pages and entries take the lowest indices. PackedPages still
    // runs when they fail, so its own errors are reported too.
    bool ok = GivenPages(game, ctx, errors);
    return PackedPages(game, ctx, errors) && ok;
}

}  // namespace twpack
