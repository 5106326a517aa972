// Skeleton control through containers and sprite frames: bone setup data
// and posed bone state exchanged with ds_maps, the sprite's lists into
// ds_lists, region attachments cut from a sprite frame's page entry, and
// the bound on animation tracks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Animation/SkeletonAnimation_Class.h"
#include "Graphics/Graphics_Texture.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSList.h"
#include "Support/Support_DSMap.h"
#include "Support/Support_DSNative.h"

namespace {

// The blue skin's body2 attachment names this atlas's region "body".
const char* kAtlas = "page p.png 64 64\nregion body 0 0 32 32\n";

// An arm at (8, 4) turned 90 degrees on the root; a hand slot without a
// setup attachment; two skins and two animations.
const char* kSkeleton = R"({
  "bones": [{"name": "root"},
            {"name": "arm", "parent": "root", "length": 20, "x": 8, "y": 4, "angle": 90, "xscale": 2, "yscale": 0.5}],
  "slots": [{"name": "body", "bone": "root", "attachment": "body"}, {"name": "hand", "bone": "arm"}],
  "skins": [{"name": "default", "attachments": [{"slot": "body", "name": "body"}]},
            {"name": "blue", "attachments": [{"slot": "body", "name": "body2", "region": "body"}]}],
  "default_skin": "default",
  "animations": [{"name": "idle", "duration": 2}, {"name": "walk", "duration": 1.5}]
})";

class SkeletonControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Map, list and texture tables are reset before and after each test, so handles from one
        // test do not reach the next.
        DS_Reset();
        GR_Texture_Reset();
        std::string error;
        ASSERT_TRUE(Atlas_Read(kAtlas, std::strlen(kAtlas), "", nullptr, nullptr, &m_Atlas, &error)) << error;
        m_Data = SkeletonData_Read(kSkeleton, std::strlen(kSkeleton), m_Atlas, &error);
        ASSERT_NE(m_Data, nullptr) << error;
    }
    void TearDown() override
    {
        DS_Reset();
        GR_Texture_Reset();
    }

    // Real returns -12345 for an absent or non-real key, so a missing key fails the comparison
    // instead of crashing.
    static double Real(int map, const char* key)
    {
        VMValue k{};
        k.kind = VALUE_STRING;
        k.str = const_cast<char*>(key);
        const VMValue* p = g_DSMaps.Get(map)->FindValue(&k);
        return p != nullptr && p->Kind() == VALUE_REAL ? p->real : -12345;
    }
    static std::string Text(int map, const char* key)
    {
        VMValue k{};
        k.kind = VALUE_STRING;
        k.str = const_cast<char*>(key);
        const VMValue* p = g_DSMaps.Get(map)->FindValue(&k);
        // An absent or non-text value reads as "<missing>", which no expected text equals.
        return p != nullptr && p->Kind() == VALUE_STRING ? p->str : "<missing>";
    }
    static std::vector<std::string> Texts(int list)
    {
        std::vector<std::string> out;
        const CDS_List* l = g_DSLists.Get(list);
        // Entries that are not text show as "?", so a wrong kind shows up in the vector
        // comparison.
        for (int i = 0; i < l->Size(); ++i) out.push_back(l->Get(i)->Kind() == VALUE_STRING ? l->Get(i)->str : "?");
        return out;
    }

    Atlas m_Atlas;
    std::unique_ptr<SkeletonData> m_Data;
};

