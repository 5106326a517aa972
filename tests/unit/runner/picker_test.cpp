// The photo picker from the overlay to the engine: the host picker's
// answers, the picture's conversion, the hand-over state, the per-step poll
// and the overlay's timed controls.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "support/ImageFixtures.h"
#include "Platform/iPad/Platform_Picture.h"
#include "support/TempFolder.h"
#include "host/HostApp.h"
#include "host/HostPicker.h"
#include "host/HostServices.h"
#include "host/HostState.h"
#include "iPad/OverlayViewController.h"

namespace {

// Copy of each call to the sprite maker, so the tests can compare what the poll handed over.
struct MadeSprite {
    int width;
    int height;
    std::vector<u8> pixels;
};
std::vector<MadeSprite> g_Made;

// Copies width × height × 4 bytes and returns 10 plus the number of sprites made, so the first
// sprite gets 11.
int FakeSprite(const u8* rgba, int width, int height)
{
    g_Made.push_back({width, height, std::vector<u8>(rgba, rgba + (size_t)width * height * 4)});
    return 10 + (int)g_Made.size();
}

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Initialised once for the process; later tests find it already set up.
        if (!MemoryManager::Initialised()) MemoryManager::Init();
        Host_Reset();
        Picture_Reset();
        g_Made.clear();
        Picture_SetSpriteMaker(FakeSprite);
        std::string error;
        // The host writes its log into the scratch folder, where Log() reads it back.
        ASSERT_TRUE(HostServices_OpenLog((dir.path + "/log").c_str(), &error));
    }
    void TearDown() override
    {
        Host_Reset();
        Picture_Reset();
        // Removed so the fake is not called after this test's globals are gone.
        Picture_SetSpriteMaker(nullptr);
    }

    std::string Write(const char* name, const fixtures::Bytes& bytes)
    {
        std::string path = dir.path + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    // Reads the whole log in 512-byte blocks.
    std::string Log()
    {
        std::FILE* f = std::fopen((dir.path + "/log").c_str(), "r");
        std::string text;
        char block[512];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
        std::fclose(f);
        return text;
    }
    // A 3 x 2 picture: opaque red, half-transparent white, transparent green;
    // then three opaque greys.
    static fixtures::Bytes Picture3x2()
    {
        return fixtures::MakeRGBAPNG(3, 2, {255, 0, 0, 255, 255, 255, 255, 128, 0, 255, 0, 0,  //
                                            10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255});
    }

    ScratchFolder dir{"picker"};
};

TEST_F(PickerTest, ScriptedPickBecomesAPremultipliedSpriteOnce)
{
    OverlayViewController overlay;
    HostPicker_SetScriptedAnswers(1);
    // The show callback does nothing, so Select alone opens no picker; the overlay shows it below.
    Picture_SetShowPicker([](int) {});
    Picture_Select(0);
    EXPECT_EQ(g_Picture.result, 0);
    overlay.ShowImagePicker(kHostPickerLibrary);
    EXPECT_TRUE(HostPicker_Showing());
    HostPicker_ScriptPick(Write("p.png", Picture3x2()));
    EXPECT_FALSE(HostPicker_Showing());  // the modal picker closes
    ASSERT_EQ(g_Picture.state, kPictureReady);
    EXPECT_EQ(g_Picture.width, 3);
    EXPECT_EQ(g_Picture.height, 2);
    std::vector<u8> pixels(g_Picture.pixels, g_Picture.pixels + 24);
    // The stored pixels are premultiplied: white at alpha 128 becomes 255 × 128 / 255 = 128 in
    // each colour, and the transparent green becomes all zeros.
    EXPECT_EQ(pixels, (std::vector<u8>{255, 0, 0, 255, 128, 128, 128, 128, 0, 0, 0, 0,  //
                                       10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255}));
    // The poll hands the ready pixels to the sprite maker, stores its answer 11 as the result,
    // drops the pixels and goes back to no picture.
    Picture_Poll();
    ASSERT_EQ(g_Made.size(), 1u);
    EXPECT_EQ(g_Made[0].width, 3);
    EXPECT_EQ(g_Made[0].pixels, pixels);
    EXPECT_EQ(g_Picture.result, 11);
    EXPECT_EQ(g_Picture.state, kPictureNone);
    EXPECT_EQ(g_Picture.pixels, nullptr);
    // With nothing ready, a second poll makes no sprite.
    Picture_Poll();
    EXPECT_EQ(g_Made.size(), 1u);
    EXPECT_EQ(Log(), "picker show 0 modal\n");
}

TEST_F(PickerTest, NothingToDeliverCancelsAtOnce)
{
    OverlayViewController overlay;
    // With no scripted answers, the request ends at once: nothing shows and no picture arrives.
    overlay.ShowImagePicker(kHostPickerLibrary);
    EXPECT_FALSE(HostPicker_Showing());
    EXPECT_EQ(g_Picture.state, kPictureNone);
    // The camera is there only when the file says so.
    overlay.ShowImagePicker(kHostPickerCamera);
    // Only the library request reached the log, so the unconfigured camera request showed nothing.
    EXPECT_EQ(Log(), "picker show 0 modal\n");
}

