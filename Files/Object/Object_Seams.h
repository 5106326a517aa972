// Services of areas not built yet that objects, instances and rooms call:
// skeleton instances (graphic assets). Each has a stand-in body in
// Object_Seams.cpp: no skeleton instance is ever made. The area that builds
// the real service moves the declaration to its own header, includes that
// header here in its place, and deletes the stand-in body. Sprites and
// backgrounds are their areas' own (included below); physics worlds and
// bodies: Object_Physics.h.
#pragma once

#include "Background/Background_Main.h"
#include "Base/Types.h"
#include "Sprite/Sprite_Main.h"

class CSkeletonInstance;

// ---- Sprites ----------------------------------------------------------------
// Sprite/Sprite_Main.h: Sprite_Exists, Sprite_GetGeometry, the posed mask
// tests (SpritePose) and the sprite kinds.

// ---- Backgrounds ------------------------------------------------------------
// Background/Background_Main.h: Background_Exists, Background_GetWidth and
// Background_GetHeight.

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
