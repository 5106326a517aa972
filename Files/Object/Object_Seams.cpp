// Stand-in bodies of Object_Seams.h: each is deleted by the area that builds
// the real service.
#include "Object/Object_Seams.h"

#include "Base/MemoryManager.h"

namespace {

// The stand-in tables: one entry per index, a missing entry is no asset.
struct StandInSprite {
    bool used;
    SpriteGeometry geometry;
};
StandInSprite* g_sprites = nullptr;
int g_spriteCount = 0;

struct StandInBackground {
    bool used;
    int width, height;
};
StandInBackground* g_backgrounds = nullptr;
int g_backgroundCount = 0;

template <typename T>
bool Grow(T** table, int* count, int index)
{
    if (index < *count) return true;
    auto* grown = (T*)MEM_REALLOC(*table, (index + 1) * sizeof(T));  // new entries zeroed
    if (grown == nullptr) return false;
    *table = grown;
    *count = index + 1;
    return true;
}

}  // namespace

bool Sprite_Exists(int index)
{
    return index >= 0 && index < g_spriteCount && g_sprites[index].used;
}

bool Sprite_GetGeometry(int index, SpriteGeometry* out)
{
    if (!Sprite_Exists(index)) return false;
    *out = g_sprites[index].geometry;
    return true;
}

void SpriteStandIn_Set(int index, const SpriteGeometry* geometry)
{
    if (index < 0 || !Grow(&g_sprites, &g_spriteCount, index)) return;
    g_sprites[index].used = geometry != nullptr;
    if (geometry != nullptr) g_sprites[index].geometry = *geometry;
}

bool Background_Exists(int index)
{
    return index >= 0 && index < g_backgroundCount && g_backgrounds[index].used;
}

int Background_GetWidth(int index)
{
    return Background_Exists(index) ? g_backgrounds[index].width : 0;
}

int Background_GetHeight(int index)
{
    return Background_Exists(index) ? g_backgrounds[index].height : 0;
}

void BackgroundStandIn_Set(int index, int width, int height)
{
    if (index < 0 || !Grow(&g_backgrounds, &g_backgroundCount, index)) return;
    g_backgrounds[index] = {width >= 0, width, height};
}

// No stand-in sprite has masks: every frame is solid.
bool Sprite_CollisionPoint(int, const SpritePose&, int, int)
{
    return true;
}
bool Sprite_CollisionRectangle(int, const SpritePose&, int, int, int, int)
{
    return true;
}
bool Sprite_CollisionEllipse(int, const SpritePose&, int, int, int, int)
{
    return true;
}
bool Sprite_CollisionLine(int, const SpritePose&, int, int, int, int)
{
    return true;
}
bool Sprite_PreciseCollision(int, const SpritePose&, int, const SpritePose&)
{
    return true;
}

void AssetStandIns_Clear()
{
    MEM_FREE(g_sprites);
    g_sprites = nullptr;
    g_spriteCount = 0;
    MEM_FREE(g_backgrounds);
    g_backgrounds = nullptr;
    g_backgroundCount = 0;
}

CSkeletonInstance* SkeletonInstance_Create(int)
{
    return nullptr;
}
CSkeletonInstance* SkeletonInstance_Copy(const CSkeletonInstance*)
{
    return nullptr;
}
void SkeletonInstance_Delete(CSkeletonInstance*) {}
int SkeletonInstance_FrameCount(const CSkeletonInstance*)
{
    return 0;
}
bool SkeletonInstance_GetBoundingBox(CSkeletonInstance*, const SkeletonPose&, int[4])
{
    return false;
}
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
