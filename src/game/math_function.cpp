#include "game/math_function.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/core/runtime.h"
#include "platform/physics/colliders.h"

namespace lifespan {

namespace {
struct MathFunctionStatics {
  Random rng;
  MathFunctionStatics() {
    Random& engine = Runtime::current().random();
    uint64_t high = engine.next();
    uint64_t low = engine.next();
    rng.setSeed(high << 32 | low);
  }
};
}  // namespace

Random& MathFunction::rng() { return Runtime::current().statics<MathFunctionStatics>().rng; }

bool MathFunction::IsBetween(float testValue, float bound1, float bound2) {
  return std::min(bound1, bound2) <= testValue && testValue <= std::max(bound1, bound2);
}

float MathFunction::ClampAngle(float angle, float from, float to) {
  if (angle < 0) angle += 360;
  if (angle > 180) return std::max(angle, from + 360);
  return std::min(angle, to);
}

bool MathFunction::IsInside(const Collider& c, const Vec3& point) {
  return approxEqual(c.closestPoint(point), point);
}

bool MathFunction::isCubeContains(const BoxCollider& box, const Vec3& point) { return box.bounds().contains(point); }

std::string MathFunction::NiceTimeFormat(float timeToFormat) {
  // Negative, NaN and infinite times have no clock reading; they show as 0:00. Double
  // precision keeps a time just under a whole minute from rounding up into it.
  double t = std::isfinite(timeToFormat) && timeToFormat > 0 ? double(timeToFormat) : 0.0;
  double minutes = std::floor(t / 60.0);
  int seconds = int(std::clamp(std::floor(t - minutes * 60.0), 0.0, 59.0));
  // The run's clock shows this every frame: whole minutes print as an integer, which
  // reads the same as "%.0f" and costs a fraction of it; only absurd times take printf.
  char text[64];
  if (minutes < 1e15) {
    auto [end, ec] = std::to_chars(text, text + 32, static_cast<long long>(minutes));
    (void)ec;  // 16 digits at most fit
    *end++ = ':';
    *end++ = char('0' + seconds / 10);
    *end++ = char('0' + seconds % 10);
    return std::string(text, end);
  }
  std::snprintf(text, sizeof text, "%.0f:%02d", minutes, seconds);
  return text;
}

float MathFunction::Remap(float from, float fromMin, float fromMax, float toMin, float toMax) {
  return toMin + (from - fromMin) / (fromMax - fromMin) * (toMax - toMin);
}

}  // namespace lifespan
