#pragma once
// The game's only door to haptics: each named feedback plays only while the player's
// Vibration setting is on. All members are class-level; an instance in the scene is
// needed only to snapshot the amplitudes at start, so they can be put back later.
#include "platform/core/registry_fwd.h"

namespace lifespan {

class VibrationManager : public Component {
 public:
  // ---- class-level state, per runtime; 0 until a manager has started
  static int& mediumAmplitudeAtStart();
  static int& lightAmplitudeAtStart();
  static int& heavyAmplitudeAtStart();

  static void VibrateLight();
  // Raises the medium amplitude by 15 before playing, so repeated calls grow stronger.
  static void VibrateMedium();
  static void VibrateHeavy();
  static void VibrateSuccess();
  static void VibrateWarning();
  static void VibrateFailure();
  static void VibrateSelection();
  // The player's Vibration setting, read afresh on every call.
  static bool VibrationEnabled();
  static bool HapticsSupported();
  // Writes the amplitudes snapshot at start back: medium, then light, then heavy.
  static void ResetVibrations();

  static void bind(ClassBuilder<VibrationManager>& b);

 protected:
  void start() override;
};

}  // namespace lifespan
