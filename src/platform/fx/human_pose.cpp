#include "platform/fx/human_pose.h"

#include <algorithm>
#include <cmath>

#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/fx/animator.h"

namespace lifespan {

namespace {
void turn(const Ref<GameObject>& o, const Quat& q) {
  if (GameObject* g = o.get()) g->transform().setLocalRotation(q);
}
Quat aboutX(float deg) { return quatAngleAxis(deg, {1, 0, 0}); }
Quat aboutZ(float deg) { return quatAngleAxis(deg, {0, 0, 1}); }
}  // namespace

void HumanPose::awake() {
  animator_ = Ref<Animator>(getComponent<Animator>());
  if (GameObject* b = body.get()) bodyRest_ = b->transform().localPosition();
}

void HumanPose::lateUpdate() {
  time_ += runtime().time().deltaTime;
  Animator* a = animator_.get();
  Apply(a ? int(a->stateId()) : int(AnimatorState::Idle), a ? a->stateTime() : time_ / 2);
}

void HumanPose::Apply(int state, float t) {
  const float cycle = 2 * kPi * (t - std::floor(t));
  float bodyLean = lean, bodyY = 0;
  Quat la = quatIdentity(), ra = la, ll = la, rl = la;
  switch (AnimatorState(state)) {
    case AnimatorState::Run: {
      float s = std::sin(cycle);
      ll = aboutX(s * stride);
      rl = aboutX(-s * stride);
      // Arms swing against the legs on the same side, held a little out.
      la = aboutX(-s * armSwing) * aboutZ(-8);
      ra = aboutX(s * armSwing) * aboutZ(8);
      bodyY = std::fabs(std::cos(cycle)) * bounce;
      bodyLean += 8;
      break;
    }
    case AnimatorState::Win: {
      // Arms up and waving, jumps with the knees together.
      float wave = std::sin(cycle * 3) * 15;
      la = aboutZ(-150 + wave);
      ra = aboutZ(150 - wave);
      bodyY = std::fabs(std::sin(cycle * 1.5f)) * jump;
      break;
    }
    case AnimatorState::Lose: {
      // Tips over backwards, quicker as it goes, and stays down.
      float k = std::clamp(t / 0.45f, 0.0f, 1.0f);
      bodyLean = lean - 88 * k * k;
      la = aboutX(-70 * k) * aboutZ(-40 * k);
      ra = aboutX(-70 * k) * aboutZ(40 * k);
      ll = aboutX(-25 * k);
      rl = aboutX(-10 * k);
      break;
    }
    case AnimatorState::Idle:
    default: {
      float breath = std::sin(cycle);
      la = aboutZ(-4 - 2 * breath);
      ra = aboutZ(4 + 2 * breath);
      bodyY = breath * 0.008f;
      break;
    }
  }
  if (hover > 0) bodyY += hover + std::sin(time_ * 2.2f) * 0.06f;
  turn(leftArm, la);
  turn(rightArm, ra);
  turn(leftLeg, ll);
  turn(rightLeg, rl);
  if (GameObject* b = body.get()) {
    b->transform().setLocalPosition(bodyRest_ + Vec3(0, bodyY, 0));
    b->transform().setLocalRotation(aboutX(bodyLean));
  }
}

void HumanPose::bind(ClassBuilder<HumanPose>& b) {
  b.field("body", &HumanPose::body)
      .field("leftArm", &HumanPose::leftArm)
      .field("rightArm", &HumanPose::rightArm)
      .field("leftLeg", &HumanPose::leftLeg)
      .field("rightLeg", &HumanPose::rightLeg)
      .field("stride", &HumanPose::stride)
      .field("armSwing", &HumanPose::armSwing)
      .field("bounce", &HumanPose::bounce)
      .field("jump", &HumanPose::jump)
      .field("lean", &HumanPose::lean)
      .field("hover", &HumanPose::hover);
}

LIFESPAN_COMPONENT(HumanPose)

}  // namespace lifespan