TEST_F(PickerTest, TabletPopoverDismissedGivesMinusOneOnce)
{
    OverlayViewController overlay;
    overlay.popover = true;
    HostPicker_SetScriptedAnswers(2);
    overlay.ShowImagePicker(kHostPickerSavedPhotos);
    HostPicker_ScriptCancel();  // a popover picker's cancel closes it without a picture
    EXPECT_EQ(g_Picture.state, kPictureNone);
    overlay.ShowImagePicker(kHostPickerLibrary);
    HostPicker_ScriptDismiss();
    EXPECT_EQ(g_Picture.state, kPictureDismissed);
    // A dismissed picker turns into the result -1 on the next poll, and the state goes back to
    // none.
    Picture_Poll();
    EXPECT_EQ(g_Picture.result, -1);
    EXPECT_EQ(g_Picture.state, kPictureNone);
    EXPECT_EQ(Log(), "picker show 2 popover\npicker show 0 popover\n");
}

TEST_F(PickerTest, OutsidePicturesThatCannotBeUsedAreCancels)
{
    // One row of 8193 opaque white pixels, four bytes each.
    std::vector<u8> wide((size_t)8193 * 4, 255);
    const struct {
        const char* name;
        fixtures::Bytes bytes;
    } cases[] = {
        {"text.png", fixtures::Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"wide.png", fixtures::MakeRGBAPNG(8193, 1, wide)},
        {"wide.jpg", fixtures::MakeJPEG(8193, 1, 3, std::vector<u8>((size_t)8193 * 3, 9))},
        {"cut.png", [] {
             fixtures::Bytes b = Picture3x2();
             // Cutting the file in half leaves a PNG that cannot be read to the end.
             b.resize(b.size() / 2);
             return b;
         }()},
    };
    OverlayViewController overlay;
    for (const auto& c : cases) {
        HostPicker_SetScriptedAnswers(1);
        overlay.ShowImagePicker(kHostPickerLibrary);
        HostPicker_ScriptPick(Write(c.name, c.bytes));
        // Every unusable picture ends the same as a cancel: no picture and the picker closed.
        EXPECT_EQ(g_Picture.state, kPictureNone) << c.name;
        EXPECT_FALSE(HostPicker_Showing()) << c.name;
    }
    // A missing file too.
    HostPicker_SetScriptedAnswers(1);
    overlay.ShowImagePicker(kHostPickerLibrary);
    HostPicker_ScriptPick(dir.path + "/none.png");
    EXPECT_EQ(g_Picture.state, kPictureNone);
}

TEST_F(PickerTest, JPEGPicturesAreOpaque)
{
    int w = 0, h = 0;
    const char* why = nullptr;
    fixtures::Bytes jpeg = fixtures::MakeJPEG(2, 1, 1, {0, 255});
    // The third MakeJPEG argument of 1 builds a single-channel picture; the caller frees the
    // returned pixels with free.
    u8* pixels = Image_ToRGBA(jpeg.data(), jpeg.size(), &w, &h, &why);
    ASSERT_NE(pixels, nullptr) << why;
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    // Alpha bytes of both pixels are 255 even though the file carries no alpha.
    EXPECT_EQ(pixels[3], 255);
    EXPECT_EQ(pixels[7], 255);
    std::free(pixels);
}

TEST_F(PickerTest, ConfiguredPictureComesOnTheNextPassAndTheTimedPhotoOnce)
{
    std::string error;
    // Configures a camera and a picture file named relative to the scratch folder.
    ASSERT_TRUE(HostServices_LoadText(R"({"picker": {"camera": true, "picture": "p.png"}})", "s", dir.path + "/",
                                      &error));
    Write("p.png", Picture3x2());
    OverlayViewController overlay;
    overlay.ShowImagePicker(kHostPickerCamera);
    EXPECT_EQ(g_Picture.state, kPictureNone);  // not inside the call
    // The configured picture is delivered by this timer, not inside ShowImagePicker.
    EXPECT_EQ(HostTimer_Count(), 1);

    // The timed photo: one picture from the timer, with ticks meanwhile,
    // then both timers stop.
    overlay.TimedTakePhoto();
    EXPECT_FALSE(overlay.buttonsEnabled);
    // Two more timers start, the photo timer and the tick timer, and the buttons stay off until
    // the photo is taken.
    EXPECT_EQ(HostTimer_Count(), 3);
    overlay.TickFire();
    // The photo timer delivers one picture and stops both timers.
    overlay.TimedPhotoFire();
    EXPECT_EQ(g_Picture.state, kPictureReady);
    EXPECT_EQ(overlay.cameraTimer, 0);
    EXPECT_EQ(overlay.tickTimer, 0);

    // Repeated photos until stopped.
    overlay.StartStop();
    EXPECT_STREQ(overlay.startStopTitle, "Stop");
    EXPECT_NE(overlay.cameraTimer, 0);
    overlay.StartStop();
    EXPECT_EQ(overlay.cameraTimer, 0);
    EXPECT_STREQ(overlay.startStopTitle, "Start");
    EXPECT_TRUE(overlay.buttonsEnabled);
}

}  // namespace
