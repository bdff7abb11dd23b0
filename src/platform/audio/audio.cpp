/*
 * Plays sound effects and one music loop from WAV clips found by name. Clips are cached on first
 * use and passed to a mixer, which the device's own thread reads; a device that does not pull is
 * only told that a clip started. play() is refused while effects are not allowed or the game is in
 * the background, and update() must run regularly for music to follow its gate.
 */
#include "platform/audio/audio.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

#include "platform/audio/wav_reader.h"
#include "platform/core/log.h"

namespace lifespan {

namespace {
// Shared by every Audio object; a gate that is null allows the sound.
Audio::Gate g_effectsGate = nullptr;
Audio::Gate g_musicGate = nullptr;
}  // namespace

void Audio::setEffectsGate(Gate gate) { g_effectsGate = gate; }
void Audio::setMusicGate(Gate gate) { g_musicGate = gate; }
bool Audio::effectsAllowed() { return !g_effectsGate || g_effectsGate(); }
bool Audio::musicAllowed() { return !g_musicGate || g_musicGate(); }

Audio::Audio(Runtime&)
    : mixer_(std::make_unique<Mixer>()),
      device_(std::make_unique<NullAudioDevice>()),
      folder_(std::filesystem::path(LIFESPAN_ASSETS_DIR) / "sounds") {}

Audio::~Audio() {
  // The device's thread reads the mixer and the clips until it has stopped.
  device_.reset();
}

bool Audio::setDevice(std::unique_ptr<AudioDevice> device) {
  // The old device must stop before its mixer is replaced, as its thread still reads it.
  device_.reset();
  // A fresh mixer: the old device's thread may have left it mid-fade.
  mixer_ = std::make_unique<Mixer>();
  bool started = true;
  if (device) {
    std::string error;
    if (!device->start(*mixer_, error)) {
      Log::info("No audio device (" + error + "); sound is off");
      device.reset();
      mixer_ = std::make_unique<Mixer>();
      started = false;
    }
  }
  // A null or failed device is replaced by NullAudioDevice, so the other methods can use device_
  // unchecked.
  device_ = device ? std::move(device) : std::make_unique<NullAudioDevice>();
  if (background_) device_->setPaused(true);
  // Clearing the flag and starting again puts the chosen loop on the new mixer, which knows
  // nothing of it.
  musicOn_ = false;
  if (!music_.empty() && musicAllowed()) startMusic();
  return started;
}

void Audio::setClipFolder(std::filesystem::path folder) {
  folder_ = std::move(folder);
  // Clips already cached stay and win over files of the same name; names that failed may be tried
  // again in the new folder.
  loaded_ = false;
  reportedMissing_.clear();
}

namespace {
// Clip names come from scene files: letters, digits, '_' and '-' only, so a name can
// never reach outside the sounds folder.
bool plainName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
  });
}
}  // namespace

size_t Audio::loadClips() {
  if (loaded_) return clips_.size();
  loaded_ = true;
  std::error_code ec;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec))
    if (entry.path().extension() == ".wav") names.push_back(entry.path().stem().string());
  if (ec) {
    Log::warning("Audio: cannot read the sounds folder " + folder_.string() + ": " + ec.message());
    return clips_.size();
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) clip(name);
  return clips_.size();
}

void Audio::addClip(AudioClip c) {
  if (clips_.contains(c.name)) return;
  std::string name = c.name;
  // Each clip has its own allocation, so its address stays put while the map grows and the
  // device's thread reads it.
  clips_.emplace(std::move(name), std::make_unique<const AudioClip>(std::move(c)));
}

const AudioClip* Audio::clip(std::string_view name) {
  auto it = clips_.find(name);
  if (it != clips_.end()) return it->second.get();
  if (reportedMissing_.contains(name)) return nullptr;
  // Read on first use; loadClips() reads them all up front where a hitch would show.
  const std::string file = std::string(name) + ".wav";
  AudioClip c;
  std::string error = plainName(name) ? readWavFile(folder_ / file, c) : "not a sound name";
  if (!error.empty()) {
    reportedMissing_.emplace(name);
    Log::warning("Audio: skipped " + file + ": " + error);
    return nullptr;
  }
  addClip(std::move(c));
  return clips_.find(name)->second.get();
}

void Audio::setBackground(bool background) {
  if (background == background_) return;
  background_ = background;
  device_->setPaused(background);
}

bool Audio::play(std::string_view name, float volume) {
  if (!effectsAllowed() || background_) return false;
  const AudioClip* c = clip(name);
  if (!c) return false;
  // A volume of 1.7 plays as 1; NaN and infinity play as 0, since clamping alone would let NaN
  // through.
  if (device_->pulls()) mixer_->playEffect(*c, std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f);
  device_->started(c->name, AudioChannel::Effect);
  return true;
}

void Audio::playMusic(std::string_view name) {
  // Asking for the current loop again leaves it playing without a restart.
  if (name == music_) return;
  music_ = name;
  if (music_.empty()) {
    if (device_->pulls()) mixer_->setMusicGain(0, kMusicFadeSeconds);
    musicOn_ = false;
    return;
  }
  if (musicAllowed()) startMusic();
}

void Audio::startMusic() {
  // Set first: an unknown loop is not asked for again every frame.
  musicOn_ = true;
  const AudioClip* c = clip(music_);
  if (!c) {
    if (device_->pulls()) mixer_->setMusicGain(0, kMusicFadeSeconds);
    return;
  }
  if (device_->pulls()) mixer_->playMusic(*c, 1, kMusicFadeSeconds);
  device_->started(c->name, AudioChannel::Music);
}

void Audio::update() {
  if (music_.empty()) return;
  const bool allowed = musicAllowed();
  // Only a change of the gate is acted on. The name in music_ survives a switch-off, so the same
  // loop can start again when music is allowed.
  if (allowed == musicOn_) return;
  if (allowed) {
    startMusic();
  } else {
    if (device_->pulls()) mixer_->setMusicGain(0, kMusicFadeSeconds);
    musicOn_ = false;
  }
}

}  // namespace lifespan
