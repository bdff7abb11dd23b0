/*
 * Plays haptics in a browser by turning each request into a list of on and off times. play() gets
 * the list from vibrationFor() and passes its storage to a JavaScript function, which copies the
 * numbers out of the WebAssembly heap and answers whether it could hand them on. useWebHaptics()
 * installs this backend in the runtime's Haptics system.
 */
#include "platform/haptics/vibration_haptics.h"

#include <emscripten.h>

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/runtime.h"

namespace lifespan {

namespace {

// 1 when the pattern was handed to the browser, 0 when it has no vibration.
EM_JS(int, web_vibrate, (const int* pattern, int count), {
  if (typeof navigator === 'undefined' || typeof navigator.vibrate !== 'function') return 0;
  var p = [];
  for (var i = 0; i < count; ++i) p.push(HEAP32[(pattern >> 2) + i]);
  try { navigator.vibrate(p); } catch (e) { return 0; }
  return 1;
});

class VibrationHaptics final : public HapticsBackend {
 public:
  void play(HapticKind kind, std::optional<int> amplitude) override {
    std::vector<int> pattern = vibrationFor(kind, amplitude);
    // The pattern is sent on each call, even after a failed one; just the message is held to once
    // per backend.
    if (web_vibrate(pattern.data(), int(pattern.size())) == 0 && !reportedOff_) {
      reportedOff_ = true;
      Log::info("haptics: this browser has no vibration; haptic feedback is off");
    }
  }
  std::string name() const override { return "vibration"; }

 private:
  bool reportedOff_ = false;
};

}  // namespace

std::vector<int> vibrationFor(HapticKind kind, std::optional<int> amplitude) {
  // A missing amplitude counts as full strength. Below, the multiplication comes before the
  // integer division, which would otherwise give 0 for anything under the maximum; at amplitude 0
  // a LightImpact still lasts 5 ms.
  const int a = std::clamp(amplitude.value_or(kAmplitudeMax), 0, kAmplitudeMax);
  switch (kind) {
    case HapticKind::LightImpact: return {std::max(5, 15 * a / kAmplitudeMax)};
    case HapticKind::MediumImpact: return {std::max(10, 30 * a / kAmplitudeMax)};
    case HapticKind::HeavyImpact: return {std::max(20, 50 * a / kAmplitudeMax)};
    case HapticKind::Success: return {30, 60, 30};
    case HapticKind::Warning: return {60, 80, 60};
    case HapticKind::Failure: return {100, 60, 100, 60, 100};
    case HapticKind::Selection: return {8};
  }
  return {};
}

void useWebHaptics(Runtime& rt) { rt.system<Haptics>().emplaceBackend<VibrationHaptics>(); }

}  // namespace lifespan
