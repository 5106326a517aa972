// CSprite: an animated image asset. Frames are equally sized and share one
// origin and one bounding box; optional per-pixel collision masks go with
// them. Bitmap frames (kind 0) live on texture pages of the game data (page
// entries borrowed from the loaded file) or in frame bitmaps of their own
// with a texture and a local page entry each. Vector frames (kind 1):
// Sprite_Vector.cpp and Sprite_VectorDraw.cpp; skeletons (kind 2):
// Sprite_Skeleton.h.
//
// SPRT record (little-endian words, offsets from the start of the file):
//    0 name (text)   4 width   8 height   12 bbox left   16 bbox right
//   20 bbox bottom  24 bbox top   28 transparent   32 smooth   36 preload
//   40 bounding-box mode   44 precise   48 origin x   52 origin y
//   56 frame count n, or -1 for the extended form
// Bitmap form (n >= 0): at 60 n page-entry offsets (0: none), then the mask
// count m and m masks, each height rows of (width + 7) / 8 bytes, one bit a
// pixel, the most significant bit first.
// Extended form: at 64 the kind. Kind 1: the vector data from 72. Kind 2:
// at 72 the skeleton text length, 76 atlas text length, 80 image length,
// 84 image width, 88 image height, from 92 the three back to back.
#pragma once

#include <vector>

#include "Base/Types.h"

class CBitmap32;
class IBitmap;
class IBitmapLoader;
class CSkeletonSprite;
class CVectorData;
struct TexturePageEntry;

enum SpriteKind : int {
    SPRITE_KIND_BITMAP = 0,
    SPRITE_KIND_VECTOR = 1,
    SPRITE_KIND_SKELETON = 2,
};
// The frame count a skeleton sprite reports.
constexpr int SPRITE_SKELETON_FRAMES = 0x7FFFFFFF;

enum SpriteBBoxMode : int {
    BBOX_AUTOMATIC = 0,
    BBOX_FULL_IMAGE = 1,
    BBOX_MANUAL = 2,
};

// Shapes a collision mask is built with (sprite_collision_mask).
enum MaskShape : int {
    MASK_PRECISE = 0,    // from the pixels' alpha
    MASK_RECTANGLE = 1,  // the others fill a shape inscribed in the box
    MASK_ELLIPSE = 2,
    MASK_DIAMOND = 3,
};

// One byte a pixel, rows top first: 1 solid, 0 empty.
struct SpriteMask {
    int width = 0, height = 0;
    std::vector<u8> bits;

    // False outside the mask.
    bool Solid(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && bits[(size_t)y * width + x] != 0;
    }
};

