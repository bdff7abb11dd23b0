#pragma once
// A feedback player: a list of effects set in the scene, played together on request,
// optionally at a position and with an intensity.
//
//   {"type": "FeedbackPlayer", "feedbacks": [
//     {"kind": "ParticleBurst", "target": "FX/Sparks", "count": 20, "fromPlayer": false},
//     {"kind": "CameraShake", "target": "Rig/Shaker", "amplitude": 0.3, "duration": 0.4, "frequency": 20},
//     {"kind": "ScalePunch", "target": "Runner/Model", "amount": 0.2, "duration": 0.3},
//     {"kind": "Haptic", "haptic": "Success"},
//     {"kind": "Sound", "sound": "pickup"}]}
//
// Each kind takes only its own members; a missing target or a member of another kind
// is refused when the scene loads.
#include <string>
#include <vector>

#include "platform/core/registry_fwd.h"
#include "platform/fx/particle_system.h"
#include "platform/haptics/haptics.h"

namespace lifespan {

enum class FeedbackKind : int32_t { ParticleBurst = 0, CameraShake = 1, ScalePunch = 2, Haptic = 3, Sound = 4 };
LIFESPAN_ENUM(FeedbackKind, {"ParticleBurst", 0}, {"CameraShake", 1}, {"ScalePunch", 2}, {"Haptic", 3},
              {"Sound", 4});

struct Feedback {
  FeedbackKind kind = FeedbackKind::ParticleBurst;
  // ParticleBurst: the effect that emits, `count` particles (times the intensity),
  // from the play position when one is given, else from the effect's own emitter.
  Ref<ParticleSystem> particles;
  int count = 10;
  // ParticleBurst: emit from the player's own position (or the play position) into an
  // effect that lives elsewhere, and start it playing, so what acts while it plays (a
  // magnet pulling the sparks to a counter on the screen) runs.
  bool fromPlayer = false;
  // CameraShake and ScalePunch: the object moved or scaled.
  Ref<GameObject> target;
  // CameraShake: largest offset per axis (times the intensity), seconds, and
  // direction changes per second.
  float amplitude = 0.2f;
  float duration = 0.3f;  // also ScalePunch
  float frequency = 20;
  // ScalePunch: the scale grows by this fraction (times the intensity) and returns.
  float amount = 0.2f;
  HapticKind haptic = HapticKind::LightImpact;
  // Sound: the clip played (a file of the sounds folder, without ".wav"), at the
  // intensity as its volume (at most full).
  std::string sound;

  // Playing state, not scene data.
  int punchTween = -1;
  Vec3 punchRestScale{1, 1, 1};
};

template <>
struct FieldCodec<Feedback> {
  static const char* typeName() { return "feedback"; }
  static Json write(const Feedback& f);
  static std::string read(const Json& j, Feedback& f, FieldContext& ctx);
};

// Shakes its object's local position by an offset that it adds once the frame's late
// updates are done and takes back when the next frame begins, so physics, tweens and
// code that place the object all work from the unshaken position.
class PositionShaker : public Component {
 public:
  // Starts a shake, replacing any running one; the offset carries on from where it
  // shows, so there is no jump.
  void shake(float amplitude, float duration, float frequency);
  // Ends the shake now and puts the object back where it would be unshaken.
  void stop();
  bool shaking() const { return remaining_ > 0; }
  // The offset shown at the end of the last frame.
  Vec3 offset() const { return shown_; }

  // Called by the shake service: take the offset off at the start of a frame, put
  // the next one on after the frame's late updates.
  void beginFrame();
  void endFrame();

  static void bind(ClassBuilder<PositionShaker>& b);

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  void removeOffset();
  Vec3 randomPoint();

  float amplitude_ = 0;
  float duration_ = 0;
  float frequency_ = 0;
  float remaining_ = 0;
  float phase_ = 0;  // 0..1 between the two waypoints
  Vec3 from_{0, 0, 0};
  Vec3 to_{0, 0, 0};
  Vec3 applied_{0, 0, 0};  // on the transform now
  Vec3 restAt_{0, 0, 0};    // local position before and after the offset went on
  Vec3 shakenAt_{0, 0, 0};
  Vec3 shown_{0, 0, 0};
};

class FeedbackPlayer : public Component {
 public:
  std::vector<Feedback> feedbacks;

  // Plays every feedback from this object's position at intensity 1. Does nothing
  // while the player is inactive or disabled.
  void PlayFeedbacks();
  // Intensity scales particle counts, shake amplitudes and punch amounts; it is
  // clamped to 0..kMaxIntensity, and a non-finite one counts as 0.
  void PlayFeedbacks(const Vec3& position, float intensity);
  // Ends shakes and punches (objects go back to rest) and stops the particle effects
  // emitting.
  void StopFeedbacks();
  // True from a play until its longest timed effect (shake or punch) has ended.
  bool isPlaying() const;

  static constexpr float kMaxIntensity = 100;

  int playCount() const { return playCount_; }
  Vec3 lastPosition() const { return lastPosition_; }
  float lastIntensity() const { return lastIntensity_; }

  static void bind(ClassBuilder<FeedbackPlayer>& b);

 private:
  void play(const Vec3* position, float intensity);
  void punch(Feedback& f, float intensity);
  void stopPunch(Feedback& f);

  int playCount_ = 0;
  Vec3 lastPosition_{0, 0, 0};
  float lastIntensity_ = 0;
  double playingUntil_ = -1;
};

}  // namespace lifespan
