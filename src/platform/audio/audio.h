#pragma once
// The sound service of a runtime (rt.system<Audio>()): the clips, the mixer and the
// device it plays on. Effects are one-shots; the music is one loop that cross-fades
// when another is asked for.
//
// The game's switches reach it as gates (class-level, set by the settings module,
// read afresh): an effect plays only while the effects gate allows it, and the music
// fades out while the music gate says no and comes back when it says yes again.
// Clips come from the sounds folder of the assets ("pickup" is sounds/pickup.wav).
// The desktop reads them all at start-up (loadClips), so a run never waits for a
// file; elsewhere each is read on its first use.
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/mixer.h"
#include "platform/core/runtime.h"

namespace lifespan {

class Audio : public System {
 public:
  static constexpr int kOrder = 905;  // after the frame's updates, so a switch acts this frame
  static constexpr float kMusicFadeSeconds = 0.6f;

  // Starts on the null device with the assets' sounds folder.
  explicit Audio(Runtime& rt);
  ~Audio() override;
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // Replaces the device; null means the null device. One that cannot start is
  // replaced by the null device with one log line (and false is returned). The
  // music asked for carries on on the new device.
  bool setDevice(std::unique_ptr<AudioDevice> device);
  // Installs a new D; null when it could not start (the null device took its place).
  template <class D, class... Args>
  D* emplaceDevice(Args&&... args) {
    auto d = std::make_unique<D>(std::forward<Args>(args)...);
    D* ptr = d.get();
    return setDevice(std::move(d)) ? ptr : nullptr;
  }
  AudioDevice& device() { return *device_; }
  Mixer& mixer() { return *mixer_; }

  // ---- clips
  // The folder clips are read from; clips already read stay.
  void setClipFolder(std::filesystem::path folder);
  // Reads every .wav of the folder not read yet; a bad file is logged and skipped.
  // Returns the number of clips known.
  size_t loadClips();
  // Adds a clip under its name; a name already known keeps its clip, which may be
  // playing.
  void addClip(AudioClip clip);
  // The clip of that name, read from the folder if need be; null (logged once per
  // name) when there is none or it is not a valid WAV file.
  const AudioClip* clip(std::string_view name);

  // ---- playing (frame loop)
  // Starts an effect at volume (clamped to 0..1) when the effects gate allows it.
  // False when it does not, or the clip is unknown (logged once per name).
  bool play(std::string_view name, float volume = 1);
  // Makes name the music loop (empty: none); heard while the music gate allows it.
  void playMusic(std::string_view name);
  const std::string& music() const { return music_; }
  // Whether the mixer was last told to make the music heard.
  bool musicAudible() const { return musicOn_; }

  // While the game is in the background (a lost focus, a hidden or minimised window)
  // the device is held silent and effects are not started, so none of them bursts out
  // on the way back; the music picks up where it was.
  void setBackground(bool background);
  bool inBackground() const { return background_; }

  using Gate = bool (*)();
  static void setEffectsGate(Gate gate);
  static void setMusicGate(Gate gate);
  static bool effectsAllowed();
  static bool musicAllowed();

  void update() override;

 private:
  void startMusic();

  // Declared before the device, so the device stops before they go.
  std::map<std::string, std::unique_ptr<const AudioClip>, std::less<>> clips_;
  std::unique_ptr<Mixer> mixer_;
  std::unique_ptr<AudioDevice> device_;
  std::filesystem::path folder_;
  bool loaded_ = false;
  std::set<std::string, std::less<>> reportedMissing_;
  std::string music_;
  bool musicOn_ = false;
  bool background_ = false;
};

}  // namespace lifespan
