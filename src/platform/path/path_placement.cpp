/*
 * Poses an object from one path sample: the sampled position is shifted within the path's frame,
 * and the rotation is applied only when alignToPath is set.
 */
#include "platform/path/path_placement.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/path/spline_path.h"

namespace lifespan {

void PathPlacement::Place() {
  SplinePath* path = spline.get();
  if (!path) {
    Log::error("PathPlacement on '" + gameObject().path() + "' has no spline");
    return;
  }
  PathSample s = path->evaluate(percent);
  // Right and up are unit vectors, so offset (2, 1) moves 2 world units right and 1 up, whatever
  // the path's scale.
  transform().setPosition(s.position + s.right * offset.x + s.up * offset.y);
  if (alignToPath) transform().setRotation(quatLookRotation(s.forward, s.up));
}

void PathPlacement::bind(ClassBuilder<PathPlacement>& b) {
  b.field("spline", &PathPlacement::spline)
      .field("percent", &PathPlacement::percent)
      .field("offset", &PathPlacement::offset)
      .field("alignToPath", &PathPlacement::alignToPath)
      .op("Place", &PathPlacement::Place);
}

void RoadMesh::bind(ClassBuilder<RoadMesh>& b) { b.field("spline", &RoadMesh::spline).field("width", &RoadMesh::width); }

LIFESPAN_COMPONENT(PathPlacement)
LIFESPAN_COMPONENT(RoadMesh)

}  // namespace lifespan
