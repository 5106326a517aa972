// Skeleton instances of game instances over the skeleton layer.
#include "Object/Object_Skeleton.h"

#include <algorithm>

#include "Animation/SkeletonAnimation_Class.h"
#include "Object/Events.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Event.h"
#include "Sprite/Sprite_Class.h"

// Raises the Animation Update event on the instance, with the instance itself as the other party.
void Object_PerformAnimationUpdate(CInstance* instance)
{
    PerformEventOnInstance(instance, instance, EVENT_OTHER, OTHER_ANIMATION_UPDATE);
}

CSkeletonInstance* Object_SkeletonOf(CInstance* instance)
{
    return instance->GetSkeleton();
}

// Needs a sprite whose skeleton is valid. The new instance is built from that skeleton's data and
// checked again; if it is invalid it is deleted and null is returned, so a caller never gets an
// invalid skeleton.
CSkeletonInstance* SkeletonInstance_Create(int sprite)
{
    const CSprite* s = Sprite_Data(sprite);
    if (s == nullptr || s->skeleton == nullptr || !s->skeleton->IsValid()) return nullptr;
    auto* sk = new CSkeletonInstance(s->skeleton->Data());
    if (sk->IsValid()) return sk;
    delete sk;
    return nullptr;
}

CSkeletonInstance* SkeletonInstance_Copy(const CSkeletonInstance* source)
{
    if (source == nullptr) return nullptr;
    // A null source gives null; otherwise the released copy belongs to the caller, who frees it
    // with SkeletonInstance_Delete.
    return CSkeletonInstance::CopyOf(*source).release();
}

void SkeletonInstance_Delete(CSkeletonInstance* skeleton)
{
    delete skeleton;
}

int SkeletonInstance_FrameCount(const CSkeletonInstance* skeleton)
{
    return skeleton != nullptr ? skeleton->FrameCount() : 0;
}

bool SkeletonInstance_GetBoundingBox(CSkeletonInstance* skeleton, const SkeletonPose& pose, int box[4])
{
    // A null skeleton gives false and leaves box unwritten; each wrapper below answers false for a
    // null skeleton in the same way.
    return skeleton != nullptr && skeleton->GetBoundingBox(pose, box);
}

bool SkeletonInstance_CollisionPoint(CSkeletonInstance* skeleton, const SkeletonPose& pose, float x, float y)
{
    return skeleton != nullptr && skeleton->CollisionPoint(pose, x, y);
}

bool SkeletonInstance_CollisionRectangle(CSkeletonInstance* skeleton, const SkeletonPose& pose, int left, int top,
                                         int right, int bottom)
{
    // The rectangle's integer edges are converted to float here, while the ellipse test below
    // receives them as ints.
    return skeleton != nullptr &&
           skeleton->CollisionRectangle(pose, (float)left, (float)top, (float)right, (float)bottom);
}

bool SkeletonInstance_CollisionEllipse(CSkeletonInstance* skeleton, const SkeletonPose& pose, int left, int top,
                                       int right, int bottom)
{
    return skeleton != nullptr && skeleton->CollisionEllipse(pose, left, top, right, bottom);
}

bool SkeletonInstance_CollisionLine(CSkeletonInstance* skeleton, const SkeletonPose& pose, float x1, float y1,
                                    float x2, float y2)
{
    return skeleton != nullptr && skeleton->CollisionLine(pose, x1, y1, x2, y2);
}

bool SkeletonInstance_CollisionSprite(CSkeletonInstance* skeleton, const SkeletonPose& pose, int sprite,
                                      const SpritePose& spritePose)
{
    const CSprite* s = Sprite_Data(sprite);
    // False when a side is missing: no skeleton, no sprite data, a sprite without frames or an
    // invalid skeleton.
    if (skeleton == nullptr || s == nullptr || !s->HasFrames() || !skeleton->IsValid()) return false;
    // Posing first makes Bounds describe this pose; a pose with no polygons cannot collide.
    skeleton->Pose(pose, nullptr);
    const SkeletonBounds& b = skeleton->Bounds();
    if (b.polygons.empty()) return false;
    // The overlap of the two boxes, columns left to right, each downwards.
    const int x0 = (int)std::max(b.minX, (float)spritePose.left), x1 = (int)std::min(b.maxX, (float)spritePose.right);
    const int y0 = (int)std::max(b.minY, (float)spritePose.top), y1 = (int)std::min(b.maxY, (float)spritePose.bottom);
    // If the boxes do not overlap, x0 > x1 or y0 > y1 and no point is tried. For example, bounds
    // minX 12.6 and maxX 40 against sprite left 5 and right 30 give columns 12 to 30, because the
    // cast truncates. The first point inside both the sprite mask and a polygon ends the search.
    for (int px = x0; px <= x1; ++px)
        for (int py = y0; py <= y1; ++py)
            if (Sprite_CollisionPoint(sprite, spritePose, px, py) && b.ContainsPoint((float)px, (float)py))
                return true;
    return false;
}

bool SkeletonInstance_CollisionSkeleton(CSkeletonInstance* skeleton, const SkeletonPose& pose,
                                        CSkeletonInstance* other, const SkeletonPose& otherPose)
{
    return skeleton != nullptr && skeleton->CollisionSkeleton(pose, other, otherPose);
}
