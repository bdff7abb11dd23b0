#pragma once
// Turns a burst of particles into a collection effect: once the effect has played for
// delayBeforeMagnet seconds, every live particle is pulled in a straight line from
// where it was to this object over durationLerp seconds, shrinking on the way, and
// those that arrive vanish. It sits on the object of the particle effect it drives;
// the object's position is the magnet point.
#include <vector>

#include "platform/core/registry.h"
#include "platform/fx/particle_system.h"

namespace lifespan {

class MagneticParticle : public Component {
 public:
  bool shrinkSize = true;
  float distanceForCollect = 0.1f;
  float delayBeforeMagnet = 1;
  float durationLerp = 1;
  bool debug = false;
  float lerpValueMagnet = 0;
  float cooldownValue = 0;
  float startSize = 0;
  // By particle index, captured when the pull first begins (once in the component's
  // life). Particles born after that are appended where they are first seen.
  std::vector<Vec3> ParticleStartPosition;
  bool GetStartValue = false;
  Ref<ParticleSystem> particleSystem;

  void InitializeIfNeeded();
  void GetStartValueParticle();

  static void bind(ClassBuilder<MagneticParticle>& b);

 protected:
  void start() override;
  void lateUpdate() override;

 private:
  std::vector<Particle> particles_;  // working copy, as long as the effect's maximum
};

}  // namespace lifespan
