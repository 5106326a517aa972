// Services of areas not built yet that objects, instances and rooms call:
// sprites with their mask tests, backgrounds and skeleton instances (graphic
// assets). Each has a stand-in body in Object_Seams.cpp: no skeleton
// instance is ever made, the sprite and background tables are small
// stand-in tables that tests fill, and no stand-in sprite has masks (its
// frames are solid). Physics worlds and bodies: Object_Physics.h. The area that
// builds the real service moves the declaration to its own header, includes
// that header here in its place, and deletes the stand-in body (and the
// stand-in table setters with it).
#pragma once

#include "Base/Types.h"

class CSkeletonInstance;

// ---- Sprites ----------------------------------------------------------------

constexpr int SPRITE_KIND_SKELETON = 2;
constexpr int SPRITE_SKELETON_FRAMES = 0x7FFFFFFF;

// What the game model reads of a sprite: its bounding box (inclusive), its
// origin, its per-pixel collision flag, its size, its frame count and kind.
struct SpriteGeometry {
    int left = 0, top = 0, right = 0, bottom = 0;
    int originX = 0, originY = 0;
    int width = 0, height = 0;
    bool precise = false;
    int frames = 1;
    int kind = 0;
};

bool Sprite_Exists(int index);
// False (and *out untouched) for a missing sprite.
bool Sprite_GetGeometry(int index, SpriteGeometry* out);
// Stand-in table: sets (or, with null, removes) sprite index.
void SpriteStandIn_Set(int index, const SpriteGeometry* geometry);

// Where a sprite frame stands for a mask test: the frame (image_index
// truncated), the instance position rounded to whole pixels, its scale and
// angle, and its bounding box (inclusive).
struct SpritePose {
    int frame = 0;
    int x = 0, y = 0;
    float xscale = 1, yscale = 1, angle = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The per-pixel mask tests of a sprite frame posed at pose; the caller has
// already found the shape inside the pose's box. Coordinates are whole
// pixels; a rectangle or ellipse box is (left, top, right, bottom). A sprite
// without masks counts as solid (true).
bool Sprite_CollisionPoint(int sprite, const SpritePose& pose, int px, int py);
bool Sprite_CollisionRectangle(int sprite, const SpritePose& pose, int left, int top, int right, int bottom);
bool Sprite_CollisionEllipse(int sprite, const SpritePose& pose, int left, int top, int right, int bottom);
bool Sprite_CollisionLine(int sprite, const SpritePose& pose, int x1, int y1, int x2, int y2);
// Two posed sprites' masks overlap.
bool Sprite_PreciseCollision(int sprite, const SpritePose& pose, int otherSprite, const SpritePose& otherPose);

// ---- Backgrounds -------------------------------------------------------------

bool Background_Exists(int index);
int Background_GetWidth(int index);   // 0 for a missing background
int Background_GetHeight(int index);
// Stand-in table: sets background index to a size (a negative width removes
// it).
void BackgroundStandIn_Set(int index, int width, int height);
// Empties both stand-in tables.
void AssetStandIns_Clear();

// ---- Skeleton instances ----------------------------------------------------------

// A posed skeleton for a skeleton sprite; null when none can be made.
CSkeletonInstance* SkeletonInstance_Create(int sprite);
CSkeletonInstance* SkeletonInstance_Copy(const CSkeletonInstance* source);
void SkeletonInstance_Delete(CSkeletonInstance* skeleton);
int SkeletonInstance_FrameCount(const CSkeletonInstance* skeleton);

// How an instance poses its skeleton: position, scale, angle and frame.
struct SkeletonPose {
    float x = 0, y = 0;
    float xscale = 1, yscale = 1, angle = 0;
    int frame = 0;
};

// The box of the posed skeleton's bounding attachments (left, top, right,
// bottom, inclusive); false when it has none.
bool SkeletonInstance_GetBoundingBox(CSkeletonInstance* skeleton, const SkeletonPose& pose, int box[4]);
// Polygon tests of the posed skeleton's bounding attachments.
bool SkeletonInstance_CollisionPoint(CSkeletonInstance* skeleton, const SkeletonPose& pose, float x, float y);
bool SkeletonInstance_CollisionRectangle(CSkeletonInstance* skeleton, const SkeletonPose& pose, int left, int top,
                                         int right, int bottom);
bool SkeletonInstance_CollisionEllipse(CSkeletonInstance* skeleton, const SkeletonPose& pose, int left, int top,
                                       int right, int bottom);
bool SkeletonInstance_CollisionLine(CSkeletonInstance* skeleton, const SkeletonPose& pose, float x1, float y1,
                                    float x2, float y2);
// Against a posed sprite frame, and against another posed skeleton.
bool SkeletonInstance_CollisionSprite(CSkeletonInstance* skeleton, const SkeletonPose& pose, int sprite,
                                      const SpritePose& spritePose);
bool SkeletonInstance_CollisionSkeleton(CSkeletonInstance* skeleton, const SkeletonPose& pose,
                                        CSkeletonInstance* other, const SkeletonPose& otherPose);
