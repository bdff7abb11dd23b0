/*
 * Both controls follow one cycle: a press stores the new value and raises OnSettingsChanged, and
 * the listeners added in awake repaint from the store. The controls keep no copy of the value, so
 * several showing the same setting agree. Enabling repaints too. Toggles reach their setting by
 * name through a table of getters and setters.
 */
#include "settings/setting_toggle.h"

#include <array>

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "settings/quality_level.h"
#include "settings/settings_effects.h"
#include "settings/user_config.h"

namespace lifespan {
namespace {

struct Switch {
  const char* name;
  bool (*get)();
  void (*set)(bool);
};

// The names are what the `setting` field must hold; a new on/off setting needs a row here to be
// reachable from a toggle.
constexpr std::array kSwitches{
    Switch{"SoundFX", &UserConfig::SoundFX, &UserConfig::SetSoundFX},
    Switch{"AmbiantSound", &UserConfig::AmbiantSound, &UserConfig::SetAmbiantSound},
    Switch{"Vibration", &UserConfig::Vibration, &UserConfig::SetVibration},
    Switch{"LeftHanded", &UserConfig::LeftHanded, &UserConfig::setLeftHanded},
    Switch{"BatterySaver", &UserConfig::BatterySaver, &UserConfig::setBatterySaver},
};

// The match is exact, case included. The result points into the static table, so it stays valid;
// null means an unknown name.
const Switch* findSwitch(const std::string& name) {
  for (const Switch& s : kSwitches)
    if (name == s.name) return &s;
  return nullptr;
}

}  // namespace

bool SettingToggle::IsOn() const {
  const Switch* s = findSwitch(setting);
  if (!s) {
    Log::error("SettingToggle: unknown setting '" + setting + "'");
    return false;
  }
  return s->get();
}

void SettingToggle::Toggle() {
  const Switch* s = findSwitch(setting);
  if (!s) {
    Log::error("SettingToggle: unknown setting '" + setting + "'");
    return;
  }
  // Stored before the event is raised, since the listeners read the value back from UserConfig.
  s->set(!s->get());
  // Every control showing a setting refreshes through the event, this one included.
  SettingsEffects::OnSettingsChanged().raise();
}

void SettingToggle::Refresh() {
  const Switch* s = findSwitch(setting);
  // Silent, because awake has already logged the unknown name and this runs again on every change.
  if (!s) return;
  bool on = s->get();
  // The text and the image are each optional, so a toggle can show its state with either one
  // alone.
  if (Text* t = stateText.get()) t->setText(on ? "On" : "Off");
  if (Image* i = switchImage.get()) i->color = on ? onColor : offColor;
}

void SettingToggle::onEnable() { Refresh(); }

// From creation, so a change made before the first frame (a press in the frame the
// screen opens) shows too.
void SettingToggle::awake() {
  if (!findSwitch(setting)) Log::error("SettingToggle: unknown setting '" + setting + "'");
  listen(SettingsEffects::OnSettingsChanged(), [this] { Refresh(); });
}

void SettingToggle::bind(ClassBuilder<SettingToggle>& b) {
  b.field("setting", &SettingToggle::setting)
      .field("stateText", &SettingToggle::stateText)
      .field("switchImage", &SettingToggle::switchImage)
      .field("onColor", &SettingToggle::onColor)
      .field("offColor", &SettingToggle::offColor)
      .property("IsOn", &SettingToggle::IsOn)
      .op("Toggle", &SettingToggle::Toggle)
      .op("Refresh", &SettingToggle::Refresh);
}

LIFESPAN_COMPONENT(SettingToggle)

bool QualityButton::IsSelected() const {
  // Both sides are reduced to a choice first, so a stored 0 still selects the button with level 1,
  // and a stored 5 the one with level 3.
  return qualityChoiceOf(UserConfig::QualityLevel()) == qualityChoiceOf(level);
}

void QualityButton::Choose() {
  // The button's level is handed over as it is, without being reduced to a choice.
  UserConfig::setQualityLevel(level);
  SettingsEffects::OnSettingsChanged().raise();
}

void QualityButton::Refresh() {
  if (Image* i = background.get()) i->color = IsSelected() ? selectedColor : normalColor;
}

void QualityButton::onEnable() { Refresh(); }

// Only subscribes; the first paint comes from onEnable.
void QualityButton::awake() { listen(SettingsEffects::OnSettingsChanged(), [this] { Refresh(); }); }

void QualityButton::bind(ClassBuilder<QualityButton>& b) {
  b.field("level", &QualityButton::level)
      .field("background", &QualityButton::background)
      .field("selectedColor", &QualityButton::selectedColor)
      .field("normalColor", &QualityButton::normalColor)
      .property("IsSelected", &QualityButton::IsSelected)
      .op("Choose", &QualityButton::Choose)
      .op("Refresh", &QualityButton::Refresh);
}

LIFESPAN_COMPONENT(QualityButton)

}  // namespace lifespan
