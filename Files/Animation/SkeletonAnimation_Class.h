// Skeleton sprites and skeleton instances. A CSkeletonSprite holds the
// shared skeleton data and its atlas (read from the game data or from
// files); every game instance whose sprite is a skeleton sprite owns a
// CSkeletonInstance with its own posed skeleton, animation state, skin,
// custom attachments and bounds. An instance's image index drives the
// animation: posing at another frame number advances the state by the time
// between the two frames at the room's speed.
//
// The layer reaches the game model through SkeletonHooks (Engine_Wire): the
// "Animation Update" event and an instance's skeleton; the room speed is
// Game_RoomSpeed (Game/Game_Room.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Animation/Skeleton.h"
#include "Animation/SkeletonPose.h"
#include "Base/Types.h"

class CInstance;
class CSkeletonInstance;
struct TexturePageEntry;

struct SkeletonHooks {
    void (*animationUpdate)(CInstance* instance) = nullptr;  // the instance's "Animation Update" event
    CSkeletonInstance* (*skeletonOf)(CInstance* instance) = nullptr;
};
void Skeleton_SetHooks(const SkeletonHooks& hooks);
const SkeletonHooks& Skeleton_GetHooks();

class CSkeletonSprite {
public:
    // From the game data: the two texts (stored scrambled) and the page's
    // PNG image with the size the page takes. The bytes are copied.
    bool LoadFromMemory(const u8* skeletonText, u32 skeletonLength, const u8* atlasText, u32 atlasLength,
                        const u8* image, u32 imageLength, int imageWidth, int imageHeight);
    // From "<dir><name>.atlas" and "<dir><name>.json" beside the ".json"
    // path given (save area first, then the bundle), with the console lines
    // of the load; page images are read the same way.
    bool LoadFromFiles(const char* path);
    bool IsValid() const { return m_Data != nullptr; }
    const std::string& Error() const { return m_Error; }

    const SkeletonData* Data() const { return m_Data.get(); }
    const Atlas& GetAtlas() const { return m_Atlas; }

    // The skeleton draw of a sprite: the drawn instance's skeleton posed
    // with it, or a fresh one at the frame of the first animation.
    void Draw(CInstance* drawn, int frame, u32 colour, float x, float y, float xscale, float yscale, float angle,
              float alpha) const;
    // A fresh skeleton with the named animation (null or unknown: the first)
    // and skin (null: the default) at a frame, or at a time in seconds.
    void DrawAnimation(const char* animation, const char* skin, int frame, u32 colour, float x, float y,
                       float xscale, float yscale, float angle, float alpha) const;
    void DrawTime(const char* animation, const char* skin, u32 colour, float time, float x, float y, float xscale,
                  float yscale, float angle, float alpha) const;
    // Only the bounds of a fresh skeleton with the named animation.
    void DrawCollision(const char* animation, int frame, float x, float y, float xscale, float yscale,
                       float angle) const;

    // Appended to a ds_list in the data's order: the animation names, the
    // skin names, and per slot a new ds_map {"name", "bone", "attachment"
    // (the setup attachment or "(none)")} by its index. False, with nothing
    // appended, when the handle names no list.
    bool ListAnimations(int list) const;
    bool ListSkins(int list) const;
    bool ListSlots(int list) const;

private:
    Atlas m_Atlas;
    std::unique_ptr<SkeletonData> m_Data;
    std::string m_Error;
};

class CSkeletonInstance {
public:
    explicit CSkeletonInstance(const SkeletonData* data);
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    // A copy of another: its animation, skin, custom attachments, shown
    // attachments, mixes and collision switch, posed where it was.
    static std::unique_ptr<CSkeletonInstance> CopyOf(const CSkeletonInstance& other);

    bool IsValid() const { return m_Skeleton != nullptr; }
    // Poses the skeleton (the instance, when given, gets its "Animation
    // Update" event before the world transform). Nothing is recomputed when
    // frame, position, scale and angle are those of the last pose, unless
    // force is set.
    void Pose(const SkeletonPose& pose, CInstance* instance, bool force = false);
    // (int)(room speed x the current animation's duration + 0.5); 0 without
    // one.
    int FrameCount() const;
    // The slots in draw order into the vertex batch.
    void Draw(u32 colour, float alpha) const;
    // The bounds' box and polygons in the drawing colour.
    void DrawCollision() const;

