/*
 * Registers two extension classes, GoogleMobileAdsExt and AppLovinManager. Game code calls their
 * methods through the TwExtMethod tables, and each method casts self back to what the class's
 * create returned. Ad views and loads go through the HostAds functions, and results reach the game
 * as social async events built from DS maps. Window pixel positions and sizes are converted to and
 * from the main view's points using the drawable's size over the content scale. Callbacks that can
 * arrive after their banner, interstitial or manager is gone check a generation counter or a
 * weak_ptr and drop stale answers.
 */
#include "iPad/AdExtensions.h"

#include <memory>
#include <string>

#include "Base/MathHelpers.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Support/Support_Async.h"
#include "Support/Support_AsyncEvents.h"
#include "Support/Support_DSNative.h"
#include "host/HostAds.h"
#include "host/HostClasses.h"
#include "host/HostGL.h"
#include "host/HostServices.h"
#include "iPad/RunnerShell.h"
#include "iPad/Shell_State.h"

namespace {

// ---- What both classes share ----

// The main view's bounds in points: the drawable's size over the content
// scale.
void MainViewBounds(double* width, double* height)
{
    // A closed view gives 0 × 0 bounds, and a content scale of 0 or less counts as 1.
    int w = 0, h = 0;
    if (HostGL_IsOpen()) HostGL_GetSize(&w, &h);
    double scale = g_Shell.contentScale > 0 ? g_Shell.contentScale : 1.0;
    *width = w / scale;
    *height = h / scale;
}

// A window pixel position in points: (bounds × position, toward zero) over
// the window's size in whole numbers. False for a window without size.
bool ToPoints(double x, double y, int* px, int* py)
{
    // Example: a 1024 × 768 window with 512 × 384 bounds maps x = 200 to trunc(512 × 200) / 1024 =
    // 100 points, using integer division.
    int w = GR_Window_GetWidth(), h = GR_Window_GetHeight();
    if (w <= 0 || h <= 0) return false;
    double bw, bh;
    MainViewBounds(&bw, &bh);
    *px = Math_TruncToInt32(bw * x) / w;
    *py = Math_TruncToInt32(bh * y) / h;
    return true;
}

void RaiseSocialEvent(std::initializer_list<DsMapEntry> entries)
{
    // A negative id means the map was not made, and then no event is raised.
    int map = CreateDsMap(entries);
    if (map >= 0) CreateAsyncEventWithDSMap(map, kAsyncEventSocial);
}

// ---- GoogleMobileAdsExt ----

struct BannerSize {
    int width, height;
};
// Banner sizes in points, indexed by kind less kFirstBannerKind: kind 1 is 320 × 50 and kind 5 is
// 120 × 600.
constexpr BannerSize kBannerSizes[] = {{320, 50}, {300, 250}, {468, 60}, {728, 90}, {120, 600}};
constexpr int kFirstBannerKind = 1;
constexpr int kLastBannerKind = 5;

// Shared by every object of the class.
struct GoogleAdsShared {
    std::string interstitialUnit;
    bool interstitialReady = false;
    bool testAds = false;
    std::string testDevice;
    // Each LoadInterstitial bumps interstitialGeneration, and a load answer whose captured value
    // no longer matches is ignored.
    long interstitialGeneration = 0;  // answers of a released interstitial go nowhere
};
GoogleAdsShared s_google;

struct GoogleAds {
    // The id HostAdView_Add returned. bannerKind is set together with it and is always within 1 to
    // 5 while banner is nonzero.
    int banner = 0;  // the ad view, 0: none
    int bannerKind = 0;
    // Bumped whenever a banner is removed, so a pending load answer for the removed view is
    // ignored.
    long bannerGeneration = 0;
    bool interstitial = false;
    bool interstitialReceived = false;
    // Holds the text whose c_str InterstitialStatus returns, so the pointer stays valid until this
    // object's next status call.
    std::string status;  // the last status answer
};

GoogleAds* Google(void* self)
{
    return static_cast<GoogleAds*>(self);
}

void* GoogleCreate()
{
    return new GoogleAds();
}

double GoogleBannerWidth(GoogleAds* g)
{
    if (g->banner == 0) return 0;
    double bw, bh;
    MainViewBounds(&bw, &bh);
    // Points to pixels. Example: kind 1 is 320 points wide, and with bounds 512 wide in a
    // 1024-pixel window this gives 320 × 1024 / 512 = 640.
    int points = kBannerSizes[g->bannerKind - kFirstBannerKind].width;
    int w = GR_Window_GetWidth();
    // Zero or NaN bounds give 0 rather than a division by them.
    if (!(bw > 0)) return 0;
    return Math_TruncToInt32((double)points * w / bw);
}

double GoogleBannerHeight(GoogleAds* g)
{
    if (g->banner == 0) return 0;
    double bw, bh;
    MainViewBounds(&bw, &bh);
    int points = kBannerSizes[g->bannerKind - kFirstBannerKind].height;
    int h = GR_Window_GetHeight();
    if (!(bh > 0)) return 0;
    return Math_TruncToInt32((double)points * h / bh);
}

void GoogleSendBannerLoaded(GoogleAds* g, int loaded)
{
    // A nonzero flag also sends the banner's pixel size; 0 sends only the type and the flag.
    if (loaded != 0)
        RaiseSocialEvent({{"type", 0, "banner_load"},
                          {"loaded", (double)loaded, nullptr},
                          {"width", GoogleBannerWidth(g), nullptr},
                          {"height", GoogleBannerHeight(g), nullptr}});
    else RaiseSocialEvent({{"type", 0, "banner_load"}, {"loaded", 0, nullptr}});
}

void GoogleSendInterstitialLoaded(int loaded)
{
    RaiseSocialEvent({{"type", 0, "interstitial_load"}, {"loaded", (double)loaded, nullptr}});
}

void GoogleRemoveBanner(GoogleAds* g)
{
    // Does nothing without a banner, so the generation moves only when a view is really removed.
    if (g->banner == 0) return;
    HostAdView_Remove(g->banner);
    g->banner = 0;
    ++g->bannerGeneration;
}

void GoogleMove(GoogleAds* g, double x, double y)
{
    if (g->banner == 0) return;
    // A negative coordinate hides the banner and keeps the view, instead of moving it.
    if (x < 0 || y < 0) {
        HostAdView_Hide(g->banner);
        return;
    }
    int px, py;
    if (ToPoints(x, y, &px, &py)) HostAdView_SetOrigin(g->banner, px, py);
}

void GoogleAddBannerAt(GoogleAds* g, double kind, double x, double y)
{
    // kind is rounded to the nearest whole number for non-negative values: 2.4 gives trunc(2.9) =
    // 2, and 2.5 gives 3. Kinds outside 1 to 5 only warn and leave the current banner as it is.
    int k = Math_TruncToInt32(kind + 0.5);
    if (k < kFirstBannerKind || k > kLastBannerKind) {
        Platform_Warn("AddBanner illegal banner size type %d", k);
        return;
    }
    // Removing first bumps the generation, so a load still pending for the old banner no longer
    // matches.
    GoogleRemoveBanner(g);
    const BannerSize& size = kBannerSizes[k - kFirstBannerKind];
    // The view is added at the origin and then placed, or hidden, by GoogleMove.
    g->banner = HostAdView_Add(0, 0, size.width, size.height);
    g->bannerKind = k;
    GoogleMove(g, x, y);
    long generation = g->bannerGeneration;
    HostAds_LoadBanner([g, generation](bool received) {
        if (generation != g->bannerGeneration) return;  // the banner was released
        Platform_Log(received ? "banner ad received" : "banner ad failed to receive");
        GoogleSendBannerLoaded(g, received ? 1 : 0);
    });
}

#define AD_METHOD(name) \
    void name(void* self, [[maybe_unused]] const TwExtValue* a, [[maybe_unused]] int argc, [[maybe_unused]] TwExtValue* ret)

AD_METHOD(G_Init)
{
    (void)self;
    // a[0] names the interstitial unit. Setting it again clears the shared readiness.
    s_google.interstitialUnit = a[0].s;
    s_google.interstitialReady = false;
}

AD_METHOD(G_AddBannerAt)
{
    // a[0], the selector's text argument, goes unused; a[1] to a[3] are the kind and the window
    // position. AddBanner passes its kind in a[1] and places the banner at 0, 0.
    GoogleAddBannerAt(Google(self), a[1].d, a[2].d, a[3].d);
}

AD_METHOD(G_AddBanner)
{
    GoogleAddBannerAt(Google(self), a[1].d, 0, 0);
}

AD_METHOD(G_RemoveBanner)
{
    GoogleRemoveBanner(Google(self));
}

AD_METHOD(G_MoveBanner)
{
    GoogleMove(Google(self), a[0].d, a[1].d);
}

AD_METHOD(G_BannerGetWidth)
{
    ret->d = GoogleBannerWidth(Google(self));
}

AD_METHOD(G_BannerGetHeight)
{
    ret->d = GoogleBannerHeight(Google(self));
}

AD_METHOD(G_UseTestAds)
{
    (void)self;
    // The real flag counts as true from 0.5 up.
    s_google.testAds = a[0].d >= 0.5;
    s_google.testDevice = a[1].s;
}

AD_METHOD(G_LoadInterstitial)
{
    GoogleAds* g = Google(self);
    // The generation is shared by every object, so a newer load from any object voids the answers
    // to all earlier loads.
    long generation = ++s_google.interstitialGeneration;
    g->interstitial = true;
    g->interstitialReceived = false;
    s_google.interstitialReady = false;
    HostAds_LoadInterstitial([g, generation](bool received, const std::string& error) {
        if (generation != s_google.interstitialGeneration) return;
        if (received) {
            Platform_Log("interstitialDidReceiveAd");
            g->interstitialReceived = true;
            // interstitialReceived belongs to this object, while readiness is shared by every
            // object.
            s_google.interstitialReady = true;
        } else {
            Platform_Log("Interstitial Ad failed to receive: %s", error.c_str());
        }
        GoogleSendInterstitialLoaded(received ? 1 : 0);
    });
}

AD_METHOD(G_InterstitialStatus)
{
    GoogleAds* g = Google(self);
    g->status = s_google.interstitialReady ? "Ready" : "Not Ready";
    ret->s = g->status.c_str();
}

AD_METHOD(G_ShowInterstitial)
{
    GoogleAds* g = Google(self);
    if (g->interstitial) {
        // Presents whenever this object has asked for a load, received or not. The three lines are
        // logged only when its load arrived, and readiness is cleared in every case, so a second
        // show needs a new load.
        HostAds_PresentInterstitial();
        if (g->interstitialReceived) {
            Platform_Log("Interstitial will present screen");
            Platform_Log("Interstitial will dismiss screen");
            Platform_Log("Interstitial did dismiss screen");
        }
    }
    s_google.interstitialReady = false;
}

AD_METHOD(G_SendBannerLoadedEvent)
{
    // a[0].i is the single int argument of the "vi" type string.
    GoogleSendBannerLoaded(Google(self), a[0].i);
}

AD_METHOD(G_SendInterstitialLoadedEvent)
{
    (void)self;
    GoogleSendInterstitialLoaded(a[0].i);
}

// Each types string gives the return code, then one code per argument. For example, "v*ddd"
// returns nothing and takes a text and three doubles, a[0] to a[3].
const TwExtMethod kGoogleMethods[] = {
    {"GoogleMobileAds_Init:", "v*", G_Init},
    {"GoogleMobileAds_AddBannerAt:Arg2:Arg3:Arg4:", "v*ddd", G_AddBannerAt},
    {"GoogleMobileAds_AddBanner:Arg2:", "v*d", G_AddBanner},
    {"GoogleMobileAds_RemoveBanner", "v", G_RemoveBanner},
    {"GoogleMobileAds_MoveBanner:Arg2:", "vdd", G_MoveBanner},
    {"GoogleMobileAds_BannerGetWidth", "d", G_BannerGetWidth},
    {"GoogleMobileAds_BannerGetHeight", "d", G_BannerGetHeight},
    {"GoogleMobileAds_UseTestAds:Arg2:", "vd*", G_UseTestAds},
    {"GoogleMobileAds_LoadInterstitial", "v", G_LoadInterstitial},
    {"GoogleMobileAds_InterstitialStatus", "@", G_InterstitialStatus},
    {"GoogleMobileAds_ShowInterstitial", "v", G_ShowInterstitial},
    {"sendBannerLoadedEvent:", "vi", G_SendBannerLoadedEvent},
    {"sendInterstitialLoadedEvent:", "vi", G_SendInterstitialLoadedEvent},
};

// ---- AppLovinManager and its two companions ----

constexpr double kStandardBannerHeight = 50;
// Reward-check error codes the game hears of: the first two as a server
// error text, the third as its code.
constexpr int kRewardServerErrorA = -400;
constexpr int kRewardServerErrorB = -500;
constexpr int kRewardCodeReported = -600;

class AppLovinBannerManager {
public:
    AppLovinBannerManager()
    {
        Platform_Log("Banner Init");
    }

