// The skeleton layer: the text readers and their faults, world placement on
// the screen (y downwards, flips), weighted meshes, keys and curves,
// crossfades, draw order, the bounds' polygon tests and the scrambling.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Animation/Skeleton.h"

namespace {

const char* kArmAtlas =
    "# one page\n"
    "page body.png 64 32\n"
    "region body 0 0 16 8\n"
    "\n"
    "region arm 16 0 8 4 rotate\n";

// A root with an arm bone 10 to its right turned 90 degrees; a body region,
// a box and a weighted mesh.
const char* kArmSkeleton = R"({
  "bones": [
    {"name": "root"},
    {"name": "arm", "parent": "root", "x": 10, "angle": 90, "length": 5}
  ],
  "slots": [
    {"name": "body", "bone": "root", "attachment": "body", "colour": "#FF800040"},
    {"name": "hit", "bone": "root", "attachment": "hit"},
    {"name": "skin", "bone": "root", "attachment": "skin"}
  ],
  "skins": [
    {"name": "default", "attachments": [
      {"slot": "body", "name": "body", "width": 4, "height": 2},
      {"slot": "hit", "name": "hit", "type": "box", "vertices": [0, 0, 10, 0, 10, 10, 0, 10]},
      {"slot": "skin", "name": "skin", "type": "mesh", "region": "arm", "uvs": [0, 0, 1, 0, 0, 1],
       "triangles": [0, 1, 2],
       "weights": [[[0, 1, 0, 1]], [["arm", 2, 0, 0.5], [0, 0, 0, 0.5]], [[1, 0, 0, 1]]]}
    ]},
    {"name": "red", "attachments": [{"slot": "body", "name": "body", "region": "arm"}]}
  ],
  "default_skin": "default",
  "animations": [
    {"name": "turn", "timelines": [
      {"bone": "arm", "property": "angle", "keys": [{"time": 0, "value": 0}, {"time": 2, "value": 100}]}
    ]},
    {"name": "ease", "duration": 4, "timelines": [
      {"bone": "arm", "property": "position", "keys": [
        {"time": 1, "value": [0, 0], "curve": "stepped"}, {"time": 2, "value": [10, 20], "curve": [0.5, 0, 0.5, 1]},
        {"time": 3, "value": [20, 40]}]},
      {"slot": "body", "property": "attachment", "keys": [{"time": 1, "value": null}]}
    ], "draw_order": [{"time": 1, "slots": ["skin", "body"]}]}
  ]
})";

struct Loaded {
    Atlas atlas;
    std::unique_ptr<SkeletonData> data;
    std::string error;
};

void LoadInto(Loaded* l, const std::string& skeleton, const std::string& atlas = kArmAtlas)
{
    std::string atlasError;
    ASSERT_TRUE(Atlas_Read(atlas.data(), atlas.size(), "", nullptr, nullptr, &l->atlas, &atlasError)) << atlasError;
    l->data = SkeletonData_Read(skeleton.data(), skeleton.size(), l->atlas, &l->error);
}

class SkeletonLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadInto(&m_Loaded, kArmSkeleton);
        ASSERT_NE(m_Loaded.data, nullptr) << m_Loaded.error;
    }
    const SkeletonData& Data() { return *m_Loaded.data; }
    Loaded m_Loaded;
};

TEST_F(SkeletonLayer, ReadsTheTexts)
{
    EXPECT_EQ(Data().bones.size(), 2u);
    EXPECT_EQ(Data().bones[1].parent, 0);
    EXPECT_FLOAT_EQ(Data().bones[0].xscale, 1.0f);
    EXPECT_FLOAT_EQ(Data().slots[0].colour.g, 128 / 255.0f);
    ASSERT_NE(Data().defaultSkin, nullptr);
    EXPECT_EQ(Data().defaultSkin->name, "default");
    EXPECT_FLOAT_EQ(Data().animations[0].duration, 2.0f);  // the last key
    EXPECT_FLOAT_EQ(Data().animations[1].duration, 4.0f);  // as given

    // A rotated region: its image's top left corner is its rectangle's top
    // right on the page.
    const AtlasRegion* arm = m_Loaded.atlas.FindRegion("arm");
    ASSERT_NE(arm, nullptr);
    float u, v;
    m_Loaded.atlas.RegionUV(*arm, 0, 0, &u, &v);
    EXPECT_FLOAT_EQ(u, 20 / 64.0f);
    EXPECT_FLOAT_EQ(v, 0.0f);
    m_Loaded.atlas.RegionUV(*arm, 1, 1, &u, &v);
    EXPECT_FLOAT_EQ(u, 16 / 64.0f);
    EXPECT_FLOAT_EQ(v, 8 / 32.0f);
}

