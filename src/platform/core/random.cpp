/*
 * Produces a repeatable number sequence: setSeed spreads one 64-bit seed over four state words,
 * next() advances them, and the range and value calls each consume draws from that same sequence.
 */
#include "platform/core/random.h"

namespace lifespan {
namespace {
uint64_t splitmix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
uint32_t rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
}  // namespace

void Random::setSeed(uint64_t seed) {
  seed_ = seed;
  uint64_t x = seed;
  uint64_t a = splitmix(x), b = splitmix(x);
  s_[0] = uint32_t(a);
  s_[1] = uint32_t(a >> 32);
  s_[2] = uint32_t(b);
  s_[3] = uint32_t(b >> 32);
  // A state of four zeros would only ever produce zeros.
  if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

uint32_t Random::next() {
  uint32_t result = rotl(s_[1] * 5, 7) * 9;
  uint32_t t = s_[1] << 9;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 11);
  return result;
}

int Random::range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // The 64-bit subtraction keeps a span wider than int from overflowing. With a span of 10, a draw
  // of 0x80000000 gives 5.
  uint64_t span = uint64_t(int64_t(maxExclusive) - int64_t(minInclusive));
  // Multiply-shift keeps the draw unbiased enough for game use and branch-free.
  uint64_t r = (uint64_t(next()) * span) >> 32;
  return int(int64_t(minInclusive) + int64_t(r));
}

// A float holds 24 bits exactly, and dividing by 2^24 - 1 makes 1.0 reachable.
float Random::value() { return float(next() >> 8) / float((1u << 24) - 1); }

float Random::range(float minInclusive, float maxInclusive) {
  return minInclusive + (maxInclusive - minInclusive) * value();
}

}  // namespace lifespan
