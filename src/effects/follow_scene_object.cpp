/*
 * Moves its object after a target by keeping the difference between their positions. StartFollow
 * captures that offset, and lateUpdate subtracts it from the target's position, filters the result
 * per axis, optionally limits the speed, and then writes it. Facing the target is separate, done
 * once or every frame.
 */
#include "effects/follow_scene_object.h"

#include <glm/gtx/norm.hpp>

#include "platform/core/runtime.h"

namespace lifespan {

void FollowSceneObject::awake() {
  if (Follow) StartFollow();
  if (LoockAtTarget) {
    // Without a target the one look is kept for the first target set later, rather
    // than turning towards nothing.
    if (Target) faceTarget();
    else lookPending_ = true;
  }
}

// With the target at x 5 and this object at x 2 the offset is 3; when the target reaches 7, the
// goal is 4. An offset set in the scene is overwritten here.
void FollowSceneObject::StartFollow() {
  GameObject* t = Target.get();
  if (!t) return;
  offset = t->transform().position() - transform().position();
  Follow = true;
  setEnabled(true);
}

// An empty target stops the movement, since lateUpdate needs one, but leaves a pending look
// waiting.
void FollowSceneObject::SetTarget(Ref<GameObject> target) {
  Target = target;
  StartFollow();
  if (lookPending_ && Target) {
    lookPending_ = false;
    faceTarget();
  }
}

void FollowSceneObject::faceTarget() {
  if (GameObject* t = Target.get()) {
    const Vec3 to = t->transform().position();
    // Facing a point on top of the object has no direction.
    if (glm::length2(to - transform().position()) > 1e-12f) transform().lookAt(to);
  }
}

void FollowSceneObject::lateUpdate() {
  GameObject* t = Target.get();
  if (!t || !Follow) return;
  Transform& self = transform();
  Transform& target = t->transform();
  const Vec3 targetPos = Follow_Local ? target.localPosition() : target.position();
  if (FollowRotation) {
    if (Follow_Local) self.setLocalRotation(target.localRotation());
    else self.setRotation(target.rotation());
  }
  const Vec3 current = Follow_Local ? self.localPosition() : self.position();

  Vec3 goal = targetPos - offset;
  // Scales the coordinate itself, not the movement: with 0.6, a goal of 10 becomes 6 in local
  // space and 3.6 in world space.
  if (LimitX) goal.x *= Follow_Local ? LimitXFactor : LimitXFactor * LimitXFactor;

  const bool follows[3] = {X, Y, Z};
  const bool oneWay[3] = {OneWay_X, OneWay_Y, OneWay_Z};
  Vec3 point = current;
  for (int i = 0; i < 3; ++i) {
    // A skipped axis keeps its current value. One-way refuses only a smaller goal: at 4, a goal of
    // 3 is ignored and 5 is taken.
    if (!follows[i] || (oneWay[i] && goal[i] < current[i])) continue;
    point[i] = goal[i];
  }

  if (SmoothMove) {
    camTarget = point;
    const Vec3 delta = camTarget - current;
    const float step = SmoothFollowMaxSpeed * runtime().time().deltaTime;
    const float dist = glm::length(delta);
    // Moves at most one step: at speed 10 and a frame of 0.1, a gap of 3 closes by 1. A gap within
    // the step lands exactly, and a zero gap never reaches the division.
    point = dist <= step || dist <= 0 ? camTarget : current + delta * (step / dist);
  }
  if (Follow_Local) self.setLocalPosition(point);
  else self.setPosition(point);

  // Runs after the move so that it aims from the new position, and it replaces a rotation copied
  // above.
  if (lookAtTargetConstant) faceTarget();
}

void FollowSceneObject::bind(ClassBuilder<FollowSceneObject>& b) {
  using F = FollowSceneObject;
  b.field("offset", &F::offset)
      .field("Follow_Local", &F::Follow_Local)
      .field("LoockAtTarget", &F::LoockAtTarget)
      .field("lookAtTargetConstant", &F::lookAtTargetConstant)
      .field("Target", &F::Target)
      .field("X", &F::X)
      .field("Y", &F::Y)
      .field("Z", &F::Z)
      .field("OneWay_X", &F::OneWay_X)
      .field("OneWay_Y", &F::OneWay_Y)
      .field("OneWay_Z", &F::OneWay_Z)
      .field("FollowRotation", &F::FollowRotation)
      .field("Follow", &F::Follow)
      .field("SmoothMove", &F::SmoothMove)
      .field("camTarget", &F::camTarget)
      .field("SmoothFollowMaxSpeed", &F::SmoothFollowMaxSpeed)
      .field("LimitX", &F::LimitX)
      .field("LimitXFactor", &F::LimitXFactor)
      .op("StartFollow", &F::StartFollow)
      .op("SetTarget", &F::SetTarget)
      .op("StopFollow", &F::StopFollow);
}

LIFESPAN_COMPONENT(FollowSceneObject)

}  // namespace lifespan
