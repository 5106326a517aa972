// Skeleton instances: frame counts at the room's speed, posing by frame
// difference, the "Animation Update" hook, flips, recomputing only when the
// pose changes, copies, attachments and the collision tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Animation/SkeletonAnimation_Class.h"
#include "Game/Game_Room.h"

namespace {

const char* kInstanceAtlas = "page p.png 64 64\nregion body 0 0 32 32\n";

// "walk" lasts 2 s, "short" 1.5 s, "still" 0 s; a box of 20 x 20 centred on
// the root, a body region, and an arm with a second skin's attachment.
const char* kInstanceSkeleton = R"({
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 5}],
  "slots": [
    {"name": "body", "bone": "root", "attachment": "body"},
    {"name": "hit", "bone": "root", "attachment": "hit"},
    {"name": "hand", "bone": "arm"}
  ],
  "skins": [
    {"name": "default", "attachments": [
      {"slot": "body", "name": "body"},
      {"slot": "hit", "name": "hit", "type": "box", "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}
    ]},
    {"name": "gloves", "attachments": [{"slot": "hand", "name": "glove", "region": "body"}]}
  ],
  "default_skin": "default",
  "animations": [
    {"name": "walk", "timelines": [
      {"bone": "arm", "property": "angle", "keys": [{"time": 0, "value": 0}, {"time": 2, "value": 60}]}]},
    {"name": "short", "duration": 1.5},
    {"name": "still"}
  ]
})";

int g_Speed = 30;
int g_Updates = 0;

class SkeletonInstances : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(Atlas_Read(kInstanceAtlas, std::strlen(kInstanceAtlas), "", nullptr, nullptr, &m_Atlas, &error)) << error;
        m_Data = SkeletonData_Read(kInstanceSkeleton, std::strlen(kInstanceSkeleton), m_Atlas, &error);
        ASSERT_NE(m_Data, nullptr) << error;
        g_Speed = 30;
        g_Updates = 0;
        Game_SetRoomSpeedQuery([] { return g_Speed; });
        SkeletonHooks hooks;
        hooks.animationUpdate = [](CInstance*) { ++g_Updates; };
        Skeleton_SetHooks(hooks);
    }
    void TearDown() override
    {
        Skeleton_SetHooks(SkeletonHooks{});
        Game_SetRoomSpeedQuery(nullptr);
    }

    static float TrackTime(const CSkeletonInstance& sk) { return sk.State()->Track(0)->time; }
    static SkeletonPose At(int frame, float x = 100, float y = 100)
    {
        SkeletonPose p;
        p.frame = frame;
        p.x = x;
        p.y = y;
        return p;
    }

    Atlas m_Atlas;
    std::unique_ptr<SkeletonData> m_Data;
    // Never dereferenced: the hook only counts.
    CInstance* const m_Instance = reinterpret_cast<CInstance*>(&g_Updates);
};

TEST_F(SkeletonInstances, FrameCountFollowsRoomSpeedAndDuration)
{
    CSkeletonInstance sk(m_Data.get());
    ASSERT_TRUE(sk.IsValid());
    EXPECT_EQ(sk.GetAnimationName(0), "walk");
    EXPECT_EQ(sk.FrameCount(), 60);
    sk.SetAnimation("short");
    EXPECT_EQ(sk.FrameCount(), 45);
    g_Speed = 0;  // no room: 30
    EXPECT_EQ(sk.FrameCount(), 45);
    g_Speed = 60;
    EXPECT_EQ(sk.FrameCount(), 90);
}

TEST_F(SkeletonInstances, FramesAdvanceTheAnimationByTheirDifference)
{
    struct Step {
        int from, to;
        float seconds;
    } steps[] = {{0, 1, 1 / 30.0f}, {1, 2, 1 / 30.0f}, {59, 60, 1 / 30.0f}, {10, 5, 55 / 30.0f}, {5, 5, 0}};
    for (const Step& s : steps) {
        CSkeletonInstance sk(m_Data.get());
        sk.Pose(At(s.from), nullptr);
        const float before = TrackTime(sk);
        sk.Pose(At(s.to), nullptr);
        EXPECT_NEAR(TrackTime(sk) - before, s.seconds, 1e-5) << s.from << " to " << s.to;
    }
    // The arm follows: frame 30 is one second into "walk", 30 degrees.
    CSkeletonInstance sk(m_Data.get());
    sk.Pose(At(30), nullptr);
    EXPECT_NEAR(sk.GetSkeleton()->bones[1].angle, 30, 1e-3);
}

TEST_F(SkeletonInstances, UnchangedPosesAreNotRecomputed)
{
    CSkeletonInstance sk(m_Data.get());
    sk.Pose(At(3), m_Instance);
    EXPECT_EQ(g_Updates, 1);
    const float t = TrackTime(sk);
    // The same pose again: the event runs, the animation stays.
    sk.Pose(At(3), m_Instance);
    EXPECT_EQ(g_Updates, 2);
    EXPECT_EQ(TrackTime(sk), t);
    // Without an instance nothing happens at all: a bone changed by hand
    // keeps its world transform.
    sk.GetSkeleton()->bones[1].x = 50;
    sk.Pose(At(3), nullptr);
    EXPECT_EQ(g_Updates, 2);
    EXPECT_FLOAT_EQ(sk.GetSkeleton()->bones[1].worldX, 5);
    // Moving recomputes without advancing.
    sk.Pose(At(3, 120), nullptr);
    EXPECT_EQ(TrackTime(sk), t);
    EXPECT_FLOAT_EQ(sk.GetSkeleton()->x, 120);
    EXPECT_FLOAT_EQ(sk.GetSkeleton()->bones[1].worldX, 50);
}

