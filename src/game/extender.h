#pragma once
// Axis setters for vectors and an in-place list shuffle.
#include <algorithm>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/runtime.h"

namespace lifespan {

class Extender {
 public:
  Extender() = delete;

  // Copies of v with one axis replaced.
  static Vec3 SetX(Vec3 v, float value) { return {value, v.y, v.z}; }
  static Vec3 SetY(Vec3 v, float value) { return {v.x, value, v.z}; }
  static Vec3 SetZ(Vec3 v, float value) { return {v.x, v.y, value}; }

  // Swaps each item, front to back, with one at or after it, drawn from the engine's
  // random source (so a seeded run replays it).
  template <class T>
  static void Shuffle(std::vector<T>& list) {
    Random& random = Runtime::current().random();
    int count = int(list.size());
    for (int i = 0; i < count - 1; ++i) {
      int r = random.range(i, count);
      std::iter_swap(list.begin() + i, list.begin() + r);
    }
  }
};

}  // namespace lifespan
