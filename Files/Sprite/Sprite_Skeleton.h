// Skeleton sprites (kind 2) over the skeleton layer (Animation/).
#pragma once

#include "Base/Types.h"

class CSprite;
class CSkeletonSprite;

// The skeleton of an extended SPRT record: the skeleton and atlas texts
// (stored scrambled) and the atlas page's PNG image, all inside the loaded
// file; null when no skeleton can be made of them.
struct SkeletonSpriteData {
    const u8* skeletonText;
    u32 skeletonLength;
    const u8* atlasText;
    u32 atlasLength;
    const u8* image;
    u32 imageLength;
    int imageWidth;
    int imageHeight;
};
CSkeletonSprite* SkeletonSprite_Create(const SkeletonSpriteData& data);
void SkeletonSprite_Delete(CSkeletonSprite* skeleton);
// Draws the skeleton posed for the drawn instance (g_Sprites.drawnInstance).
void SkeletonSprite_Draw(CSprite* sprite, int frame, u32 colour, float x, float y, float xscale, float yscale,
                         float angle, float alpha);
// From "<name>.json" with "<name>.atlas" and its page images beside it (the
// console lines of the load); null when it cannot be read.
CSkeletonSprite* SkeletonSprite_CreateFromFile(const char* path);
