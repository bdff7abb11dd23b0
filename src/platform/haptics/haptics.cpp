/*
 * Passes each haptic request to the current backend after recording it in the event log. The
 * backend pointer starts as the silent one and a null replacement becomes that again, so play()
 * can call it unchecked.
 */
#include "platform/haptics/haptics.h"

#include "platform/core/event_log.h"
#include "platform/core/registry.h"

namespace lifespan {

namespace {
Haptics::Gate g_gate = nullptr;
}  // namespace

void Haptics::setGate(Gate gate) { g_gate = gate; }
bool Haptics::allowed() { return !g_gate || g_gate(); }

Haptics::Haptics(Runtime&) : backend_(std::make_unique<NullHaptics>()) {}

void Haptics::setBackend(std::unique_ptr<HapticsBackend> backend) {
  backend_ = backend ? std::move(backend) : std::make_unique<NullHaptics>();
}

void Haptics::play(HapticKind kind) {
  std::optional<int> amplitude;
  switch (kind) {
    case HapticKind::LightImpact: amplitude = light_; break;
    case HapticKind::MediumImpact: amplitude = medium_; break;
    case HapticKind::HeavyImpact: amplitude = heavy_; break;
    default: break;
  }
  nlohmann::json event = {{"service", "haptics"}, {"kind", enumName(kind)}};
  // Patterned kinds leave the amplitude empty, so their event has no such key instead of a
  // misleading zero.
  if (amplitude) event["amplitude"] = *amplitude;
  EventLog::record(std::move(event));
  backend_->play(kind, amplitude);
}

}  // namespace lifespan
