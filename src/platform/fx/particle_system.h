#pragma once
// A particle effect simulated on the CPU: a sphere emitter that sends particles
// outwards, a burst at the start of each cycle plus a steady rate, gravity, and size
// and opacity that may change over each particle's life. Particles live in world
// space, in a buffer reserved for maxParticles, so a playing effect does not allocate.
//
// Playing: Play() starts a cycle (its burst at once); a looping effect repeats cycles
// of `duration`, a one-shot one stops emitting after one and stops playing once its
// last particle has died. Stop() ends emission and playing at once; live particles
// carry on to the end of their lives. Emit() works whether playing or not. An effect
// whose object is inactive (or that is disabled) neither plays nor emits, and
// deactivating it clears it.
#include <span>

#include "platform/core/registry_fwd.h"

namespace lifespan {

struct Particle {
  Vec3 position{0, 0, 0};  // world space
  Vec3 velocity{0, 0, 0};  // units per second
  Color color;             // at birth; currentColor() applies the fade
  float size = 1;          // at birth; currentSize() applies the change over life
  float age = 0;           // seconds since birth
  float lifetime = 1;      // seconds; the particle is removed once age reaches it
};

class ParticleSystem : public Component {
 public:
  // No effect keeps more than this, whatever maxParticles says, so a bad scene value
  // cannot reserve gigabytes.
  static constexpr int kParticleLimit = 100000;
  static constexpr float kGravity = 9.81f;

  // ---- scene settings
  float duration = 5;  // seconds of one cycle
  bool looping = true;
  bool playOnAwake = true;  // plays each time the object becomes active
  float startLifetime = 5;
  float startSpeed = 5;
  float startSize = 1;
  Color startColor;
  float emissionRate = 10;  // particles per second while emitting
  int burstCount = 0;       // particles at the start of each cycle
  float gravityModifier = 0;
  float shapeRadius = 1;  // emitter sphere; particles start inside it
  int maxParticles = 1000;
  // Size and opacity at the end of a particle's life, as multiples of those at birth.
  float endSizeMultiplier = 1;
  float endAlphaMultiplier = 1;

  void Play();
  void Stop();
  // Removes every live particle.
  void Clear();
  // Emits up to `count` particles now, from the emitter (or centred on `at`), as many
  // as fit under maxParticles.
  void Emit(int count);
  void Emit(int count, const Vec3& at);

  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return emitting_; }
  // Playing or with particles still alive.
  bool isAlive() const { return playing_ || !particles_.empty(); }
  int particleCount() const { return int(particles_.size()); }
  // Seconds into the current cycle.
  float time() const { return time_; }

  // The live particles, oldest first. Valid until the next update, Emit or Clear.
  std::span<const Particle> particles() const { return particles_; }
  // The same, writable: effects that steer particles (a magnet) write positions and
  // sizes here. Setting age to lifetime or more removes the particle at the next
  // update.
  std::span<Particle> particles() { return particles_; }

  float currentSize(const Particle& p) const;
  Color currentColor(const Particle& p) const;

  static void bind(ClassBuilder<ParticleSystem>& b);

 protected:
  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void update() override;

 private:
  int capacity() const;
  void reserve();
  void spawn(int count, const Vec3& centre);

  std::vector<Particle> particles_;
  bool playing_ = false;
  bool emitting_ = false;
  float time_ = 0;
  float emissionDebt_ = 0;
};

}  // namespace lifespan
