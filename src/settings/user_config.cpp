#include "settings/user_config.h"

#include "platform/core/runtime.h"
#include "platform/store/key_value_store.h"

namespace lifespan {
namespace {

struct UserConfigStatics {
  bool modifiedGamepadSetting = true;
  bool cacheGamepadButtons = false;
};

KeyValueStore& store() { return Runtime::current().store(); }

bool readFlag(std::string_view key, bool defaultValue) { return store().getInt(key, defaultValue ? 1 : 0) == 1; }

void writeFlag(std::string_view key, bool value) { store().setInt(key, value ? 1 : 0); }

}  // namespace

bool& UserConfig::modifiedGamepadSetting() {
  return Runtime::current().statics<UserConfigStatics>().modifiedGamepadSetting;
}

bool& UserConfig::cacheGamepadButtons() { return Runtime::current().statics<UserConfigStatics>().cacheGamepadButtons; }

bool UserConfig::NoAds() { return readFlag(Key_NoAds, false); }
void UserConfig::setNoAds(bool value) {
  writeFlag(Key_NoAds, value);
  store().save();
}

bool UserConfig::EasyMode() { return readFlag(Key_EasyMode, false); }
void UserConfig::setEasyMode(bool value) { writeFlag(Key_EasyMode, value); }

bool UserConfig::LeftHanded() { return readFlag(Key_LeftHanded, false); }
void UserConfig::setLeftHanded(bool value) { writeFlag(Key_LeftHanded, value); }

bool UserConfig::BatterySaver() { return readFlag(Key_BatterySaver, false); }
void UserConfig::setBatterySaver(bool value) { writeFlag(Key_BatterySaver, value); }

bool UserConfig::ShowControls() { return readFlag(Key_ShowControls, true); }
void UserConfig::setShowControls(bool value) { writeFlag(Key_ShowControls, value); }
void UserConfig::SetShowControls(bool isON) { writeFlag(Key_ShowControls, isON); }

int UserConfig::QualityLevel() { return store().getInt(Key_QualityLevel, 3); }
void UserConfig::setQualityLevel(int value) { store().setInt(Key_QualityLevel, value); }

bool UserConfig::GamepadButtons() {
  if (modifiedGamepadSetting()) {
    cacheGamepadButtons() = readFlag(Key_GamepadButtons, false);
    modifiedGamepadSetting() = false;
  }
  return cacheGamepadButtons();
}
void UserConfig::SetGamepadButtons(bool isON) {
  modifiedGamepadSetting() = true;
  writeFlag(Key_GamepadButtons, isON);
}

bool UserConfig::SoundFX() { return readFlag(Key_SoundFX, true); }
void UserConfig::SetSoundFX(bool isON) { writeFlag(Key_SoundFX, isON); }

bool UserConfig::AmbiantSound() { return readFlag(Key_AmbiantSound, true); }
void UserConfig::SetAmbiantSound(bool isON) { writeFlag(Key_AmbiantSound, isON); }

bool UserConfig::AutoConnectFacebook() { return readFlag(Key_AutoConnectFacebook, false); }
void UserConfig::SetFacebookAutoLogin(bool isON) { writeFlag(Key_AutoConnectFacebook, isON); }

bool UserConfig::Vibration() { return readFlag(Key_Vibration, true); }
void UserConfig::SetVibration(bool isON) { writeFlag(Key_Vibration, isON); }

bool UserConfig::Notifications() { return readFlag(Key_Notifications, false); }
void UserConfig::SetNotification(bool isON) { writeFlag(Key_Notifications, isON); }

void UserConfig::bind(ClassBuilder<UserConfig>& b) {
  // Read-only properties: a scene file or a copied object must never overwrite the
  // player's saved settings. Writes go through the operations.
  using U = UserConfig;
  b.property("NoAds", [](const U&) { return NoAds(); })
      .property("EasyMode", [](const U&) { return EasyMode(); })
      .property("LeftHanded", [](const U&) { return LeftHanded(); })
      .property("BatterySaver", [](const U&) { return BatterySaver(); })
      .property("ShowControls", [](const U&) { return ShowControls(); })
      .property("QualityLevel", [](const U&) { return QualityLevel(); })
      .property("GamepadButtons", [](const U&) { return GamepadButtons(); })
      .property("SoundFX", [](const U&) { return SoundFX(); })
      .property("AmbiantSound", [](const U&) { return AmbiantSound(); })
      .property("AutoConnectFacebook", [](const U&) { return AutoConnectFacebook(); })
      .property("Vibration", [](const U&) { return Vibration(); })
      .property("Notifications", [](const U&) { return Notifications(); })
      .op("setNoAds", [](U&, bool v) { setNoAds(v); })
      .op("setEasyMode", [](U&, bool v) { setEasyMode(v); })
      .op("setLeftHanded", [](U&, bool v) { setLeftHanded(v); })
      .op("setBatterySaver", [](U&, bool v) { setBatterySaver(v); })
      .op("setShowControls", [](U&, bool v) { setShowControls(v); })
      .op("setQualityLevel", [](U&, int v) { setQualityLevel(v); })
      .op("SetSoundFX", [](U&, bool isON) { SetSoundFX(isON); })
      .op("SetAmbiantSound", [](U&, bool isON) { SetAmbiantSound(isON); })
      .op("SetFacebookAutoLogin", [](U&, bool isON) { SetFacebookAutoLogin(isON); })
      .op("SetVibration", [](U&, bool isON) { SetVibration(isON); })
      .op("SetNotification", [](U&, bool isON) { SetNotification(isON); })
      .op("SetShowControls", [](U&, bool isON) { SetShowControls(isON); })
      .op("SetGamepadButtons", [](U&, bool isON) { SetGamepadButtons(isON); });
}

LIFESPAN_COMPONENT(UserConfig)

}  // namespace lifespan
