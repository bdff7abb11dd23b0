#pragma once
// Makes the player's settings act on the engine: battery saver halves the frame rate
// (the simulation's fixed step keeps a run the same at either), and the quality choice
// sets what the renderer spends. One instance in the scene applies them at start and
// again whenever a setting changes.
#include "platform/core/event.h"
#include "platform/core/registry_fwd.h"

namespace lifespan {

class SettingsEffects : public Component {
 public:
  static constexpr int kFrameRate = 60;
  static constexpr int kBatterySaverFrameRate = 30;

  // Raised after the settings screen changes a setting.
  static Event<>& OnSettingsChanged();
  // Puts the stored settings into force now.
  static void Apply();

  static void bind(ClassBuilder<SettingsEffects>& b);

 protected:
  void start() override;
};

}  // namespace lifespan