TEST_F(SkeletonControl, BoneDataAsWrittenKeepsPresentKeysAndIsShared)
{
    // Two instances over one data object, to show that SetBoneData writes the shared data and not
    // the instance.
    CSkeletonInstance sk(m_Data.get()), other(m_Data.get());
    const int m = DSMap_CreateC();
    // The preset x of 99 shows that GetBoneData keeps a key the map already has: the arm's x of 8
    // does not replace it.
    ASSERT_TRUE(g_DSMaps.Get(m)->AddCValue("x", nullptr, 99));
    ASSERT_TRUE(sk.GetBoneData("arm", m));
    EXPECT_EQ(Real(m, "x"), 99);  // already there
    EXPECT_EQ(Real(m, "length"), 20);
    EXPECT_EQ(Real(m, "y"), 4);
    EXPECT_EQ(Real(m, "angle"), 90);
    EXPECT_EQ(Real(m, "xscale"), 2);
    EXPECT_EQ(Real(m, "yscale"), 0.5);
    EXPECT_EQ(Text(m, "parent"), "root");

    const int root = DSMap_CreateC();
    ASSERT_TRUE(sk.GetBoneData("root", root));
    // The root has no parent, which reads back as an empty text.
    EXPECT_EQ(Text(root, "parent"), "");

    // A change goes to the sprite's data, seen by every instance; keys the
    // map lacks and values that are no numbers leave the data alone.
    const int change = CreateDsMap({{"length", 33, nullptr}, {"angle", 0, "fast"}});
    // The angle entry carries the text "fast" and so counts as no number; only length is taken.
    ASSERT_TRUE(sk.SetBoneData("arm", change));
    const int read = DSMap_CreateC();
    ASSERT_TRUE(other.GetBoneData("arm", read));
    EXPECT_EQ(Real(read, "length"), 33);
    EXPECT_EQ(Real(read, "angle"), 90);
    // The change map has no x, so the data keeps its 8.
    EXPECT_EQ(Real(read, "x"), 8);

    // An unknown bone, a handle naming no map, a map destroyed.
    EXPECT_FALSE(sk.GetBoneData("leg", read));
    // read + 50 is past every map this test created.
    EXPECT_FALSE(sk.GetBoneData("arm", read + 50));
    EXPECT_FALSE(sk.SetBoneState("arm", -1));
    ASSERT_TRUE(DSMap_Destroy(read));
    // The handle number stays the same after the destroy, yet it no longer names a map.
    EXPECT_FALSE(sk.GetBoneState("arm", read));
}

TEST_F(SkeletonControl, BoneStateIsThePoseOnTheScreen)
{
    CSkeletonInstance sk(m_Data.get());
    SkeletonPose pose;
    pose.x = 100;
    pose.y = 100;
    // The root sits at the pose position (100, 100).
    sk.Pose(pose, nullptr);
    const int m = DSMap_CreateC();
    ASSERT_TRUE(sk.GetBoneState("arm", m));
    EXPECT_EQ(Real(m, "x"), 8);
    // worldX is the root's 100 plus the arm's local x of 8.
    EXPECT_FLOAT_EQ((float)Real(m, "worldX"), 108);
    EXPECT_FLOAT_EQ((float)Real(m, "worldY"), 96);  // y grows downwards on the screen
    // The root is neither turned nor scaled, so the world angle and scales equal the arm's own 90,
    // 2 and 0.5.
    EXPECT_FLOAT_EQ((float)Real(m, "worldAngle"), 90);
    EXPECT_FLOAT_EQ((float)Real(m, "worldScaleX"), 2);
    EXPECT_FLOAT_EQ((float)Real(m, "worldScaleY"), 0.5);
    EXPECT_EQ(Text(m, "parent"), "root");

    // A local change shows at the next world transform.
    const int move = CreateDsMap({{"x", -10, nullptr}, {"y", 0, nullptr}});
    ASSERT_TRUE(sk.SetBoneState("arm", move));
    // The frame differs from the last pose, so Pose recomputes the world transform; the same pose
    // again would keep the old one.
    pose.frame = 1;
    sk.Pose(pose, nullptr);
    const int after = DSMap_CreateC();
    ASSERT_TRUE(sk.GetBoneState("arm", after));
    // 100 plus the new x of -10 gives 90, and a y of 0 puts worldY at the root's 100.
    EXPECT_FLOAT_EQ((float)Real(after, "worldX"), 90);
    EXPECT_FLOAT_EQ((float)Real(after, "worldY"), 100);
}

TEST_F(SkeletonControl, ListsAppendInTheDataOrder)
{
    std::string skel = kSkeleton, atlas = kAtlas;
    // LoadFromMemory reads the game data's scrambled texts, so both are scrambled here with their
    // own keys.
    Skeleton_Scramble((u8*)skel.data(), skel.size(), kSkeletonTextKey);
    Skeleton_Scramble((u8*)atlas.data(), atlas.size(), kAtlasTextKey);
    const u8 notAnImage[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // the page goes without a texture
    CSkeletonSprite sprite;
    ASSERT_TRUE(sprite.LoadFromMemory((const u8*)skel.data(), (u32)skel.size(), (const u8*)atlas.data(),
                                      (u32)atlas.size(), notAnImage, sizeof notAnImage, 64, 64));

    const int list = DSList_CreateC();
    // "kept" is there before the calls, to show that the lists append after existing entries.
    DSList_AddStringC(list, "kept");
    ASSERT_TRUE(sprite.ListAnimations(list));
    ASSERT_TRUE(sprite.ListSkins(list));
    // Animations come first, then skins, each in the order the data gives them.
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"kept", "idle", "walk", "default", "blue"}));

    const int slots = DSList_CreateC();
    ASSERT_TRUE(sprite.ListSlots(slots));
    const CDS_List* l = g_DSLists.Get(slots);
    ASSERT_EQ(l->Size(), 2);
    // Each row holds a slot's name, bone and attachment; the hand slot has no setup attachment and
    // reads "(none)".
    const char* want[2][3] = {{"body", "root", "body"}, {"hand", "arm", "(none)"}};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(l->Get(i)->Kind(), (u32)VALUE_REAL);
        // Each slot entry is a real holding a ds_map handle.
        const int map = (int)l->Get(i)->real;
        EXPECT_EQ(Text(map, "name"), want[i][0]);
        EXPECT_EQ(Text(map, "bone"), want[i][1]);
        EXPECT_EQ(Text(map, "attachment"), want[i][2]);
    }

    // A handle naming no list (outside the table, or emptied) takes nothing.
    EXPECT_FALSE(sprite.ListSkins(slots + 1));
    EXPECT_FALSE(sprite.ListSlots(-1));
    ASSERT_TRUE(DSList_Destroy(list));
    // The destroyed handle is refused although its number is unchanged.
    EXPECT_FALSE(sprite.ListAnimations(list));
}

