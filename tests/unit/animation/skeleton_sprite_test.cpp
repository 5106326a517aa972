// Skeleton sprites: loading from files (save area, then bundle) with their
// console lines, broken files, loading the scrambled texts of the game data,
// and drawing a region in its page's colour.
#include <string>

#include "Animation/SkeletonAnimation_Class.h"
#include "support/ImageFixtures.h"
#include "support/TempFolder.h"
#include "unit/graphics/GraphicsTest.h"

namespace {

const char* kSpriteAtlas = "page sk.png 32 32\nregion body 0 0 32 32\n";
const char* kSpriteSkeleton = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "body", "bone": "root", "attachment": "body"}],
  "skins": [{"name": "default", "attachments": [{"slot": "body", "name": "body"}]}],
  "default_skin": "default",
  "animations": [{"name": "idle", "duration": 2}, {"name": "still"}]
})";

std::vector<uint8_t> RedPNG()
{
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 32 * 32; ++i) rgba.insert(rgba.end(), {255, 0, 0, 255});
    return fixtures::MakeRGBAPNG(32, 32, rgba);
}

class SkeletonSprites : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        m_Areas.MakeAreas("skeleton");
        WriteRaw(m_Areas.bundle + "sk.atlas", kSpriteAtlas);
        WriteRaw(m_Areas.bundle + "sk.json", kSpriteSkeleton);
        WriteRaw(m_Areas.bundle + "sk.png", RedPNG());
    }
    void TearDown() override
    {
        m_Areas.RemoveAreas();
        GraphicsTest::TearDown();
    }

    static std::string Load(CSkeletonSprite* s, const char* path, bool* ok)
    {
        testing::internal::CaptureStdout();
        *ok = s->LoadFromFiles(path);
        return testing::internal::GetCapturedStdout();
    }

    FileAreaPaths m_Areas;
};

TEST_F(SkeletonSprites, FilesLoadWithTheirConsoleLines)
{
    CSkeletonSprite s;
    bool ok = false;
    const std::string out = Load(&s, "sk.json", &ok);
    EXPECT_TRUE(ok);
    // (The texture table's own lines come between.)
    const size_t region = out.find("First region name: body, x: 0, y: 0\n");
    const size_t page = out.find("First page name: sk.png, size: 32, 32\n");
    const size_t skin = out.find("Default skin name: default\n");
    EXPECT_TRUE(region < page && page < skin && skin != std::string::npos) << out;
    EXPECT_GE(s.GetAtlas().pages[0].texture, 0);

    // The save area's file comes first.
    WriteRaw(m_Areas.save + "sk.json", "{\"bones\": [{\"name\": \"root\"}], \"default_skin\": \"none\"}");
    CSkeletonSprite broken;
    EXPECT_NE(Load(&broken, "sk.json", &ok).find("Error: 'default_skin' names a missing skin 'none'\n"),
              std::string::npos);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(broken.IsValid());

    WriteRaw(m_Areas.save + "sk.json", "{\"bones\": [");
    EXPECT_NE(Load(&broken, "sk.json", &ok).find("Error: the skeleton is not JSON"), std::string::npos);
    EXPECT_NE(Load(&broken, "gone/sk.json", &ok).find("Error: unable to read gone/sk.atlas"), std::string::npos);
}

TEST_F(SkeletonSprites, GameDataTextsAreUnscrambledAndDrawn)
{
    std::string skel = kSpriteSkeleton, atlas = kSpriteAtlas;
    Skeleton_Scramble((u8*)skel.data(), skel.size(), kSkeletonTextKey);
    Skeleton_Scramble((u8*)atlas.data(), atlas.size(), kAtlasTextKey);
    const std::vector<uint8_t> png = RedPNG();
    CSkeletonSprite s;
    ASSERT_TRUE(s.LoadFromMemory((const u8*)skel.data(), (u32)skel.size(), (const u8*)atlas.data(), (u32)atlas.size(),
                                 png.data(), (u32)png.size(), 32, 32))
        << s.Error();

    // A fresh skeleton (no drawn instance) at the first animation's frame.
    s.Draw(nullptr, 0, 0xFFFFFFFFu, 100, 100, 1, 1, 0, 1);
    // Halved, turned a quarter: still red at the centre, black past 8.
    s.DrawAnimation("still", nullptr, 0, 0xFFFFFFFFu, 200, 100, 0.5f, 0.5f, 90, 1);
    // A duration of 0 poses frame 0 instead of dividing by it.
    s.DrawTime("still", nullptr, 0xFFFFFFFFu, 1.0f, 300, 100, 1, 1, 0, 1);
    const std::vector<u32> frame = ReadFrame();
    EXPECT_EQ(Pixel(frame, 100, 100), 0xFF0000FFu);
    EXPECT_EQ(Pixel(frame, 85, 85), 0xFF0000FFu);
    EXPECT_EQ(Pixel(frame, 120, 100), 0xFF000000u);
    EXPECT_EQ(Pixel(frame, 200, 100), 0xFF0000FFu);
    EXPECT_EQ(Pixel(frame, 210, 100), 0xFF000000u);
    EXPECT_EQ(Pixel(frame, 300, 100), 0xFF0000FFu);

    // Scrambled bytes read as they are do not make a skeleton.
    CSkeletonSprite plain;
    Skeleton_Scramble((u8*)skel.data(), skel.size(), 1);
    EXPECT_FALSE(plain.LoadFromMemory((const u8*)skel.data(), (u32)skel.size(), (const u8*)atlas.data(),
                                      (u32)atlas.size(), png.data(), (u32)png.size(), 32, 32));
}

}  // namespace
