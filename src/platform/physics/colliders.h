#pragma once
// Collider shapes as scene data: geometry only, in world space. The physics world
// reads these same components, so they hold no simulation state of their own.
#include "platform/core/registry_fwd.h"

namespace lifespan {

class Rigidbody;

// A world-space axis-aligned box.
struct Bounds {
  Vec3 center{0, 0, 0};
  Vec3 extents{0, 0, 0};  // half the size on each axis

  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.0f; }
  // Points on the faces count as contained.
  bool contains(const Vec3& point) const;
};

class Collider : public Component {
 public:
  bool isTrigger = false;
  Vec3 center{0, 0, 0};  // in the object's local space

  // The point of the shape nearest to worldPoint; a point inside (or on) the shape is
  // returned unchanged.
  virtual Vec3 closestPoint(const Vec3& worldPoint) const = 0;
  virtual Bounds bounds() const = 0;
  // The shape's centre in world space.
  Vec3 worldCenter() const;
  // The enabled rigid body this collider moves with: the nearest one on its object or
  // above it; nullptr for a static collider.
  Rigidbody* attachedRigidbody() const;

  static void bind(ClassBuilder<Collider>& b);

 protected:
  // Enabled colliders of active objects are mirrored in the physics world.
  void onEnable() override;
  void onDisable() override;
};

// Shapes follow the object's world position, rotation and lossy scale (negative scale
// mirrors, so only its size counts).
class BoxCollider : public Collider {
 public:
  Vec3 size{1, 1, 1};

  Vec3 closestPoint(const Vec3& worldPoint) const override;
  Bounds bounds() const override;
  // Half the box's size along its own axes, scaled to world units.
  Vec3 worldHalfExtents() const;

  static void bind(ClassBuilder<BoxCollider>& b);
};

// The radius scales with the largest axis of the lossy scale, keeping the shape round.
class SphereCollider : public Collider {
 public:
  float radius = 0.5f;

  Vec3 closestPoint(const Vec3& worldPoint) const override;
  Bounds bounds() const override;
  float worldRadius() const;

  static void bind(ClassBuilder<SphereCollider>& b);
};

// A segment along the local axis `direction` (0 x, 1 y, 2 z) swept by a sphere;
// `height` is the full length, caps included. The height scales with that axis, the
// radius with the larger of the other two; a height under two radii leaves a sphere.
class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;
  int direction = 1;

  Vec3 closestPoint(const Vec3& worldPoint) const override;
  Bounds bounds() const override;
  float worldRadius() const;
  // End points of the inner segment in world space.
  void worldSegment(Vec3& a, Vec3& b) const;

  static void bind(ClassBuilder<CapsuleCollider>& b);
};

}  // namespace lifespan
