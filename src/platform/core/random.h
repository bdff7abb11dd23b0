#pragma once
// The engine's random source. Every random draw of the game goes through it, so a
// seed replays a run exactly. The generator is our own (xoshiro128**), so the same
// seed gives the same numbers on every platform and standard library.
#include <cstdint>

namespace lifespan {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { setSeed(seed); }
  void setSeed(uint64_t seed);
  uint64_t seed() const { return seed_; }

  uint32_t next();
  // Integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
  int range(int minInclusive, int maxExclusive);
  // Float in [minInclusive, maxInclusive].
  float range(float minInclusive, float maxInclusive);
  // Float in [0, 1].
  float value();

 private:
  uint64_t seed_ = 1;
  uint32_t s_[4] = {};
};

}  // namespace lifespan