TEST_F(SkeletonInstances, NegativeScalesFlipAndKeepTheRootPositive)
{
    CSkeletonInstance sk(m_Data.get());
    SkeletonPose p = At(0);
    p.xscale = -2;
    p.yscale = 1;
    p.angle = 30;
    sk.Pose(p, nullptr);
    const Skeleton& s = *sk.GetSkeleton();
    EXPECT_TRUE(s.flipX);
    EXPECT_FALSE(s.flipY);
    EXPECT_FLOAT_EQ(s.bones[0].xscale, 2);
    EXPECT_FLOAT_EQ(s.bones[0].angle, 30);
}

TEST_F(SkeletonInstances, SkinsAndAttachments)
{
    CSkeletonInstance sk(m_Data.get());
    EXPECT_EQ(sk.GetSkinName(), "default");
    EXPECT_EQ(sk.GetAttachmentName("hand"), "");
    // Found in a skin that is not the current one: still shown.
    sk.SetAttachment("hand", "glove");
    EXPECT_EQ(sk.GetAttachmentName("hand"), "glove");
    sk.SetAttachment("hand", "nothing");  // unknown: unchanged
    EXPECT_EQ(sk.GetAttachmentName("hand"), "glove");
    sk.SetAttachment("body", nullptr);
    EXPECT_EQ(sk.GetAttachmentName("body"), "");
    sk.SetAttachment("nobody", "body");
    sk.AddSpriteAttachment("hat", 7, 8, 8, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    sk.SetAttachment("hand", "hat");
    EXPECT_EQ(sk.GetAttachmentName("hand"), "hat");
    // A skin change puts the slots back to their setup.
    sk.SetSkin("gloves");
    EXPECT_EQ(sk.GetSkinName(), "gloves");
    EXPECT_EQ(sk.GetAttachmentName("body"), "body");
    EXPECT_EQ(sk.GetAttachmentName("hand"), "");
    sk.SetSkin("none");
    EXPECT_EQ(sk.GetSkinName(), "gloves");
    EXPECT_FLOAT_EQ(sk.GetAnimationDuration("walk"), 2);
    EXPECT_FLOAT_EQ(sk.GetAnimationDuration("run"), 0);
}

TEST_F(SkeletonInstances, CopiesKeepAnimationSkinAttachmentsAndPose)
{
    CSkeletonInstance sk(m_Data.get());
    sk.SetAnimation("short");
    sk.SetSkin("gloves");
    sk.AddSpriteAttachment("hat", 7, 8, 8, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    sk.SetAttachment("hand", "hat");
    sk.SetMix("short", "walk", 0.5f);
    sk.drawCollision = true;
    SkeletonPose p = At(12, 40, 50);
    p.xscale = -1;
    sk.Pose(p, nullptr);

    auto copy = CSkeletonInstance::CopyOf(sk);
    ASSERT_TRUE(copy->IsValid());
    EXPECT_EQ(copy->GetAnimationName(0), "short");
    EXPECT_EQ(copy->GetSkinName(), "gloves");
    EXPECT_EQ(copy->GetAttachmentName("hand"), "hat");
    EXPECT_TRUE(copy->drawCollision);
    EXPECT_EQ(copy->LastFrame(), 12);
    EXPECT_FLOAT_EQ(copy->GetSkeleton()->x, 40);
    EXPECT_TRUE(copy->GetSkeleton()->flipX);
    EXPECT_NEAR(TrackTime(*copy), TrackTime(sk), 1e-5);
    // The mixes came along: a crossfade starts.
    copy->SetAnimation("walk");
    EXPECT_NE(copy->State()->Track(0)->previous, nullptr);
}

TEST_F(SkeletonInstances, BoundsAndCollisions)
{
    CSkeletonInstance sk(m_Data.get());
    int box[4];
    // Never posed: no box, whatever the pose would show.
    EXPECT_FALSE(sk.GetBoundingBox(At(0), box));
    sk.Pose(At(0), nullptr);
    ASSERT_TRUE(sk.GetBoundingBox(At(0), box));
    EXPECT_EQ((std::vector<int>{box[0], box[1], box[2], box[3]}), (std::vector<int>{90, 90, 110, 110}));

    EXPECT_TRUE(sk.CollisionPoint(At(0), 95, 105));
    EXPECT_FALSE(sk.CollisionPoint(At(0), 115, 105));
    EXPECT_TRUE(sk.CollisionLine(At(0), 80, 100, 120, 100));
    // A rectangle holding the whole box: only its diagonal crosses.
    EXPECT_TRUE(sk.CollisionRectangle(At(0), 80, 80, 120, 120));
    EXPECT_FALSE(sk.CollisionRectangle(At(0), 60, 60, 80, 80));
    EXPECT_TRUE(sk.CollisionEllipse(At(0), 96, 96, 104, 104));
    EXPECT_FALSE(sk.CollisionEllipse(At(0), 0, 0, 10, 10));

    CSkeletonInstance other(m_Data.get());
    EXPECT_TRUE(sk.CollisionSkeleton(At(0), &other, At(0, 115, 100)));
    EXPECT_FALSE(sk.CollisionSkeleton(At(0), &other, At(0, 200, 100)));

    // A pose that shows no box gives no box, and no hits.
    sk.SetAttachment("hit", nullptr);
    sk.Pose(At(0, 101), nullptr);
    EXPECT_FALSE(sk.GetBoundingBox(At(0), box));
    EXPECT_FALSE(sk.CollisionPoint(At(0), 100, 100));
}

}  // namespace
