/*
 * Turns the ad built-ins into log lines and offers to the extension objects, with the delegate
 * methods as the last stage. The provider code is worked out on Ads_Enable by FixProvider, from
 * options read through the lookup set by Ads_SetOptionLookup, and stays in g_Ads until Ads_Reset.
 * The interstitial and takeover queries only read that code. Size queries take the first positive
 * extension answer and fall back to the delegate's 0.
 */
#include "Extension/Extension_Ads.h"

#include <string>

#include "Base/MemoryManager.h"
#include "host/HostServices.h"

AdsState g_Ads;

namespace {

ExtensionOptionLookup s_optionLookup = nullptr;

// The option's text; false when absent.
bool Option(const char* key, std::string* text)
{
    // A lookup that finds nothing and a lookup that was never set both read as absent; a found
    // value is copied and then released with MEM_FREE.
    char* value = s_optionLookup != nullptr ? s_optionLookup(key) : nullptr;
    if (value == nullptr) return false;
    *text = value;
    MEM_FREE(value);
    return true;
}

void FixProvider()
{
    std::string provider, key;
    // Without a provider option the code becomes AdMob and is fixed for the run.
    if (!Option("VXAdvertisingProvider", &provider)) {
        g_Ads.providerCode = kAdProviderAdMob;
        g_Ads.providerFixed = true;
        return;
    }
    bool iads = provider == "IADS";
    // IADS needs no key; any other provider name needs a non-empty key before the code is fixed.
    if (!iads && (!Option("VXAdvertisingKey", &key) || key.empty())) return;  // the next enable tries again
    static const struct {
        const char* name;
        int code;
    } kProviders[] = {
        {"ADMOB", kAdProviderAdMob},         {"PLAYHAVEN", kAdProviderPlayHaven},
        {"MOPUB", kAdProviderMoPub},         {"ADCOLONY", kAdProviderAdColony},
        {"MILLENNIAL MEDIA", kAdProviderMillennial},
    };
    // Names match exactly and by case, so an unknown or lower-case name such as "admob" fixes the
    // code as kAdProviderNone.
    g_Ads.providerCode = iads ? kAdProviderIAds : kAdProviderNone;
    for (const auto& p : kProviders) {
        if (provider == p.name) {
            g_Ads.providerCode = p.code;
            break;
        }
    }
    g_Ads.providerFixed = true;
}

HostArg Real(int value)
{
    HostArg a;
    a.real = value;
    return a;
}

// The first answer above 0 of the objects answering selector.
int SizeQuery(const char* selector, int slot)
{
    HostArg arg = Real(slot);
    int size = 0;
    Extension_Offer(selector, &arg, 1, [&size](const HostCallResult& answer) {
        if (!(answer.real > 0)) return false;
        // NaN and answers of 0 or less fail the test and leave the search going; a value is
        // truncated and capped, so 320.9 gives 320 and 1e12 gives 2147483647.
        size = answer.real >= 2147483647.0 ? 2147483647 : (int)answer.real;
        return true;
    });
    return size;
}

// ---- The application delegate's ad methods ----

void Delegate_DisableAds(int slot)
{
    HostArg arg = Real(slot);
    Extension_Offer("disable:", &arg, 1);
}

void Delegate_AdMove(int x, int y, int slot)
{
    HostArg args[3] = {Real(x), Real(y), Real(slot)};
    Extension_Offer("move:Y:Slot:", args, 3);
}

int Delegate_AdDisplaySize()
{
    return 0;
}

void Delegate_AdsEvent(const std::string&) {}
void Delegate_AdsPreload(const std::string&) {}

std::string Words(int a, int b, int c)
{
    return std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
}

}  // namespace

void Ads_Reset()
{
    g_Ads = AdsState{};
}

void Ads_SetOptionLookup(ExtensionOptionLookup lookup)
{
    s_optionLookup = lookup;
}

void Ads_Enable(int x, int y, int slot)
{
    HostServices_Log("ads enable " + Words(x, y, slot));
    HostArg args[3] = {Real(x), Real(y), Real(slot)};
    Extension_Offer("enable:Y:Slot:", args, 3);
    // Fixing runs after the offer, so the first enable's offer is made before the provider code is
    // known.
    if (!g_Ads.providerFixed) FixProvider();
}

void Ads_Disable(int slot)
{
    HostServices_Log("ads disable " + std::to_string(slot));
    Delegate_DisableAds(slot);
}

void Ads_Move(int x, int y, int slot)
{
    HostServices_Log("ads move " + Words(x, y, slot));
    Delegate_AdMove(x, y, slot);
}

int Ads_GetDisplayWidth(int slot)
{
    int size = SizeQuery("getAdDisplayWidth:", slot);
    return size > 0 ? size : Delegate_AdDisplaySize();
}

int Ads_GetDisplayHeight(int slot)
{
    int size = SizeQuery("getAdDisplayHeight:", slot);
    return size > 0 ? size : Delegate_AdDisplaySize();
}

void Ads_SendEvent(const char* text)
{
    std::string t = text != nullptr ? text : "";
    HostServices_Log("ads event " + t);
    HostArg arg;
    // arg.text points into t, which lives until this function returns and so outlasts the offer.
    arg.text = t.c_str();
    Extension_Offer("event:", &arg, 1);
    Delegate_AdsEvent(t);
}

void Ads_SendPreload(const char* text)
{
    std::string t = text != nullptr ? text : "";
    HostServices_Log("ads preload " + t);
    Delegate_AdsPreload(t);
}

bool Ads_InterstitialAvailable()
{
    return g_Ads.providerCode == kAdProviderPlayHaven;
}

bool Ads_InterstitialDisplay()
{
    return false;
}

bool Ads_EngagementAvailable()
{
    return true;
}

void Ads_EngagementLaunch() {}

void Ads_Setup() {}

bool Ads_TakeoverActive()
{
    return g_Ads.providerCode == kAdProviderAdColony && g_Ads.takeoverActive;
}
