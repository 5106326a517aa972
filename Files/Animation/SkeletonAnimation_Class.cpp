// Skeleton sprites (loading, page textures, drawing) and skeleton instances
// (life, posing by frame difference, animation and attachment control,
// bounds and collisions).
#include "Animation/SkeletonAnimation_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Game/Game_Room.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Graphics_API/PNG_Main.h"
#include "Platform/LoadSave.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSMap.h"
#include "Support/Support_DSNative.h"

namespace {

// Used by Skeleton_RoomSpeed whenever the game reports a room speed of zero or less.
constexpr int kDefaultRoomSpeed = 30;
constexpr float kDegToRad = 0.017453292f;
// The attachment of a slot listed without a setup attachment.
constexpr const char* kNoAttachment = "(none)";

// Hooks stored by Skeleton_SetHooks. Draw reads skeletonOf and Pose reads animationUpdate, and
// each skips a hook that is null.
SkeletonHooks g_Hooks;

// The page image of a sprite being read from the game data.
struct PendingImage {
    // Points at the sprite's image bytes without owning them. PageFromMemory checks the length
    // against INT32_MAX before passing it on as an int.
    const u8* data;
    u32 length;
    int width, height;
};

// A file from the save area, else from the bundle (a managed block).
u8* ReadGameFile(const std::string& name, int* size)
{
    *size = 0;
    // The save area is checked first, so a saved file shadows a bundle file of the same name. The
    // caller frees the returned block with MEM_FREE.
    if (LoadSave_SaveFileExists(name.c_str())) return LoadSave_ReadSaveFile(name.c_str(), size);
    if (LoadSave_BundleFileExists(name.c_str())) return LoadSave_ReadBundleFile(name.c_str(), size);
    return nullptr;
}

// Decodes the PNG to four bytes per pixel and makes a texture from it. With keepSize the page
// keeps the width and height it already has; otherwise the decoded size replaces them. If decoding
// fails, only a warning is written and page->texture is left as it was.
void MakeTexture(AtlasPage* page, const u8* png, int length, bool keepSize)
{
    int w = 0, h = 0;
    u8* pixels = PNG_LoadImage(png, length, &w, &h, false);
    if (pixels == nullptr) {
        WarningConsole->Output("Error: the page image of %s could not be decoded\n", page->name.c_str());
        return;
    }
    if (!keepSize) {
        page->width = w;
        page->height = h;
    }
    page->texture = GR_Texture_CreateFromData(w, h, pixels, w * h * 4);
    // Reached only when decoding succeeded, and only after the texture has been made from the
    // pixels.
    PNG_FreeDecoder();
}

// Ignores the path, so every page line of the atlas gets the one image passed through the context.
// The page takes the size given with that image, and keepSize stops the decoded size from
// overriding it.
void PageFromMemory(AtlasPage* page, const std::string&, void* context)
{
    const PendingImage* image = static_cast<const PendingImage*>(context);
    // Keeps the cast to int below from wrapping. An oversized image leaves the page untouched, so
    // it gets no texture.
    if (image->length > (u32)INT32_MAX) return;
    page->width = image->width;
    page->height = image->height;
    MakeTexture(page, image->data, (int)image->length, true);
}

// The path is the atlas's directory plus the page name. The decoded image size replaces the size
// written in the atlas.
void PageFromFile(AtlasPage* page, const std::string& path, void*)
{
    int size = 0;
    u8* data = ReadGameFile(path, &size);
    if (data == nullptr) {
        WarningConsole->Output("Error: page image %s not found\n", path.c_str());
        return;
    }
    MakeTexture(page, data, size, false);
    MEM_FREE(data);
}

// Clamps each channel to 0..255, truncates it, and packs red in the low byte and alpha in the high
// byte. Example: (300, 127.9, -5, 255) becomes 255, 127, 0, 255, which is 0xFF007FFF.
u32 ColourWord(float r, float g, float b, float a)
{
    auto byte = [](float v) { return (u32)(int)std::clamp(v, 0.0f, 255.0f); };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16) | (byte(a) << 24);
}

// Which page texture (or own texture) an attachment samples.
GLTexture* TextureOf(const Atlas& atlas, const Attachment& a)
{
    // An atlas region samples its page's texture. An attachment with no region uses its own
    // texture id.
    if (a.region != nullptr) return GR_Texture_GetHandle(atlas.pages[(size_t)a.region->page].texture);
    return GR_Texture_GetHandle(a.texture);
}

// Seconds to advance from frame `from` to frame `to`, with both wrapped into 0..frames-1. A step
// backwards is taken forwards around the loop. Example: frames 30, duration 1, from 28 to 2 gives
// p 28, c 2, k 30, so (2-28+30)/30 = 4/30 s. Equal frames give 0. frames must be above zero.
float FrameAdvance(int from, int to, int frames, float duration)
{
    const int c = to % frames, p = from % frames;
    const int k = p <= c ? 0 : frames;
    return duration * ((float)(c - p + k) / (float)frames);
}

