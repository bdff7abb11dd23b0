#pragma once
// The ad account's credentials and ad-unit identifiers are configuration, never part
// of the program: each is a named setting, read from the environment variable
// LIFESPAN_<NAME> when set, else from the member NAME of "ads.json" in the data
// directory. Values are never logged in full (see maskSecret).
#include <string>
#include <string_view>

namespace lifespan {

class Runtime;

inline constexpr const char* kAdSettingsFileName = "ads.json";

// The setting's value, or "" when it is missing. A broken settings file is logged
// once per read and read as empty.
std::string adSetting(Runtime& rt, std::string_view name);

// The other outside services (the geolocation service, the privacy page, analytics,
// attribution, the social network) are set the same way, in "services.json".
inline constexpr const char* kServiceSettingsFileName = "services.json";
std::string serviceSetting(Runtime& rt, std::string_view name);

// The names the game scene's settings use.
inline constexpr const char* kAdSettingNames[] = {
    "AD_SDK_KEY",          "AD_ANDROID_INTERSTITIAL", "AD_ANDROID_REWARDED", "AD_ANDROID_BANNER",
    "AD_IOS_INTERSTITIAL", "AD_IOS_REWARDED",         "AD_IOS_BANNER"};

// For the desktop kit: when the data directory has no settings file and the
// environment names no SDK key, writes one with a fresh random key and ad-unit
// identifiers of the desktop sandbox (readable by the player only). True when
// settings exist afterwards.
bool ensureDesktopAdSettings(Runtime& rt);

}  // namespace lifespan
