/*
 * Plays named haptic feedback through the runtime's haptics system, asking the player's switch
 * before each one. Six of the kinds share one helper, while the medium impact also raises its own
 * amplitude on each play. The amplitudes recorded at start are the way back from that growth, so
 * start has to run before ResetVibrations is of use.
 */
#include "settings/vibration_manager.h"

#include <climits>

#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/haptics/haptics.h"
#include "settings/user_config.h"

namespace lifespan {
namespace {

// Kept per runtime rather than per instance, so the static methods can reach the snapshot without
// a manager object.
struct VibrationManagerStatics {
  int mediumAmplitudeAtStart = 0;
  int lightAmplitudeAtStart = 0;
  int heavyAmplitudeAtStart = 0;
};

constexpr int kMediumStep = 15;

// Feedback played by the engine's own players (walls, pick-ups) follows the same switch.
[[maybe_unused]] const bool g_gateInstalled = (Haptics::setGate(&VibrationManager::VibrationEnabled), true);

VibrationManagerStatics& statics() { return Runtime::current().statics<VibrationManagerStatics>(); }
Haptics& haptics() { return Runtime::current().system<Haptics>(); }

// The setting is tested first, so with vibration off the haptics system is not even looked up.
void playIfEnabled(HapticKind kind) {
  if (VibrationManager::VibrationEnabled()) haptics().play(kind);
}

}  // namespace

int& VibrationManager::mediumAmplitudeAtStart() { return statics().mediumAmplitudeAtStart; }
int& VibrationManager::lightAmplitudeAtStart() { return statics().lightAmplitudeAtStart; }
int& VibrationManager::heavyAmplitudeAtStart() { return statics().heavyAmplitudeAtStart; }

// A manager that starts later in the same runtime replaces the snapshot with the amplitudes of
// that moment, including any growth not yet reset.
void VibrationManager::start() {
  Haptics& h = haptics();
  mediumAmplitudeAtStart() = h.mediumAmplitude();
  lightAmplitudeAtStart() = h.lightAmplitude();
  heavyAmplitudeAtStart() = h.heavyAmplitude();
}

void VibrationManager::VibrateLight() { playIfEnabled(HapticKind::LightImpact); }

void VibrationManager::VibrateMedium() {
  // Tested here instead of through playIfEnabled, because the amplitude must not grow while the
  // switch is off.
  if (!VibrationEnabled()) return;
  Haptics& h = haptics();
  // Nothing bounds the growth, so it stops at INT_MAX instead of wrapping around.
  const int medium = h.mediumAmplitude();
  // The limit is lowered by the step so that the test itself cannot overflow: at 2147483640 the
  // value exceeds 2147483632 and becomes INT_MAX, while 100 simply becomes 115.
  h.setMediumAmplitude(medium > INT_MAX - kMediumStep ? INT_MAX : medium + kMediumStep);
  h.play(HapticKind::MediumImpact);
}

void VibrationManager::VibrateHeavy() { playIfEnabled(HapticKind::HeavyImpact); }
void VibrationManager::VibrateSuccess() { playIfEnabled(HapticKind::Success); }
void VibrationManager::VibrateWarning() { playIfEnabled(HapticKind::Warning); }
void VibrationManager::VibrateFailure() { playIfEnabled(HapticKind::Failure); }
void VibrationManager::VibrateSelection() { playIfEnabled(HapticKind::Selection); }

bool VibrationManager::VibrationEnabled() { return UserConfig::Vibration(); }

// A constant answer: no device is asked, and the play methods here do not consult it.
bool VibrationManager::HapticsSupported() { return true; }

// Runs whatever the Vibration setting is, since it plays nothing. Before any manager has started,
// the snapshot is 0 and all three amplitudes would be set to 0.
void VibrationManager::ResetVibrations() {
  Haptics& h = haptics();
  h.setMediumAmplitude(mediumAmplitudeAtStart());
  h.setLightAmplitude(lightAmplitudeAtStart());
  h.setHeavyAmplitude(heavyAmplitudeAtStart());
}

void VibrationManager::bind(ClassBuilder<VibrationManager>& b) {
  // Read-only: the snapshot is taken at start, not authored in scenes.
  using V = VibrationManager;
  b.property("mediumAmplitudeAtStart", &V::mediumAmplitudeAtStart)
      .property("lightAmplitudeAtStart", &V::lightAmplitudeAtStart)
      .property("heavyAmplitudeAtStart", &V::heavyAmplitudeAtStart)
      .op("VibrateLight", &V::VibrateLight)
      .op("VibrateMedium", &V::VibrateMedium)
      .op("VibrateHeavy", &V::VibrateHeavy)
      .op("VibrateSuccess", &V::VibrateSuccess)
      .op("VibrateWarning", &V::VibrateWarning)
      .op("VibrateFailure", &V::VibrateFailure)
      .op("VibrateSelection", &V::VibrateSelection)
      .op("VibrationEnabled", &V::VibrationEnabled)
      .op("HapticsSupported", &V::HapticsSupported)
      .op("ResetVibrations", &V::ResetVibrations);
}

LIFESPAN_COMPONENT(VibrationManager)

}  // namespace lifespan