    void ViewDidLoad()
    {
        Platform_Log("ViewDidLoad called");
        // The callback keeps only a weak reference to m_alive, which dies with the manager, so an
        // answer arriving after the manager is destroyed does not touch it.
        std::weak_ptr<bool> alive = m_alive;
        HostAds_LoadNextBanner([this, alive](int errorCode) {
            if (alive.expired()) return;
            // 0 means a banner was loaded. kHostAdsNoFill and every other code only log.
            if (errorCode == 0) AdLoaded();
            else if (errorCode == kHostAdsNoFill) Platform_Log("No banner ad to show (no fill)");
            else Platform_Log("Unable to reach AppLovin");
        });
    }

    void SetPosition(double x, double y)
    {
        m_x = x;
        m_y = y;
    }

    void Remove()
    {
        Platform_Log("bannerRemoveCalled");
        // Removes its own view, then every ad view through HostAdView_RemoveAll.
        HostAdView_Remove(m_view);
        m_view = 0;
        HostAdView_RemoveAll();
    }

    double Height() const
    {
        const HostAdView* v = HostAdView_Find(m_view);
        // In points; 0 when there is no view, for example after Remove.
        return v != nullptr ? v->height : 0;
    }

private:
    void AdLoaded()
    {
        Platform_Log("Calling adService, showing banner");
        // Clearing first leaves one banner however many loads answer. It uses the position from
        // SetPosition, the full bounds width and a fixed height of 50 points.
        HostAdView_RemoveAll();
        double bw, bh;
        MainViewBounds(&bw, &bh);
        m_view = HostAdView_Add(m_x, m_y, bw, kStandardBannerHeight);
    }

