#include "platform/haptics/controller_haptics.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>

#include "platform/core/log.h"

namespace lifespan {
namespace {

constexpr int64_t kMotorMax = 0xFFFF;
constexpr const char* kNoControllerLine = "haptics: no game controller connected; haptic feedback is off";

uint16_t strengthFor(int amplitude) {
  // Widened first: amplitudes grow without bound and INT_MAX * 257 overflows an int.
  int64_t scaled = int64_t(amplitude) * kMotorMax / kAmplitudeMax;
  return uint16_t(std::clamp<int64_t>(scaled, 0, kMotorMax));
}

}  // namespace

Rumble rumbleFor(HapticKind kind, std::optional<int> amplitude) {
  const uint16_t s = strengthFor(amplitude.value_or(kAmplitudeMax));
  // Light taps use the small high-frequency motor alone; heavier ones add the big one.
  switch (kind) {
    case HapticKind::LightImpact: return {0, s, 40};
    case HapticKind::MediumImpact: return {uint16_t(s / 2), s, 60};
    case HapticKind::HeavyImpact: return {s, s, 80};
    case HapticKind::Success: return {0x4000, 0xC000, 120};
    case HapticKind::Warning: return {0x8000, 0x8000, 150};
    case HapticKind::Failure: return {0xFFFF, 0x8000, 250};
    case HapticKind::Selection: return {0, 0x3000, 20};
  }
  return {};
}

ControllerHaptics::ControllerHaptics() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    reportOff(std::string("haptics: game controllers unavailable (") + SDL_GetError() +
              "); haptic feedback is off");
    return;
  }
  sdlReady_ = true;
  ensureController();
}

ControllerHaptics::~ControllerHaptics() {
  if (controller_) SDL_GameControllerClose(controller_);
  if (sdlReady_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void ControllerHaptics::play(HapticKind kind, std::optional<int> amplitude) {
  if (!ensureController()) return;
  Rumble r = rumbleFor(kind, amplitude);
  // Both motors at zero would stop a rumble in progress rather than play a silent one.
  if (r.low == 0 && r.high == 0) return;
  if (SDL_GameControllerRumble(controller_, r.low, r.high, r.durationMs) != 0)
    Log::warning(std::string("haptics: rumble failed: ") + SDL_GetError());
}

bool ControllerHaptics::ensureController() {
  if (!sdlReady_) return false;
  if (controller_ && SDL_GameControllerGetAttached(controller_)) return true;
  if (controller_) {
    SDL_GameControllerClose(controller_);
    controller_ = nullptr;
  }
  SDL_GameControllerUpdate();  // notices controllers plugged in since the last look
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    SDL_GameController* c = SDL_GameControllerOpen(i);
    if (!c) continue;
    if (!SDL_GameControllerHasRumble(c)) {
      SDL_GameControllerClose(c);
      continue;
    }
    controller_ = c;
    reportedOff_ = false;
    const char* label = SDL_GameControllerName(c);
    Log::info(std::string("haptics: rumble on game controller \"") + (label ? label : "unnamed") + "\"");
    return true;
  }
  reportOff(kNoControllerLine);
  return false;
}

void ControllerHaptics::reportOff(const std::string& why) {
  // Once per stretch without a controller: every play would otherwise repeat it.
  if (reportedOff_) return;
  reportedOff_ = true;
  Log::info(why);
}

void useDesktopHaptics(Runtime& rt) { rt.system<Haptics>().emplaceBackend<ControllerHaptics>(); }

}  // namespace lifespan
