// The background table's run-time operations: files from the save area
// before the bundle, images too large for a texture, failed replaces,
// colours, gradients, copies of page backgrounds and downloads with their
// Image Loaded event.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Background/Background_Main.h"
#include "Base/MemoryManager.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/TBitmap.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Support/Support_Async.h"
#include "Support/Support_DS.h"
#include "host/HostHttp.h"
#include "support/ImageFixtures.h"
#include "support/MapText.h"
#include "support/TempFolder.h"

namespace {

// A w x h PNG of one RGBA colour (bytes r, g, b, a).
fixtures::Bytes SolidPNG(int w, int h, std::vector<uint8_t> rgba)
{
    // Each row is the four colour bytes repeated w times, so w = 3 gives a 12-byte row, and all h
    // rows are copies of it.
    fixtures::PNGSpec spec;
    spec.width = w;
    spec.height = h;
    fixtures::Bytes row;
    for (int x = 0; x < w; ++x) row.insert(row.end(), rgba.begin(), rgba.end());
    spec.rows.assign((size_t)h, row);
    return fixtures::MakePNG(spec);
}

// The same, but for an opaque black bottom-left corner.
fixtures::Bytes CornerPNG(int w, int h, std::vector<uint8_t> rgba)
{
    fixtures::PNGSpec spec;
    spec.width = w;
    spec.height = h;
    fixtures::Bytes row;
    for (int x = 0; x < w; ++x) row.insert(row.end(), rgba.begin(), rgba.end());
    spec.rows.assign((size_t)h, row);
    const uint8_t black[4] = {0, 0, 0, 255};
    // Only the first four bytes of the last row are overwritten, so pixel (0, h - 1) turns opaque
    // black and every other pixel keeps the given colour.
    std::copy(black, black + 4, spec.rows.back().begin());
    return fixtures::MakePNG(spec);
}

// Bits are read row-major at y * width + x, and each u32 holds red in its low byte, so {10, 20,
// 30, 255} reads back as 0xFF1E140A.
u32 PixelOf(const CBackground* b, int x, int y)
{
    return b->bitmap->GetBits()[(size_t)y * b->bitmap->GetWidth() + x];
}

// Tests on top of FileAreas, which supplies the bundle and save folders that the files below are
// written into.
class Backgrounds : public FileAreas {
protected:
    void SetUp() override
    {
        FileAreas::SetUp();
        GR_Texture_Reset();
        Background_Reset();
        AsyncRequest_Reset();
        DS_Reset();
        // s_events is static, so it is emptied here or events from an earlier test would still be
        // in it.
        s_events.clear();
        // The async map is turned into text inside the dispatch, so each event keeps the map's
        // contents at the moment it was raised.
        AsyncEvent_SetDispatch([](int sub) { s_events.push_back({sub, MapText(AsyncLoad_Get())}); });
        // The seam start-up wires: HTTP answers reach the request list.
        RunnerView_SetHttpAnswer(LoadSave_HttpComplete);
    }

    void TearDown() override
    {
        // Undoing HostHttp_Simulate here puts the real HTTP path back for later tests. The resets
        // then run in the reverse order of SetUp.
        HostHttp_Shutdown();
        HostHttp_UseLibrary();
        AsyncRequest_Reset();
        DS_Reset();
        Background_Reset();
        GR_Texture_Reset();
        FileAreas::TearDown();
    }

    template <typename Fn>
    static std::string Console(Fn fn)
    {
        // Stdout is captured only while fn runs, so each check sees just the messages of that one
        // call.
        testing::internal::CaptureStdout();
        fn();
        return testing::internal::GetCapturedStdout();
    }