    int m_view = 0;
    double m_x = 0, m_y = 0;  // points
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class AppLovinIncentivManager {
public:
    void LoadRewardedVideo()
    {
        std::weak_ptr<bool> alive = m_alive;
        HostAds_PreloadVideo([this, alive](bool loaded) {
            // ShowRewardedVideo does nothing until a preload has answered loaded.
            if (!alive.expired()) m_videoAvailable = loaded;
        });
    }

    void ShowRewardedVideo()
    {
        if (!m_videoAvailable) return;
        HostAds_ShowVideo(RewardChecked);
    }

    bool IsVideoAvailable() const { return m_videoAvailable; }

private:
    static void RewardChecked(const HostAdsReward& r)
    {
        switch (r.kind) {
        case HostAdsReward::Verified:
            RaiseSocialEvent({{"type", 0, "AppLovin"},
                              {"message", 0, "verified"},
                              {"currency", 0, r.currency.c_str()},
                              {"amount", 0, r.amount.c_str()}});
            break;
        case HostAdsReward::Failed:
            // Only the two server codes and kRewardCodeReported raise an event; any other failure
            // code raises none.
            if (r.errorCode == kRewardServerErrorA || r.errorCode == kRewardServerErrorB)
                RaiseSocialEvent({{"type", 0, "AppLovin"},
                                  {"message", 0, "failed"},
                                  {"error", 0, "An unknown server-side error occurred."}});
            else if (r.errorCode == kRewardCodeReported)
                RaiseSocialEvent({{"type", 0, "AppLovin"},
                                  {"message", 0, "failed"},
                                  {"errcode", (double)kRewardCodeReported, nullptr}});
            break;
        // A quota failure is reported as failed with no reason.
        case HostAdsReward::Quota:
            RaiseSocialEvent({{"type", 0, "AppLovin"}, {"message", 0, "failed"}});
            break;
        case HostAdsReward::Rejected:
            RaiseSocialEvent({{"type", 0, "AppLovin"}, {"message", 0, "rejected"}});
            break;
        }
    }

    bool m_videoAvailable = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

struct AppLovin {
    // Both managers are made by AL_Initialize. Until then, the methods that use them do nothing,
    // because of the null checks.
    std::unique_ptr<AppLovinIncentivManager> incentiv;
    std::unique_ptr<AppLovinBannerManager> banner;
};

AppLovin* Lovin(void* self)
{
    return static_cast<AppLovin*>(self);
}

void* LovinCreate()
{
    return new AppLovin();
}

void LovinBannerShow(AppLovin* m)
{
    Platform_Log("About to call loadNextAd (banner)");
    if (m->banner) m->banner->ViewDidLoad();
}

AD_METHOD(AL_Initialize)
{
    AppLovin* m = Lovin(self);
    // Calling it again replaces both managers. Their m_alive goes with them, so callbacks the old
    // managers started are ignored.
    m->incentiv = std::make_unique<AppLovinIncentivManager>();
    HostAds_Initialise();
    m->banner = std::make_unique<AppLovinBannerManager>();
}

AD_METHOD(AL_InterstitialShow)
{
    (void)self;
    HostAds_ShowInterstitial();
}

AD_METHOD(AL_InterstitialIsReady)
{
    (void)self;
    ret->d = HostAds_InterstitialReady() ? 1 : 0;
}

AD_METHOD(AL_IncentivLoad)
{
    Platform_Log("About to call Incetivized preloadAndNotify");
    if (AppLovinIncentivManager* i = Lovin(self)->incentiv.get()) i->LoadRewardedVideo();
}

AD_METHOD(AL_IncentivShow)
{
    if (AppLovinIncentivManager* i = Lovin(self)->incentiv.get()) i->ShowRewardedVideo();
}

AD_METHOD(AL_IncentivIsReady)
{
    (void)self;
    // Reads HostAds_VideoReady rather than the manager's m_videoAvailable, which is what
    // ShowRewardedVideo checks, so the two can differ.
    ret->d = HostAds_VideoReady() ? 1 : 0;
}

AD_METHOD(AL_BannerShow)
{
    LovinBannerShow(Lovin(self));
}

AD_METHOD(AL_BannerRemove)
{
    if (AppLovinBannerManager* b = Lovin(self)->banner.get()) b->Remove();
}

AD_METHOD(AL_BannerMove)
{
    AppLovin* m = Lovin(self);
    int px, py;
    if (!ToPoints(a[0].d, a[1].d, &px, &py)) return;  // a window without size: the banner stays
    // The position is kept in points, then a new banner load starts, and the banner is placed
    // there when the load answers.
    if (m->banner) m->banner->SetPosition(px, py);
    LovinBannerShow(m);
}

AD_METHOD(AL_BannerHeight)
{
    AppLovin* m = Lovin(self);
    double bw, bh;
    MainViewBounds(&bw, &bh);
    int h = GR_Window_GetHeight();
    double points = m->banner ? m->banner->Height() : 0;
    // Points to pixels: 50 points with bounds 384 high in a 768-pixel window gives 50 / (384 /
    // 768) = 100.
    ret->d = bh > 0 && h > 0 ? points / (bh / h) : 0;
}

AD_METHOD(AL_SetUserId)
{
    (void)self;
    HostAds_SetUserId(a[0].s);
}

#undef AD_METHOD

const TwExtMethod kLovinMethods[] = {
    {"AL_Initialize", "v", AL_Initialize},
    {"AL_InterstitialShow", "v", AL_InterstitialShow},
    {"AL_InterstitialIsReady", "d", AL_InterstitialIsReady},
    {"AL_IncentivLoad", "v", AL_IncentivLoad},
    {"AL_IncentivShow", "v", AL_IncentivShow},
    {"AL_IncentivIsReady", "d", AL_IncentivIsReady},
    {"AL_BannerShow", "v", AL_BannerShow},
    {"AL_BannerRemove", "v", AL_BannerRemove},
    {"AL_BannerMove:ycoord:", "vdd", AL_BannerMove},
    {"AL_BannerHeight", "d", AL_BannerHeight},
    {"AL_SetUserId:", "v@", AL_SetUserId},
};

// Neither class has a parent, and each create allocates a separate object for every instance.
const TwExtClass kClasses[] = {
    {"GoogleMobileAdsExt", nullptr, GoogleCreate, kGoogleMethods, (int)std::size(kGoogleMethods)},
    {"AppLovinManager", nullptr, LovinCreate, kLovinMethods, (int)std::size(kLovinMethods)},
};

}  // namespace

void AdExtensions_Register()
{
    // A class already registered under the same name is kept, and this one is skipped.
    for (const TwExtClass& c : kClasses)
        if (HostClasses_Find(c.name) == nullptr) HostClasses_Register(c, nullptr);
}

void AdExtensions_Reset()
{
    // Only the class-wide Google state returns to its defaults; objects and their banners are
    // untouched.
    s_google = GoogleAdsShared{};
}
