#pragma once
// Places its object on a path at a percent, shifted sideways and up in the path's
// frame and turned to face along it. Level content is laid out this way, so walls and
// pick-ups stay on the road whatever shape the road takes.
#include "platform/core/registry_fwd.h"

namespace lifespan {

class SplinePath;

class PathPlacement : public Component {
 public:
  Ref<SplinePath> spline;
  double percent = 0;
  Vec2 offset{0, 0};  // x along the path's right, y along its up
  bool alignToPath = true;

  // Poses the object now; placement also happens at creation.
  void Place();

  static void bind(ClassBuilder<PathPlacement>& b);

 protected:
  void awake() override { Place(); }
};

// The road surface along a path, as data the renderer turns into a mesh.
class RoadMesh : public Component {
 public:
  Ref<SplinePath> spline;
  float width = 6;

  static void bind(ClassBuilder<RoadMesh>& b);
};

}  // namespace lifespan