TEST_F(SkeletonControl, AttachmentsCutFromASpriteFrame)
{
    CSkeletonInstance sk(m_Data.get());
    // A 64 x 32 texture gives the entry's texture coordinates their scale.
    std::vector<u8> pixels(64 * 32 * 4, 255);
    const int texture = GR_Texture_CreateFromData(64, 32, pixels.data(), (int)pixels.size());
    ASSERT_GE(texture, 0);
    // The entry covers x 16 to 48 of 64 and y 8 to 24 of 32, giving u 0.25 to 0.75 and v 0.25 to
    // 0.75.
    TexturePageEntry entry{};
    entry.x = 16;
    entry.y = 8;
    entry.width = 32;
    entry.height = 16;
    entry.texture = (s16)texture;
    // The width and height of 40 and 20 and the final 45 are what the width, height and angle
    // checks below read back.
    sk.CreateAttachmentFromSprite("sword", "spr_sword", &entry, 40, 20, 1, 2, 1, 1, 45);
    sk.SetAttachment("hand", "sword");
    ASSERT_EQ(sk.GetAttachmentName("hand"), "sword");
    // slots[1] is the hand slot, the second slot in kSkeleton.
    const Attachment* a = sk.GetSkeleton()->slots[1].attachment;
    EXPECT_EQ(a->texture, texture);
    EXPECT_FLOAT_EQ(a->u0, 0.25f);
    EXPECT_FLOAT_EQ(a->v0, 0.25f);
    EXPECT_FLOAT_EQ(a->u1, 0.75f);
    EXPECT_FLOAT_EQ(a->v1, 0.75f);
    EXPECT_EQ(a->width, 40);  // the sprite's size
    EXPECT_EQ(a->height, 20);
    EXPECT_EQ(a->angle, 45);

    // Made again under the same name: the slot shows the new image.
    entry.x = 0;
    // Made again under "sword", the attachment is updated in place, so the slot keeps the same
    // pointer and u0 follows the new x of 0.
    sk.CreateAttachmentFromSprite("sword", "spr_sword", &entry, 8, 8, 0, 0, 1, 1, 0);
    EXPECT_EQ(sk.GetSkeleton()->slots[1].attachment, a);
    EXPECT_FLOAT_EQ(a->u0, 0.0f);
    EXPECT_EQ(a->width, 8);

    // A sprite without page entries makes nothing.
    sk.CreateAttachmentFromSprite("shield", "spr_vector", nullptr, 8, 8, 0, 0, 1, 1, 0);
    sk.SetAttachment("hand", "shield");
    EXPECT_EQ(sk.GetAttachmentName("hand"), "sword");
}

TEST_F(SkeletonControl, TracksAreBounded)
{
    CSkeletonInstance sk(m_Data.get());
    // Setting track 3 makes tracks 0 to 3, a count of 4.
    sk.SetAnimationOnTrack("walk", 3);
    EXPECT_EQ(sk.GetAnimationName(3), "walk");
    EXPECT_EQ(sk.State()->TrackCount(), 4);
    // Both indices are past the bound and are ignored, so the count stays 4.
    sk.SetAnimationOnTrack("walk", 2000000000);
    sk.SetAnimationOnTrack("walk", AnimationState::kMaxTracks);
    EXPECT_EQ(sk.State()->TrackCount(), 4);
    // kMaxTracks - 1 is the highest index accepted.
    sk.SetAnimationOnTrack("walk", AnimationState::kMaxTracks - 1);
    EXPECT_EQ(sk.GetAnimationName(AnimationState::kMaxTracks - 1), "walk");
}

}  // namespace
