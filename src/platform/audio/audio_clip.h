#pragma once
// A decoded sound: float samples in -1..1, interleaved when stereo. Clips are loaded
// before anything plays them and never change afterwards, so the mixer reads them
// from the device's thread without a lock.
#include <cstddef>
#include <string>
#include <vector>

namespace lifespan {

struct AudioClip {
  std::string name;
  int sampleRate = 0;
  int channels = 0;  // 1 or 2
  std::vector<float> samples;

  size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
  double seconds() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0; }
};

}  // namespace lifespan
