#pragma once
// Where the mix goes. A device pulls frames from the mixer on its own thread (a
// sound card), or never (the null device), or when a test asks (the recording one).
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/mixer.h"

namespace lifespan {

enum class AudioChannel { Effect, Music };
inline const char* audioChannelName(AudioChannel c) { return c == AudioChannel::Music ? "Music" : "Effect"; }

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Starts pulling from mixer (after setting its output rate). False, with the
  // reason, when the device cannot play.
  virtual bool start(Mixer& mixer, std::string& error) = 0;
  // Whether anything takes the mixer's commands; the service queues none otherwise.
  virtual bool pulls() const { return true; }
  // Told on the frame loop of every clip the service starts.
  virtual void started(const std::string& /*clip*/, AudioChannel /*channel*/) {}
  // Holds the output (silence; the mix carries on where it was) while the game is in
  // the background, and lets it go again.
  virtual void setPaused(bool /*paused*/) {}
  virtual std::string name() const = 0;
};

// Plays nothing: headless runs, the driver, tests, and machines without sound.
class NullAudioDevice final : public AudioDevice {
 public:
  bool start(Mixer&, std::string&) override { return true; }
  bool pulls() const override { return false; }
  std::string name() const override { return "none"; }
};

// Keeps every clip started, in order, for tests and the driver; a mixing one also
// mixes on request, as a sound card would.
class RecordingAudioDevice final : public AudioDevice {
 public:
  explicit RecordingAudioDevice(bool mixes = true) : mixes_(mixes) {}
  struct Started {
    std::string clip;
    AudioChannel channel = AudioChannel::Effect;
    bool operator==(const Started&) const = default;
  };
  bool start(Mixer& mixer, std::string&) override {
    if (mixes_) mixer_ = &mixer;
    return true;
  }
  bool pulls() const override { return mixes_; }
  // Keeps the newest kKept, so a run that never reads them does not grow.
  static constexpr size_t kKept = 4096;
  void started(const std::string& clip, AudioChannel channel) override {
    if (started_.size() >= kKept) started_.erase(started_.begin(), started_.begin() + kKept / 2);
    started_.push_back({clip, channel});
  }
  std::string name() const override { return "recording"; }

  const std::vector<Started>& startedClips() const { return started_; }
  std::vector<Started> take() { return std::exchange(started_, {}); }
  void clear() { started_.clear(); }
  // Pulls frames stereo frames from the mixer, as a sound card would.
  std::vector<float> render(size_t frames) {
    std::vector<float> out(frames * 2);
    if (mixer_) mixer_->mix(out.data(), frames);
    return out;
  }
  Mixer* mixer() const { return mixer_; }

 private:
  bool mixes_;
  Mixer* mixer_ = nullptr;
  std::vector<Started> started_;
};

}  // namespace lifespan