// Walks the draw order and skips empty slots and box attachments. For each remaining slot it turns
// the attachment's screen vertices into a textured triangle list and submits it with that
// attachment's texture.
void DrawSkeletonSlots(const Skeleton& sk, const Atlas& atlas, u32 colour, float alpha)
{
    std::vector<float> world;
    std::vector<TexturedVertex> verts;
    const float z = GR_GetDepth();
    // Only the low three bytes of the draw colour are read. Opacity comes from the alpha parameter
    // times the skeleton and slot alphas.
    const float cr = (float)(colour & 0xFF) / 255.0f, cg = (float)((colour >> 8) & 0xFF) / 255.0f,
                cb = (float)((colour >> 16) & 0xFF) / 255.0f;
    for (int index : sk.drawOrder) {
        const Slot& slot = sk.slots[(size_t)index];
        const Attachment* a = slot.attachment;
        if (a == nullptr || a->type == ATTACHMENT_BOX) continue;
        // The tint multiplies the draw colour, the skeleton colour and the slot colour, scaled to
        // 0..255 for ColourWord.
        const u32 c = ColourWord(cr * sk.colour.r * slot.colour.r * 255.0f, cg * sk.colour.g * slot.colour.g * 255.0f,
                                 cb * sk.colour.b * slot.colour.b * 255.0f, sk.colour.a * slot.colour.a * alpha * 255.0f);
        sk.ComputeWorldVertices(slot, *a, &world);
        verts.clear();
        if (a->type == ATTACHMENT_REGION) {
            float uv[8];
            // A region with its own texture passes a null atlas, so RegionUVs falls back to its
            // u0, v0, u1, v1 edges.
            a->RegionUVs(a->region != nullptr ? &atlas : nullptr, uv);
            // With corners 0 bottom left, 1 top left, 2 top right, 3 bottom right, these make two
            // triangles, (TL, TR, BR) and (BR, BL, TL), that cover the quad.
            static const int kOrder[6] = {1, 2, 3, 3, 0, 1};
            for (int i : kOrder)
                verts.push_back({world[(size_t)i * 2], world[(size_t)i * 2 + 1], z, c, uv[i * 2], uv[i * 2 + 1]});
        } else {
            // Each triangle index emits one vertex. The mesh's per-vertex s, t over the region
            // image are mapped to page coordinates by RegionUV.
            for (int i : a->triangles) {
                float u, v;
                atlas.RegionUV(*a->region, a->uvs[(size_t)i * 2], a->uvs[(size_t)i * 2 + 1], &u, &v);
                verts.push_back({world[(size_t)i * 2], world[(size_t)i * 2 + 1], z, c, u, v});
            }
        }
        // One submit per slot, so slots with different textures draw in draw order.
        Graphics::SubmitVerts(PT_TriangleList, TextureOf(atlas, *a), kFormatTextured, verts.data(), (int)verts.size());
    }
}

// A number the map holds under a text key; false when the key is missing or
// holds no number.
bool MapNumber(CDS_Map* map, const char* key, float* out)
{
    // A temporary string key for the lookup. On any false return *out is not written, so a
    // caller's earlier value survives.
    VMValue k{};
    k.kind = VALUE_STRING;
    k.str = const_cast<char*>(key);  // read only by the lookup
    const VMValue* found = map->FindValue(&k);
    if (found == nullptr) return false;
    const VMValue& v = *found;
    switch (v.Kind()) {
    case VALUE_REAL: *out = (float)v.real; return true;
    case VALUE_INT32: *out = (float)v.v32; return true;
    case VALUE_INT64: *out = (float)v.v64; return true;
    default: return false;
    }
}

// The five local values a bone's setup data and its pose share.
struct BoneValues {
    // Pointers let the same reader fill either a BoneData (setup) or a Bone (pose).
    float *x, *y, *angle, *xscale, *yscale;
};

void ReadBoneValues(CDS_Map* map, const BoneValues& v)
{
    // A key that is missing, or not a number, leaves that field unchanged, so a map can set any
    // subset of the five values.
    MapNumber(map, "x", v.x);
    MapNumber(map, "y", v.y);
    MapNumber(map, "angle", v.angle);
    MapNumber(map, "xscale", v.xscale);
    MapNumber(map, "yscale", v.yscale);
}

void AddBoneValues(CDS_Map* map, float x, float y, float angle, float xscale, float yscale)
{
    map->AddCValue("x", nullptr, x);
    map->AddCValue("y", nullptr, y);
    map->AddCValue("angle", nullptr, angle);
    map->AddCValue("xscale", nullptr, xscale);
    map->AddCValue("yscale", nullptr, yscale);
}

}  // namespace

void Skeleton_SetHooks(const SkeletonHooks& hooks)
{
    g_Hooks = hooks;
}

const SkeletonHooks& Skeleton_GetHooks()
{
    return g_Hooks;
}

