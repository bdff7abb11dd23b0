/*
 * Turns queued commands into voices and sums those voices into one stereo block. The command calls
 * only push a small record through send(); mix() later pops the records in order and apply()
 * changes the voices, so playback state changes on the mixing side alone. A voice is a clip
 * pointer, a fractional read position and a gain, and a null clip marks a free slot. Music has two
 * slots, with current_ naming the wanted one, so a cross-fade is two separate ramps that render()
 * advances frame by frame.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace lifespan {

bool Mixer::send(const Command& c) {
  if (commands_.push(c)) return true;
  ++dropped_;
  return false;
}

bool Mixer::playEffect(const AudioClip& clip, float volume) { return send({Op::PlayEffect, &clip, volume, 0}); }

bool Mixer::playMusic(const AudioClip& clip, float gain, float fadeSeconds) {
  return send({Op::PlayMusic, &clip, gain, fadeSeconds});
}

bool Mixer::setMusicGain(float gain, float fadeSeconds) { return send({Op::MusicGain, nullptr, gain, fadeSeconds}); }

bool Mixer::stopAll() { return send({Op::StopAll, nullptr, 0, 0}); }

double Mixer::stepFor(const AudioClip& clip) const { return double(clip.sampleRate) / double(rate_); }

// The step is fixed from the distance left at the call: at 48000 Hz, 0 to 0.6 over 0.5 s is 24000
// frames of 0.000025. The 1e-6 floor keeps the step above zero, and 2.0 spans any distance between
// gains in 0..1 in one frame.
void Mixer::fadeTo(Voice& v, float target, float fadeSeconds) {
  v.target = target;
  const float frames = fadeSeconds * float(rate_);
  // No fade time jumps at once; otherwise the whole distance takes fadeSeconds.
  v.rampPerFrame = frames >= 1 ? std::max(std::fabs(target - v.gain), 1e-6f) / frames : 2.0f;
}

// Gain and target start equal, so render() never ramps an effect. The growing started_ number is
// what lets a full table find its oldest voice.
void Mixer::startEffect(const AudioClip& clip, float volume) {
  if (clip.frames() == 0) return;
  Voice* slot = nullptr;
  for (Voice& v : effects_)
    if (!v.clip) {
      slot = &v;
      break;
    }
  if (!slot) {
    // Every voice busy: the oldest sound gives way, as it has been heard longest.
    slot = &*std::min_element(effects_.begin(), effects_.end(),
                              [](const Voice& a, const Voice& b) { return a.startedAt < b.startedAt; });
    ++stolen_;
  }
  *slot = Voice{&clip, 0, stepFor(clip), volume, volume, 0, ++started_};
}

void Mixer::startMusic(const AudioClip& clip, float gain, float fadeSeconds) {
  // A loop of length zero would make render() take fmod by zero and read an empty array.
  if (clip.frames() == 0) return;
  Voice& now = music_[current_];
  if (now.clip == &clip) {
    fadeTo(now, gain, fadeSeconds);
    return;
  }
  Voice& other = music_[1 - current_];
  if (other.clip == &clip) {
    // Coming back to the loop that was fading out: raise it again from where it is.
    fadeTo(now, 0, fadeSeconds);
    current_ = 1 - current_;
    fadeTo(other, gain, fadeSeconds);
    return;
  }
  fadeTo(now, 0, fadeSeconds);
  // Starts silent and is raised from there. With two slots only, a third loop asked for in
  // mid-fade takes the slot of the one still fading out, which ends at once.
  other = Voice{&clip, 0, stepFor(clip), 0, 0, 0, ++started_};
  fadeTo(other, gain, fadeSeconds);
  current_ = 1 - current_;
}

void Mixer::apply(const Command& c) {
  switch (c.op) {
    case Op::PlayEffect: startEffect(*c.clip, c.gain); break;
    case Op::PlayMusic: startMusic(*c.clip, c.gain, c.fadeSeconds); break;
    case Op::MusicGain:
      // Only the current loop follows the gain; one on its way out keeps its fade to 0.
      if (music_[current_].clip) fadeTo(music_[current_], c.gain, c.fadeSeconds);
      break;
    case Op::StopAll:
      effects_.fill(Voice{});
      music_.fill(Voice{});
      break;
  }
}

bool Mixer::render(Voice& v, float* out, size_t frames, bool loop) {
  const AudioClip& clip = *v.clip;
  const size_t length = clip.frames();
  const float* s = clip.samples.data();
  const bool stereo = clip.channels == 2;
  for (size_t i = 0; i < frames; ++i) {
    // The min and max land exactly on the target, so the inequality test ends the ramp.
    if (v.gain != v.target)
      v.gain = v.gain < v.target ? std::min(v.gain + v.rampPerFrame, v.target) : std::max(v.gain - v.rampPerFrame, v.target);
    if (loop && v.gain <= 0 && v.target <= 0) return true;  // faded out: the loop holds its place
    size_t at = size_t(v.position);
    if (at >= length) {
      if (!loop) return false;
      // Keeping the overshoot avoids a jump at the seam: with 100 frames, position 100.4 becomes
      // 0.4, not 0.
      v.position = std::fmod(v.position, double(length));
      at = size_t(v.position);
    }
    // A 44100 Hz clip at 48000 Hz steps 0.91875, so the third output frame reads at 1.8375: frame
    // 1 plus 0.8375 of the way to frame 2.
    const float frac = float(v.position - double(at));
    // The frame after the last is silence, or the loop's first frame.
    const size_t next = at + 1 < length ? at + 1 : (loop ? 0 : length);
    float l, r;
    if (stereo) {
      const float l1 = next < length ? s[2 * next] : 0, r1 = next < length ? s[2 * next + 1] : 0;
      l = s[2 * at] + (l1 - s[2 * at]) * frac;
      r = s[2 * at + 1] + (r1 - s[2 * at + 1]) * frac;
    } else {
      const float m1 = next < length ? s[next] : 0;
      l = r = s[at] + (m1 - s[at]) * frac;
    }
    out[2 * i] += l * v.gain;
    out[2 * i + 1] += r * v.gain;
    v.position += v.step;
  }
  return true;
}

void Mixer::mix(float* out, size_t frames) {
  while (std::optional<Command> c = commands_.pop()) apply(*c);
  // render() adds to what is there, so the block must start at zero.
  std::fill(out, out + 2 * frames, 0.0f);
  for (Voice& v : effects_)
    if (v.clip && !render(v, out, frames, false)) v = Voice{};
  for (size_t k = 0; k < music_.size(); ++k) {
    Voice& v = music_[k];
    if (!v.clip) continue;
    render(v, out, frames, true);
    // The loop faded out for another is done with.
    if (k != current_ && v.gain <= 0 && v.target <= 0) v = Voice{};
  }
  // Many loud voices at once would wrap around; they flatten at full scale instead.
  for (size_t i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

int Mixer::playingEffects() const {
  return int(std::count_if(effects_.begin(), effects_.end(), [](const Voice& v) { return v.clip != nullptr; }));
}

}  // namespace lifespan