TEST(SkeletonReader, FaultsAreNamed)
{
    const std::string bones = R"("bones": [{"name": "root"}])";
    struct Case {
        std::string text;
        const char* reason;
    } cases[] = {
        {"{\"bones\": [", "the text ends early"},
        {"[]", "not a JSON object"},
        {"{}", "has no 'bones'"},
        {R"({"bones": [{"name": "root"}, {"name": "leg", "parent": "hip"}]})", "missing parent bone 'hip'"},
        {R"({"bones": [{"name": "root"}, {"name": "root", "parent": "root"}]})", "bone 'root' given twice"},
        {R"({"bones": [{"name": "root", "x": "far"}]})", "'x' of bone 'root' is not a number"},
        {"{" + bones + R"(, "slots": [{"name": "s", "bone": "hand"}]})", "missing bone 'hand'"},
        {"{" + bones + R"(, "slots": [{"name": "s", "bone": "root", "colour": "#FF00"}]})", "not a colour"},
        {"{" + bones + R"(, "slots": [{"name": "s", "bone": "root", "attachment": "x"}]})", "missing attachment 'x'"},
        {"{" + bones + R"(, "slots": [{"name": "s", "bone": "root"}], "skins": [{"name": "a", "attachments": [
            {"slot": "s", "name": "nope"}]}]})",
         "missing atlas region 'nope'"},
        {"{" + bones + R"(, "slots": [{"name": "s", "bone": "root"}], "skins": [{"name": "a", "attachments": [
            {"slot": "s", "name": "m", "type": "mesh", "region": "body", "vertices": [0, 0, 1, 0, 1, 1],
             "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 3]}]}]})",
         "name vertex 3"},
        {"{" + bones + R"(, "slots": [{"name": "s", "bone": "root"}], "skins": [{"name": "a", "attachments": [
            {"slot": "s", "name": "m", "type": "mesh", "region": "body", "uvs": [0, 0, 1, 0, 1, 1],
             "triangles": [0, 1, 2], "weights": [[[0, 0, 0, 1]], [[5, 0, 0, 1]], [[0, 0, 0, 1]]]}]}]})",
         "bone index 5"},
        {"{" + bones + R"(, "slots": [{"name": "s", "bone": "root"}], "skins": [{"name": "a", "attachments": [
            {"slot": "s", "name": "m", "type": "mesh", "region": "body", "uvs": [0, 0, 1, 0, 1, 1],
             "triangles": [0, 1, 2], "weights": [[[0, 0, 0, 0.5]], [[0, 0, 0, 1]], [[0, 0, 0, 1]]]}]}]})",
         "do not add up to 1"},
        {"{" + bones + R"(, "default_skin": "gone"})", "missing skin 'gone'"},
        {"{" + bones + R"(, "animations": [{"name": "a", "timelines": [{"bone": "root", "property": "spin",
            "keys": [{"time": 0, "value": 1}]}]}]})",
         "unknown property 'spin'"},
        {"{" + bones + R"(, "animations": [{"name": "a", "timelines": [{"bone": "root", "property": "angle",
            "keys": [{"time": 1, "value": 1}, {"time": 0, "value": 2}]}]}]})",
         "go back in time"},
        {"{" + bones + R"(, "animations": [{"name": "a", "timelines": [{"bone": "root", "property": "angle",
            "keys": [{"time": 0, "value": 1, "curve": [2, 0, 0, 1]}]}]}]})",
         "x1 and x2 in 0..1"},
    };
    Atlas atlas;
    std::string error;
    ASSERT_TRUE(Atlas_Read(kArmAtlas, std::strlen(kArmAtlas), "", nullptr, nullptr, &atlas, &error));
    for (const Case& c : cases) {
        error.clear();
        EXPECT_EQ(SkeletonData_Read(c.text.data(), c.text.size(), atlas, &error), nullptr) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << "got: " << error;
    }
}