int Skeleton_RoomSpeed()
{
    // Example: a room speed of 0 gives 30; a speed of 60 gives 60.
    const int s = Game_RoomSpeed();
    return s > 0 ? s : kDefaultRoomSpeed;
}

// ---- CSkeletonSprite ----------------------------------------------------------------

bool CSkeletonSprite::LoadFromMemory(const u8* skeletonText, u32 skeletonLength, const u8* atlasText,
                                     u32 atlasLength, const u8* image, u32 imageLength, int imageWidth,
                                     int imageHeight)
{
    // Reset first, so a failed load leaves m_Data null rather than the previous sprite's data.
    m_Data.reset();
    m_Error.clear();
    // Copied because unscrambling works in place and the inputs are const.
    std::string skel((const char*)skeletonText, skeletonLength), atlas((const char*)atlasText, atlasLength);
    Skeleton_Unscramble((u8*)skel.data(), skel.size(), kSkeletonTextKey);
    Skeleton_Unscramble((u8*)atlas.data(), atlas.size(), kAtlasTextKey);
    // The single page image reaches PageFromMemory through the context for every page line.
    PendingImage pending{image, imageLength, imageWidth, imageHeight};
    // An empty directory is passed because PageFromMemory ignores the path.
    if (!Atlas_Read(atlas.data(), atlas.size(), "", PageFromMemory, &pending, &m_Atlas, &m_Error)) return false;
    // Attachments keep pointers to regions inside m_Atlas, so m_Atlas must not change while m_Data
    // lives.
    m_Data = SkeletonData_Read(skel.data(), skel.size(), m_Atlas, &m_Error);
    return m_Data != nullptr;
}

bool CSkeletonSprite::LoadFromFiles(const char* path)
{
    m_Data.reset();
    m_Error.clear();
    const std::string p = path;
    // Example: "sprites/hero.json" gives dir "sprites/" and name "hero", so "sprites/hero.atlas"
    // and "sprites/hero.json" are read. Both '/' and '\' count as separators.
    const size_t slash = p.find_last_of("/\\");
    const std::string dir = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);

    int size = 0;
    u8* text = ReadGameFile(dir + name + ".atlas", &size);
    // When the file is present but Atlas_Read fails, Atlas_Read writes its own reason instead.
    if (text == nullptr) m_Error = "unable to read " + dir + name + ".atlas";
    const bool atlasRead = text != nullptr &&
                           Atlas_Read((const char*)text, (size_t)size, dir, PageFromFile, nullptr, &m_Atlas, &m_Error);
    MEM_FREE(text);
    if (atlasRead) {
        if (!m_Atlas.regions.empty()) {
            const AtlasRegion& r = m_Atlas.regions[0];
            DebugConsole->Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
        }
        const AtlasPage& pg = m_Atlas.pages[0];
        DebugConsole->Output("First page name: %s, size: %d, %d\n", pg.name.c_str(), pg.width, pg.height);
        // The JSON is read only after the atlas succeeded, reusing text and size.
        text = ReadGameFile(dir + name + ".json", &size);
        if (text == nullptr) m_Error = "unable to read " + dir + name + ".json";
        else m_Data = SkeletonData_Read((const char*)text, (size_t)size, m_Atlas, &m_Error);
        MEM_FREE(text);
    }
    // One warning covers the missing atlas, a bad atlas, a missing JSON and bad skeleton data.
    if (m_Data == nullptr) {
        WarningConsole->Output("Error: %s\n", m_Error.c_str());
        return false;
    }
    const SkinData* skin = m_Data->defaultSkin;
    DebugConsole->Output("Default skin name: %s\n", skin != nullptr ? skin->name.c_str() : "");
    return true;
}

void CSkeletonSprite::Draw(CInstance* drawn, int frame, u32 colour, float x, float y, float xscale, float yscale,
                           float angle, float alpha) const
{
    if (!IsValid()) return;
    const SkeletonPose pose{x, y, xscale, yscale, angle, frame};
    // When the hook gives the instance its own skeleton, that skeleton is posed with the instance
    // so the animation-update hook runs, and it draws its collision outline if asked.
    CSkeletonInstance* own =
        drawn != nullptr && g_Hooks.skeletonOf != nullptr ? g_Hooks.skeletonOf(drawn) : nullptr;
    if (own != nullptr && own->IsValid()) {
        own->Pose(pose, drawn);
        own->Draw(colour, alpha);
        if (own->drawCollision) own->DrawCollision();
        return;
    }
    // Otherwise a fresh instance is built from the sprite data on each call, so nothing carries
    // over between draws.
    CSkeletonInstance temp(m_Data.get());
    if (!temp.IsValid()) return;
    temp.Pose(pose, nullptr);
    temp.Draw(colour, alpha);
}

