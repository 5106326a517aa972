// Fonts: a font file (of the game folder, or of the system's fonts by family
// name) rendered with FreeType onto an image of glyphs, or glyphs given by
// hand on an image of the game.
#include <algorithm>
#include <filesystem>
#include <optional>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "pack/ManifestKeys.h"
#include "pack/PackWriter.h"

namespace twpack {

namespace {

// The gap is also the margin at the image's left and top, since packing starts at (kGlyphGap,
// kGlyphGap). It also follows the last glyph of each row and lies below the last row.
constexpr int kGlyphGap = 2;         // transparent pixels around every glyph
// This is a soft limit: a glyph wider than this still gets a row of its own, so the image can come
// out wider.
constexpr int kAtlasWidth = 512;     // glyph images are packed in rows this wide
// FindSystemFont walks this folder and every folder under it for .ttf and .otf files.
constexpr const char* kSystemFonts = "/usr/share/fonts";

// Records the message at the place given and returns false, so a caller can write "return
// Fail(...)" or "ok = Fail(...)".
bool Fail(std::vector<Diagnostic>* errors, const SourcePlace& at, const std::string& message)
{
    errors->push_back(Diagnostic{at, message});
    return false;
}

// Rounds a 26.6 fixed-point value up to whole pixels. For example, 64 gives 1, 65 gives (65 + 63)
// >> 6 = 2, and -1 gives 0.
int Ceil26(FT_Pos v)
{
    return (int)((v + 63) >> 6);
}

// Lower-cases byte by byte; the cast keeps bytes above 127 in the range tolower accepts.
std::string Lower(std::string s)
{
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

// The system font file of the family with the style asked for; "" when
// none.
std::string FindSystemFont(FT_Library library, const std::string& family, bool bold, bool italic)
{
    // The error_code forms of the iterator do not throw. A missing or unreadable folder simply
    // ends the walk with the files found so far, possibly none.
    std::error_code ec;
    std::vector<std::string> files;
    for (auto it = std::filesystem::recursive_directory_iterator(kSystemFonts, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::string ext = Lower(it->path().extension().string());
        if (ext == ".ttf" || ext == ".otf") files.push_back(it->path().string());
    }
    // Sorting makes the first matching path the same on every run, whatever order the directory
    // walk yields.
    std::sort(files.begin(), files.end());
    for (const std::string& path : files) {
        FT_Face face = nullptr;
        // Files FreeType cannot open are skipped. Only face 0 of a file is looked at.
        if (FT_New_Face(library, path.c_str(), 0, &face) != 0) continue;
        // Family names are compared case-insensitively. Both style flags must equal the request,
        // so asking for bold alone does not match a bold italic file.
        bool match = face->family_name != nullptr && Lower(face->family_name) == Lower(family) &&
                     ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0) == bold &&
                     ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0) == italic;
        FT_Done_Face(face);
        if (match) return path;
    }
    return "";
}

// Renders the font's characters onto one image of glyphs, each glyph's
// rectangle running from the top of the line to the bottom of its pixels.
bool RenderFont(FT_Library library, FileSource& files, Game* game, const Font& f, PackContext::FontData* d,
                std::vector<Diagnostic>* errors)
{
    // A file of the game is read as the game's files are; a system font is
    // the system's own.
    std::string path = f.file;
    FileSource& source = path.empty() ? Pack_DiskFiles() : files;
    if (path.empty()) {
        path = FindSystemFont(library, f.system, f.bold, f.italic);
        if (path.empty())
            return Fail(errors, f.place, "font " + f.name + ": no system font \"" + f.system + "\"" +
                                             (f.bold ? " bold" : "") + (f.italic ? " italic" : ""));
    }
    std::vector<uint8_t> bytes;
    std::string why;
    // Reading stops at kMaxDataFileBytes; why carries the reader's reason into the message.
    if (!source.Read(path, kMaxDataFileBytes, &bytes, &why))
        return Fail(errors, f.place, "font " + f.name + ": cannot read \"" + path + "\": " + why);
    FT_Face face = nullptr;
    // FreeType reads the face from bytes without taking a copy, so bytes must outlive the face.
    // Every path below calls FT_Done_Face before bytes leaves scope.
    if (FT_New_Memory_Face(library, bytes.data(), (FT_Long)bytes.size(), 0, &face) != 0)
        return Fail(errors, f.place, "font " + f.name + ": \"" + path + "\" is no font FreeType reads");
    // The char height is in 26.6 points, hence the * 64. Resolution 0 uses FreeType's default of
    // 72 dpi, so one point is one pixel.
    if (FT_Set_Char_Size(face, 0, (FT_F26Dot6)f.size * 64, 0, 0) != 0) {
        FT_Done_Face(face);
        return Fail(errors, f.place, "font " + f.name + ": size " + std::to_string(f.size) + " cannot be set");
    }
    // A "face" given in the manifest is already in faceName and is kept. Otherwise the family name
    // is used, or the font's own name when FreeType has none.
    if (d->faceName.empty()) d->faceName = face->family_name != nullptr ? face->family_name : f.name;
    // Rounded up to whole pixels, this is the top of the line that every glyph rectangle starts
    // from.
    int ascender = Ceil26(face->size->metrics.ascender);
    struct Rendered {
        FontGlyph glyph;
        std::vector<uint8_t> alpha;  // width x height
    };
    std::vector<Rendered> glyphs;
    // The glyphs lie apart on one image, which must fit on a texture page:
    // more pixels than a page holds are refused as they come.
    const size_t pagePixels = (size_t)game->texturePageSize * (size_t)game->texturePageSize;
    size_t pixels = 0;
    // The range is inclusive. When first > last no glyph is rendered and the image is just 2x4
    // pixels of gaps.
    for (int c = f.first; c <= f.last; ++c) {
        FT_UInt index = FT_Get_Char_Index(face, (FT_ULong)c);
        // A character the face lacks is skipped, except the space. The space is kept so the font
        // still has an advance for it.
        if (index == 0 && c != ' ') continue;
        // A glyph that fails to load is dropped silently, like a missing one.
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& b = slot->bitmap;
        // This is how far below the line's top the bitmap starts. For example, ascender 12 and
        // bitmap_top 10 give top 2, and a bitmap of 10 rows then gives height 12.
        int top = ascender - slot->bitmap_top;
        Rendered r;
        r.glyph.character = c;
        r.glyph.width = (int)b.width;
        // A glyph without pixels, such as the space, gets height 0 but keeps its advance in shift.
        r.glyph.height = b.rows > 0 ? std::max(0, top + (int)b.rows) : 0;
        r.glyph.shift = Ceil26(slot->advance.x);
        r.glyph.offset = slot->bitmap_left;
        pixels += (size_t)r.glyph.width * (size_t)r.glyph.height;
        // Only glyph areas are summed, without gaps or row waste. The check runs before each
        // glyph's pixels are allocated.
        if (pixels > pagePixels) {
            FT_Done_Face(face);
            return Fail(errors, f.place, "font " + f.name + ": its glyphs from " + std::to_string(f.first) + " to " +
                                             std::to_string(f.last) + " at size " + std::to_string(f.size) +
                                             " do not fit on a texture page of " +
                                             std::to_string(game->texturePageSize) + " pixels a side");
        }
        r.alpha.assign((size_t)r.glyph.width * r.glyph.height, 0);
        // When top is negative, the glyph rises above the ascender and its first -top rows are cut
        // off. Rows below height are never written.
        for (int y = std::max(0, -top); y < (int)b.rows && top + y < r.glyph.height; ++y)
            for (int x = 0; x < (int)b.width; ++x)
                r.alpha[(size_t)(top + y) * r.glyph.width + x] = b.buffer[(ptrdiff_t)y * b.pitch + x];
        glyphs.push_back(std::move(r));
    }
    FT_Done_Face(face);

    // Rows of glyphs with a gap around each.
    int x = kGlyphGap, y = kGlyphGap, rowHeight = 0, width = kGlyphGap;
    for (Rendered& r : glyphs) {
        // Wraps when the glyph and its gap would pass kAtlasWidth. A row still at its start (x ==
        // kGlyphGap) never wraps, so an over-wide glyph sits alone instead of looping.
        if (x + r.glyph.width + kGlyphGap > kAtlasWidth && x > kGlyphGap) {
            x = kGlyphGap;
            y += rowHeight + kGlyphGap;
            rowHeight = 0;
        }
        r.glyph.x = x;
        r.glyph.y = y;
        x += r.glyph.width + kGlyphGap;
        // width is the furthest x reached, which already includes the gap after the row's last
        // glyph.
        width = std::max(width, x);
        rowHeight = std::max(rowHeight, r.glyph.height);
    }
    Image image;
    image.name = f.name + ":glyphs";
    image.place = f.place;
    image.crop = false;
    image.width = width;
    // This is the last row's top plus its tallest glyph plus the bottom gap. For example, one row
    // of glyphs 12 high gives 2 + 12 + 2 = 16.
    image.height = y + rowHeight + kGlyphGap;
    image.rgba.assign((size_t)image.width * image.height * 4, 0);
    for (const Rendered& r : glyphs) {
        for (int gy = 0; gy < r.glyph.height; ++gy) {
            for (int gx = 0; gx < r.glyph.width; ++gx) {
                uint8_t* p = &image.rgba[((size_t)(r.glyph.y + gy) * image.width + r.glyph.x + gx) * 4];
                // Glyph pixels are white with the coverage as alpha, so the drawn colour comes
                // from the blend. Pixels outside every glyph stay fully transparent.
                p[0] = p[1] = p[2] = 255;
                p[3] = r.alpha[(size_t)gy * r.glyph.width + gx];
            }
        }
        // Glyphs are appended in ascending character order, the order the render loop produced.
        d->glyphs.push_back(r.glyph);
    }
    game->images.push_back(std::move(image));
    // Taken after the push, so d->image names the image now in game->images.
    d->image = game->images.back().name;
    return true;
}

}  // namespace

// Fills ctx->fonts with one entry per font of game->fonts, in the same order, even for fonts that
// fail, so a font's index is also its entry's index.
bool Pack_PrepareFonts(Game* game, PackContext* ctx, std::vector<Diagnostic>* errors)
{
    ctx->fonts.clear();
    bool ok = true;
    // Started only when the first font that needs rendering is reached, and shut down once after
    // the loop.
    FT_Library library = nullptr;
    // The images' names, for fonts whose image is missing; fonts rendered
    // from files add images.
    std::optional<NameList> imageNames;
    size_t namedImages = 0;
    for (size_t i = 0; i < game->fonts.size(); ++i) {
        const Font f = game->fonts[i];
        PackContext::FontData d;
        d.faceName = f.face;
        if (!f.image.empty()) {
            auto image = std::find_if(game->images.begin(), game->images.end(),
                                      [&](const Image& im) { return im.name == f.image; });
            if (image == game->images.end()) {
                // Rendered fonts add images as the loop goes. The name list is therefore rebuilt
                // whenever the image count has changed since it was last built.
                if (!imageNames || namedImages != game->images.size()) {
                    std::vector<std::string> names;
                    for (const Image& im : game->images) names.push_back(im.name);
                    imageNames = NameList(std::move(names));
                    namedImages = game->images.size();
                }
                ok = Fail(errors, Pack_PlaceOr(f.imagePlace, f.place),
                          "font " + f.name + ": " + Pack_NoneNamed("image", f.image, *imageNames));
            } else if (image->crop) {
                ok = Fail(errors, Pack_PlaceOr(f.imagePlace, f.place),
                          "font " + f.name + ": image " + f.image + " needs \"crop\": false");
            }
            d.image = f.image;
            d.glyphs = f.glyphs;
            // Hand-given glyphs may come in any order. Sorting puts them in the same ascending
            // order that rendered fonts produce.
            std::sort(d.glyphs.begin(), d.glyphs.end(),
                      [](const FontGlyph& a, const FontGlyph& b) { return a.character < b.character; });
            if (d.faceName.empty()) d.faceName = f.name;
        } else if (f.file.empty() && f.system.empty()) {
            ok = Fail(errors, f.place, "font " + f.name + " needs a \"file\", a \"system\" font or an \"image\"");
        } else {
            if (library == nullptr && FT_Init_FreeType(&library) != 0)
                return Fail(errors, f.place, "FreeType does not start");
            // RenderFont is called before "&& ok", so every font is tried and reported even after
            // an earlier one failed.
            ok = RenderFont(library, ctx->Files(), game, f, &d, errors) && ok;
        }
        // Pushed even on failure, so the entries keep lining up with game->fonts.
        ctx->fonts.push_back(std::move(d));
    }
    if (library != nullptr) FT_Done_FreeType(library);
    return ok;
}

}  // namespace twpack