TEST(SkeletonReader, AtlasFaults)
{
    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "no page"},
        {"region a 0 0 1 1\n", "before any page"},
        {"page p.png 0 8\n", "page size out of range"},
        {"page p.png 8 8\nregion a 4 4 8 2\n", "runs past its page"},
        {"page p.png 8 8\nregion a 4 0 2 8 rotate\n", "runs past its page"},  // 8 wide when turned
        {"page p.png 8 8\nregion a 0 0 2 2\nregion a 2 2 2 2\n", "given twice"},
        {"page p.png 8 8\nregion a 0 0 2\n", "needs a name"},
        {"page p.png 8 8\nsprite a\n", "unknown line 'sprite'"},
        {"page ../p.png 8 8\n", "not a name inside the atlas's folder"},
        {"page /etc/p.png 8 8\n", "not a name inside the atlas's folder"},
    };
    for (const Case& c : cases) {
        Atlas atlas;
        std::string error;
        EXPECT_FALSE(Atlas_Read(c.text, std::strlen(c.text), "", nullptr, nullptr, &atlas, &error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << "got: " << error;
        EXPECT_TRUE(atlas.pages.empty());
    }
}

TEST_F(SkeletonLayer, PointsLandOnTheScreenWithYDownwards)
{
    Skeleton sk(&Data());
    sk.x = 100;
    sk.y = 50;
    sk.UpdateWorldTransform();
    // The arm bone's tip (its x axis points up after the 90 degree turn).
    float x, y;
    sk.BoneToScreen(sk.bones[1], 5, 0, &x, &y);
    EXPECT_NEAR(x, 110, 1e-4);
    EXPECT_NEAR(y, 45, 1e-4);
    EXPECT_NEAR(sk.WorldAngle(sk.bones[1]), 90, 1e-4);

    // The body region (4 x 2 about the root): bottom left first.
    std::vector<float> v;
    sk.ComputeWorldVertices(sk.slots[0], *sk.slots[0].attachment, &v);
    const std::vector<float> corners = {98, 51, 98, 49, 102, 49, 102, 51};
    for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(v[i], corners[i], 1e-4) << i;

    // Flips mirror about the skeleton's position.
    sk.flipX = true;
    sk.flipY = true;
    sk.BoneToScreen(sk.bones[1], 5, 0, &x, &y);
    EXPECT_NEAR(x, 90, 1e-4);
    EXPECT_NEAR(y, 55, 1e-4);
}

TEST_F(SkeletonLayer, WeightedMeshVerticesBlendTheirBones)
{
    Skeleton sk(&Data());
    sk.UpdateWorldTransform();
    std::vector<float> v;
    sk.ComputeWorldVertices(sk.slots[2], *sk.slots[2].attachment, &v);
    ASSERT_EQ(v.size(), 6u);
    // Vertex 0: (1, 0) on the root. Vertex 1: half of (2, 0) on the arm,
    // i.e. (10, 2) up, and half the root's origin: (5, 1) y up. Vertex 2:
    // the arm's origin.
    const std::vector<float> expected = {1, 0, 5, -1, 10, 0};
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(v[i], expected[i], 1e-4) << i;
}

TEST_F(SkeletonLayer, KeysInterpolateByTheirCurves)
{
    Skeleton sk(&Data());
    const AnimationData& turn = Data().animations[0];
    Animation_Apply(turn, &sk, 0.5f, true, 1);
    EXPECT_FLOAT_EQ(sk.bones[1].angle, 25);
    Animation_Apply(turn, &sk, 2.5f, true, 1);  // looped to 0.5
    EXPECT_FLOAT_EQ(sk.bones[1].angle, 25);
    Animation_Apply(turn, &sk, 2.5f, false, 1);  // held at the last key
    EXPECT_FLOAT_EQ(sk.bones[1].angle, 100);

    const AnimationData& ease = Data().animations[1];
    Skeleton s2(&Data());
    Animation_Apply(ease, &s2, 0.5f, true, 1);  // before the first key: untouched
    EXPECT_FLOAT_EQ(s2.bones[1].x, 10);
    EXPECT_NE(s2.slots[0].attachment, nullptr);
    Animation_Apply(ease, &s2, 1.9f, true, 1);  // stepped
    EXPECT_FLOAT_EQ(s2.bones[1].x, 0);
    EXPECT_EQ(s2.slots[0].attachment, nullptr);
    EXPECT_EQ(s2.drawOrder, (std::vector<int>{2, 0, 1}));
    Animation_Apply(ease, &s2, 2.5f, true, 1);  // the ease in-out is halfway at its middle
    EXPECT_NEAR(s2.bones[1].x, 15, 1e-3);
    EXPECT_NEAR(s2.bones[1].y, 30, 1e-3);
    Animation_Apply(ease, &s2, 2.25f, true, 1);  // and slow at its ends
    EXPECT_LT(s2.bones[1].x, 12.5f);
    EXPECT_GT(s2.bones[1].x, 10.0f);

    const float linear[4] = {0, 0, 1, 1};
    EXPECT_NEAR(Curve_Bezier(linear, 0.3f), 0.3f, 1e-3);
}

TEST_F(SkeletonLayer, CrossfadesBlendFromThePreviousAnimation)
{
    AnimationStateData mixes;
    mixes.SetMix("turn", "ease", 1.0f);
    AnimationState state(&mixes);
    Skeleton sk(&Data());
    const AnimationData* turn = Data().FindAnimation("turn");
    const AnimationData* ease = Data().FindAnimation("ease");
    state.SetAnimation(0, turn, true);
    state.Update(1.0f);
    state.Apply(&sk);
    EXPECT_FLOAT_EQ(sk.bones[1].angle, 50);

    // Into "ease" (which keys no angle, and its x from 1 s): halfway through
    // the fade the position is halfway from the setup's 10 to its 0.
    state.SetAnimation(0, ease, true);
    state.Update(0.0f);
    state.Apply(&sk);
    ASSERT_NE(state.Track(0), nullptr);
    EXPECT_NE(state.Track(0)->previous, nullptr);
    state.Update(0.5f);  // turn at 1.5 s, ease at 0.5 s: before its keys
    sk.SetBonesToSetupPose();
    state.Apply(&sk);
    EXPECT_FLOAT_EQ(sk.bones[1].angle, 75);
    state.Update(0.6f);  // ease at 1.1 s, the fade over
    EXPECT_EQ(state.Track(0)->previous, nullptr);
    sk.SetBonesToSetupPose();
    state.Apply(&sk);
    EXPECT_FLOAT_EQ(sk.bones[1].x, 0);

    // Halfway through a fade, a keyed value is halfway between the two.
    mixes.SetMix("ease", "turn", 2.0f);
    state.SetAnimation(0, turn, true);
    state.Update(1.0f);  // turn at 1 s: 50; ease at 2.1 s
    Skeleton s2(&Data());
    s2.bones[1].angle = 0;
    state.Apply(&s2);
    EXPECT_FLOAT_EQ(s2.bones[1].angle, 25);  // from 0 (ease keys no angle) half way to 50

    // Without a mix the new animation replaces at once; tracks grow.
    state.SetAnimation(3, ease, false);
    EXPECT_EQ(state.TrackCount(), 4);
    EXPECT_EQ(state.Track(3)->previous, nullptr);
    EXPECT_EQ(state.Track(2), nullptr);
    state.ClearTrack(3);
    EXPECT_EQ(state.Track(3), nullptr);
    state.ClearTrack(9);
}

TEST_F(SkeletonLayer, BoundsTestPolygonsOnTheScreen)
{
    Skeleton sk(&Data());
    sk.x = 100;
    sk.y = 100;
    sk.UpdateWorldTransform();
    SkeletonBounds bounds;
    bounds.Update(sk);
    ASSERT_EQ(bounds.polygons.size(), 1u);
    // The box runs 10 up from the root: y 90..100 on the screen.
    EXPECT_FLOAT_EQ(bounds.minX, 100);
    EXPECT_FLOAT_EQ(bounds.maxX, 110);
    EXPECT_FLOAT_EQ(bounds.minY, 90);
    EXPECT_FLOAT_EQ(bounds.maxY, 100);
    EXPECT_TRUE(bounds.ContainsPoint(105, 95));
    EXPECT_FALSE(bounds.ContainsPoint(105, 105));
    EXPECT_TRUE(bounds.IntersectsSegment(95, 95, 105, 95));
    EXPECT_FALSE(bounds.IntersectsSegment(102, 92, 108, 98));  // wholly inside: no edge met
    EXPECT_TRUE(bounds.IntersectsSegment(90, 90, 100, 90));    // touching a corner

    sk.slots[1].attachment = nullptr;
    bounds.Update(sk);
    EXPECT_TRUE(bounds.polygons.empty());
    EXPECT_EQ(bounds.minX, SkeletonBounds::kEmptyMin);
    EXPECT_EQ(bounds.maxY, SkeletonBounds::kEmptyMax);
    EXPECT_FALSE(bounds.ContainsPoint(105, 95));
}

TEST_F(SkeletonLayer, SkinsAndSetupPose)
{
    Skeleton sk(&Data());
    const Attachment* body = sk.slots[0].attachment;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->region->name, "body");
    EXPECT_TRUE(sk.SetSkin("red"));
    sk.SetSlotsToSetupPose();
    EXPECT_EQ(sk.slots[0].attachment->region->name, "arm");  // the skin's own first
    EXPECT_EQ(sk.slots[1].attachment->name, "hit");          // then the default skin's
    EXPECT_FALSE(sk.SetSkin("blue"));
    EXPECT_EQ(sk.skin->name, "red");
}

TEST(SkeletonScramble, RoundTripsAndDiffersPerSeed)
{
    const std::string text = "{\"bones\": []}";
    std::string a = text, b = text;
    Skeleton_Scramble((u8*)a.data(), a.size(), kSkeletonTextKey);
    Skeleton_Scramble((u8*)b.data(), b.size(), kAtlasTextKey);
    EXPECT_NE(a, text);
    EXPECT_NE(a, b);
    // The first byte gains the seed's low byte.
    EXPECT_EQ((u8)a[0], (u8)('{' + (kSkeletonTextKey & 0xFF)));
    Skeleton_Unscramble((u8*)a.data(), a.size(), kSkeletonTextKey);
    EXPECT_EQ(a, text);
}

}  // namespace