void CSkeletonSprite::DrawAnimation(const char* animation, const char* skin, int frame, u32 colour, float x,
                                    float y, float xscale, float yscale, float angle, float alpha) const
{
    if (!IsValid()) return;
    CSkeletonInstance temp(m_Data.get());
    if (!temp.IsValid()) return;
    temp.SetAnimation(animation);
    temp.SetSkin(skin);
    temp.Pose(SkeletonPose{x, y, xscale, yscale, angle, frame}, nullptr);
    temp.Draw(colour, alpha);
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, u32 colour, float time, float x, float y,
                               float xscale, float yscale, float angle, float alpha) const
{
    if (!IsValid()) return;
    CSkeletonInstance temp(m_Data.get());
    if (!temp.IsValid()) return;
    temp.SetAnimation(animation);
    temp.SetSkin(skin);
    // An animation name that is not found leaves the first animation, which the constructor chose.
    const AnimationData* a = temp.CurrentAnimation();
    const float d = a != nullptr ? a->duration : 0.0f;
    // A duration of 0 poses frame 0.
    const int frame = d > 0 ? (int)((time / d) * (float)temp.FrameCount() + 0.5f) : 0;
    temp.Pose(SkeletonPose{x, y, xscale, yscale, angle, frame}, nullptr);
    temp.Draw(colour, alpha);
}

void CSkeletonSprite::DrawCollision(const char* animation, int frame, float x, float y, float xscale, float yscale,
                                    float angle) const
{
    if (!IsValid()) return;
    CSkeletonInstance temp(m_Data.get());
    if (!temp.IsValid()) return;
    temp.SetAnimation(animation);
    temp.Pose(SkeletonPose{x, y, xscale, yscale, angle, frame}, nullptr);
    temp.DrawCollision();
}

bool CSkeletonSprite::ListAnimations(int list) const
{
    // False only when the id names no list. An invalid sprite returns true with nothing added.
    if (g_DSLists.Get(list) == nullptr) return false;
    if (IsValid())
        for (const AnimationData& a : m_Data->animations) DSList_AddStringC(list, a.name.c_str());
    return true;
}

bool CSkeletonSprite::ListSkins(int list) const
{
    if (g_DSLists.Get(list) == nullptr) return false;
    if (IsValid())
        for (const auto& skin : m_Data->skins) DSList_AddStringC(list, skin->name.c_str());
    return true;
}

bool CSkeletonSprite::ListSlots(int list) const
{
    if (g_DSLists.Get(list) == nullptr) return false;
    if (!IsValid()) return true;
    for (const SlotData& slot : m_Data->slots) {
        // Slots with no setup attachment are listed as "(none)".
        const char* attachment = slot.attachment.empty() ? kNoAttachment : slot.attachment.c_str();
        // Each slot becomes a map whose id is added to the list as a real. A negative id, meaning
        // creation failed, is skipped.
        const int map = CreateDsMap({{"name", 0, slot.name.c_str()},
                                     {"bone", 0, m_Data->bones[(size_t)slot.bone].name.c_str()},
                                     {"attachment", 0, attachment}});
        if (map >= 0) DSList_AddRealC(list, map);
    }
    return true;
}

// ---- CSkeletonInstance --------------------------------------------------------------

CSkeletonInstance::CSkeletonInstance(const SkeletonData* data) : m_Data(data)
{
    // Without data or bones no skeleton or state is made, and the methods below return early.
    if (data == nullptr || data->bones.empty()) return;
    m_Skeleton = std::make_unique<Skeleton>(data);
    // The root's setup scale is the base that Pose multiplies by the pose scale. A negative base
    // inverts the flips.
    m_BaseXScale = m_Skeleton->bones[0].xscale;
    m_BaseYScale = m_Skeleton->bones[0].yscale;
    // The state holds a pointer to m_Mixes, so mixes added later through SetMix reach it.
    m_State = std::make_unique<AnimationState>(&m_Mixes);
    if (!data->animations.empty()) {
        m_Current = &data->animations[0];
        // Track 0 loops the first animation, which also sets FrameCount through m_Current.
        m_State->SetAnimation(0, m_Current, true);
    }
    // The skin is set before the slots are reset so that setup attachments resolve through it.
    if (data->defaultSkin != nullptr) m_Skeleton->SetSkin(data->defaultSkin);
    m_Skeleton->SetSlotsToSetupPose();
}

