#pragma once
// The desktop's sound card through SDL's audio subsystem. It needs no window.
#include <cstdint>
#include <string>

#include "platform/audio/audio_device.h"
#include "platform/core/runtime.h"

namespace lifespan {

class SoundCardDevice final : public AudioDevice {
 public:
  SoundCardDevice() = default;
  ~SoundCardDevice() override;
  SoundCardDevice(const SoundCardDevice&) = delete;
  SoundCardDevice& operator=(const SoundCardDevice&) = delete;

  // Opens the default output as stereo float at 48 kHz (or the rate it offers) and
  // starts its callback, which only mixes.
  bool start(Mixer& mixer, std::string& error) override;
  void setPaused(bool paused) override;
  std::string name() const override { return "sound card"; }

 private:
  uint32_t device_ = 0;
  bool sdlStarted_ = false;
};

// Plays the runtime's sound on the desktop's sound card, reading the clips now so a
// run never waits for them; without one, the null device stays (one log line).
void useDesktopAudio(Runtime& rt);

}  // namespace lifespan
