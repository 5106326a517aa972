// The runner's two ad extension classes, over the simulated ad libraries
// (host/HostAds.h). Game code drives them through platform-native
// extension functions of a package naming the class; they answer none of
// the ad selectors the runner offers.
//
// GoogleMobileAdsExt: one banner at a time (sizes 1 to 5: 320 x 50,
// 300 x 250, 468 x 60, 728 x 90, 120 x 600 points) placed in window pixels,
// and an interstitial; load results are Social events (70) {"type":
// "banner_load", "loaded", "width", "height"} and {"type":
// "interstitial_load", "loaded"}.
//
// AppLovinManager (with its banner and rewarded-video companions, made by
// AL_Initialize): a banner re-requested on every show and move, an
// interstitial, and a rewarded video whose reward checks are Social events
// {"type": "AppLovin", "message": "verified" | "failed" | "rejected", ...}.
//
// Positions convert between window pixels and the main view's points
// (the drawable's size over the content scale); a window or view without
// size leaves a banner where it is.
#pragma once

// Adds both classes to the class registry (host/HostClasses.h), unless a
// class of the name is there already.
void AdExtensions_Register();
// The GoogleMobileAdsExt settings shared by its objects back to the start
// (tests).
void AdExtensions_Reset();
