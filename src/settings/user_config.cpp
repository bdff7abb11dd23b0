/*
 * Reads and writes the player's preferences through the current runtime's key-value store, using
 * one pair of helpers for the on/off settings and plain integers for the quality level. Each
 * getter supplies the default for its own key, so nothing has to be written on a first run. The
 * gamepad flag alone keeps a copy in memory, guarded by a second flag that its setter raises and
 * its getter clears.
 */
#include "settings/user_config.h"

#include "platform/core/key_value_store.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"

namespace lifespan {
namespace {

struct UserConfigStatics {
  // Starts true so that the first GamepadButtons call loads the stored flag instead of returning
  // the initial false below.
  bool modifiedGamepadSetting = true;
  bool cacheGamepadButtons = false;
};

// Looked up on each call rather than kept, so settings follow whichever runtime is current.
KeyValueStore& store() { return Runtime::current().store(); }

// The default is turned into the same 1/0 form before the comparison, so a missing key passes
// through the same test as a stored one. A stored 2 reads as false even where the default is true.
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
  // No other setter here calls save; they only hand the value to the store.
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
// Does the same write as setShowControls. Both names are bound as operations, so both have to stay
// in step.
void UserConfig::SetShowControls(bool isON) { writeFlag(Key_ShowControls, isON); }

// A missing key gives 3. Since any integer may be stored, a caller has to cope with values outside
// its own range.
int UserConfig::QualityLevel() { return store().getInt(Key_QualityLevel, 3); }
void UserConfig::setQualityLevel(int value) { store().setInt(Key_QualityLevel, value); }

bool UserConfig::GamepadButtons() {
  // The reload happens once per raised flag. A write to this key that bypasses SetGamepadButtons
  // stays unseen until the flag is raised again.
  if (modifiedGamepadSetting()) {
    cacheGamepadButtons() = readFlag(Key_GamepadButtons, false);
    modifiedGamepadSetting() = false;
  }
  return cacheGamepadButtons();
}
void UserConfig::SetGamepadButtons(bool isON) {
  // Only marks the cached copy stale. The next GamepadButtons call then reads the value back from
  // the store, so the cache is filled in one place.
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
  // The names are strings that scenes and drivers look up, so renaming a method must leave its
  // string as it is.
  b.property("NoAds", &U::NoAds)
      .property("EasyMode", &U::EasyMode)
      .property("LeftHanded", &U::LeftHanded)
      .property("BatterySaver", &U::BatterySaver)
      .property("ShowControls", &U::ShowControls)
      .property("QualityLevel", &U::QualityLevel)
      .property("GamepadButtons", &U::GamepadButtons)
      .property("SoundFX", &U::SoundFX)
      .property("AmbiantSound", &U::AmbiantSound)
      .property("AutoConnectFacebook", &U::AutoConnectFacebook)
      .property("Vibration", &U::Vibration)
      .property("Notifications", &U::Notifications)
      .op("setNoAds", &U::setNoAds)
      .op("setEasyMode", &U::setEasyMode)
      .op("setLeftHanded", &U::setLeftHanded)
      .op("setBatterySaver", &U::setBatterySaver)
      .op("setShowControls", &U::setShowControls)
      .op("setQualityLevel", &U::setQualityLevel)
      .op("SetSoundFX", &U::SetSoundFX)
      .op("SetAmbiantSound", &U::SetAmbiantSound)
      .op("SetFacebookAutoLogin", &U::SetFacebookAutoLogin)
      .op("SetVibration", &U::SetVibration)
      .op("SetNotification", &U::SetNotification)
      .op("SetShowControls", &U::SetShowControls)
      .op("SetGamepadButtons", &U::SetGamepadButtons);
}

LIFESPAN_COMPONENT(UserConfig)

}  // namespace lifespan
