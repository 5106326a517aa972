// The simulated ad libraries: answers between frames in request order, the
// reward check one frame later, and the ad views' log lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/HostAds.h"
#include "host/HostServices.h"
#include "host/HostState.h"
#include "support/TempFolder.h"

namespace {

class AdsLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Host_Reset();
        std::string error;
        ASSERT_TRUE(HostServices_OpenLog((dir_.path + "/log").c_str(), &error)) << error;
    }
    void TearDown() override { Host_Reset(); }
    std::string Log() { return ReadRaw(dir_.path + "/log"); }
    ScratchFolder dir_{"ads"};
};

TEST_F(AdsLibraryTest, AnswersComeBetweenFramesInRequestOrder)
{
    std::vector<std::string> heard;
    HostAds_Initialise();
    HostAds_PreloadVideo([&](bool loaded) { heard.push_back(loaded ? "video loaded" : "video failed"); });
    HostAds_ShowVideo([&](const HostAdsReward& r) { heard.push_back("reward " + r.currency + " " + r.amount); });
    // Asked after the reward check, but never answered before it.
    HostAds_LoadBanner([&](bool received) { heard.push_back(received ? "banner" : "no banner"); });
    EXPECT_TRUE(heard.empty());
    HostAds_Pump();  // after the frame of the requests
    EXPECT_EQ(heard, std::vector<std::string>{"video loaded"});
    HostAds_Pump();  // after the next frame
    EXPECT_EQ(heard, (std::vector<std::string>{"video loaded", "reward coins 10", "banner"}));
    EXPECT_FALSE(HostAds_Pending());

    // An answer asked for while answering waits for a later pump.
    heard.clear();
    g_HostServices.ads.delayFrames = 2;
    g_HostServices.ads.banner = kHostAdsNoFill;
    HostAds_LoadNextBanner([&](int code) {
        heard.push_back("code " + std::to_string(code));
        HostAds_LoadBanner([&](bool received) { heard.push_back(received ? "banner" : "no banner"); });
    });
    HostAds_Pump();
    EXPECT_TRUE(heard.empty());
    HostAds_Pump();
    EXPECT_EQ(heard, std::vector<std::string>{"code 204"});
    HostAds_Pump();
    HostAds_Pump();
    EXPECT_EQ(heard, (std::vector<std::string>{"code 204", "no banner"}));
}

TEST_F(AdsLibraryTest, ViewsLogShowsMovesHidesAndRemovals)
{
    int a = HostAdView_Add(0, 0, 320, 50);
    HostAdView_SetOrigin(a, 0, 0);  // no change: no line
    HostAdView_SetOrigin(a, 10.5, 20);
    HostAdView_Hide(a);
    HostAdView_Hide(a);
    HostAdView_SetOrigin(a, 10.5, 20);  // shown again where it was
    int b = HostAdView_Add(1, 2, 300, 250);
    HostAdView_Remove(a);
    HostAdView_Remove(a);
    HostAdView_SetOrigin(a, 1, 1);
    ASSERT_EQ(HostAdView_List().size(), 1u);
    EXPECT_EQ(HostAdView_Find(b)->width, 300);
    HostAdView_RemoveAll();
    EXPECT_TRUE(HostAdView_List().empty());
    EXPECT_EQ(Log(), "banner show 320 50 0 0\nbanner show 320 50 10.5 20\nbanner hide\nbanner show 320 50 10.5 20\n"
                     "banner show 300 250 1 2\nbanner remove\nbanner remove\n");
}

}  // namespace
