#pragma once
// Mixes decoded clips into interleaved stereo float frames: a fixed number of voices
// for one-shot effects and one looping music voice that cross-fades to the next loop.
//
// Two threads meet here. The frame loop calls the command side (playEffect,
// playMusic, setMusicGain, stopAll), which only queues; the device's thread calls
// mix(), which applies the queued commands and renders. mix() allocates nothing and
// takes no lock. The clips must outlive the mixer's use of them (the audio service
// stops its device before it frees a clip).
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/audio/audio_clip.h"
#include "platform/audio/spsc_ring.h"

namespace lifespan {

class Mixer {
 public:
  static constexpr int kEffectVoices = 12;
  static constexpr size_t kCommandCapacity = 256;
  static constexpr int kDefaultRate = 48000;

  // ---- frame loop: queue a command; false when the queue is full (it is dropped)
  bool playEffect(const AudioClip& clip, float volume);
  // Loops clip at gain; another loop playing fades out meanwhile. The same clip
  // again fades its voice to gain, continuing where it is.
  bool playMusic(const AudioClip& clip, float gain, float fadeSeconds);
  // Fades the music towards gain; at 0 the loop holds its place until raised again.
  bool setMusicGain(float gain, float fadeSeconds);
  bool stopAll();
  // Set before a device starts pulling; the clips are resampled to it as they play.
  void setOutputRate(int rate) { rate_ = rate > 0 ? rate : kDefaultRate; }
  int outputRate() const { return rate_; }
  // Commands refused because the queue was full.
  uint64_t droppedCommands() const { return dropped_; }
  // Commands queued and not yet taken by a mix.
  size_t pendingCommands() const { return commands_.size(); }

  // ---- device thread
  // Writes frames interleaved stereo frames to out, summed and clipped to -1..1.
  void mix(float* out, size_t frames);
  // What the mixing thread last saw; read it from that thread (tests mix on theirs).
  int playingEffects() const;
  uint64_t stolenVoices() const { return stolen_; }
  const AudioClip* music() const { return music_[current_].clip; }
  float musicGain() const { return music_[current_].gain; }

 private:
  enum class Op : uint8_t { PlayEffect, PlayMusic, MusicGain, StopAll };
  struct Command {
    Op op = Op::StopAll;
    const AudioClip* clip = nullptr;
    float gain = 0;
    float fadeSeconds = 0;
  };
  struct Voice {
    const AudioClip* clip = nullptr;
    double position = 0;  // in the clip's frames
    double step = 1;      // clip frames per output frame
    float gain = 0;
    float target = 0;     // music: the gain faded towards
    float rampPerFrame = 0;
    uint64_t startedAt = 0;
  };

  bool send(const Command& c);
  void apply(const Command& c);
  void startEffect(const AudioClip& clip, float volume);
  void startMusic(const AudioClip& clip, float gain, float fadeSeconds);
  void fadeTo(Voice& v, float target, float fadeSeconds);
  double stepFor(const AudioClip& clip) const;
  // Adds v into out; false once a one-shot voice has ended.
  static bool render(Voice& v, float* out, size_t frames, bool loop);

  SpscRing<Command, kCommandCapacity> commands_;
  uint64_t dropped_ = 0;
  int rate_ = kDefaultRate;
  std::array<Voice, kEffectVoices> effects_{};
  std::array<Voice, 2> music_{};  // the current loop and the one fading out
  size_t current_ = 0;
  uint64_t started_ = 0;
  uint64_t stolen_ = 0;
};

}  // namespace lifespan
