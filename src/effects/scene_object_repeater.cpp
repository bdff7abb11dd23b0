/*
 * Checks the requested grid, then creates template copies as children of this object, one vertical
 * column after another along x, for each z. A refused request logs an error and creates nothing.
 */
#include "effects/scene_object_repeater.h"

#include <cmath>
#include <string>

#include "platform/core/log.h"
#include "platform/core/scene_file.h"

namespace lifespan {

void SceneObjectRepeater::CloneTarget() {
  if (!Target) {
    Log::error("Must Specify Target");
    return;
  }
  const Vec3 n = CloneCount, d = DistanceBetweenClones;
  // Written as a negation so a NaN count is refused too.
  if (!(n.x >= 1 && n.y >= 1 && n.z >= 1)) {
    Log::error("Clone count must be at least 1 in X,Y,Z");
    return;
  }
  // A huge (or infinite) count would hold the frame for ever.
  if (std::ceil(n.x) * std::ceil(n.y) * std::ceil(n.z) > float(kMaxCopies)) {
    Log::error("SceneObjectRepeater '" + gameObject().path() + "': more than " + std::to_string(kMaxCopies) +
               " copies asked for, none made");
    return;
  }
  auto copyAt = [this](const Vec3& local) {
    if (GameObject* c = instantiateTemplate(runtime(), Target, &transform())) c->transform().setLocalPosition(local);
  };
  // The counters are floats compared with the real count. The cap bounds each axis too, as none is
  // below 1, so they stay exact whole numbers.
  for (float z = 0; z < n.z; ++z)
    for (float x = 0; x < n.x; ++x) {
      const Vec3 base = Vec3(0, 0, 1) * (z * d.z) + Vec3(1, 0, 0) * (x * d.x);
      // The column's bottom copy; the y loop therefore starts at 1. With a y count of 3 and
      // spacing 2, the heights are 0, 2 and 4.
      copyAt(base);
      for (float y = 1; y < n.y; ++y) copyAt(base + Vec3(0, 1, 0) * (y * d.y));
    }
}

void SceneObjectRepeater::bind(ClassBuilder<SceneObjectRepeater>& b) {
  using S = SceneObjectRepeater;
  b.field("Target", &S::Target)
      .field("CloneCount", &S::CloneCount)
      .field("DistanceBetweenClones", &S::DistanceBetweenClones)
      .op("CloneTarget", &S::CloneTarget);
}

LIFESPAN_COMPONENT(SceneObjectRepeater)

}  // namespace lifespan
