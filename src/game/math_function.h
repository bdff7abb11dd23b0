#pragma once
// Small numeric and geometric helpers shared by the game.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/random.h"

namespace lifespan {

class Collider;
class BoxCollider;

class MathFunction {
 public:
  MathFunction() = delete;

  // True when testValue lies between the bounds, in either order, ends included.
  static bool IsBetween(float testValue, float bound1, float bound2);
  // Clamps an angle in degrees to [from, to] where from may be negative (a range
  // through 0): negative angles are first taken into 0..360.
  static float ClampAngle(float angle, float from, float to);
  // True when point lies in or on the collider's shape.
  static bool IsInside(const Collider& c, const Vec3& point);
  // True when point lies in the box's world-space bounding box.
  static bool isCubeContains(const BoxCollider& box, const Vec3& point);
  // "m:ss" for a time in seconds, e.g. 75.4 -> "1:15"; minutes are not capped at 60.
  static std::string NiceTimeFormat(float timeToFormat);
  // Maps from out of [fromMin, fromMax] onto [toMin, toMax]; not clamped.
  static float Remap(float from, float fromMin, float fromMax, float toMin, float toMax);

  // Fisher-Yates from the end, drawing from rng().
  template <class T>
  static void ShuffleList(std::vector<T>& list) {
    int n = int(list.size());
    while (n > 1) {
      int k = rng().range(0, n);
      --n;
      std::iter_swap(list.begin() + k, list.begin() + n);
    }
  }

  // The class-level generator. It is seeded once per runtime from the engine's random
  // source rather than the clock, so a seeded run replays its shuffles.
  static Random& rng();
};

}  // namespace lifespan
