#pragma once
// Haptic feedback: the kinds the game asks for, the backend that renders them on a
// device, and the per-runtime service that holds the backend and the impact amplitudes.
//
// The game reaches haptics only through Haptics (rt.system<Haptics>()); which device
// plays them is the backend's business. Every play is also appended to the event log,
// so headless runs can see what would have been felt.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/registry_fwd.h"
#include "platform/core/runtime.h"

namespace lifespan {

enum class HapticKind { LightImpact, MediumImpact, HeavyImpact, Success, Warning, Failure, Selection };
LIFESPAN_ENUM(HapticKind, {"LightImpact", 0}, {"MediumImpact", 1}, {"HeavyImpact", 2}, {"Success", 3},
              {"Warning", 4}, {"Failure", 5}, {"Selection", 6});

// Amplitudes are on a 0..255 scale (as on phones); kAmplitudeMax is full strength.
// Values outside it are accepted everywhere and clamped only where they meet hardware.
constexpr int kAmplitudeMax = 255;
constexpr int kDefaultLightAmplitude = 40;
constexpr int kDefaultMediumAmplitude = 120;
constexpr int kDefaultHeavyAmplitude = 255;

class HapticsBackend {
 public:
  virtual ~HapticsBackend() = default;
  // Renders one kind. `amplitude` is set for impact kinds (any int; the backend
  // clamps) and empty for the patterned kinds, which the backend shapes itself.
  virtual void play(HapticKind kind, std::optional<int> amplitude) = 0;
  // A short name for logs and diagnostics.
  virtual std::string name() const = 0;
};

// Plays nothing: headless runs and devices without haptics.
class NullHaptics final : public HapticsBackend {
 public:
  void play(HapticKind, std::optional<int>) override {}
  std::string name() const override { return "none"; }
};

// Keeps every play, in order, for tests and the driver.
class RecordingHaptics final : public HapticsBackend {
 public:
  struct Played {
    HapticKind kind;
    std::optional<int> amplitude;
    bool operator==(const Played&) const = default;
  };
  void play(HapticKind kind, std::optional<int> amplitude) override { played_.push_back({kind, amplitude}); }
  std::string name() const override { return "recording"; }
  const std::vector<Played>& played() const { return played_; }
  void clear() { played_.clear(); }

 private:
  std::vector<Played> played_;
};

class Haptics : public System {
 public:
  static constexpr int kOrder = 900;  // no per-frame work; the order is irrelevant
  // Starts with NullHaptics and the default amplitudes.
  explicit Haptics(Runtime& rt);

  // Replaces the backend; null means NullHaptics. The service owns it from here.
  void setBackend(std::unique_ptr<HapticsBackend> backend);
  // Installs a new B and returns it; it lives until replaced or the runtime ends.
  template <class B, class... Args>
  B& emplaceBackend(Args&&... args) {
    auto b = std::make_unique<B>(std::forward<Args>(args)...);
    B& ref = *b;
    setBackend(std::move(b));
    return ref;
  }
  HapticsBackend& backend() { return *backend_; }

  int lightAmplitude() const { return light_; }
  int mediumAmplitude() const { return medium_; }
  int heavyAmplitude() const { return heavy_; }
  void setLightAmplitude(int value) { light_ = value; }
  void setMediumAmplitude(int value) { medium_ = value; }
  void setHeavyAmplitude(int value) { heavy_ = value; }

  // Whether feedback may be felt at all. The game installs its vibration switch here
  // (class-level: one gate for every runtime of the program); without a gate
  // everything plays. play() does not ask: the gate is for players of feedback that
  // know nothing of the game's settings.
  using Gate = bool (*)();
  static void setGate(Gate gate);
  static bool allowed();

  // Plays kind on the backend (with its amplitude for impact kinds) and records
  // {"service":"haptics","kind":...[,"amplitude":...]} in the event log.
  void play(HapticKind kind);

 private:
  std::unique_ptr<HapticsBackend> backend_;
  int light_ = kDefaultLightAmplitude;
  int medium_ = kDefaultMediumAmplitude;
  int heavy_ = kDefaultHeavyAmplitude;
};

}  // namespace lifespan
