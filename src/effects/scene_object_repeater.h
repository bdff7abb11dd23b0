#pragma once
// Fills a 3D grid below its object with copies of a template: a level-building tool
// run on demand (CloneTarget), from the driver or a wired control.
#include "platform/core/registry.h"

namespace lifespan {

class SceneObjectRepeater : public Component {
 public:
  ObjectTemplate Target;
  Vec3 CloneCount{1, 1, 1};             // per axis; compared as reals, so 2.5 makes 3
  Vec3 DistanceBetweenClones{1, 1, 1};  // spacing per axis

  static constexpr int kMaxCopies = 100000;

  // Adds the copies; copies already there are left alone.
  void CloneTarget();

  static void bind(ClassBuilder<SceneObjectRepeater>& b);
};

}  // namespace lifespan
