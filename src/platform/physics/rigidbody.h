#pragma once
// A rigid body: puts the colliders of its object and of its children (down to the next
// rigid body) under simulation. Dynamic bodies are moved by the physics world, which
// writes their pose back after each step; kinematic bodies follow their transform,
// however the game moves it, and push dynamic bodies without being pushed.
#include "platform/core/registry_fwd.h"
#include "platform/physics/physics_world.h"

namespace lifespan {

enum class ForceMode : int32_t {
  Force = 0,           // mass * distance / time^2, spread over the next step
  Impulse = 1,         // mass * distance / time, at once
  VelocityChange = 2,  // distance / time, at once, whatever the mass
};
LIFESPAN_ENUM(ForceMode, {"Force", 0}, {"Impulse", 1}, {"VelocityChange", 2})

class Rigidbody : public Component {
 public:
  float mass = 1;            // kilograms; clamped to a tiny positive value
  float drag = 0;            // linear drag, per second
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  bool freezeRotation = false;

  // World-space velocity, metres per second, as of the last physics step (for a
  // kinematic body, the speed at which its transform moved).
  Vec3 velocity() const { return velocity_; }
  // Ignored on a kinematic body, which only ever moves with its transform.
  void setVelocity(const Vec3& v);
  // Radians per second about the world axes.
  Vec3 angularVelocity() const { return angularVelocity_; }
  void setAngularVelocity(const Vec3& w);
  // Ignored on a kinematic body. Impulses and velocity changes show in velocity() at
  // once; forces act during the next step.
  void addForce(const Vec3& force, ForceMode mode = ForceMode::Force);

  // A body at rest is put to sleep by the world and costs nothing until touched.
  bool isSleeping() const { return sleeping_; }
  void wakeUp() { wake_ = true; }

  static void bind(ClassBuilder<Rigidbody>& b);

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend struct PhysicsWorld::Impl;
  Vec3 velocity_{0, 0, 0};
  Vec3 angularVelocity_{0, 0, 0};
  Vec3 force_{0, 0, 0};          // accumulated until the next step
  bool velocityChanged_ = false;  // set by game code, to be pushed into the simulation
  bool wake_ = false;
  bool sleeping_ = false;
};

}  // namespace lifespan