std::unique_ptr<CSkeletonInstance> CSkeletonInstance::CopyOf(const CSkeletonInstance& other)
{
    auto copy = std::make_unique<CSkeletonInstance>(other.m_Data);
    if (!copy->IsValid() || !other.IsValid()) return copy;
    const TrackEntry* t0 = other.m_State->Track(0);
    // Only track 0's animation is copied. SetAnimation resets the frame to 0, and the Pose below
    // then advances to the other instance's frame.
    copy->SetAnimation(t0 != nullptr ? t0->animation->name.c_str() : nullptr);
    copy->m_Skeleton->SetSkin(other.m_Skeleton->skin != nullptr ? other.m_Skeleton->skin : other.m_Data->defaultSkin);
    copy->m_Skeleton->SetSlotsToSetupPose();
    // Custom attachments are copied before the shown names are resolved, so SetAttachment can find
    // them in the copy's own list.
    for (const auto& a : other.m_Custom) copy->m_Custom.push_back(std::make_unique<Attachment>(*a));
    // Each shown attachment is resolved again by name: skins are searched first, then the copy's
    // custom attachments.
    for (size_t i = 0; i < other.m_Skeleton->slots.size(); ++i) {
        const Attachment* shown = other.m_Skeleton->slots[i].attachment;
        if (shown != nullptr)
            copy->SetAttachment(other.m_Data->slots[i].name.c_str(), shown->name.c_str());
    }
    copy->m_Mixes = other.m_Mixes;
    copy->drawCollision = other.drawCollision;
    const Skeleton& s = *other.m_Skeleton;
    const Bone& root = s.bones[0];
    // A zero base scale counts as 1 to avoid dividing by it. The absolute value is taken because
    // signs travel through the flips.
    const float bx = copy->m_BaseXScale != 0 ? std::fabs(copy->m_BaseXScale) : 1.0f;
    const float by = copy->m_BaseYScale != 0 ? std::fabs(copy->m_BaseYScale) : 1.0f;
    // Undoes Pose: the root holds |base × pose|, so pose = root / |base|, and the sign comes back
    // from the flip. Example: base -1 with flipX false makes 'base < 0' differ from the flip, so
    // pose.xscale is negated; Pose then gets -1 × -root > 0 and flipX stays false.
    SkeletonPose pose{s.x, s.y, root.xscale / bx, root.yscale / by, root.angle, other.m_LastFrame};
    if (s.flipX != (copy->m_BaseXScale < 0)) pose.xscale = -pose.xscale;
    if (s.flipY != (copy->m_BaseYScale < 0)) pose.yscale = -pose.yscale;
    // Forced so the pose is applied even though the copy's values may already match.
    copy->Pose(pose, nullptr, true);
    return copy;
}

void CSkeletonInstance::Pose(const SkeletonPose& pose, CInstance* instance, bool force)
{
    if (!IsValid()) return;
    Skeleton& sk = *m_Skeleton;
    Bone& root = sk.bones[0];
    // The root keeps unsigned scales. The sign of each product goes to flipX and flipY below.
    const float sx = std::fabs(m_BaseXScale * pose.xscale), sy = std::fabs(m_BaseYScale * pose.yscale);
    // With nothing changed and no instance, the pose is skipped entirely. With an instance, the
    // hook, the world transform and the bounds still run, since the hook may move bones.
    const bool unchanged = m_Posed && !force && pose.frame == m_LastFrame && sk.x == pose.x && sk.y == pose.y &&
                           root.xscale == sx && root.yscale == sy && root.angle == pose.angle;
    if (unchanged && instance == nullptr) return;
    if (!unchanged) {
        const int frames = FrameCount();
        if (frames > 0) {
            // Advances the tracks by the time between the last frame and this one, wrapping around
            // track 0's animation length, then applies them.
            m_State->Update(FrameAdvance(m_LastFrame, pose.frame, frames, m_Current->duration));
            m_State->Apply(&sk);
        }
        // The root's position, scale and angle are written after Apply, so the pose replaces any
        // animated values on the root.
        m_LastFrame = pose.frame;
        sk.x = pose.x;
        sk.y = pose.y;
        sk.flipX = m_BaseXScale * pose.xscale < 0;
        sk.flipY = m_BaseYScale * pose.yscale < 0;
        root.xscale = sx;
        root.yscale = sy;
        root.angle = pose.angle;
        m_Posed = true;
    }
    // The hook runs after Apply and before the world transform, so local bone changes it makes
    // (such as SetBoneState) show in this pose.
    if (instance != nullptr && g_Hooks.animationUpdate != nullptr) g_Hooks.animationUpdate(instance);
    sk.UpdateWorldTransform();
    // Bounds are rebuilt with every world transform, so collision tests see the pose just made.
    m_Bounds.Update(sk);
}

int CSkeletonInstance::FrameCount() const
{
    if (m_Current == nullptr) return 0;
    // Example: room speed 30 and duration 1.5 give 45 + 0.5 = 45.5, so 45 frames. No current
    // animation gives 0, and Pose then skips the animation step.
    return (int)((float)Skeleton_RoomSpeed() * m_Current->duration + 0.5f);
}

void CSkeletonInstance::Draw(u32 colour, float alpha) const
{
    if (IsValid() && m_Data->atlas != nullptr) DrawSkeletonSlots(*m_Skeleton, *m_Data->atlas, colour, alpha);
}

