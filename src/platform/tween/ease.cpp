#include "platform/tween/ease.h"

#include <cmath>

namespace lifespan {
namespace {

constexpr float kPiF = 3.14159265358979323846f;
// Penner's overshoot; in-out back uses a wider one so each half overshoots as much
// as the plain curve does.
constexpr float kBackOvershoot = 1.70158f;
constexpr float kBackOvershootInOut = kBackOvershoot * 1.525f;
// Elastic periods in tenths of the curve; the in-out halves swing more slowly.
constexpr float kElasticPeriod = 3.0f;
constexpr float kElasticPeriodInOut = 4.5f;

enum class Family { Quad, Cubic, Quart, Quint, Sine, Expo, Circ, Back, Elastic, Bounce };

float bounceOut(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// The "in" shape of a family; the out and in-out shapes are derived from it, which
// keeps every out curve the exact mirror of its in curve.
float easeIn(Family f, float t, bool inOut) {
  switch (f) {
    case Family::Quad: return t * t;
    case Family::Cubic: return t * t * t;
    case Family::Quart: return t * t * t * t;
    case Family::Quint: return t * t * t * t * t;
    case Family::Sine: return 1 - std::cos(t * kPiF / 2);
    case Family::Expo: return std::exp2(10 * t - 10);
    case Family::Circ: return 1 - std::sqrt(std::fmax(0.0f, 1 - t * t));
    case Family::Back: {
      float s = inOut ? kBackOvershootInOut : kBackOvershoot;
      return t * t * ((s + 1) * t - s);
    }
    case Family::Elastic: {
      float p = inOut ? kElasticPeriodInOut : kElasticPeriod;
      return -std::exp2(10 * t - 10) * std::sin((10 * t - 10 - p / 4) * 2 * kPiF / p);
    }
    case Family::Bounce: return 1 - bounceOut(1 - t);
  }
  return t;
}

}  // namespace

float applyEase(Ease ease, float t) {
  if (!(t > 0)) return 0;  // also NaN
  if (t >= 1) return 1;
  int n = int(ease);
  if (n < int(Ease::InQuad) || n > int(Ease::InOutBounce)) return t;
  auto family = Family((n - 1) / 3);
  switch ((n - 1) % 3) {
    case 0: return easeIn(family, t, false);
    case 1: return 1 - easeIn(family, 1 - t, false);
    default:
      return t < 0.5f ? easeIn(family, 2 * t, true) / 2 : 1 - easeIn(family, 2 - 2 * t, true) / 2;
  }
}

}  // namespace lifespan
