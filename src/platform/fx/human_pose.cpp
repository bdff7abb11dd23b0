/*
 * Computes a pose from an animation state and a time counted in passes, and writes it to the limb
 * and body pivots. Each late update chooses the state and time, from the animator, the preview or
 * a held moment, and hands them to Apply. Apply works out the whole pose afresh from the body
 * position stored in awake, so nothing accumulates between frames.
 */
#include "platform/fx/human_pose.h"

#include <algorithm>
#include <cmath>

#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/fx/animator.h"

namespace lifespan {

namespace {
// A limb that is not set is skipped, so a figure may lack parts. The rotation replaces the pivot's
// own, which makes identity the rest pose.
void turn(const Ref<GameObject>& o, const Quat& q) {
  if (GameObject* g = o.get()) g->transform().setLocalRotation(q);
}
Quat aboutX(float deg) { return quatAngleAxis(deg, {1, 0, 0}); }
Quat aboutY(float deg) { return quatAngleAxis(deg, {0, 1, 0}); }
Quat aboutZ(float deg) { return quatAngleAxis(deg, {0, 0, 1}); }
constexpr float kPreviewSeconds = 3;
}  // namespace

void HumanPose::awake() {
  animator_ = Ref<Animator>(getComponent<Animator>());
  // Taken once, before any pose is applied; every later height is added to it.
  if (GameObject* b = body.get()) bodyRest_ = b->transform().localPosition();
}

void HumanPose::PreviewDance() { previewLeft_ = kPreviewSeconds; }

void HumanPose::lateUpdate() {
  // Returns before time_ advances, so the hover's bob stands still too.
  if (holdAt >= 0) {
    if (!held_) Apply(int(AnimatorState::Win), holdAt);
    held_ = true;
    return;
  }
  float dt = runtime().time().deltaTime;
  time_ += dt;
  Animator* a = animator_.get();
  int state = a ? int(a->stateId()) : int(AnimatorState::Idle);
  // The countdown runs only while idle, so a preview interrupted by another state resumes with
  // what was left.
  if (previewLeft_ > 0 && state == int(AnimatorState::Idle)) {
    previewLeft_ -= dt;
    // Seconds divided by the clip length give passes: with a length of 1.5, after 0.75 s the dance
    // is at 0.5, and the 3 seconds hold two passes.
    Apply(int(AnimatorState::Win), (kPreviewSeconds - previewLeft_) / (a ? a->winLength : 1.5f));
    return;
  }
  // Without an animator the figure idles, one breath every 2 seconds.
  Apply(state, a ? a->stateTime() : time_ / 2);
}

void HumanPose::Apply(int state, float t) {
  // Only the fraction of t counts, so the motion repeats each pass: 2.25 gives a quarter turn.
  const float cycle = 2 * kPi * (t - std::floor(t));
  float bodyLean = lean, bodyY = 0, yaw = 0, roll = 0;
  Quat la = quatIdentity(), ra = la, ll = la, rl = la;
  switch (AnimatorState(state)) {
    case AnimatorState::Run: {
      float s = std::sin(cycle);
      ll = aboutX(s * stride);
      rl = aboutX(-s * stride);
      // Arms swing against the legs on the same side, held a little out.
      la = aboutX(-s * armSwing) * aboutZ(-8);
      ra = aboutX(s * armSwing) * aboutZ(8);
      // Highest as the legs pass each other and lowest at full stride, hence two bobs per cycle.
      bodyY = std::fabs(std::cos(cycle)) * bounce;
      bodyLean += 8;
      break;
    }
    case AnimatorState::Win: {
      if (dance == "Spin") {
        // A pirouette with the arms out, one turn per pass.
        yaw = 360 * (t - std::floor(t));
        la = aboutZ(-85);
        ra = aboutZ(85);
        bodyY = std::fabs(std::sin(cycle * 2)) * bounce;
      } else if (dance == "Jump") {
        // Tucked leaps: knees up and arms straight up at the top of each.
        float up = std::fabs(std::sin(cycle));
        bodyY = up * jump * 1.6f;
        ll = aboutX(-70 * up);
        rl = aboutX(-70 * up);
        la = aboutZ(-170 * up);
        ra = aboutZ(170 * up);
      } else if (dance == "Wave") {
        // One hand waving overhead, the other on the hip, swaying side to side.
        float sway = std::sin(cycle);
        ra = aboutZ(140 + std::sin(cycle * 4) * 25);
        la = aboutZ(-35) * aboutX(-20);
        roll = sway * 8;
        ll = aboutZ(-sway * 6);
        rl = aboutZ(-sway * 6);
      } else {
        // Arms up and waving, jumps with the knees together.
        float wave = std::sin(cycle * 3) * 15;
        la = aboutZ(-150 + wave);
        ra = aboutZ(150 - wave);
        // Three jumps per pass; the sine is zero at both ends, so passes join on the ground.
        bodyY = std::fabs(std::sin(cycle * 1.5f)) * jump;
      }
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
  // Added in every state and driven by time_, so the floating does not jump when the state
  // changes.
  if (hover > 0) bodyY += hover + std::sin(time_ * 2.2f) * 0.06f;
  turn(leftArm, la);
  turn(rightArm, ra);
  turn(leftLeg, ll);
  turn(rightLeg, rl);
  if (GameObject* b = body.get()) {
    b->transform().setLocalPosition(bodyRest_ + Vec3(0, bodyY, 0));
    // The rightmost turn acts first: the lean is made in the figure's own frame and then carried
    // round by roll and yaw.
    b->transform().setLocalRotation(aboutY(yaw) * aboutZ(roll) * aboutX(bodyLean));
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
      .field("hover", &HumanPose::hover)
      .field("dance", &HumanPose::dance)
      .field("holdAt", &HumanPose::holdAt)
      .op("PreviewDance", &HumanPose::PreviewDance);
}

LIFESPAN_COMPONENT(HumanPose)

}  // namespace lifespan
