#include "game/runner_hitbox.h"

#include <algorithm>
#include <optional>

#include "platform/core/object.h"
#include "platform/fx/animator.h"
#include "platform/fx/human_pose.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/physics/colliders.h"

namespace lifespan {

namespace {

// Half size of each unit primitive in its own space (see mesh_renderer.h); the road is
// the level's, never a model's.
std::optional<Vec3> halfExtents(PrimitiveMesh mesh) {
  switch (mesh) {
    case PrimitiveMesh::Box:
    case PrimitiveMesh::Sphere:
    case PrimitiveMesh::Cone: return Vec3{0.5f, 0.5f, 0.5f};
    case PrimitiveMesh::Capsule:
    case PrimitiveMesh::Cylinder: return Vec3{0.5f, 1.0f, 0.5f};
    case PrimitiveMesh::Plane: return Vec3{5.0f, 0.0f, 5.0f};
    case PrimitiveMesh::Quad: return Vec3{0.5f, 0.5f, 0.0f};
    case PrimitiveMesh::Road: break;
  }
  return std::nullopt;
}

// The box around every drawn mesh under `model` (active and enabled), in `frame`'s
// local space; none when nothing under it is drawn.
std::optional<Bounds> meshBoundsIn(const GameObject& model, const Transform& frame) {
  bool any = false;
  Vec3 lo{0, 0, 0}, hi{0, 0, 0};
  for (MeshRenderer* r : model.getComponentsInChildren<MeshRenderer>()) {
    if (!r->enabled() || !r->gameObject().activeInHierarchy()) continue;
    std::optional<Vec3> half = halfExtents(r->mesh);
    if (!half) continue;
    for (int corner = 0; corner < 8; ++corner) {
      Vec3 local{corner & 1 ? half->x : -half->x, corner & 2 ? half->y : -half->y, corner & 4 ? half->z : -half->z};
      Vec3 p = frame.inverseTransformPoint(r->transform().transformPoint(local));
      lo = any ? glm::min(lo, p) : p;
      hi = any ? glm::max(hi, p) : p;
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return Bounds{(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

void fitCapsule(CapsuleCollider& capsule, const Bounds& box) {
  // Upright, caps included in the height.
  capsule.direction = 1;
  capsule.radius = box.extents.x;
  capsule.height = std::max(box.extents.y, box.extents.x) * 2;
  capsule.center = box.center;
}

}  // namespace

void fitRunnerCollider(CapsuleCollider& capsule, GameObject& model, const Transform& frame) {
  if (HumanPose* pose = model.getComponent<HumanPose>()) pose->Apply(int(AnimatorState::Run), 0);
  if (std::optional<Bounds> box = meshBoundsIn(model, frame)) fitCapsule(capsule, *box);
}

}  // namespace lifespan