void CSkeletonInstance::DrawCollision() const
{
    if (!IsValid() || m_Bounds.polygons.empty()) return;
    const SkeletonBounds& b = m_Bounds;
    // The box outline is drawn first, then each polygon closed from its last vertex back to its
    // first.
    GR_Draw_Line(b.minX, b.minY, b.minX, b.maxY);
    GR_Draw_Line(b.minX, b.maxY, b.maxX, b.maxY);
    GR_Draw_Line(b.maxX, b.maxY, b.maxX, b.minY);
    GR_Draw_Line(b.maxX, b.minY, b.minX, b.minY);
    for (const auto& p : b.polygons) {
        const size_t n = p.size() / 2;
        for (size_t i = 0, j = n - 1; i < n; j = i++) GR_Draw_Line(p[j * 2], p[j * 2 + 1], p[i * 2], p[i * 2 + 1]);
    }
}

// ---- Animation, skin and attachments ---------------------------------------------

void CSkeletonInstance::SetAnimation(const char* name)
{
    if (!IsValid()) return;
    // A null name picks the first animation. An unknown name changes nothing.
    const AnimationData* a = name != nullptr ? m_Data->FindAnimation(name)
                                             : (m_Data->animations.empty() ? nullptr : &m_Data->animations[0]);
    if (a == nullptr) return;
    // Restarts the frame count so the next Pose measures its advance from frame 0.
    m_LastFrame = 0;
    m_Current = a;
    m_State->SetAnimation(0, a, true);
}

void CSkeletonInstance::SetAnimationOnTrack(const char* name, int track)
{
    if (!IsValid() || name == nullptr || track < 0) return;
    const AnimationData* a = m_Data->FindAnimation(name);
    if (a == nullptr) return;
    // Only track 0 sets m_Current, which drives FrameCount and the frame timing in Pose.
    if (track == 0) {
        m_LastFrame = 0;
        m_Current = a;
    }
    m_State->SetAnimation(track, a, true);
}

void CSkeletonInstance::ClearTrack(int track)
{
    if (IsValid()) m_State->ClearTrack(track);
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration)
{
    if (from != nullptr && to != nullptr) m_Mixes.SetMix(from, to, duration);
}

std::string CSkeletonInstance::GetAnimationName(int track) const
{
    const TrackEntry* t = IsValid() ? m_State->Track(track) : nullptr;
    // Empty when the instance is invalid, the track is outside the list, or the track is empty.
    return t != nullptr ? t->animation->name : "";
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const
{
    const AnimationData* a = name != nullptr && m_Data != nullptr ? m_Data->FindAnimation(name) : nullptr;
    if (a == nullptr) {
        WarningConsole->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
        return 0;
    }
    return a->duration;
}

void CSkeletonInstance::SetSkin(const char* name)
{
    if (!IsValid()) return;
    // A null name restores the default skin, and does nothing when there is none.
    if (name == nullptr) {
        if (m_Data->defaultSkin == nullptr) return;
        m_Skeleton->SetSkin(m_Data->defaultSkin);
    } else if (!m_Skeleton->SetSkin(name)) {
        return;
    }
    // The slots return to their setup attachments through the new skin, which replaces any set by
    // SetAttachment.
    m_Skeleton->SetSlotsToSetupPose();
}

std::string CSkeletonInstance::GetSkinName() const
{
    return IsValid() && m_Skeleton->skin != nullptr ? m_Skeleton->skin->name : "";
}

void CSkeletonInstance::SetAttachment(const char* slot, const char* name)
{
    if (!IsValid() || slot == nullptr) return;
    const int index = m_Data->FindSlot(slot);
    if (index < 0) return;
    Slot& s = m_Skeleton->slots[(size_t)index];
    // A null name empties the slot.
    if (name == nullptr) {
        s.attachment = nullptr;
        return;
    }
    // Every skin is searched in order, not only the current one, and the first holding the name
    // for this slot wins. Custom attachments then match by name alone. An unknown name leaves the
    // slot as it was.
    for (const auto& skin : m_Data->skins)
        if (const Attachment* a = skin->Find(index, name)) {
            s.attachment = a;
            return;
        }
    for (const auto& a : m_Custom)
        if (a->name == name) {
            s.attachment = a.get();
            return;
        }
}

std::string CSkeletonInstance::GetAttachmentName(const char* slot) const
{
    if (!IsValid() || slot == nullptr) return "";
    const int index = m_Data->FindSlot(slot);
    if (index < 0) return "";
    const Attachment* a = m_Skeleton->slots[(size_t)index].attachment;
    return a != nullptr ? a->name : "";
}

void CSkeletonInstance::CreateAttachmentFromSprite(const char* name, const char* spriteName,
                                                   const TexturePageEntry* entry, int spriteWidth, int spriteHeight,
                                                   float x, float y, float xscale, float yscale, float angle)
{
    if (entry == nullptr) {
        WarningConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                               spriteName != nullptr ? spriteName : "");
        return;
    }
    const TextureRecord* texture = GR_Texture_GetRecord(entry->texture);
    // A missing texture record gives scales of 0, so every edge coordinate becomes 0.
    const float us = texture != nullptr ? texture->uScale : 0.0f, vs = texture != nullptr ? texture->vScale : 0.0f;
    // Page pixels times the scale give texture coordinates. Example: entry x 64, width 32 and
    // uScale 1/256 give u0 0.25 and u1 0.375.
    AddSpriteAttachment(name, entry->texture, (float)spriteWidth, (float)spriteHeight, (float)entry->x * us,
                        (float)entry->y * vs, (float)(entry->x + entry->width) * us,
                        (float)(entry->y + entry->height) * vs, x, y, xscale, yscale, angle);
}

