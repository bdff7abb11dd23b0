#pragma once
// The camera rig rides the level path on its own follower, driven by the runner so it
// keeps pace; on a win it turns half a circle while the camera moves in front of and
// above the runner.
#include "game/scene_singleton.h"

namespace lifespan {

class Camera;
class FeedbackPlayer;
class SplineFollower;
class SplinePath;

class CameraControlleur : public SceneSingleton<CameraControlleur> {
 public:
  Ref<SplineFollower> splineFollower;
  Ref<SplineFollower> splineFollowerPlayer;
  Ref<FeedbackPlayer> cameraWinFB;
  Vec3 offsetFinalPosition{0, 0, 0};
  float durationRotation = 1;
  float durationZoom = 1;
  float durationDelay = 1;
  Ref<Camera> camera;

  void SetupSpline(SplinePath* splineToUse);
  void FinalCameraMovement();
  // Where the win movement takes the camera, from the rig's pose at this moment.
  Vec3 finalCameraGoal() const;

  static void bind(ClassBuilder<CameraControlleur>& b);

 protected:
  void awake() override;
};

// Follows a target smoothly, keeping the parent's depth.
class FollowPlayer : public Component {
 public:
  Ref<GameObject> target;
  float smoothTime = 0.3f;

  static void bind(ClassBuilder<FollowPlayer>& b);

 protected:
  void update() override;

 private:
  Vec3 velocity{0, 0, 0};
};

// A critically damped spring towards `target`: the engine's smooth damping.
Vec3 smoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime, float dt);

}  // namespace lifespan
