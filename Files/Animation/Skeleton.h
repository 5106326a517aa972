// The skeletal-animation layer: the atlas (pages and regions), the skeleton
// data read from its JSON text (bones, slots, skins with region, mesh and
// box attachments, animations of keyed timelines), a posed skeleton, the
// animation state (tracks, loops, crossfades) and the bounds of a pose.
//
// Data values are in the parent bone's space with y upwards and angles
// anticlockwise in degrees, kept as written. A posed skeleton places its
// bones in that y-up space around its own position and turns the results
// into screen coordinates (y downwards) when it hands out points.
//
// The text formats are described in docs/PACKER.md (Skeletons).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Base/Types.h"

// ---- Atlas -------------------------------------------------------------------

struct AtlasPage {
    std::string name;  // the image file, relative to the atlas
    int width = 0, height = 0;
    int texture = -1;  // texture id given by the page-texture callback
};

struct AtlasRegion {
    std::string name;
    int page = 0;
    int x = 0, y = 0;           // top left on the page
    int width = 0, height = 0;  // the image's size (on the page height x width when rotated)
    bool rotate = false;        // turned 90 degrees clockwise on the page
};

// Gives a page its texture (and may correct its size); the path is the
// page's name after the atlas's directory.
using AtlasPageTextureFn = void (*)(AtlasPage* page, const std::string& path, void* context);

struct Atlas {
    std::vector<AtlasPage> pages;
    std::vector<AtlasRegion> regions;

    const AtlasRegion* FindRegion(const std::string& name) const;
    // Texture coordinates of a point of a region's image (s right, t down,
    // 0..1 over the image).
    void RegionUV(const AtlasRegion& r, float s, float t, float* u, float* v) const;
};

// Reads the atlas text: "page FILE WIDTH HEIGHT" lines each followed by
// their "region NAME X Y WIDTH HEIGHT [rotate]" lines; blank lines and lines
// starting with '#' are skipped. Each page's texture comes from the
// callback (when given). False with the reason in *error.
bool Atlas_Read(const char* text, size_t length, const std::string& directory, AtlasPageTextureFn pageTexture,
                void* context, Atlas* out, std::string* error);

// ---- Skeleton data ---------------------------------------------------------------

struct BoneData {
    std::string name;
    int parent = -1;
    float length = 0, x = 0, y = 0, angle = 0, xscale = 1, yscale = 1;
};

struct Colour4 {
    float r = 1, g = 1, b = 1, a = 1;
};

struct SlotData {
    std::string name;
    int bone = 0;
    Colour4 colour;
    std::string attachment;  // the setup attachment; empty for none
};

enum AttachmentType { ATTACHMENT_REGION, ATTACHMENT_MESH, ATTACHMENT_BOX };

struct MeshWeight {
    int bone;
    float x, y, weight;
};

struct Attachment {
    AttachmentType type = ATTACHMENT_REGION;
    std::string name;
    // Regions and meshes: the atlas region (or a texture of its own, below).
    const AtlasRegion* region = nullptr;
    // Region: the centre, turn and scale in the bone's space, and the size.
    float x = 0, y = 0, angle = 0, xscale = 1, yscale = 1, width = 0, height = 0;
    // A region with a texture of its own (not on an atlas): its id and the
    // texture coordinates of its left, top, right and bottom edges.
    int texture = -1;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    // Meshes and boxes: the vertices in the bone's space (x, y pairs), or
    // for a weighted mesh the weights of each vertex (offsets[i] ..
    // offsets[i + 1] index weights).
    std::vector<float> vertices;
    std::vector<MeshWeight> weights;
    std::vector<int> offsets;
    // Meshes: texture coordinates of the region's image per vertex (s, t
    // pairs) and the triangles as vertex indices.
    std::vector<float> uvs;
    std::vector<int> triangles;

    int VertexCount() const;
    bool Weighted() const { return !offsets.empty(); }
    // The region corners' texture coordinates in corner order (bottom left,
    // top left, top right, bottom right), four u, v pairs.
    void RegionUVs(const Atlas* atlas, float uvs[8]) const;
};

struct SkinEntry {
    int slot;
    std::unique_ptr<Attachment> attachment;
};

struct SkinData {
    std::string name;
    std::vector<SkinEntry> entries;

    const Attachment* Find(int slot, const std::string& name) const;
};

enum TimelineProperty { PROP_ANGLE, PROP_POSITION, PROP_SCALE, PROP_COLOUR, PROP_ATTACHMENT, PROP_DRAW_ORDER };
enum CurveKind { CURVE_LINEAR, CURVE_STEPPED, CURVE_BEZIER };

struct Key {
    float time = 0;
    float value[4] = {0, 0, 0, 0};  // angle; x, y; r, g, b, a
    std::string name;               // attachment (empty: none)
    std::vector<int> order;         // draw order: slot indices
    CurveKind curve = CURVE_LINEAR;
    float bezier[4] = {0, 0, 1, 1};
};

struct Timeline {
    TimelineProperty property = PROP_ANGLE;
    int target = 0;  // bone or slot index
    std::vector<Key> keys;
};

struct AnimationData {
    std::string name;
    float duration = 0;
    std::vector<Timeline> timelines;
};

struct SkeletonData {
    const Atlas* atlas = nullptr;  // the one read against; regions point into it
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<std::unique_ptr<SkinData>> skins;
    const SkinData* defaultSkin = nullptr;
    std::vector<AnimationData> animations;

    int FindBone(const std::string& name) const;
    int FindSlot(const std::string& name) const;
    const SkinData* FindSkin(const std::string& name) const;
    const AnimationData* FindAnimation(const std::string& name) const;
};

