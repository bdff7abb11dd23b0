/*
 * Derives world-space shapes, closest points and axis-aligned bounds for box, sphere and capsule
 * colliders from their local settings and the object's transform. Nothing is cached, so results
 * follow the transform at the time of the call. Scale and size go through absolute values, so
 * mirrored objects keep positive extents. Enabling and disabling a collider tells the
 * PhysicsWorld, which is looked up without being required on the way out.
 */
#include "platform/physics/colliders.h"

#include <algorithm>
#include <cmath>

#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace lifespan {

namespace {

// Closest point of the sphere (c, r) to p, or p itself when p is inside.
Vec3 closestOnSphere(const Vec3& c, float r, const Vec3& p) {
  Vec3 d = p - c;
  float len = glm::length(d);
  // Returning here also keeps a zero length out of the division below, since radii are never
  // negative.
  if (len <= r) return p;
  return c + d * (r / len);
}

}  // namespace

bool Bounds::contains(const Vec3& p) const {
  Vec3 lo = min(), hi = max();
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

Vec3 Collider::worldCenter() const { return transform().transformPoint(center); }

// Searches this object first and then its ancestors, so the nearest active body wins. A disabled
// body is passed over and one further up may be returned; null means there is none.
Rigidbody* Collider::attachedRigidbody() const {
  for (const Transform* t = &transform(); t; t = t->parent())
    for (auto& c : t->gameObject().components())
      if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->isActiveAndEnabled()) return rb;
  return nullptr;
}

void Collider::onEnable() { runtime().system<PhysicsWorld>().colliderEnabled(*this); }

void Collider::onDisable() {
  // The world may already be gone while the runtime tears down.
  if (auto* world = runtime().findSystem<PhysicsWorld>()) world->colliderDisabled(*this);
}

void Collider::bind(ClassBuilder<Collider>& b) {
  b.field("isTrigger", &Collider::isTrigger).field("center", &Collider::center);
}

// ---- box

Vec3 BoxCollider::worldHalfExtents() const { return glm::abs(size * transform().lossyScale()) * 0.5f; }

Vec3 BoxCollider::closestPoint(const Vec3& worldPoint) const {
  Quat r = transform().rotation();
  Vec3 c = worldCenter();
  Vec3 h = worldHalfExtents();
  Vec3 local = glm::inverse(r) * (worldPoint - c);
  Vec3 clamped = glm::clamp(local, -h, h);
  // An inside point is returned untouched, so callers get their exact input back without rounding
  // from the rotation there and back.
  if (clamped == local) return worldPoint;
  return c + r * clamped;
}

Bounds BoxCollider::bounds() const {
  // Each world axis sums the share of every turned box axis: half extents of 1 turned 45 degrees
  // about y reach about 1.414 along x and z, and still 1 along y.
  glm::mat3 m = glm::mat3_cast(transform().rotation());
  Vec3 h = worldHalfExtents();
  Vec3 e(0);
  // glm matrices are column-major: m[axis of the box][world axis].
  for (int world = 0; world < 3; ++world)
    for (int axis = 0; axis < 3; ++axis) e[world] += std::abs(m[axis][world]) * h[axis];
  return {worldCenter(), e};
}

void BoxCollider::bind(ClassBuilder<BoxCollider>& b) { b.field("size", &BoxCollider::size); }

// ---- sphere

float SphereCollider::worldRadius() const {
  Vec3 s = glm::abs(transform().lossyScale());
  // The largest axis scale wins, so the shape stays a sphere: radius 0.5 under scale (1, 2, 3)
  // becomes 1.5.
  return std::abs(radius) * std::max({s.x, s.y, s.z});
}

Vec3 SphereCollider::closestPoint(const Vec3& worldPoint) const {
  return closestOnSphere(worldCenter(), worldRadius(), worldPoint);
}

Bounds SphereCollider::bounds() const { return {worldCenter(), Vec3(worldRadius())}; }

void SphereCollider::bind(ClassBuilder<SphereCollider>& b) { b.field("radius", &SphereCollider::radius); }

// ---- capsule

namespace {
// Scene data may hold any number; anything but x or z is the default y axis.
int capsuleAxis(int direction) { return direction == 0 || direction == 2 ? direction : 1; }
}  // namespace

float CapsuleCollider::worldRadius() const {
  Vec3 s = glm::abs(transform().lossyScale());
  int axis = capsuleAxis(direction);
  // Only the two axes across the capsule widen it; for the y axis these are z and x.
  return std::abs(radius) * std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
}

void CapsuleCollider::worldSegment(Vec3& a, Vec3& b) const {
  int axis = capsuleAxis(direction);
  Vec3 unit(0);
  unit[axis] = 1;
  float halfHeight = std::abs(height * transform().lossyScale()[axis]) * 0.5f;
  // Height includes both round caps: height 2 with radius 0.5 leaves a half segment of 0.5. When
  // the caps use up the height it is 0, and the capsule acts as a sphere.
  float halfSegment = std::max(0.0f, halfHeight - worldRadius());
  Vec3 c = worldCenter();
  Vec3 along = transform().rotation() * unit * halfSegment;
  a = c - along;
  b = c + along;
}

Vec3 CapsuleCollider::closestPoint(const Vec3& worldPoint) const {
  Vec3 a, b;
  worldSegment(a, b);
  Vec3 ab = b - a;
  float len2 = glm::dot(ab, ab);
  // A collapsed segment has no direction to project on, so its one point is used.
  float t = len2 > 0 ? std::clamp(glm::dot(worldPoint - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  return closestOnSphere(a + ab * t, worldRadius(), worldPoint);
}

Bounds CapsuleCollider::bounds() const {
  Vec3 a, b;
  worldSegment(a, b);
  return {(a + b) * 0.5f, glm::abs(b - a) * 0.5f + Vec3(worldRadius())};
}

void CapsuleCollider::bind(ClassBuilder<CapsuleCollider>& b) {
  b.field("radius", &CapsuleCollider::radius)
      .field("height", &CapsuleCollider::height)
      .field("direction", &CapsuleCollider::direction);
}

LIFESPAN_COMPONENT(Collider)
LIFESPAN_COMPONENT_BASED(BoxCollider, Collider)
LIFESPAN_COMPONENT_BASED(SphereCollider, Collider)
LIFESPAN_COMPONENT_BASED(CapsuleCollider, Collider)

}  // namespace lifespan
