// Ads: the platform end of the ad built-ins. The runner shows no ad itself:
// every request is offered to the extension objects (Extension_Objects.h)
// and then passed to the application delegate's ad methods, which do
// nothing more here. Each request is also written to the services log
// ("ads enable X Y SLOT", "ads disable SLOT", "ads move X Y SLOT",
// "ads event TEXT", "ads preload TEXT").
//
// The runner keeps the provider code, fixed once per run from the options
// "VXAdvertisingProvider" and "VXAdvertisingKey", and the takeover flag of
// a full-screen video ad. Positions are window pixels. Main thread only.
#pragma once

#include "Extension/Extension_Objects.h"

enum AdProvider {
    kAdProviderNone = 0,
    kAdProviderAdMob = 1,
    kAdProviderMoPub = 2,
    kAdProviderIAds = 3,
    kAdProviderMillennial = 4,
    kAdProviderAdColony = 5,
    kAdProviderPlayHaven = 6,
};

struct AdsState {
    int providerCode = kAdProviderNone;
    bool providerFixed = false;
    bool takeoverActive = false;  // a full-screen video ad has the screen
};

extern AdsState g_Ads;
// A full-screen video ad has the screen (the shell hears of it).
inline void Ads_SetTakeoverActive(bool on) { g_Ads.takeoverActive = on; }

// The provider back to unfixed, no takeover.
void Ads_Reset();

// How the provider options are read (the platform's GetIOSOption); until
// set, no option is found.
void Ads_SetOptionLookup(ExtensionOptionLookup lookup);

void Ads_Enable(int x, int y, int slot);
void Ads_Disable(int slot);
void Ads_Move(int x, int y, int slot);
// The slot's ad size in window pixels: the first extension object's answer
// above 0, else 0.
int Ads_GetDisplayWidth(int slot);
int Ads_GetDisplayHeight(int slot);
void Ads_SendEvent(const char* text);
void Ads_SendPreload(const char* text);
// True exactly for the provider code 6.
bool Ads_InterstitialAvailable();
// Shows nothing: false.
bool Ads_InterstitialDisplay();
bool Ads_EngagementAvailable();
void Ads_EngagementLaunch();
void Ads_Setup();
// True while a takeover lasts under the provider code 5.
bool Ads_TakeoverActive();