// Reads the skeleton text against the atlas (every reference, index and
// weight checked); null with the reason in *error.
std::unique_ptr<SkeletonData> SkeletonData_Read(const char* text, size_t length, const Atlas& atlas,
                                                std::string* error);

// The progress of a bezier curve through (0, 0), (x1, y1), (x2, y2), (1, 1)
// at x (0..1).
float Curve_Bezier(const float control[4], float x);

// ---- Posed skeleton --------------------------------------------------------------

struct Bone {
    const BoneData* data;
    int parent;
    float x, y, angle, xscale, yscale;  // local, y up
    // The world transform in the skeleton's y-up space (before the flips):
    // world = (a x + b y + worldX, c x + d y + worldY).
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};

struct Slot {
    const SlotData* data;
    Colour4 colour;
    const Attachment* attachment = nullptr;
};

class Skeleton {
public:
    explicit Skeleton(const SkeletonData* data);

    const SkeletonData* data;
    std::vector<Bone> bones;
    std::vector<Slot> slots;
    std::vector<int> drawOrder;  // slot indices
    const SkinData* skin = nullptr;
    Colour4 colour;
    float x = 0, y = 0;  // on screen
    bool flipX = false, flipY = false;

    // Bones to their setup values; slots to their setup colour and
    // attachment, the draw order to the slot order.
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    // False when the skeleton data has no skin of that name.
    bool SetSkin(const std::string& name);
    void SetSkin(const SkinData* newSkin);
    // The attachment of that name for the slot: the current skin's, else the
    // default skin's; null when neither has it.
    const Attachment* GetAttachment(int slot, const std::string& name) const;
    void UpdateWorldTransform();

    // A point of a bone's space on the screen.
    void BoneToScreen(const Bone& bone, float lx, float ly, float* sx, float* sy) const;
    // The world rotation of a bone (degrees, anticlockwise, y up) and its
    // world scales.
    float WorldAngle(const Bone& bone) const;
    float WorldScaleX(const Bone& bone) const;
    float WorldScaleY(const Bone& bone) const;
    // The screen positions of an attachment's vertices shown in a slot (two
    // floats each): a region's four corners in corner order, a mesh's or
    // box's vertices.
    void ComputeWorldVertices(const Slot& slot, const Attachment& attachment, std::vector<float>* out) const;
};

// ---- Animation state --------------------------------------------------------------

// Applies an animation at a time (wrapped when looping) to the skeleton,
// each keyed value moved from the current one by alpha (1 replaces it).
void Animation_Apply(const AnimationData& animation, Skeleton* skeleton, float time, bool loop, float alpha);

// Crossfade durations between pairs of animations (by name).
class AnimationStateData {
public:
    void SetMix(const std::string& from, const std::string& to, float duration);
    float GetMix(const std::string& from, const std::string& to) const;

    struct Mix {
        std::string from, to;
        float duration;
    };
    std::vector<Mix> mixes;
};

struct TrackEntry {
    const AnimationData* animation = nullptr;
    bool loop = true;
    float time = 0;
    // The animation faded out while this one fades in.
    std::unique_ptr<TrackEntry> previous;
    float mixTime = 0, mixDuration = 0;
};

class AnimationState {
public:
    // Tracks a state can hold (a track list grown to a game's stray number
    // would take the memory).
    static constexpr int kMaxTracks = 1024;

    explicit AnimationState(const AnimationStateData* data) : m_Data(data) {}

    // Replaces what the track plays (crossfading from it when a mix is set
    // between the two); the track list grows to hold the track. Tracks from
    // kMaxTracks up are refused.
    void SetAnimation(int track, const AnimationData* animation, bool loop);
    void ClearTrack(int track);
    // Advances every track (and its fades) by the seconds.
    void Update(float seconds);
    // Applies the tracks in order to the skeleton.
    void Apply(Skeleton* skeleton) const;

    int TrackCount() const { return (int)m_Tracks.size(); }
    // Null outside the list or for an empty track.
    const TrackEntry* Track(int track) const;

private:
    const AnimationStateData* m_Data;
    std::vector<std::unique_ptr<TrackEntry>> m_Tracks;
};

// ---- Bounds -------------------------------------------------------------------------

// The screen polygons of the box attachments a pose shows, with their box.
class SkeletonBounds {
public:
    // Rebuilt from the slots in draw order; without polygons the box stays
    // min 2147483648, max -2147483648.
    void Update(const Skeleton& skeleton);
    bool ContainsPoint(float x, float y) const;
    bool IntersectsSegment(float x1, float y1, float x2, float y2) const;

    std::vector<std::vector<float>> polygons;  // x, y pairs
    float minX = kEmptyMin, minY = kEmptyMin, maxX = kEmptyMax, maxY = kEmptyMax;

    static constexpr float kEmptyMin = 2147483648.0f;
    static constexpr float kEmptyMax = -2147483648.0f;
};

bool Polygon_ContainsPoint(const std::vector<float>& polygon, float x, float y);
bool Polygon_IntersectsSegment(const std::vector<float>& polygon, float x1, float y1, float x2, float y2);

// ---- Scrambling of the stored texts ------------------------------------------------

constexpr u32 kSkeletonTextKey = 0x7A3C91E5u;
constexpr u32 kAtlasTextKey = 0x1B84D26Fu;

// Each byte gains (scramble) or loses (unscramble) the low byte of a running
// key that starts at seed and becomes key * 1103515245 + 12345 after every
// byte.
void Skeleton_Scramble(u8* bytes, size_t length, u32 seed);
void Skeleton_Unscramble(u8* bytes, size_t length, u32 seed);
