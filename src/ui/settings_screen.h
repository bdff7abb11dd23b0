#pragma once
// Opens and closes the settings screen over whatever shows (the title screen, a pause
// screen). The game's time stands still while it is open and resumes at the pace it
// had; the screen itself fades in and out on unscaled time.
#include "platform/core/registry_fwd.h"
#include "ui/ui_panel.h"

namespace lifespan {

class SettingsScreen : public Component {
 public:
  Ref<UIPanel> panel;

  bool isOpen() const { return open_; }
  void Open();
  // The Back button (and the Escape key): hides the screen and gives the time its
  // pace back.
  void Close();

  static void bind(ClassBuilder<SettingsScreen>& b);

 protected:
  void update() override;
  void onDisable() override;

 private:
  bool open_ = false;
  float timeScaleBefore_ = 1;
};

}  // namespace lifespan
