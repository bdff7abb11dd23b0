#pragma once
// The controls of the settings screen. A toggle flips one on/off setting and shows its
// state; a quality button picks one of the three quality choices and shows whether it
// is the one in force. Both write through UserConfig and raise
// SettingsEffects::OnSettingsChanged, so what depends on a setting follows at once.
#include <string>

#include "platform/core/registry_fwd.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace lifespan {

class SettingToggle : public Component {
 public:
  // "SoundFX", "AmbiantSound", "Vibration", "LeftHanded" or "BatterySaver".
  std::string setting;
  Ref<Text> stateText;     // "On" / "Off"
  Ref<Image> switchImage;  // takes onColor / offColor
  Color onColor{0.184f, 0.749f, 0.443f, 1};
  Color offColor{0.541f, 0.561f, 0.6f, 1};

  // The setting's value now; false (with an error logged) for an unknown setting.
  bool IsOn() const;
  void Toggle();
  void Refresh();

  static void bind(ClassBuilder<SettingToggle>& b);

 protected:
  void awake() override;
  void onEnable() override;
};

class QualityButton : public Component {
 public:
  int level = 3;  // the QualityLevel stored when chosen: 1 low, 2 medium, 3 high
  Ref<Image> background;
  Color selectedColor{1, 0.824f, 0.247f, 1};
  Color normalColor{1, 1, 1, 1};

  // Whether the stored level reads as this button's choice.
  bool IsSelected() const;
  void Choose();
  void Refresh();

  static void bind(ClassBuilder<QualityButton>& b);

 protected:
  void awake() override;
  void onEnable() override;
};

}  // namespace lifespan
