/*
 * Keeps what game code asks of a rigid body until the simulation picks it up. The setters and
 * addForce only change this object's own velocity and force fields and raise velocityChanged_ or
 * wake_, which the physics world reads as a friend. Enabling and disabling enter the body in that
 * world and take it out again.
 */
#include "platform/physics/rigidbody.h"

#include <cmath>

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"

namespace lifespan {

namespace {
bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A non-finite value would poison the body, and through it the object's transform.
bool checkFinite(const Vec3& v, const char* what, const Rigidbody& rb) {
  if (finite(v)) return true;
  Log::error(std::string("Rigidbody.") + what + ": ignored a non-finite vector on '" + rb.gameObject().path() + "'");
  return false;
}
}  // namespace

void Rigidbody::setVelocity(const Vec3& v) {
  // The kinematic test comes first, so such a body ignores the call without an error in the log.
  if (isKinematic || !checkFinite(v, "velocity", *this)) return;
  velocity_ = v;
  velocityChanged_ = true;
}

void Rigidbody::setAngularVelocity(const Vec3& w) {
  if (isKinematic || !checkFinite(w, "angularVelocity", *this)) return;
  angularVelocity_ = w;
  velocityChanged_ = true;
}

void Rigidbody::addForce(const Vec3& force, ForceMode mode) {
  if (isKinematic || !checkFinite(force, "addForce", *this)) return;
  switch (mode) {
    // Returns before velocityChanged_ is raised, since velocity_ is untouched; wake_ makes sure a
    // sleeping body feels the force.
    case ForceMode::Force: force_ += force; wake_ = true; return;
    // An impulse of 10 on a mass of 2 adds 5 to the velocity. A zero, negative or non-finite mass
    // counts as 1e-7, so the division never meets zero.
    case ForceMode::Impulse: velocity_ += force / (std::isfinite(mass) && mass > 1e-7f ? mass : 1e-7f); break;
    case ForceMode::VelocityChange: velocity_ += force; break;
  }
  velocityChanged_ = true;
}

void Rigidbody::onEnable() { runtime().system<PhysicsWorld>().bodyEnabled(*this); }

void Rigidbody::onDisable() {
  // Unlike onEnable, this copes with there being no physics world to leave.
  if (auto* world = runtime().findSystem<PhysicsWorld>()) world->bodyDisabled(*this);
}

void Rigidbody::bind(ClassBuilder<Rigidbody>& b) {
  b.field("mass", &Rigidbody::mass)
      .field("drag", &Rigidbody::drag)
      .field("angularDrag", &Rigidbody::angularDrag)
      .field("useGravity", &Rigidbody::useGravity)
      .field("isKinematic", &Rigidbody::isKinematic)
      .field("freezeRotation", &Rigidbody::freezeRotation)
      .property("velocity", &Rigidbody::velocity,
                &Rigidbody::setVelocity)
      .property("angularVelocity", &Rigidbody::angularVelocity,
                &Rigidbody::setAngularVelocity)
      .op("AddForce", [](Rigidbody& r, Vec3 f) { r.addForce(f, ForceMode::Force); })
      .op("AddImpulse", [](Rigidbody& r, Vec3 f) { r.addForce(f, ForceMode::Impulse); })
      .op("WakeUp", &Rigidbody::wakeUp);
}

LIFESPAN_COMPONENT(Rigidbody)

}  // namespace lifespan