void CSkeletonInstance::AddSpriteAttachment(const char* name, int texture, float width, float height, float leftU,
                                            float topV, float rightU, float bottomV, float x, float y, float xscale,
                                            float yscale, float angle)
{
    auto a = std::make_unique<Attachment>();
    a->type = ATTACHMENT_REGION;
    a->name = name != nullptr ? name : "";
    a->texture = texture;
    a->width = width;
    a->height = height;
    a->u0 = leftU;
    a->v0 = topV;
    a->u1 = rightU;
    a->v1 = bottomV;
    a->x = x;
    a->y = y;
    a->xscale = xscale;
    a->yscale = yscale;
    a->angle = angle;
    // A name made again takes the new image in place, so the slots showing
    // it show the new one (the lookup by name would never reach a second).
    for (auto& old : m_Custom)
        if (old->name == a->name) {
            *old = std::move(*a);
            return;
        }
    m_Custom.push_back(std::move(a));
}

// ---- Bones ----------------------------------------------------------------------------

bool CSkeletonInstance::GetBoneData(const char* bone, int map) const
{
    CDS_Map* m = g_DSMaps.Get(map);
    const int index = IsValid() && bone != nullptr && m != nullptr ? m_Data->FindBone(bone) : -1;
    if (index < 0) return false;
    const BoneData& b = m_Data->bones[(size_t)index];
    // Writes the setup length, the five local values, and the parent's name (empty for the root).
    m->AddCValue("length", nullptr, b.length);
    AddBoneValues(m, b.x, b.y, b.angle, b.xscale, b.yscale);
    m->AddCValue("parent", b.parent >= 0 ? m_Data->bones[(size_t)b.parent].name.c_str() : "", 0);
    return true;
}

bool CSkeletonInstance::SetBoneData(const char* bone, int map)
{
    CDS_Map* m = g_DSMaps.Get(map);
    const int index = IsValid() && bone != nullptr && m != nullptr ? m_Data->FindBone(bone) : -1;
    if (index < 0) return false;
    // The sprite's data is held mutable by the sprite; its instances share it.
    BoneData& b = const_cast<BoneData&>(m_Data->bones[(size_t)index]);
    // Changes the setup values in the data that every instance of the sprite shares.
    MapNumber(m, "length", &b.length);
    ReadBoneValues(m, BoneValues{&b.x, &b.y, &b.angle, &b.xscale, &b.yscale});
    return true;
}

bool CSkeletonInstance::GetBoneState(const char* bone, int map) const
{
    CDS_Map* m = g_DSMaps.Get(map);
    const int index = IsValid() && bone != nullptr && m != nullptr ? m_Data->FindBone(bone) : -1;
    if (index < 0) return false;
    const Skeleton& sk = *m_Skeleton;
    const Bone& b = sk.bones[(size_t)index];
    // Alongside the local pose values, the bone's origin is given on screen with its world angle
    // and scales, taken from the last world transform.
    AddBoneValues(m, b.x, b.y, b.angle, b.xscale, b.yscale);
    float wx, wy;
    sk.BoneToScreen(b, 0, 0, &wx, &wy);
    m->AddCValue("worldX", nullptr, wx);
    m->AddCValue("worldY", nullptr, wy);
    m->AddCValue("worldAngle", nullptr, sk.WorldAngle(b));
    m->AddCValue("worldScaleX", nullptr, sk.WorldScaleX(b));
    m->AddCValue("worldScaleY", nullptr, sk.WorldScaleY(b));
    m->AddCValue("parent", b.parent >= 0 ? m_Data->bones[(size_t)b.parent].name.c_str() : "", 0);
    return true;
}

bool CSkeletonInstance::SetBoneState(const char* bone, int map)
{
    CDS_Map* m = g_DSMaps.Get(map);
    const int index = IsValid() && bone != nullptr && m != nullptr ? m_Data->FindBone(bone) : -1;
    if (index < 0) return false;
    Bone& b = m_Skeleton->bones[(size_t)index];
    // Only the local pose values change. The world transform follows at the next Pose, or within
    // this one when called from the animation-update hook.
    ReadBoneValues(m, BoneValues{&b.x, &b.y, &b.angle, &b.xscale, &b.yscale});
    return true;
}

// ---- Bounds and collisions -----------------------------------------------------------

bool CSkeletonInstance::GetBoundingBox(const SkeletonPose& pose, int box[4])
{
    if (!IsValid() || m_Bounds.polygons.empty()) return false;
    Pose(pose, nullptr);
    // Adding 0.5 before truncating rounds non-negative values: 10.4 gives 10 and 10.5 gives 11.
    box[0] = (int)(m_Bounds.minX + 0.5f);
    box[1] = (int)(m_Bounds.minY + 0.5f);
    box[2] = (int)(m_Bounds.maxX + 0.5f);
    box[3] = (int)(m_Bounds.maxY + 0.5f);
    return true;
}

