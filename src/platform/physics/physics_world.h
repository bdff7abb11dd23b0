#pragma once
// The physics world (Bullet underneath, kept out of this header). It mirrors every
// enabled collider of an active object: colliders with no rigid body on their object
// or above it are static, the others move with their body. Each fixed step it reads
// moved transforms, simulates, writes dynamic bodies back and then tells components
// on both objects of contacts and trigger overlaps that began or ended.
//
// Pairs considered: at least one side has a rigid body (dynamic or kinematic); static
// against static is never checked. Triggers report overlaps and push nothing. Static
// colliders are re-read only when their object (or one above it) moved, and are left
// out of the step until something moving comes within reach, so still scenery costs
// nothing per step; queries see them all.
//
// Sections: stepping | settings | queries | bookkeeping
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/runtime.h"
#include "platform/physics/collision.h"

namespace lifespan {

class Collider;
class Rigidbody;

struct PhysicsStats {
  int colliders = 0;       // enabled colliders mirrored in the world
  int bodies = 0;          // enabled rigid bodies
  int awakeObjects = 0;    // simulation objects Bullet still updates each step
  // Objects Bullet's step walks at all; static colliders out of reach of anything
  // moving are not among them.
  int steppedObjects = 0;
  int contactPairs = 0;    // collider pairs touching or overlapping after the last step
};

class PhysicsWorld : public System {
 public:
  static constexpr int kOrder = 60;
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  explicit PhysicsWorld(Runtime& rt);
  ~PhysicsWorld() override;

  // ---- stepping
  void fixedStep(float dt) override;
  // Takes moved transforms and new or changed colliders into the world now. Each step
  // does this first; queries between steps otherwise see the poses of the last step
  // (colliders enabled since are always included).
  void syncTransforms();

  // ---- settings
  Vec3 gravity() const;
  void setGravity(const Vec3& g);
  // What QueryTriggerInteraction::UseGlobal means.
  bool queriesHitTriggers = true;

  // ---- queries. Directions need not be unit length; a zero or non-finite one hits
  // nothing. Shapes that already overlap a collider where the query starts do not
  // report it. The "All" forms fill `hits` nearest first and return how many.
  std::optional<RaycastHit> raycast(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
                                    int layerMask = kAllLayers,
                                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  int raycastAll(const Vec3& origin, const Vec3& direction, std::span<RaycastHit> hits,
                 float maxDistance = kInfinity, int layerMask = kAllLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  std::optional<RaycastHit> sphereCast(const Vec3& origin, float radius, const Vec3& direction,
                                       float maxDistance = kInfinity, int layerMask = kAllLayers,
                                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  int sphereCastAll(const Vec3& origin, float radius, const Vec3& direction, std::span<RaycastHit> hits,
                    float maxDistance = kInfinity, int layerMask = kAllLayers,
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  // A box of half extents `halfExtents`, turned by `orientation`, swept from `center`.
  std::optional<RaycastHit> boxCast(const Vec3& center, const Vec3& halfExtents, const Vec3& direction,
                                    const Quat& orientation = Quat(1, 0, 0, 0), float maxDistance = kInfinity,
                                    int layerMask = kAllLayers,
                                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  int boxCastAll(const Vec3& center, const Vec3& halfExtents, const Vec3& direction, std::span<RaycastHit> hits,
                 const Quat& orientation = Quat(1, 0, 0, 0), float maxDistance = kInfinity,
                 int layerMask = kAllLayers, QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  // A capsule whose cap centres are point1 and point2.
  std::optional<RaycastHit> capsuleCast(const Vec3& point1, const Vec3& point2, float radius, const Vec3& direction,
                                        float maxDistance = kInfinity, int layerMask = kAllLayers,
                                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  int capsuleCastAll(const Vec3& point1, const Vec3& point2, float radius, const Vec3& direction,
                     std::span<RaycastHit> hits, float maxDistance = kInfinity, int layerMask = kAllLayers,
                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  // Colliders overlapping the sphere, each once. The pointers are valid until objects
  // are next destroyed; the span form returns how many it filled.
  int overlapSphere(const Vec3& center, float radius, std::span<Collider*> out, int layerMask = kAllLayers,
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  std::vector<Collider*> overlapSphere(const Vec3& center, float radius, int layerMask = kAllLayers,
                                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  // ---- bookkeeping
  PhysicsStats stats() const;
  // Called by colliders and rigid bodies as they start and stop taking part. Joining
  // takes effect at the next step or query; leaving is immediate.
  void colliderEnabled(Collider& c);
  void colliderDisabled(Collider& c);
  void bodyEnabled(Rigidbody& rb);
  void bodyDisabled(Rigidbody& rb);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace lifespan
