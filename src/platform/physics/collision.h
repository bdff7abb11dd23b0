#pragma once
// What the physics world hands out: contacts for the collision notifications and hit
// records for the queries.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/registry_fwd.h"

namespace lifespan {

class Collider;
class Rigidbody;

// Every layer; a layer mask has bit n set for layer n (0..31).
constexpr int kAllLayers = ~0;

struct ContactPoint {
  Vec3 point{0, 0, 0};   // world space, midway between the two surfaces
  Vec3 normal{0, 0, 0};  // unit, from the other collider towards the receiver's
  float separation = 0;  // negative while the shapes overlap
};

// A solid contact as seen from one of its two objects. Handlers get it by reference
// for the duration of the call: copy what must outlive it, and keep `gameObject`
// rather than `collider` across frames.
struct Collision {
  Ref<GameObject> gameObject;     // the other collider's object
  Collider* collider = nullptr;   // the other collider
  Ref<Rigidbody> rigidbody;       // the rigid body the other collider moves with, if any
  std::string otherTag;           // tag of the other collider's object
  std::vector<ContactPoint> contacts;  // empty on exit
  Vec3 relativeVelocity{0, 0, 0};      // the other's velocity minus the receiver's, before the step
};

// Whether a query reports trigger volumes; UseGlobal follows
// PhysicsWorld::queriesHitTriggers.
enum class QueryTriggerInteraction : int32_t { UseGlobal = 0, Ignore = 1, Collide = 2 };
LIFESPAN_ENUM(QueryTriggerInteraction, {"UseGlobal", 0}, {"Ignore", 1}, {"Collide", 2})

struct RaycastHit {
  Vec3 point{0, 0, 0};   // world space
  Vec3 normal{0, 0, 0};  // unit surface normal of the collider hit
  float distance = 0;    // along the query direction, from its origin
  Ref<Collider> collider;
  Ref<Rigidbody> rigidbody;  // the body the collider moves with, if any
};

}  // namespace lifespan
