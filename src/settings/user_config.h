#pragma once
// The player's persisted preferences. Every read goes to the key-value store and every
// write straight back to it; booleans are stored as 1/0 and read as true only for
// exactly 1. All members are class-level, so no instance is needed; the component form
// exists for scenes that declare it and for the headless driver.
#include <string_view>

#include "platform/core/registry_fwd.h"

namespace lifespan {

class UserConfig : public Component {
 public:
  static constexpr std::string_view Key_NoAds = "UserConfig_NoAds";
  static constexpr std::string_view Key_SoundFX = "UserConfig_SoundFX";
  static constexpr std::string_view Key_AmbiantSound = "UserConfig_AmbiantSound";
  static constexpr std::string_view Key_AutoConnectFacebook = "UserConfig_AutoConnectFacebook";
  static constexpr std::string_view Key_Vibration = "UserConfig_Vibration";
  static constexpr std::string_view Key_Notifications = "UserConfig_Notifications";
  static constexpr std::string_view Key_GamepadButtons = "UserConfig_GamepadButtons";
  // The extra "c" is in every save made so far, so it stays.
  static constexpr std::string_view Key_BatterySaver = "UsercConfig_BatterySaver";
  static constexpr std::string_view Key_LeftHanded = "UserConfig_LeftHanded";
  static constexpr std::string_view Key_EasyMode = "UserConfig_EasyMode";
  static constexpr std::string_view Key_QualityLevel = "UserConfig_QualityLevel";
  static constexpr std::string_view Key_ShowControls = "UserConfig_ShowControls";
  // Reserved: no setting reads or writes these yet.
  static constexpr std::string_view Key_SoundFXVolume = "UserConfig_SoundFXVolume";
  static constexpr std::string_view Key_BackgroundMusicVolume = "UserConfig_BackgroundMusicVolume";

  // ---- properties (get and set)
  static bool NoAds();
  // Also saves the store at once: a bought entitlement must never be lost.
  static void setNoAds(bool value);
  static bool EasyMode();
  static void setEasyMode(bool value);
  static bool LeftHanded();
  static void setLeftHanded(bool value);
  static bool BatterySaver();
  static void setBatterySaver(bool value);
  static bool ShowControls();
  static void setShowControls(bool value);
  // Stored unchanged, with no range check.
  static int QualityLevel();
  static void setQualityLevel(int value);

  // ---- properties read here, written by the setter methods below
  // Cached: read from the store on first use and after each SetGamepadButtons only.
  static bool GamepadButtons();
  static bool SoundFX();
  static bool AmbiantSound();
  static bool AutoConnectFacebook();
  static bool Vibration();
  static bool Notifications();

  static void SetSoundFX(bool isON);
  static void SetAmbiantSound(bool isON);
  static void SetFacebookAutoLogin(bool isON);
  static void SetVibration(bool isON);
  static void SetNotification(bool isON);
  static void SetShowControls(bool isON);
  static void SetGamepadButtons(bool isON);

  // ---- class-level state, per runtime
  // True when the cached gamepad flag must be reloaded; true in a fresh program.
  static bool& modifiedGamepadSetting();
  static bool& cacheGamepadButtons();

  static void bind(ClassBuilder<UserConfig>& b);
};

}  // namespace lifespan
