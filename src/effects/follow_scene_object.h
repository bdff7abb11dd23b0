#pragma once
// Keeps its object at a fixed offset from a target, per axis: optionally only ever
// forward along an axis, smoothed, copying the target's rotation and facing it.
#include "platform/core/registry.h"

namespace lifespan {

class FollowSceneObject : public Component {
 public:
  Vec3 offset{0, 0, 0};  // target position minus own position, captured by StartFollow
  bool Follow_Local = false;
  bool LoockAtTarget = false;
  bool lookAtTargetConstant = false;
  Ref<GameObject> Target;
  bool X = false, Y = false, Z = false;
  bool OneWay_X = false, OneWay_Y = false, OneWay_Z = false;
  bool FollowRotation = false;
  bool Follow = true;
  bool SmoothMove = false;
  Vec3 camTarget{0, 0, 0};
  float SmoothFollowMaxSpeed = 10;
  bool LimitX = false;
  float LimitXFactor = 0.6f;

  // Captures the offset from the current world positions and resumes following;
  // does nothing without a target.
  void StartFollow();
  void SetTarget(Ref<GameObject> target);
  void StopFollow() { Follow = false; }

  static void bind(ClassBuilder<FollowSceneObject>& b);

 protected:
  void awake() override;
  void lateUpdate() override;

 private:
  void faceTarget();
  // A look asked for at creation waits for a target when there was none.
  bool lookPending_ = false;
};

}  // namespace lifespan