    struct Event {
        int sub;
        std::string map;
    };
    // Static so that the captureless dispatch lambda in SetUp can reach it.
    static std::vector<Event> s_events;
};

std::vector<Backgrounds::Event> Backgrounds::s_events;

TEST_F(Backgrounds, FilesComeFromTheSaveAreaBeforeTheBundle)
{
    ::WriteRaw(bundle + "sky.png", SolidPNG(4, 2, {0, 0, 255, 255}));
    ::WriteRaw(save + "sky.png", SolidPNG(3, 2, {255, 0, 0, 255}));
    ::WriteRaw(bundle + "ground.png", SolidPNG(2, 2, {0, 255, 0, 255}));
    // sky.png exists in both folders. The width of 3 and the red pixel show that the save area's
    // copy was read.
    int sky = Background_Add("sky.png", false, false, true);
    ASSERT_EQ(sky, 0);
    const CBackground* b = Background_Data(sky);
    EXPECT_EQ(b->GetWidth(), 3);
    EXPECT_EQ(PixelOf(b, 0, 0), 0xFF0000FFu);
    EXPECT_TRUE(GR_Texture_Exists(b->texture));
    EXPECT_EQ(Background_GetTexture(b), b->texture);
    // Backgrounds added from files get a generated name ending in their index.
    EXPECT_STREQ(Background_GetName(sky), "__newbackground0");
    EXPECT_EQ(Background_Add("ground.png", false, false, false), 1);

    // A missing file adds nothing; an undecodable one gives its slot back.
    EXPECT_EQ(Background_Add("none.png", false, false, false), -1);
    ::WriteRaw(save + "junk.png", std::string("not an image at all"));
    // The undecodable file releases its slot, so the count stays at 2 and the next add below takes
    // index 2.
    std::string out = Console([] { EXPECT_EQ(Background_Add("junk.png", false, false, false), -1); });
    EXPECT_EQ(out, "Failed to decode background data in junk.png\n");
    EXPECT_EQ(Background_Count(), 2);
    EXPECT_EQ(Background_AddAlpha("sky.png", false), 2);
    EXPECT_TRUE(Background_Data(2)->GetTransparent());
    EXPECT_EQ(Background_AddAlpha(nullptr, false), -1);
}

TEST_F(Backgrounds, AFailedReplaceLeavesTheImageDrawable)
{
    ::WriteRaw(save + "a.png", SolidPNG(2, 2, {10, 20, 30, 255}));
    ::WriteRaw(save + "broken.png", std::string("\x89PNG\r\n\x1a\n truncated"));
    int i = Background_Add("a.png", false, false, false);
    CBackground* b = Background_Data(i);
    // The old texture id is kept so the test can check that the failed replace left it alive and
    // in place.
    int texture = b->texture;
    std::string out = Console([&] { EXPECT_FALSE(Background_Replace(i, "broken.png", false, false, false)); });
    EXPECT_NE(out.find("Failed to decode background data in broken.png\n"), std::string::npos) << out;
    EXPECT_EQ(b->texture, texture);
    EXPECT_TRUE(GR_Texture_Exists(texture));
    EXPECT_EQ(b->GetWidth(), 2);
    EXPECT_EQ(PixelOf(b, 1, 1), 0xFF1E140Au);
    // Missing files and indexes outside the table change nothing.
    EXPECT_FALSE(Background_Replace(i, "missing.png", false, false, false));
    // Only index 0 exists here, so index 5 is outside the table.
    EXPECT_FALSE(Background_Replace(5, "a.png", false, false, false));
    EXPECT_FALSE(Background_ReplaceAlpha(-1, "a.png", false));
    // An emptied slot gets a fresh background.
    ASSERT_TRUE(Background_Delete(i));
    EXPECT_STREQ(Background_GetName(i), "<undefined>");
    EXPECT_TRUE(Background_Replace(i, "a.png", false, false, false));
    EXPECT_TRUE(Background_Exists(i));
}

TEST_F(Backgrounds, TheAlphaFormsKeepTheAlphaAndRemoveTheCornerColour)
{
    ::WriteRaw(save + "glass.png", CornerPNG(3, 2, {10, 20, 30, 128}));
    ::WriteRaw(bundle + "wall.png", CornerPNG(5, 4, {200, 100, 50, 77}));
    // Both forms copy the file's pixels; the alpha form also takes the
    // bottom-left corner's colour away.
    int plain = Background_Add("glass.png", false, false, false);
    int glass = Background_AddAlpha("glass.png", true);
    // Each add takes the next index, so plain is 0, glass is 1, and glass gets the name
    // __newbackground1.
    ASSERT_EQ(glass, plain + 1);
    EXPECT_EQ(PixelOf(Background_Data(plain), 2, 1), 0x801E140Au);
    // The plain form keeps the black corner pixel at (0, 1) fully opaque, while the alpha form's
    // alpha at that pixel is 0.
    EXPECT_EQ(PixelOf(Background_Data(plain), 0, 1), 0xFF000000u);
    const CBackground* g = Background_Data(glass);
    EXPECT_EQ(PixelOf(g, 2, 1), 0x801E140Au);
    EXPECT_EQ(PixelOf(g, 0, 1) >> 24, 0u);
    EXPECT_TRUE(g->GetTransparent());
    EXPECT_FALSE(g->GetSmooth());
    // The true passed to AddAlpha shows up here as GetPreload(); the false passed to ReplaceAlpha
    // below shows up as GetPreload() false.
    EXPECT_TRUE(g->GetPreload());
    EXPECT_STREQ(Background_GetName(glass), "__newbackground1");
    EXPECT_EQ(Background_AddAlpha("none.png", false), -1);
    // The missing file added nothing, so the count is still 2.
    EXPECT_EQ(Background_Count(), 2);

    // Replacing: a bundled file into a background made from a colour.
    int c = Background_CreateNew();
    Background_CreateColour(Background_Data(c), 2, 2, 0x0000FFu, true);
    EXPECT_TRUE(Background_ReplaceAlpha(c, "wall.png", false));
    const CBackground* wall = Background_Data(c);
    EXPECT_EQ(wall->GetWidth(), 5);
    EXPECT_EQ(wall->GetHeight(), 4);
    // (4, 3) is on the last row but is not the corner, so it keeps {200, 100, 50, 77}: 0x4D3264C8
    // with alpha 77 as 0x4D.
    EXPECT_EQ(PixelOf(wall, 4, 3), 0x4D3264C8u);
    EXPECT_FALSE(wall->GetPreload());
    EXPECT_TRUE(GR_Texture_Exists(wall->texture));
    // A missing file leaves the image as it was; an emptied slot is filled.
    EXPECT_FALSE(Background_ReplaceAlpha(c, "none.png", true));
    EXPECT_EQ(wall->GetWidth(), 5);
    ASSERT_TRUE(Background_Delete(glass));
    EXPECT_TRUE(Background_ReplaceAlpha(glass, "glass.png", false));
    EXPECT_EQ(PixelOf(Background_Data(glass), 0, 0), 0x801E140Au);
    // The table holds indexes 0 to 2 at this point, so c + 1 = 3 is outside it.
    EXPECT_FALSE(Background_ReplaceAlpha(c + 1, "glass.png", false));
}

TEST_F(Backgrounds, AnImageLargerThanATextureBecomesRed)
{
    // The width of 4096 is more than the 2048 limit named in the expected message, while the
    // height of 64 is within it.
    std::vector<u8> pixels((size_t)4096 * 64 * 4, 0x40);
    BitmapLoader* loader = BitmapLoader_CreateFromRGBA(pixels.data(), 4096, 64);
    ASSERT_NE(loader, nullptr);
    IBitmap* image = loader->GetFrame(0);
    // The loader is deleted first; the frame it returned is deleted by the test after use at the
    // next step.
    delete loader;
    int i = Background_CreateNew();
    CBackground* b = Background_Data(i);
    std::string out = Console([&] { Background_CreateFromBitmap(b, image, false, false, false, true); });
    delete image;
    // An rfind from position 0 that returns 0 means the output starts with this message; anything
    // printed after it is allowed.
    EXPECT_EQ(out.rfind("Error creating background: image width or height exceeds maximum texture size of 2048\n", 0),
              0u)
        << out;
    // Only the side past the limit is cut down, to 2048. The height keeps its 64, and every pixel
    // is filled with opaque red.
    EXPECT_EQ(b->GetWidth(), 2048);
    EXPECT_EQ(b->GetHeight(), 64);
    ASSERT_NE(b->bitmap, nullptr);
    EXPECT_EQ(b->bitmap->GetWidth(), 2048);
    EXPECT_EQ(PixelOf(b, 100, 10), 0xFF0000FFu);
}

TEST_F(Backgrounds, ColoursGradientsAlphaAndCopies)
{
    int c = Background_CreateNew();
    Background_CreateColour(Background_Data(c), 4, 3, 0x00336699u, true);
    const CBackground* colour = Background_Data(c);
    // The colour was given with an alpha byte of 0 but is stored opaque, with its bytes in the
    // same order as in PixelOf.
    EXPECT_EQ(PixelOf(colour, 3, 2), 0xFF336699u);
    EXPECT_FALSE(colour->GetTransparent());
    EXPECT_TRUE(colour->GetPreload());

    int g = Background_CreateNew();
    Background_CreateGradient(Background_Data(g), 8, 2, 0x000000u, 0xFFFFFFu, GK_Across, false);
    EXPECT_EQ(PixelOf(Background_Data(g), 0, 0), 0xFF000000u);
    // The gradient runs from black at column 0 to white at column 7, so the last column's red byte
    // is already above 0xC0.
    EXPECT_GT(PixelOf(Background_Data(g), 7, 0) & 0xFFu, 0xC0u);

    // Alpha from another: both need bitmaps.
    Background_SetAlphaFromBackground(Background_Data(c), Background_Data(g));
    // The alpha is taken from g, whose pixel (0, 0) is black, so that pixel of the colour
    // background becomes fully transparent.
    EXPECT_EQ(PixelOf(colour, 0, 0) >> 24, 0u);  // black gives alpha 0
    // A default-constructed CBackground has no bitmap, so the call only prints the message and
    // changes nothing.
    CBackground empty;
    std::string out = Console([&] { Background_SetAlphaFromBackground(Background_Data(c), &empty); });
    EXPECT_EQ(out, "Both bitmaps need to be duplicated first\n");

    // Copies own their bitmaps; assign needs both indexes inside the table.
    int d = Background_Duplicate(c);
    // Indexes 0 and 1 are in use, so the duplicate lands at 2. It gets its own bitmap and texture,
    // with the same pixels.
    ASSERT_EQ(d, 2);
    EXPECT_NE(Background_Data(d)->bitmap, colour->bitmap);
    EXPECT_NE(Background_Data(d)->texture, colour->texture);
    EXPECT_EQ(PixelOf(Background_Data(d), 1, 1), PixelOf(colour, 1, 1));
    EXPECT_EQ(Background_Duplicate(17), -1);
    EXPECT_TRUE(Background_Assign(d, g));
    EXPECT_EQ(Background_Data(d)->GetWidth(), 8);
    EXPECT_FALSE(Background_Assign(9, g));
    EXPECT_FALSE(Background_Assign(d, 9));
    // Assigning a background to itself returns true and leaves the width of 8 from the assign
    // above.
    EXPECT_TRUE(Background_Assign(d, d));  // itself: unchanged
    EXPECT_EQ(Background_Data(d)->GetWidth(), 8);
    ASSERT_TRUE(Background_Delete(g));
    EXPECT_FALSE(Background_Assign(d, g));
    // The duplicate at index 2 took the name __newbackground2. The deleted slot 1 is skipped, so
    // its old name is not found.
    EXPECT_EQ(Background_Find("__newbackground1"), -1);  // deleted slots are skipped
    EXPECT_EQ(Background_Find("__newbackground2"), 2);
    // The second delete of the same slot fails.
    EXPECT_FALSE(Background_Delete(g));
}

TEST_F(Backgrounds, ACopyOfAPageBackgroundReadsItsFrameBack)
{
    // A 4 x 4 page holding a 2 x 2 image cropped out of a 6 x 5 frame at (3, 1).
    std::vector<u8> page((size_t)4 * 4 * 4, 0);
    for (int y = 1; y < 3; ++y)
        for (int x = 2; x < 4; ++x) {
            u8* p = &page[((size_t)y * 4 + x) * 4];
            // Red is 50 * x and green is 60 * y, so page (2, 1) is {100, 60, 7}: 0xFF073C64 as
            // read by PixelOf.
            p[0] = (u8)(50 * x);
            p[1] = (u8)(60 * y);
            p[2] = 7;
            p[3] = 255;
        }
    int texture = GR_Texture_CreateFromData(4, 4, page.data(), (int)page.size());
    TexturePageEntry entry = {2, 1, 2, 2, 3, 1, 2, 2, 6, 5, (s16)texture};
    int i = Background_CreateNew();
    CBackground* b = Background_Data(i);
    // b borrows this local entry for the test. It is set back to nullptr at the end so the
    // background does not keep the address of a local.
    b->entry = &entry;
    b->width = 6;
    b->height = 5;
    // With an entry and no bitmap, the texture value comes from the entry rather than from
    // b->texture.
    EXPECT_EQ(Background_GetTexture(b), GR_TextureValue_FromEntry(&entry));

    int d = Background_Duplicate(i);
    CBackground* copy = Background_Data(d);
    // The copy drops the entry and gets a bitmap of the whole 6 x 5 frame. The cropped image sits
    // at (3, 1) within it.
    EXPECT_EQ(copy->entry, nullptr);
    ASSERT_NE(copy->bitmap, nullptr);
    EXPECT_TRUE(GR_Texture_Exists(copy->texture));
    EXPECT_EQ(copy->GetWidth(), 6);
    EXPECT_EQ(copy->bitmap->GetWidth(), 6);
    EXPECT_EQ(copy->bitmap->GetHeight(), 5);
    EXPECT_EQ(PixelOf(copy, 3, 1), 0xFF073C64u);  // page (2, 1)
    EXPECT_EQ(PixelOf(copy, 4, 2), 0xFF077896u);  // page (3, 2)
    // Pixels outside the cropped 2 x 2 area stay zero.
    EXPECT_EQ(PixelOf(copy, 0, 0), 0u);           // the frame's margin
    EXPECT_FALSE(Background_MakeOwnBitmap(copy));  // it has one already
    b->entry = nullptr;
}

TEST_F(Backgrounds, DownloadsRaiseImageLoadedWithTheirMap)
{
    fixtures::Bytes png = SolidPNG(5, 3, {0, 0, 0, 255});
    struct Reply {
        int status;
        std::string body;
    };
    // Lookups use operator[], so any URL not listed here gets a default Reply: status 0 and an
    // empty body.
    std::map<std::string, Reply> replies = {
        {"http://host/a.png", {200, std::string(png.begin(), png.end())}},
        {"http://host/missing.png", {404, "not here"}},
        {"http://host/empty.png", {200, ""}},
        {"https://host/junk.png", {200, "junk"}},
    };
    HostHttp_Simulate([&](const HostHttpRequest& r) {
        HostHttpAnswer a;
        a.completed = true;
        a.status = replies[r.url].status;
        a.body = replies[r.url].body;
        return a;
    });
    int a = Background_Add("http://host/a.png", false, false, false);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(Background_Add("http://host/missing.png", false, false, false), 1);
    // The add returns its index at once, but the image is filled in only when its event is
    // processed.
    EXPECT_EQ(Background_Data(a)->GetWidth(), 0);  // empty until the event
    EXPECT_EQ(Background_Add("http://host/empty.png", false, false, false), 2);
    // The replace returns false at once, yet the request still goes out; the event for junk.png
    // carries id=1.
    EXPECT_FALSE(Background_Replace(1, "https://host/junk.png", false, false, false));
    while (HostHttp_Pending() > 0) HostHttp_Deliver();
    std::string out = Console([] { ProcessAsyncEvents(); });
    EXPECT_NE(out.find("Failed to decode background data in https://host/junk.png\n"), std::string::npos) << out;
    std::vector<std::string> maps;
    for (const Event& e : s_events) {
        EXPECT_EQ(e.sub, kAsyncEventImageLoaded);
        maps.push_back(e.map);
    }
    // The maps are sorted so the check does not depend on the order of the events. Only the empty
    // body gives status -1. The 404 and the undecodable reply give status 0, with the server's
    // code in http_status.
    std::sort(maps.begin(), maps.end());
    EXPECT_EQ(maps, (std::vector<std::string>{
                        "filename='http://host/a.png' http_status=200 id=0 status=0",
                        "filename='http://host/empty.png' http_status=200 id=2 status=-1",
                        "filename='http://host/missing.png' http_status=404 id=1 status=0",
                        "filename='https://host/junk.png' http_status=200 id=1 status=0",
                    }));
    EXPECT_EQ(Background_Data(a)->GetWidth(), 5);
    EXPECT_EQ(Background_Data(a)->GetHeight(), 3);
    // Neither the 404 nor the empty reply gave slots 1 and 2 an image, so their width stays 0.
    EXPECT_EQ(Background_Data(1)->GetWidth(), 0);
    EXPECT_EQ(Background_Data(2)->GetWidth(), 0);
}

}  // namespace