    // ---- Animation, skin and attachments ----
    void SetAnimation(const char* name);
    void SetAnimationOnTrack(const char* name, int track);
    void ClearTrack(int track);
    void SetMix(const char* from, const char* to, float duration);
    std::string GetAnimationName(int track) const;
    // Seconds; 0 with a console warning for an unknown name.
    float GetAnimationDuration(const char* name) const;
    void SetSkin(const char* name);
    std::string GetSkinName() const;
    void SetAttachment(const char* slot, const char* name);
    std::string GetAttachmentName(const char* slot) const;
    // A region attachment over a sprite frame's page entry, sized as the
    // sprite (not shown until named). Without an entry the console says the
    // sprite cannot serve and nothing is made.
    void CreateAttachmentFromSprite(const char* name, const char* spriteName, const TexturePageEntry* entry,
                                    int spriteWidth, int spriteHeight, float x, float y, float xscale,
                                    float yscale, float angle);
    // A region attachment on a texture of its own (not shown until named);
    // one of the same name made before is replaced.
    void AddSpriteAttachment(const char* name, int texture, float width, float height, float leftU, float topV,
                             float rightU, float bottomV, float x, float y, float xscale, float yscale, float angle);

    // ---- Bones through ds_maps (false for an unknown bone or a handle that
    // names no map) ----
    // The bone's setup values ("length", "x", "y", "angle", "xscale",
    // "yscale", "parent": "" for the root), as written in the data; keys the
    // map holds already keep their values.
    bool GetBoneData(const char* bone, int map) const;
    // The setup values the map holds (reals); the data is the sprite's, so
    // every instance of it sees them.
    bool SetBoneData(const char* bone, int map);
    // The posed bone: local "x", "y", "angle", "xscale", "yscale"; on the
    // screen after the last transform "worldX", "worldY", "worldAngle",
    // "worldScaleX", "worldScaleY"; and "parent". Added as GetBoneData adds.
    bool GetBoneState(const char* bone, int map) const;
    // The posed bone's local values the map holds; the next world transform
    // shows them.
    bool SetBoneState(const char* bone, int map);

    // ---- Bounds and collisions (each poses without an instance first) ----
    // False, without posing, when the last pose showed no box attachment.
    bool GetBoundingBox(const SkeletonPose& pose, int box[4]);
    bool CollisionPoint(const SkeletonPose& pose, float x, float y);
    bool CollisionLine(const SkeletonPose& pose, float x1, float y1, float x2, float y2);
    bool CollisionRectangle(const SkeletonPose& pose, float x1, float y1, float x2, float y2);
    bool CollisionEllipse(const SkeletonPose& pose, int left, int top, int right, int bottom);
    bool CollisionSkeleton(const SkeletonPose& pose, CSkeletonInstance* other, const SkeletonPose& otherPose);

    const Skeleton* GetSkeleton() const { return m_Skeleton.get(); }
    Skeleton* GetSkeleton() { return m_Skeleton.get(); }
    const SkeletonBounds& Bounds() const { return m_Bounds; }
    const AnimationState* State() const { return m_State.get(); }
    const AnimationData* CurrentAnimation() const { return m_Current; }
    int LastFrame() const { return m_LastFrame; }
    bool drawCollision = false;

private:
    const SkeletonData* m_Data;
    std::unique_ptr<Skeleton> m_Skeleton;
    SkeletonBounds m_Bounds;
    const AnimationData* m_Current = nullptr;
    AnimationStateData m_Mixes;
    std::unique_ptr<AnimationState> m_State;
    std::vector<std::unique_ptr<Attachment>> m_Custom;
    int m_LastFrame = 0;
    float m_BaseXScale = 1, m_BaseYScale = 1;
    bool m_Posed = false;
};

// The room speed the hooks give (30 without one).
int Skeleton_RoomSpeed();
