/*
 * Simulates the ad libraries on one file-local state: a list of ad views whose changes are only
 * logged, and a queue of deferred answers. Each load or show request wraps its callback in a
 * closure that Later queues with a due pump count. HostAds_Pump advances the count and runs the
 * due closures in queue order. Answers read g_HostServices.ads when they are delivered, not when
 * they are requested. HostAds_Reset replaces the whole state, dropping views, pending answers and
 * the video delegate.
 */
#include "host/HostAds.h"

#include <algorithm>
#include <cstdio>

#include "host/HostServices.h"

namespace {

struct Answer {
    long due;  // the pump that delivers it
    std::function<void()> deliver;
};

struct AdsState {
    std::vector<HostAdView> views;
    int nextView = 1;
    // Keeping due sorted lets HostAds_Pump stop at the first entry that is not yet due.
    std::vector<Answer> answers;  // in request order, due never decreasing
    long pumps = 0;
    bool initialised = false;
    bool videoReady = false;
    std::string userId;
    IHostAdsVideoDelegate* videoDelegate = nullptr;
};

AdsState s_ads;

// Points as the log writes them: whole numbers without a fraction.
std::string Points(double v)
{
    char text[64];
    // %.10g prints 320.0 as "320" and 12.5 as "12.5".
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

void LogShow(const HostAdView& v)
{
    HostServices_Log("banner show " + Points(v.width) + " " + Points(v.height) + " " + Points(v.x) + " " + Points(v.y));
}

HostAdView* Find(int id)
{
    for (HostAdView& v : s_ads.views)
        if (v.id == id) return &v;
    return nullptr;
}

// Queues deliver after delay pumps (at least 1), never before an answer
// asked for earlier.
void Later(int delay, std::function<void()> deliver)
{
    // For example, with pumps at 5 and a delay of 1, due is 6. If the last queued answer is due 8,
    // this one becomes due 8 and runs after it in that same pump.
    long due = s_ads.pumps + std::max(delay, 1);
    if (!s_ads.answers.empty()) due = std::max(due, s_ads.answers.back().due);
    s_ads.answers.push_back({due, std::move(deliver)});
}

int Delay()
{
    return g_HostServices.ads.delayFrames;
}

}  // namespace

// ---- Views ----

int HostAdView_Add(double x, double y, double width, double height)
{
    HostAdView v;
    // Ids start at 1 and only increase, so a removed view's id is not given again until
    // HostAds_Reset.
    v.id = s_ads.nextView++;
    v.x = x;
    v.y = y;
    v.width = width;
    v.height = height;
    s_ads.views.push_back(v);
    LogShow(v);
    return v.id;
}

void HostAdView_SetOrigin(int id, double x, double y)
{
    HostAdView* v = Find(id);
    if (v == nullptr) return;
    // This is worked out before assigning. The same origin on a shown view logs nothing, but
    // showing a hidden view logs even at the same place.
    bool changed = v->hidden || v->x != x || v->y != y;
    v->x = x;
    v->y = y;
    v->hidden = false;
    if (changed) LogShow(*v);
}

void HostAdView_Hide(int id)
{
    HostAdView* v = Find(id);
    // Hiding a view that is already hidden logs nothing.
    if (v == nullptr || v->hidden) return;
    v->hidden = true;
    HostServices_Log("banner hide");
}

void HostAdView_Remove(int id)
{
    auto it = std::find_if(s_ads.views.begin(), s_ads.views.end(), [id](const HostAdView& v) { return v.id == id; });
    if (it == s_ads.views.end()) return;
    s_ads.views.erase(it);
    HostServices_Log("banner remove");
}

void HostAdView_RemoveAll()
{
    while (!s_ads.views.empty()) HostAdView_Remove(s_ads.views.front().id);
}

const HostAdView* HostAdView_Find(int id)
{
    return Find(id);
}

const std::vector<HostAdView>& HostAdView_List()
{
    return s_ads.views;
}

// ---- The first library ----

void HostAds_LoadBanner(std::function<void(bool received)> done)
{
    // The banner setting is an error code, so received is true only when it is 0.
    Later(Delay(), [done] { done(g_HostServices.ads.banner == 0); });
}

void HostAds_LoadInterstitial(std::function<void(bool received, const std::string& error)> done)
{
    Later(Delay(), [done] {
        bool received = g_HostServices.ads.interstitial;
        // A failure carries a fixed error text and a success an empty one.
        done(received, received ? std::string() : std::string("No ad to show."));
    });
}

void HostAds_PresentInterstitial()
{
    HostServices_Log("interstitial show");
}

// ---- The second library ----

void HostAds_Initialise()
{
    s_ads.initialised = true;
}

bool HostAds_InterstitialReady()
{
    // Ready only after HostAds_Initialise; the setting is read on each call, so a change to it
    // takes effect at once.
    return s_ads.initialised && g_HostServices.ads.interstitial;
}

void HostAds_ShowInterstitial()
{
    if (HostAds_InterstitialReady()) HostServices_Log("interstitial show");
}

void HostAds_LoadNextBanner(std::function<void(int errorCode)> done)
{
    Later(Delay(), [done] { done(g_HostServices.ads.banner); });
}

void HostAds_PreloadVideo(std::function<void(bool loaded)> done)
{
    Later(Delay(), [done] {
        // The flag is set only at delivery, so HostAds_VideoReady stays false until this pump
        // runs.
        s_ads.videoReady = g_HostServices.ads.video;
        done(s_ads.videoReady);
    });
}

bool HostAds_VideoReady()
{
    return s_ads.videoReady;
}

void HostAds_SetUserId(const std::string& id)
{
    s_ads.userId = id;
}

const std::string& HostAds_UserId()
{
    return s_ads.userId;
}

void HostAds_ShowVideo(std::function<void(const HostAdsReward& reward)> check)
{
    HostServices_Log("video show");
    // This is one pump later than a load request made at the same moment would be answered.
    Later(Delay() + 1, [check] {
        const HostServicesAds& a = g_HostServices.ads;
        HostAdsReward r;
        // Currency and amount are filled only for Verified, and the error code only for Failed;
        // other fields keep their defaults.
        switch (a.reward) {
        case HostServicesAds::Verified:
            r.kind = HostAdsReward::Verified;
            r.currency = a.rewardCurrency;
            r.amount = a.rewardAmount;
            break;
        case HostServicesAds::Quota: r.kind = HostAdsReward::Quota; break;
        case HostServicesAds::Rejected: r.kind = HostAdsReward::Rejected; break;
        case HostServicesAds::Failed:
            r.kind = HostAdsReward::Failed;
            r.errorCode = a.rewardCode;
            break;
        }
        check(r);
    });
}

void HostAds_Pump()
{
    ++s_ads.pumps;
    // An answer may ask for more: take the due ones first.
    std::vector<std::function<void()>> due;
    while (!s_ads.answers.empty() && s_ads.answers.front().due <= s_ads.pumps) {
        due.push_back(std::move(s_ads.answers.front().deliver));
        // Every due entry leaves the queue before any runs. An answer queued by a callback is due
        // at least one pump later, so it waits for a later pump.
        s_ads.answers.erase(s_ads.answers.begin());
    }
    for (auto& deliver : due) deliver();
}

bool HostAds_Pending()
{
    // True while any answer is queued, even one not yet due.
    return !s_ads.answers.empty();
}

// ---- The video library's delegate ----

void HostAds_SetVideoDelegate(IHostAdsVideoDelegate* delegate)
{
    s_ads.videoDelegate = delegate;
}

void HostAds_ScriptVideo(int callback, const std::string& zone, const std::string& currency, int amount,
                         const std::string& reason)
{
    IHostAdsVideoDelegate* d = s_ads.videoDelegate;
    if (d == nullptr) return;
    // Unknown callback numbers are ignored; currency, amount and reason reach only
    // CurrencyNotAwarded.
    switch (callback) {
    case kHostVideoTakeoverBegin: d->TakeoverBegan(zone); break;
    case kHostVideoTakeoverEnd: d->TakeoverEnded(zone); break;
    case kHostVideoNotServed: d->VideoNotServed(zone); break;
    case kHostVideoNotAwarded: d->CurrencyNotAwarded(zone, currency, amount, reason); break;
    case kHostVideoReady: d->VideosReady(zone); break;
    case kHostVideoNotReady: d->VideosNotReady(zone); break;
    case kHostVideoNoFill: d->NoVideoFill(zone); break;
    default: break;
    }
}

void HostAds_Reset()
{
    // Also restarts view ids at 1 and the pump count at 0.
    s_ads = AdsState{};
}
