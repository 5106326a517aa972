// Skeleton instances of game instances: made for skeleton sprites, copied
// and freed with their instance, posed for bounds and collision tests; the
// hooks through which the skeleton layer reaches rooms and events.
#pragma once

#include "Animation/SkeletonPose.h"
#include "Sprite/Sprite_Main.h"

class CInstance;
class CSkeletonInstance;

// What the skeleton layer asks of instances (its hooks, Engine_Wire): the
// "Animation Update" event, and an instance's skeleton.
void Object_PerformAnimationUpdate(CInstance* instance);
CSkeletonInstance* Object_SkeletonOf(CInstance* instance);

// A posed skeleton for a skeleton sprite; null when none can be made.
CSkeletonInstance* SkeletonInstance_Create(int sprite);
CSkeletonInstance* SkeletonInstance_Copy(const CSkeletonInstance* source);
void SkeletonInstance_Delete(CSkeletonInstance* skeleton);
int SkeletonInstance_FrameCount(const CSkeletonInstance* skeleton);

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
// Against a posed sprite frame (its mask and the polygons), and against
// another posed skeleton (their polygons' edges).
bool SkeletonInstance_CollisionSprite(CSkeletonInstance* skeleton, const SkeletonPose& pose, int sprite,
                                      const SpritePose& spritePose);
bool SkeletonInstance_CollisionSkeleton(CSkeletonInstance* skeleton, const SkeletonPose& pose,
                                        CSkeletonInstance* other, const SkeletonPose& otherPose);