bool CSkeletonInstance::CollisionPoint(const SkeletonPose& pose, float x, float y)
{
    if (!IsValid()) return false;
    // Posed first, so the test uses the bounds of this pose.
    Pose(pose, nullptr);
    return m_Bounds.ContainsPoint(x, y);
}

bool CSkeletonInstance::CollisionLine(const SkeletonPose& pose, float x1, float y1, float x2, float y2)
{
    if (!IsValid()) return false;
    Pose(pose, nullptr);
    return m_Bounds.IntersectsSegment(x1, y1, x2, y2);
}

bool CSkeletonInstance::CollisionRectangle(const SkeletonPose& pose, float x1, float y1, float x2, float y2)
{
    if (!IsValid()) return false;
    Pose(pose, nullptr);
    const SkeletonBounds& b = m_Bounds;
    // Tests the diagonal from (x1, y1) to (x2, y2) and then the four edges; the first hit ends the
    // test.
    return b.IntersectsSegment(x1, y1, x2, y2) || b.IntersectsSegment(x1, y1, x2, y1) ||
           b.IntersectsSegment(x2, y1, x2, y2) || b.IntersectsSegment(x2, y2, x1, y2) ||
           b.IntersectsSegment(x1, y2, x1, y1);
}

bool CSkeletonInstance::CollisionEllipse(const SkeletonPose& pose, int left, int top, int right, int bottom)
{
    if (!IsValid()) return false;
    Pose(pose, nullptr);
    const SkeletonBounds& b = m_Bounds;
    if (b.polygons.empty()) return false;
    // Example: left 0 and right 11 give cx 5 and rx 5, in integer pixels.
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    const int rx = (right - left) / 2, ry = (bottom - top) / 2;
    // Only pixels where the ellipse's rectangle overlaps the bounds box are scanned. No overlap
    // means no loop and a false result.
    const int x0 = (int)std::max(b.minX, (float)left), x1 = (int)std::min(b.maxX, (float)right);
    const int y0 = (int)std::max(b.minY, (float)top), y1 = (int)std::min(b.maxY, (float)bottom);
    const float w = b.maxX - b.minX, h = b.maxY - b.minY;
    const bool plain = pose.xscale == 1 && pose.yscale == 1 && std::fabs(pose.angle) < 0.0001f;
    const float r = -pose.angle * 3.1415927f / 180.0f, c = std::cos(r), s = std::sin(r);
    for (int px = x0; px <= x1; ++px) {
        for (int py = y0; py <= y1; ++py) {
            // With a zero radius only the centre row or column counts; 2 places every other pixel
            // outside.
            const float ex = rx != 0 ? (float)(px - cx) / (float)rx : (px == cx ? 0.0f : 2.0f);
            const float ey = ry != 0 ? (float)(py - cy) / (float)ry : (py == cy ? 0.0f : 2.0f);
            if (ex * ex + ey * ey > 1) continue;
            float mx, my;
            if (plain) {
                // With no scale or turn, a pixel's place in the box is its offset from the box's
                // top left.
                mx = (float)(px - (int)(b.minX - 0.5f));
                my = (float)(py - (int)(b.minY - 0.5f));
            } else {
                const float dx = (float)px - pose.x, dy = (float)py - pose.y;
                // Otherwise the pixel is turned back about the pose position by the pose angle,
                // divided by the pose scale, and offset by the position's place in the box.
                mx = std::floor((c * dx + s * dy) / pose.xscale + (pose.x - b.minX));
                my = std::floor((c * dy - s * dx) / pose.yscale + (pose.y - b.minY));
            }
            // Pixels whose mapped place falls outside the box's width and height are skipped.
            if (mx < 0 || mx >= w || my < 0 || my >= h) continue;
            // The final test checks the screen pixel itself against the polygons.
            if (b.ContainsPoint((float)px, (float)py)) return true;
        }
    }
    return false;
}

bool CSkeletonInstance::CollisionSkeleton(const SkeletonPose& pose, CSkeletonInstance* other,
                                          const SkeletonPose& otherPose)
{
    if (!IsValid() || other == nullptr || !other->IsValid()) return false;
    Pose(pose, nullptr);
    other->Pose(otherPose, nullptr);
    // Every edge of each of the other skeleton's polygons, closed from last vertex to first, is
    // tested against this skeleton's polygons.
    for (const auto& p : other->m_Bounds.polygons) {
        const size_t n = p.size() / 2;
        for (size_t i = 0, j = n - 1; i < n; j = i++)
            if (m_Bounds.IntersectsSegment(p[j * 2], p[j * 2 + 1], p[i * 2], p[i * 2 + 1])) return true;
    }
    return false;
}
