#include <SDL.h>

#include "platform/audio/audio.h"
#include "platform/audio/sound_card.h"
#include "platform/core/log.h"

namespace lifespan {

namespace {
void pull(void* mixer, Uint8* stream, int bytes) {
  static_cast<Mixer*>(mixer)->mix(reinterpret_cast<float*>(stream), size_t(bytes) / (2 * sizeof(float)));
}
}  // namespace

SoundCardDevice::~SoundCardDevice() {
  // Closing waits for a callback under way, so the mixer is free once this returns.
  if (device_) SDL_CloseAudioDevice(device_);
  if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SoundCardDevice::start(Mixer& mixer, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  sdlStarted_ = true;
  SDL_AudioSpec want{};
  want.freq = Mixer::kDefaultRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;  // about 11 ms: short enough that a tap is heard with it
  want.callback = &pull;
  want.userdata = &mixer;
  SDL_AudioSpec have{};
  // SDL converts format and channels; the mixer resamples to the device's own rate.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!device_) {
    error = SDL_GetError();
    return false;
  }
  mixer.setOutputRate(have.freq);
  SDL_PauseAudioDevice(device_, 0);
  Log::info("Audio: playing on " + std::string(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?") +
            " at " + std::to_string(have.freq) + " Hz");
  return true;
}

void SoundCardDevice::setPaused(bool paused) {
  // A paused device's callback is not called: nothing is mixed, nothing is taken.
  if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void useDesktopAudio(Runtime& rt) {
  Audio& audio = rt.system<Audio>();
  audio.loadClips();
  (void)audio.emplaceDevice<SoundCardDevice>();  // on failure it logs and stays silent
}

}  // namespace lifespan
