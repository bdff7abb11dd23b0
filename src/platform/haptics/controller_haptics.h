#pragma once
// The desktop backend: haptics as a short rumble of a connected game controller.
// Uses only SDL's game-controller subsystem, so it needs no window or display.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/haptics/haptics.h"

struct _SDL_GameController;

namespace lifespan {

// One rumble: strengths of the low- and high-frequency motors and how long it lasts.
struct Rumble {
  uint16_t low = 0;
  uint16_t high = 0;
  uint32_t durationMs = 0;
  bool operator==(const Rumble&) const = default;
};

// How a kind feels on a controller. Impact strength follows the amplitude, scaled so
// kAmplitudeMax is full strength and clamped to the motors' range.
Rumble rumbleFor(HapticKind kind, std::optional<int> amplitude);

class ControllerHaptics final : public HapticsBackend {
 public:
  // Starts SDL's game-controller subsystem and opens the first controller. Without
  // one (or without SDL) it logs one information line and plays nothing.
  ControllerHaptics();
  ~ControllerHaptics() override;
  ControllerHaptics(const ControllerHaptics&) = delete;
  ControllerHaptics& operator=(const ControllerHaptics&) = delete;

  // A controller plugged in later is picked up by the next play.
  void play(HapticKind kind, std::optional<int> amplitude) override;
  std::string name() const override { return "controller"; }
  bool connected() const { return controller_ != nullptr; }

 private:
  // Keeps controller_ attached or opens the first controller found; logs the change.
  bool ensureController();
  void reportOff(const std::string& why);

  bool sdlReady_ = false;
  bool reportedOff_ = false;
  _SDL_GameController* controller_ = nullptr;
};

// Makes the desktop backend the runtime's haptics; the desktop front end calls it at
// start-up. Headless runs keep the silent default.
void useDesktopHaptics(Runtime& rt);

}  // namespace lifespan
