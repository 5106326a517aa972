// Skeleton sprites: the SPRT record's skeleton made and drawn through the
// skeleton layer.
#include "Sprite/Sprite_Skeleton.h"

#include "Animation/SkeletonAnimation_Class.h"
#include "Base/Console.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"

// Builds a skeleton from texts and an image held in memory. On failure it prints the object's own
// error, deletes it and returns null, so callers never keep a half-loaded skeleton.
CSkeletonSprite* SkeletonSprite_Create(const SkeletonSpriteData& d)
{
    auto* s = new CSkeletonSprite();
    if (!s->LoadFromMemory(d.skeletonText, d.skeletonLength, d.atlasText, d.atlasLength, d.image, d.imageLength,
                           d.imageWidth, d.imageHeight)) {
        WarningConsole->Output("Error: %s\n", s->Error().c_str());
        delete s;
        return nullptr;
    }
    return s;
}

CSkeletonSprite* SkeletonSprite_CreateFromFile(const char* path)
{
    auto* s = new CSkeletonSprite();
    // Unlike the in-memory path, a failed file load prints nothing here.
    if (!s->LoadFromFiles(path)) {
        delete s;
        return nullptr;
    }
    return s;
}

void SkeletonSprite_Delete(CSkeletonSprite* skeleton)
{
    delete skeleton;
}

void SkeletonSprite_Draw(CSprite* sprite, int frame, u32 colour, float x, float y, float xscale, float yscale,
                         float angle, float alpha)
{
    // Sprites without a skeleton draw nothing. The pose comes from the global
    // g_Sprites.drawnInstance, so what is drawn depends on what that holds at the time of the
    // call.
    if (sprite == nullptr || sprite->skeleton == nullptr) return;
    sprite->skeleton->Draw(g_Sprites.drawnInstance, frame, colour, x, y, xscale, yscale, angle, alpha);
}
