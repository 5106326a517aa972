// The ads' platform end: the provider code fixed once from the options, the
// requests offered to the extension objects, the size queries' first answer
// above 0, and the queries that follow the provider.
#include "ExtensionTest.h"

#include "Extension/Extension_Ads.h"

using namespace exttest;

namespace {

const TwExtMethod kListener[] = {
    EXT_RECORDER("enable:Y:Slot:", "viii"),
    EXT_RECORDER("disable:", "vi"),
    EXT_RECORDER("move:Y:Slot:", "viii"),
    EXT_RECORDER("event:", "v*"),
};
// The height answers: Zero answers 0 (no answer), Tall 50 times the slot.
const TwExtMethod kZeroHeight[] = {
    {"getAdDisplayHeight:", "ii", [](void*, const TwExtValue*, int, TwExtValue* ret) { ret->i = 0; }},
};
const TwExtMethod kTallHeight[] = {
    {"getAdDisplayHeight:", "ii", [](void*, const TwExtValue* args, int, TwExtValue* ret) { ret->i = 50 * args[0].i; }},
};

class AdsTest : public ExtensionTest {
protected:
    void SetUp() override
    {
        ExtensionTest::SetUp();
        std::string error;
        ASSERT_TRUE(HostClasses_Register({"Listener", nullptr, EXT_NAMED("listener"), kListener, 4}, &error)) << error;
        ASSERT_TRUE(HostClasses_Register({"Zero", nullptr, EXT_NAMED("zero"), kZeroHeight, 1}, &error)) << error;
        ASSERT_TRUE(HostClasses_Register({"Tall", nullptr, EXT_NAMED("tall"), kTallHeight, 1}, &error)) << error;
        Ads_SetOptionLookup(LookupOption);
    }
    void TearDown() override
    {
        Ads_SetOptionLookup(nullptr);
        ExtensionTest::TearDown();
    }
};

TEST_F(AdsTest, TheFirstEnableWithAUsableConfigurationFixesTheProvider)
{
    const struct {
        const char* provider;  // null: absent
        const char* key;       // null: absent
        int code;
        bool fixed;
    } cases[] = {
        {nullptr, nullptr, kAdProviderAdMob, true},  // no provider: code 1 at once
        {"ADMOB", "k", kAdProviderAdMob, true},
        {"MOPUB", "k", kAdProviderMoPub, true},
        {"IADS", nullptr, kAdProviderIAds, true},  // needs no key
        {"MILLENNIAL MEDIA", "k", kAdProviderMillennial, true},
        {"ADCOLONY", "k", kAdProviderAdColony, true},
        {"PLAYHAVEN", "k", kAdProviderPlayHaven, true},
        {"admob", "k", kAdProviderNone, true},  // compared exactly
        {"PLAYHAVEN", "", kAdProviderNone, false},
        {"PLAYHAVEN", nullptr, kAdProviderNone, false},
    };
    for (const auto& c : cases) {
        Ads_Reset();
        Options().clear();
        if (c.provider != nullptr) Options()["VXAdvertisingProvider"] = c.provider;
        if (c.key != nullptr) Options()["VXAdvertisingKey"] = c.key;
        Ads_Enable(0, 0, 0);
        EXPECT_EQ(g_Ads.providerCode, c.code) << (c.provider ? c.provider : "(none)");
        EXPECT_EQ(g_Ads.providerFixed, c.fixed) << (c.provider ? c.provider : "(none)");
    }
    // Unfixed, the next enable tries again; fixed, the options no longer count.
    Options()["VXAdvertisingKey"] = "k";
    EXPECT_FALSE(Ads_InterstitialAvailable());
    Ads_Enable(0, 0, 0);
    EXPECT_TRUE(Ads_InterstitialAvailable());
    Options()["VXAdvertisingProvider"] = "ADCOLONY";
    Ads_Enable(0, 0, 0);
    EXPECT_EQ(g_Ads.providerCode, kAdProviderPlayHaven);
}

TEST_F(AdsTest, TakeoverCountsOnlyUnderTheVideoProvider)
{
    g_Ads.takeoverActive = true;
    EXPECT_FALSE(Ads_TakeoverActive());
    Options()["VXAdvertisingProvider"] = "ADCOLONY";
    Options()["VXAdvertisingKey"] = "k";
    Ads_Enable(0, 0, 0);
    EXPECT_TRUE(Ads_TakeoverActive());
    g_Ads.takeoverActive = false;
    EXPECT_FALSE(Ads_TakeoverActive());
    EXPECT_TRUE(Ads_EngagementAvailable());
    EXPECT_FALSE(Ads_InterstitialDisplay());
}

TEST_F(AdsTest, RequestsAreOfferedToTheObjectsThatAnswerThem)
{
    // Without objects nothing is sent and the sizes are 0.
    Ads_Enable(1, 2, 3);
    EXPECT_EQ(Ads_GetDisplayHeight(2), 0);
    EXPECT_EQ(TakeCalls(), "");

    Setup({"Zero", "Listener", "Tall", "Listener"});
    Calls().clear();
    Ads_Enable(10, -20, 7);
    Ads_Disable(4);
    Ads_Move(5, 6, 1);
    Ads_SendEvent("level one");
    Ads_SendPreload("p");  // reaches no object
    EXPECT_EQ(TakeCalls(), "listener enable:Y:Slot: 10 -20 7|listener enable:Y:Slot: 10 -20 7|"
                           "listener disable: 4|listener disable: 4|listener move:Y:Slot: 5 6 1|"
                           "listener move:Y:Slot: 5 6 1|listener event: \"level one\"|listener event: \"level one\"");
    // Zero's 0 is no answer; Tall's answer is the size; nobody answers the
    // width.
    EXPECT_EQ(Ads_GetDisplayHeight(2), 100);
    EXPECT_EQ(Ads_GetDisplayHeight(0), 0);
    EXPECT_EQ(Ads_GetDisplayWidth(2), 0);
}

}  // namespace
