#pragma once
// Poses a figure built from primitives after the animation controller on its object:
// a run cycle of swinging legs and arms with a bob while running, breathing while
// idle, a jumping cheer with raised arms on a win and a fall on the back on a loss.
// The limbs are pivot objects at the shoulders and hips whose meshes hang below them;
// the body is a pivot at the feet carrying everything else.
#include <string>

#include "platform/core/registry_fwd.h"

namespace lifespan {

class Animator;

class HumanPose : public Component {
 public:
  Ref<GameObject> body;
  Ref<GameObject> leftArm, rightArm, leftLeg, rightLeg;
  // Degrees each way of the legs' and the arms' swing in the run.
  float stride = 35;
  float armSwing = 40;
  // Height of the run's bob and of the cheer's jumps, in units.
  float bounce = 0.06f;
  float jump = 0.25f;
  // Forward lean in degrees, on top of the run's own (a senior's stoop).
  float lean = 0;
  // Height the figure floats above the ground (a soul).
  float hover = 0;
  // The win celebration: "Cheer" (arms up, jumps), "Spin", "Jump" (tucked leaps) or
  // "Wave"; another name cheers.
  std::string dance = "Cheer";
  // From 0 to 1: the figure holds its dance at that point of a pass, posed once (a
  // picture of the dance, as the shop's buttons show it). Below 0 it moves.
  float holdAt = -1;

  // Plays the dance for a few seconds while the figure stands idle (a shop preview).
  void PreviewDance();

  // The pose at `state` and `stateTime` (passes through its clip), applied now; the
  // lifecycle calls it after each frame's updates with the animator's values.
  void Apply(int state, float stateTime);

  static void bind(ClassBuilder<HumanPose>& b);

 protected:
  void awake() override;
  void lateUpdate() override;

 private:
  Ref<Animator> animator_;
  Vec3 bodyRest_{0, 0, 0};
  float time_ = 0;  // seconds since the pose began, for what loops by itself
  float previewLeft_ = 0;
  bool held_ = false;
};

}  // namespace lifespan
