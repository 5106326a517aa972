// Stand-in bodies of Object_Seams.h: each is deleted by the area that builds
// the real service.
#include "Object/Object_Seams.h"

#include "Object/Instance_Class.h"

// Returns null for every sprite, so no skeleton is ever made here.
CSkeletonInstance* SkeletonInstance_Create(int)
{
    return nullptr;
}
CSkeletonInstance* SkeletonInstance_Copy(const CSkeletonInstance*)
{
    return nullptr;
}
// Deletes nothing; the pointer is left as it is.
void SkeletonInstance_Delete(CSkeletonInstance*) {}
// Zero frames for any skeleton, null included.
int SkeletonInstance_FrameCount(const CSkeletonInstance*)
{
    return 0;
}
// Reports no box and leaves the four box entries unwritten.
bool SkeletonInstance_GetBoundingBox(CSkeletonInstance*, const SkeletonPose&, int[4])
{
    return false;
}
// Every collision test from here to the end answers true whatever its arguments, so a skeleton
// test here always reports contact.
bool SkeletonInstance_CollisionPoint(CSkeletonInstance*, const SkeletonPose&, float, float)
{
    return true;
}
bool SkeletonInstance_CollisionRectangle(CSkeletonInstance*, const SkeletonPose&, int, int, int, int)
{
    return true;
}
bool SkeletonInstance_CollisionEllipse(CSkeletonInstance*, const SkeletonPose&, int, int, int, int)
{
    return true;
}
bool SkeletonInstance_CollisionLine(CSkeletonInstance*, const SkeletonPose&, float, float, float, float)
{
    return true;
}
bool SkeletonInstance_CollisionSprite(CSkeletonInstance*, const SkeletonPose&, int, const SpritePose&)
{
    return true;
}
bool SkeletonInstance_CollisionSkeleton(CSkeletonInstance*, const SkeletonPose&, CSkeletonInstance*,
                                        const SkeletonPose&)
{
    return true;
}
