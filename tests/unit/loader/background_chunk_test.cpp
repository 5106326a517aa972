// BGND: backgrounds packed from images take their page entry's frame size;
// damaged payloads refuse the game.
#include "LoaderTest.h"

#include "Background/Background_Main.h"
#include "Graphics/Graphics_Texture.h"

using namespace loadertest;

namespace {

class BackgroundChunkTest : public LoaderTest {
protected:
    // Backgrounds are cleared before the base resets the game file, so the next test starts with
    // none loaded.
    void TearDown() override
    {
        Background_Reset();
        LoaderTest::TearDown();
    }
};

// One 256 by 128 image backs both backgrounds, so each background's size can only come from its
// page entry's frame.
TEST_F(BackgroundChunkTest, RecordsShowTheirPageEntry)
{
    twpack::Game game;
    twpack::Image image;
    image.name = "img";
    image.width = 256;
    image.height = 128;
    image.rgba.assign((size_t)256 * 128 * 4, 255);
    game.images.push_back(image);
    twpack::BackgroundAsset a;
    a.name = "bg_a";
    a.image = "img";
    a.transparent = true;
    a.preload = false;
    game.backgrounds.push_back(a);
    // The same asset is reused, so bg_b keeps bg_a's transparent and preload settings and differs
    // only by smooth.
    a.name = "bg_b";
    a.smooth = true;
    game.backgrounds.push_back(a);
    twpack::PackSettings settings;
    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    ASSERT_TRUE(twpack::PackGame(game, settings, &out, &errors)) << Pack_ErrorText(errors);
    bool ok = false;
    std::string log = LoadBoth(out.data, &ok);
    ASSERT_TRUE(ok) << log;

    ASSERT_EQ(Background_Count(), 2);
    const CBackground* b = Background_Data(0);
    EXPECT_EQ(b->GetWidth(), 256);
    EXPECT_EQ(b->GetHeight(), 128);
    EXPECT_EQ(b->texture, -1);
    EXPECT_EQ(b->bitmap, nullptr);
    EXPECT_TRUE(b->GetTransparent());
    EXPECT_FALSE(b->GetSmooth());
    EXPECT_FALSE(b->GetPreload());
    ASSERT_NE(b->entry, nullptr);
    EXPECT_TRUE(GR_TPE_IsKnown(b->entry));
    EXPECT_EQ(Background_GetTexture(b), GR_TextureValue_FromEntry(b->entry));
    EXPECT_TRUE(Background_Data(1)->GetSmooth());
    EXPECT_EQ(Background_Find("bg_b"), 1);
    EXPECT_STREQ(Background_GetName(0), "bg_a");
    // Lookups past the two backgrounds give "<undefined>" for the name and 0 for the width, rather
    // than failing.
    EXPECT_STREQ(Background_GetName(2), "<undefined>");
    EXPECT_EQ(Background_GetWidth(7), 0);
}

TEST_F(BackgroundChunkTest, DamagedRecordsRefuseTheGame)
{
    // An offset far past the end of any file built here.
    const uint32_t kFar = 0x7FFFFFF0;
    struct Case {
        const char* what;
        uint32_t count;  // records the payload claims
        int record;      // 0: the record; 1: outside the file; 2: none (0)
        bool badName;
        uint32_t entry;  // 0: none; 1: the record's own; else as given
        bool ok;
    };
    const Case cases[] = {
        {"a good record", 1, 0, false, 1, true},
        {"an empty slot and no entry", 1, 2, false, 0, true},
        {"more records than offsets", 50, 0, false, 1, false},
        {"a record outside the file", 1, 1, false, 1, false},
        {"a name outside the file", 1, 0, true, 1, false},
        {"an entry outside the file", 1, 0, false, kFar, false},
    };
    // Each case builds a fresh BGND chunk: the claimed count, a one-slot offset table, a record
    // whose name and entry words are patched afterwards, 24 entry bytes, then the name "bg".
    for (const Case& c : cases) {
        GameFile_Reset();
        twpack::FileWriter w;
        w.BeginFile();
        w.BeginChunk("BGND");
        w.U32(c.count);
        // Only one slot is reserved, so a count of 50 claims records with no offsets.
        uint32_t table = w.Reserve(1);
        uint32_t record = w.Here();
        w.Patch32(table, c.record == 0 ? record : c.record == 1 ? kFar : 0);
        uint32_t nameWord = w.Here();
        w.U32(0);
        w.U32(1);
        w.U32(0);
        w.U32(1);
        uint32_t entryWord = w.Here();
        w.U32(0);
        uint32_t entry = w.Here();
        for (int k = 0; k < 24; ++k) w.U8(2);
        uint32_t name = w.Here();
        w.Bytes("bg\0\0", 4);
        w.Patch32(nameWord, c.badName ? kFar : name);
        w.Patch32(entryWord, c.entry == 1 ? entry : c.entry);
        w.EndChunk();
        w.EndFile();
        bool ok = false;
        std::string log = LoadBoth(w.Bytes(), &ok);
        EXPECT_EQ(ok, c.ok) << c.what << "\n" << log;
        if (!c.ok) {
            // The message confirms that the refusal comes from the BGND check, not from some other
            // failure.
            EXPECT_NE(log.find("The BGND chunk is malformed"), std::string::npos) << c.what;
        }
        Background_Reset();
    }
}

}  // namespace
