// The ad libraries, simulated, and the main view's ad views.
//
// Ad views (banners) are records in the main view's child list: a frame in
// points and a hidden flag. Nothing is fetched or drawn; the services log
// (host/HostServices.h) is their only trace: "banner show W H X Y" (points)
// whenever a view is added, shown again or moves, "banner hide" when a
// shown one is hidden, "banner remove" when one leaves the list.
// Interstitials and videos show nothing either: "interstitial show",
// "video show".
//
// Load answers and reward checks come from the services file's "ads"
// section or its defaults (everything succeeds, a verified reward of "10"
// "coins"). They are delivered between frames, in request order, by
// HostAds_Pump, which the shell runs after every frame: an answer after
// "ads.delay_frames" pumps (default 1: before the next frame), a shown
// video's reward check one pump later (after the next frame). Nothing
// contacts a network service.
//
// The full-screen video library's delegate callbacks come from the input
// script only (HostAds_ScriptVideo). Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct HostAdView {
    int id = 0;
    double x = 0, y = 0, width = 0, height = 0;  // points
    bool hidden = false;
};

// ---- The main view's ad views ----
// Adds a shown view; answers its id (> 0).
int HostAdView_Add(double x, double y, double width, double height);
// Moves a view's origin and shows it.
void HostAdView_SetOrigin(int id, double x, double y);
void HostAdView_Hide(int id);
// Removes one view; unknown ids are ignored.
void HostAdView_Remove(int id);
// Removes every view of the main view.
void HostAdView_RemoveAll();
// The view of id, or null.
const HostAdView* HostAdView_Find(int id);
const std::vector<HostAdView>& HostAdView_List();

// ---- The first library: banner views and interstitials ----
// A banner view's ad request: received or failed.
void HostAds_LoadBanner(std::function<void(bool received)> done);
// An interstitial's request: received, or failed with an error text.
void HostAds_LoadInterstitial(std::function<void(bool received, const std::string& error)> done);
// Presents the interstitial (logged; nothing is shown).
void HostAds_PresentInterstitial();

// ---- The second library: banners, an interstitial, a rewarded video ----
// Initialises the library; its interstitial is ready from then on unless
// "ads.interstitial" is "failed".
void HostAds_Initialise();
bool HostAds_InterstitialReady();
// Shows the interstitial when ready (logged).
void HostAds_ShowInterstitial();
// The next banner ad: 0 loaded, else the error code (204: no fill).
void HostAds_LoadNextBanner(std::function<void(int errorCode)> done);
// Preloads the rewarded video: loaded or failed.
void HostAds_PreloadVideo(std::function<void(bool loaded)> done);
bool HostAds_VideoReady();
void HostAds_SetUserId(const std::string& id);
const std::string& HostAds_UserId();

struct HostAdsReward {
    enum Kind { Verified, Failed, Quota, Rejected } kind = Verified;
    int errorCode = 0;  // Failed
    std::string currency, amount;  // Verified
};
// Shows the rewarded video (logged); its reward check follows the next
// frame.
void HostAds_ShowVideo(std::function<void(const HostAdsReward& reward)> check);

// Delivers the answers that are due; the shell calls it after every frame.
void HostAds_Pump();
// Whether answers are waiting.
bool HostAds_Pending();

// ---- The full-screen video library's delegate ----
class IHostAdsVideoDelegate {
public:
    virtual ~IHostAdsVideoDelegate() = default;
    virtual void TakeoverBegan(const std::string& zone) = 0;
    virtual void TakeoverEnded(const std::string& zone) = 0;
    virtual void VideoNotServed(const std::string& zone) = 0;
    virtual void CurrencyNotAwarded(const std::string& zone, const std::string& currency, int amount,
                                    const std::string& reason) = 0;
    virtual void VideosReady(const std::string& zone) = 0;
    virtual void VideosNotReady(const std::string& zone) = 0;
    virtual void NoVideoFill(const std::string& zone) = 0;
};

enum HostAdsVideoCallback {
    kHostVideoTakeoverBegin,
    kHostVideoTakeoverEnd,
    kHostVideoNotServed,
    kHostVideoNotAwarded,
    kHostVideoReady,
    kHostVideoNotReady,
    kHostVideoNoFill,
};

// The delegate of the video library (null: none).
void HostAds_SetVideoDelegate(IHostAdsVideoDelegate* delegate);
// A callback of the video library, from the input script; currency, amount
// and reason belong to kHostVideoNotAwarded.
void HostAds_ScriptVideo(int callback, const std::string& zone, const std::string& currency = "", int amount = 0,
                         const std::string& reason = "");

// Forgets the views, the answers waiting, the libraries' state and the
// delegate.
void HostAds_Reset();