// A rectangle of whole pixels, all four inclusive.
struct SpriteBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Frees frames, textures, local entries, masks, vector and skeleton data;
    // every field back to its start value (1 x 1, transparent, preload,
    // precise, kind 0, no name, index 0). The name is the table's.
    void Clear();

    // Fills the sprite from the SPRT record at recordOffset of the loaded
    // game file; false when anything of it lies outside the file or a size
    // or count is impossible (the sprite is then cleared).
    bool LoadFromChunk(u32 recordOffset);

    // Textures of the frame bitmaps (none for frames on game-data pages).
    void InitTexture();
    // A local page entry per frame bitmap, over its texture.
    void InitLocalTPE();

    // The texture value of a frame (taken modulo the frame count): its page
    // entry's address or its texture id; -1 for vector and skeleton sprites
    // and sprites without frames.
    s64 GetTexture(int frame) const;
    // The frame's visible part (left, top, right, bottom); all 0 for a frame
    // outside the sprite and for skeletons.
    SpriteBox GetFrameRect(int frame) const;
    // A new image of frame bitmap frame, or null.
    IBitmap* GetFrameImage(int frame) const;
    // A copy of a bitmap sprite (masks rebuilt, entries of the game data
    // shared); other kinds leave this sprite unchanged.
    void CopyFrom(const CSprite* source);

    // ---- Run-time frames (Sprite_Runtime.cpp) ----
    // "direct" copies 32-bit pixels as they are; otherwise the image is
    // converted with background removal and smoothing as flagged. The
    // loaders keep the sprite's name and index and leave the sprite as it
    // was when nothing can be decoded.

    // An image file from the save area, else the bundle: a name ending in
    // ".json" is first tried as a skeleton; otherwise JPEG or GIF by the
    // first bytes, PNG when those do not match or fail. preload is not used
    // (the sprite preloads).
    bool LoadFromFile(const char* name, int frames, bool precise, bool removeBackground, bool smooth, bool preload,
                      int xorigin, int yorigin, bool direct);
    bool LoadFromJPEGData(const u8* data, int size, int frames, bool precise, bool removeBackground, bool smooth,
                          int xorigin, int yorigin, bool direct);
    bool LoadFromGIFData(const u8* data, int size, int frames, bool precise, bool removeBackground, bool smooth,
                         int xorigin, int yorigin, bool direct);
    bool LoadFromPNGData(const u8* data, int size, int frames, bool precise, bool removeBackground, bool smooth,
                         int xorigin, int yorigin, bool direct);
    // width x height RGBA pixels (rows top first) cut into frames across;
    // false only when no frame can be made of them.
    bool CreateFromPixels(const u8* rgba, int width, int height, int frames, bool precise, bool removeBackground,
                          bool smooth, int xorigin, int yorigin, bool direct);
    // The loader's first image cut into frames equal columns wide (leftover
    // columns dropped); false, and no frames, without an image or when the
    // frames would be less than a pixel wide.
    bool LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smooth, int frames, bool direct);
    // A vector file (the bytes of a kind-1 record from its vector data).
    bool LoadVectorFile(const char* name, int xorigin, int yorigin);
    // One frame of the image's size (announcing each preparation step on
    // the console); false when the image gives no pixels.
    bool CreateFromBitmap(IBitmap* image, bool precise, bool removeBackground, bool smooth, bool preload,
                          int xorigin, int yorigin, bool direct);
    // Appends the image, rescaled to the sprite's size, as a new last frame
    // (a sprite without frames takes the image's size). Frames on game-data
    // pages are read back first; false, with nothing added, when they
    // cannot be.
    bool AddFromBitmap(IBitmap* image, bool removeBackground, bool smooth, bool direct);
    // Appends copies of the source's frames rescaled to this sprite's size.
    // Frames on game-data pages (either sprite) are reported and end it.
    void Merge(const CSprite* source);
    // Each frame takes its alpha from the source's frame of the same number
    // (modulo its count). Frames on game-data pages are reported and end it.
    void SetAlphaFromSprite(const CSprite* source);
    // Frame bitmaps of the frames on game-data pages, read from their
    // pages and placed at the crop offsets; false when a frame cannot be
    // read (frames read so far stay).
    bool ReadBackFrames();
    // Frames live on game-data pages (no bitmaps of their own).
    bool OnGamePages() const { return !ownsEntries && !entries.empty(); }

    // ---- Drawing (Sprite_Draw.cpp); colours are colour words, angles in
    // degrees, alpha 0..1 ----
    void Draw(int frame, u32 colour, float x, float y, float xscale, float yscale, float angle, float alpha);
    void DrawSimple(int frame, float x, float y);
    void DrawStretched(int frame, u32 colour, float x, float y, float width, float height, float alpha);
    void DrawPart(int frame, u32 colour, float left, float top, float width, float height, float x, float y,
                  float xscale, float yscale, float alpha);
    // Corner colours top-left, top-right, bottom-right, bottom-left.
    void DrawGeneral(int frame, const u32 colours[4], float left, float top, float width, float height, float x,
                     float y, float xscale, float yscale, float angle, float alpha);
    void DrawTiled(int frame, bool tileAcross, bool tileDown, u32 colour, float x, float y, float xscale,
                   float yscale, float regionLeft, float regionTop, float regionWidth, float regionHeight,
                   float alpha);
    // Corners top-left, top-right, bottom-right, bottom-left.
    void DrawPos(int frame, u32 colour, const float xs[4], const float ys[4], float alpha);

    // ---- Boxes and masks (Sprite_Collision.cpp) ----
    void ComputeBoundingBox();
    void SetBoundingBoxMode(u32 mode);
    void SetBoundingBox(const SpriteBox& box);
    void SetPrecise(bool on);
    // Masks from the frames' alpha (bitmap sprites that are precise and
    // transparent and own their frames); otherwise none.
    void CreateMask();
    void SetCollisionMask(bool separate, u32 bboxMode, const SpriteBox& box, MaskShape shape, u32 tolerance);
    // One mask from frame with the sprite's box, ORed with orWith when given.
    void BuildMask(const SpriteMask* orWith, SpriteMask* out, const CBitmap32* frame, MaskShape shape,
                   u32 tolerance) const;

    // ---- Collision tests (Sprite_Collision.cpp) ----
    // box is the instance's box in room coordinates, (x, y) its position in
    // whole pixels, frame its image index; angles in degrees.
    bool PreciseCollision(int frame1, const SpriteBox& box1, int x1, int y1, const CSprite* other, int frame2,
                          const SpriteBox& box2, int x2, int y2, float xscale1, float yscale1, float angle1,
                          float xscale2, float yscale2, float angle2) const;
    bool CollisionPoint(int frame, const SpriteBox& box, int x, int y, int px, int py, float xscale, float yscale,
                        float angle) const;
    bool CollisionRectangle(int frame, const SpriteBox& box, int x, int y, const SpriteBox& rect, float xscale,
                            float yscale, float angle) const;
    bool CollisionEllipse(int frame, const SpriteBox& box, int x, int y, const SpriteBox& ellipse, float xscale,
                          float yscale, float angle) const;
    bool CollisionLine(int frame, const SpriteBox& box, int x, int y, int lx1, int ly1, int lx2, int ly2,
                       float xscale, float yscale, float angle) const;

    // ---- Vector frames (Sprite_Vector.cpp, Sprite_VectorDraw.cpp) ----
    // Parses length bytes of vector data into the sprite; false when they
    // do not hold vector data.
    bool LoadVector(const u8* data, u32 length, int xorigin, int yorigin);
    void DrawVector(int frame, u32 colour, float xorigin, float yorigin, float x, float y, float xscale,
                    float yscale, float angle, float alpha);
    // Vector frames over a region, tiled both ways from (x, y): the tiles
    // that can show on the render target.
    void DrawVectorTiled(int frame, u32 colour, float x, float y, float xscale, float yscale, float regionLeft,
                         float regionTop, float regionWidth, float regionHeight, float alpha);
    void FreeVectorData();
    // The extents (minimum x, minimum y, maximum x, maximum y) of every frame
    // (frame < 0) or of one frame; false without vector data.
    bool GetVectorExtents(int frame, float out[4]) const;
    // The box (minimum x, minimum y, maximum x, maximum y, in pixels of the
    // frame) of the points a frame's shapes are drawn from, the fringe left
    // out; false when there are none.
    bool GetVectorDrawnBox(int frame, double out[4]) const;

    // ---- Fields ----
    int bboxMode = BBOX_AUTOMATIC;
    int bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    int frameCount = 0;
    int width = 1, height = 1;
    int originX = 0, originY = 0;
    // From the origin to the farthest frame corner, rounded up (culling).
    int boundingRadius = 0;
    bool precise = true;
    bool masksPresent = false;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    // The page entries are this sprite's own (local entries, freed with it).
    bool ownsEntries = false;
    std::vector<SpriteMask> masks;
    std::vector<CBitmap32*> bitmaps;         // owned frame bitmaps
    std::vector<int> textureIds;             // one per frame bitmap; -1 none
    std::vector<TexturePageEntry*> entries;  // one per frame; null: none
    CSkeletonSprite* skeleton = nullptr;     // owned (kind 2)
    const char* name = nullptr;              // the table's
    int index = 0;
    int kind = SPRITE_KIND_BITMAP;
    bool vectorFromGameData = false;
    CVectorData* vector = nullptr;           // owned (kind 1)

    SpriteBox BBox() const { return {bboxLeft, bboxTop, bboxRight, bboxBottom}; }
    bool HasFrames() const { return frameCount >= 1; }
    // The mask a frame uses: frame modulo the mask count; null without masks.
    const SpriteMask* MaskFor(int frame) const;

private:
    void FreeEntries();
    void FreeTextures();
    void ComputeBoundingRadius();
    // The frame modulo the frame count (negatives wrapped).
    int SelectFrame(int frame) const;
    // Draws through the frame's page entry or texture; prints the failure.
    template <typename EntryDraw, typename TextureDraw>
    void DrawFrame(int frame, EntryDraw entryDraw, TextureDraw textureDraw);
    bool Culled(float x, float y, float rx, float ry) const;
};

// The squared-distance radius of a w x h frame around (ox, oy), rounded up.
int Sprite_BoundingRadius(int width, int height, int originX, int originY);
