// Sprites and backgrounds: strips cut into frame images, frames checked and
// measured, boxes and masks worked out as the runner would make them.
#include <algorithm>
#include <optional>
#include <set>

#include "Animation/Skeleton.h"
#include "Base/MathHelpers.h"
#include "Sprite/Sprite_Vector.h"
#include "pack/ManifestKeys.h"
#include "pack/PackWriter.h"

namespace twpack {

namespace {

// Pushes the error and returns false, so a caller can report and fail in one return statement.
bool Fail(std::vector<Diagnostic>* errors, const SourcePlace& at, const std::string& message)
{
    errors->push_back(Diagnostic{at, message});
    return false;
}

// Cuts the strip across into the sprite's frames, added as images named
// "<sprite>:<frame>" (no manifest name can hold a ':').
bool CutStrip(FileSource& files, Game* game, Sprite& s, std::vector<Diagnostic>* errors)
{
    // A sprite takes its frames either from a list or from a strip, never both; CutStrip is what
    // fills s.frames from the strip.
    if (!s.frames.empty()) return Fail(errors, s.place, "sprite " + s.name + " has both frames and a strip");
    std::vector<uint8_t> bytes, rgba;
    int w = 0, h = 0;
    std::string why;
    if (!files.Read(s.strip, kMaxDataFileBytes, &bytes, &why))
        return Fail(errors, s.place, "sprite " + s.name + ": cannot read \"" + s.strip + "\": " + why);
    if (!Pack_DecodePNG(bytes, &rgba, &w, &h))
        return Fail(errors, s.place, "sprite " + s.name + ": \"" + s.strip + "\" is no PNG");
    // Frames are cut with integer division, and the columns left over on the right are dropped: a
    // strip 100 pixels wide with 3 frames gives frames 33 wide, and column 99 goes unused.
    int fw = w / s.stripFrames;
    if (fw < 1)
        return Fail(errors, s.place, "sprite " + s.name + ": the strip is narrower than its " +
                                         std::to_string(s.stripFrames) + " frames");
    for (int i = 0; i < s.stripFrames; ++i) {
        Image image;
        image.name = s.name + ":" + std::to_string(i);
        image.place = s.place;
        image.width = fw;
        image.height = h;
        for (int y = 0; y < h; ++y) {
            // The row of frame i starts at pixel y * w + i * fw of the decoded strip, four bytes a
            // pixel; with w = 100 and fw = 33, row 2 of frame 1 starts at byte (200 + 33) * 4 =
            // 932.
            auto row = rgba.begin() + ((long)y * w + (long)i * fw) * 4;
            image.rgba.insert(image.rgba.end(), row, row + (long)fw * 4);
        }
        // The image goes into game->images before its name joins the frames, so the image index
        // built afterwards in Pack_PrepareSprites finds each cut frame.
        game->images.push_back(std::move(image));
        s.frames.push_back(game->images.back().name);
    }
    return true;
}

// The smallest box of the pixels whose alpha is not 0, widening box.
void WidenByOpaque(const std::vector<uint8_t>& rgba, int w, int h, int box[4])
{
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Byte 3 of each pixel is alpha, and any alpha above 0 counts. The box is (left, top,
            // right, bottom), so the caller starts it inverted and each visible pixel can only
            // stretch it.
            if (rgba[((size_t)y * w + x) * 4 + 3] == 0) continue;
            box[0] = std::min(box[0], x);
            box[1] = std::min(box[1], y);
            box[2] = std::max(box[2], x);
            box[3] = std::max(box[3], y);
        }
    }
}

// Rows of (w + 7) / 8 bytes, one bit a pixel, the most significant first.
std::vector<uint8_t> PackMask(const std::vector<uint8_t>& solid, int w, int h)
{
    // A row of 10 pixels takes 2 bytes; pixel 9 sets bit 0x80 >> 1 = 0x40 of byte 1, and the 6 low
    // bits of that byte stay 0 as padding.
    size_t stride = ((size_t)w + 7) / 8;
    std::vector<uint8_t> rows(stride * (size_t)h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (solid[(size_t)y * w + x] != 0) rows[(size_t)y * stride + (size_t)x / 8] |= (uint8_t)(0x80 >> (x % 8));
    return rows;
}

// The vector data of a file or a description, read back as the runner
// reads them for the record's size and box.
bool PrepareVectorSprite(FileSource& files, const Sprite& s, PackContext::SpriteData* d,
                         std::vector<Diagnostic>* errors)
{
    if (!s.vectorFile.empty()) {
        // A file holds the whole vector data; without one, Pack_VectorData builds it from the
        // sprite's description, and a sprite may not give both.
        if (!s.shapes.empty() || !s.vectorFrames.empty())
            return Fail(errors, s.place, "vector sprite " + s.name + " has both a file and shapes or frames");
        std::string why;
        if (!files.Read(s.vectorFile, kMaxDataFileBytes, &d->vectorData, &why))
            return Fail(errors, s.place, "vector sprite " + s.name + ": cannot read \"" + s.vectorFile + "\": " + why);
    } else if (!Pack_VectorData(files, s, &d->vectorData, errors)) {
        return false;
    }
    CVectorData v;
    // Parsing the bytes back checks them as the runner will take them; nothing of v is kept but
    // its mask size and extents.
    if (!v.Parse(d->vectorData.data(), (u32)d->vectorData.size()))
        return Fail(errors, s.place, "vector sprite " + s.name + ": no vector data");
    // With masks, the mask size is the sprite's size; without them, the truncated extents 1 and 3
    // are.
    if (v.maskCount > 0) {
        d->width = v.maskWidth;
        d->height = v.maskHeight;
    } else {
        d->width = Math_TruncToInt32(v.extents[1]);
        d->height = Math_TruncToInt32(v.extents[3]);
    }
    // As the runner takes them: extents past the int range are held at its ends.
    d->bbox[0] = Math_TruncToInt32(v.extents[0]);
    d->bbox[1] = Math_TruncToInt32(v.extents[2]);
    d->bbox[2] = Math_TruncToInt32(v.extents[1]);
    d->bbox[3] = Math_TruncToInt32(v.extents[3]);
    return true;
}

// A skeleton sprite: both texts checked against the format (against the
// atlas's regions), then scrambled; the page image's size.
bool PrepareSkeleton(FileSource& source, const Sprite& s, PackContext::SpriteData* d,
                     std::vector<Diagnostic>* errors)
{
    const std::string who = "sprite " + s.name;
    if (!s.frames.empty() || !s.strip.empty()) return Fail(errors, s.place, who + " has frames and a skeleton");
    // The three files with their size caps: the two texts at kMaxTextFileBytes and the page image
    // at kMaxDataFileBytes, each read straight into d. path refers into s, so the array must not
    // outlive this call.
    struct {
        const std::string& path;
        std::vector<uint8_t>* bytes;
        uint64_t limit;
    } files[] = {{s.skeletonData, &d->skeletonText, kMaxTextFileBytes},
                 {s.skeletonAtlas, &d->atlasText, kMaxTextFileBytes},
                 {s.skeletonImage, &d->image, kMaxDataFileBytes}};
    for (auto& f : files) {
        std::string why;
        if (!source.Read(f.path, f.limit, f.bytes, &why))
            return Fail(errors, s.place, who + ": cannot read \"" + f.path + "\": " + why);
    }
    std::vector<uint8_t> rgba;
    // The page image is decoded only to learn its size, which becomes the sprite's width and
    // height; the pixels in rgba are discarded.
    if (!Pack_DecodePNG(d->image, &rgba, &d->width, &d->height))
        return Fail(errors, s.place, who + ": \"" + s.skeletonImage + "\" is no PNG");
    Atlas atlas;
    std::string why;
    // The atlas is read first because the skeleton data is read against it, so the skeleton's
    // regions are checked against the atlas's one page.
    if (!Atlas_Read((const char*)d->atlasText.data(), d->atlasText.size(), "", nullptr, nullptr, &atlas, &why))
        return Fail(errors, s.place, who + ": " + s.skeletonAtlas + ": " + why);
    if (atlas.pages.size() != 1)
        return Fail(errors, s.place, who + ": " + s.skeletonAtlas + ": the atlas must have one page (the image)");
    if (SkeletonData_Read((const char*)d->skeletonText.data(), d->skeletonText.size(), atlas, &why) == nullptr)
        return Fail(errors, s.place, who + ": " + s.skeletonData + ": " + why);
    // Scrambling comes only after both texts have been parsed, since the parsers read the plain
    // text; each text has its own key.
    Skeleton_Scramble(d->skeletonText.data(), d->skeletonText.size(), kSkeletonTextKey);
    Skeleton_Scramble(d->atlasText.data(), d->atlasText.size(), kAtlasTextKey);
    d->skeleton = true;
    return true;
}

// The images sprites show, by name; those that could not be read (reported
// once, at the image's own entry).
struct SpriteImages {
    // Image name to index in game.images; names holds the same keys, for suggesting the nearest
    // name.
    std::map<std::string, size_t> index;
    NameList names;
    // Indices of images already reported as unreadable, so a second sprite showing the same image
    // fails without a second error.
    std::set<size_t> unreadable;
};

bool PrepareSprite(FileSource& files, const Game& game, const Sprite& s, SpriteImages* images,
                   PackContext::SpriteData* d, std::vector<Diagnostic>* errors)
{
    // The kinds are tried in this order: a vector sprite is never checked for skeleton data, and a
    // skeleton sprite is never checked for frames.
    if (s.vector) return PrepareVectorSprite(files, s, d, errors);
    if (!s.skeletonData.empty()) return PrepareSkeleton(files, s, d, errors);
    if (s.frames.empty()) return Fail(errors, s.place, "sprite " + s.name + " has no frames");
    std::vector<uint8_t> solid;
    // Filled by WidenByOpaque across all frames; at the first frame it is set to the inverted box
    // (w - 1, h - 1, 0, 0), so that visible pixels of any frame widen it.
    int box[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < s.frames.size(); ++i) {
        auto it = images->index.find(s.frames[i]);
        if (it == images->index.end())
            return Fail(errors, Pack_PlaceOr(i < s.framePlaces.size() ? s.framePlaces[i] : SourcePlace{}, s.place),
                        "sprite " + s.name + ": " + Pack_NoneNamed("image", s.frames[i], images->names));
        const Image& image = game.images[it->second];
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        std::string why;
        if (!Pack_ImagePixels(files, image, &rgba, &w, &h, &why)) {
            // Only the first sprite to meet an unreadable image reports it, at the image's entry;
            // later sprites fail without a new error.
            if (images->unreadable.insert(it->second).second)
                errors->push_back(Diagnostic{Pack_PlaceOr(image.place, s.place), why});
            return false;
        }
        // The first frame fixes the sprite's size, and each later frame must match it exactly.
        if (i == 0) {
            d->width = w;
            d->height = h;
            box[0] = w - 1;
            box[1] = h - 1;
            solid.assign((size_t)w * h, 0);
        } else if (w != d->width || h != d->height) {
            return Fail(errors, s.place, "sprite " + s.name + ": frame " + s.frames[i] + " is " + std::to_string(w) +
                                             " x " + std::to_string(h) + ", not " + std::to_string(d->width) +
                                             " x " + std::to_string(d->height) + " as the first");
        }
        WidenByOpaque(rgba, w, h, box);
        d->frames.push_back(s.frames[i]);
        // Masks are made only for precise sprites. With sharedMask, solid is never cleared, so it
        // becomes the union of all frames' visible pixels and one mask is pushed after the loop;
        // otherwise it is cleared and packed once per frame, so 3 frames give 3 masks.
        if (!s.precise) continue;
        if (!s.sharedMask) solid.assign((size_t)w * h, 0);
        // solid holds one byte a pixel, in the same order as rgba, so the alpha of pixel p is
        // rgba[p * 4 + 3].
        for (size_t p = 0; p < solid.size(); ++p)
            if (rgba[p * 4 + 3] != 0) solid[p] = 1;
        if (!s.sharedMask) d->masks.push_back(PackMask(solid, w, h));
    }
    if (s.precise && s.sharedMask) d->masks.push_back(PackMask(solid, d->width, d->height));
    // A manual box is copied as given; a full box, or any sprite that is not transparent, gets the
    // whole frame (32 x 32 gives 0, 0, 31, 31); otherwise the box is the union of visible pixels.
    if (s.bboxMode == SB_MANUAL) {
        std::copy(s.bbox, s.bbox + 4, d->bbox);
    } else if (s.bboxMode == SB_FULL || !s.transparent) {
        d->bbox[0] = d->bbox[1] = 0;
        d->bbox[2] = d->width - 1;
        d->bbox[3] = d->height - 1;
    } else {
        std::copy(box, box + 4, d->bbox);
    }
    return true;
}

}  // namespace

bool Pack_PrepareSprites(Game* game, PackContext* ctx, std::vector<Diagnostic>* errors)
{
    bool ok = true;
    // Strips are cut before the image index is built, because cutting appends the images the
    // sprites then name. The call stands left of && ok so it runs even after an earlier failure.
    for (Sprite& s : game->sprites)
        if (!s.strip.empty()) ok = CutStrip(ctx->Files(), game, s, errors) && ok;
    SpriteImages images;
    for (size_t i = 0; i < game->images.size(); ++i) images.index.emplace(game->images[i].name, i);
    images.names = Pack_KeysOf(images.index);
    ctx->sprites.clear();
    for (const Sprite& s : game->sprites) {
        PackContext::SpriteData d;
        ok = PrepareSprite(ctx->Files(), *game, s, &images, &d, errors) && ok;
        // d is pushed even when PrepareSprite fails, so ctx->sprites keeps one entry per sprite,
        // at the sprite's own index.
        ctx->sprites.push_back(std::move(d));
    }
    // A background may show a named entry of a given page as well.
    for (const TexturePage& page : game->texturePages)
        for (const PageEntry& e : page.entries)
            if (!e.name.empty()) images.index.emplace(e.name, game->images.size());
    // Page entry names were added with the index game->images.size(), past every image, so only
    // their presence counts, and emplace leaves an image of the same name in place. The list of
    // names for suggestions is built once, at the first unknown background.
    std::optional<NameList> names;
    for (const BackgroundAsset& b : game->backgrounds) {
        if (images.index.count(b.image) != 0) continue;
        if (!names) names = Pack_KeysOf(images.index);
        // Each unknown background adds an error and leaves ok false.
        ok = Fail(errors, Pack_PlaceOr(b.imagePlace, b.place),
                  "background " + b.name + ": " + Pack_NoneNamed("image", b.image, *names));
    }
    return ok;
}

}  // namespace twpack
