/*
 * Sets the camera rig on the level's path, plays its closing move on a win, and provides a
 * smoothed follower for other objects. The win move combines two tweens: one turns the rig, the
 * other takes the camera to a goal computed from the runner's position and the rig's axes. The
 * follower keeps its velocity between frames and passes it to the spring function, which updates
 * it.
 */
#include "game/camera_controlleur.h"

#include <algorithm>

#include "game/game_controlleur.h"
#include "game/player_controlleur.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/fx/feedback_player.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/path/spline_follower.h"
#include "platform/path/spline_path.h"
#include "platform/tween/tween.h"

namespace lifespan {

void CameraControlleur::awake() {
  // A follower that is already set is kept; the lookup on the rig's own object is the fallback.
  if (!splineFollower) splineFollower = Ref<SplineFollower>(getComponent<SplineFollower>());
}

void CameraControlleur::SetupSpline(SplinePath* splineToUse) {
  SplineFollower* f = splineFollower.get();
  if (!f) {
    Log::error("CameraControlleur: the rig has no SplineFollower");
    return;
  }
  SplineFollower* player = splineFollowerPlayer.get();
  // The rig begins at the runner's start position on the path, or at its own when no runner
  // follower is set.
  double start = player ? player->startPosition() : f->startPosition();
  f->setSpline(Ref<SplinePath>(splineToUse));
  f->setStartPosition(start);
  f->setFollow(true);
  f->setPercent(start);
}

Vec3 CameraControlleur::finalCameraGoal() const {
  Vec3 forward = transform().forward(), up = transform().up();
  Vec3 p{0, 0, 0};
  // Without a runner the goal is measured from the world origin. The x part of the offset is not
  // used.
  if (PlayerControlleur* player = GameControlleur::Instance()->playerControlleur.get()) p = player->transform().position();
  return p + forward * offsetFinalPosition.z + up * offsetFinalPosition.y;
}

void CameraControlleur::FinalCameraMovement() {
  // Taken before the turn is started: after half a circle the rig's forward axis would point the
  // opposite way and so would the offset.
  Vec3 goal = finalCameraGoal();
  tweens().rotateBy(gameObject(), {0, 180, 0}, durationRotation);
  if (Camera* cam = camera.get()) tweens().move(cam->gameObject(), goal, durationZoom).delay(durationDelay);
}

void CameraControlleur::bind(ClassBuilder<CameraControlleur>& b) {
  b.field("splineFollower", &CameraControlleur::splineFollower)
      .field("splineFollowerPlayer", &CameraControlleur::splineFollowerPlayer)
      .field("cameraWinFB", &CameraControlleur::cameraWinFB)
      .field("offsetFinalPosition", &CameraControlleur::offsetFinalPosition)
      .field("durationRotation", &CameraControlleur::durationRotation)
      .field("durationZoom", &CameraControlleur::durationZoom)
      .field("durationDelay", &CameraControlleur::durationDelay)
      .field("camera", &CameraControlleur::camera)
      .property("finalCameraGoal", &CameraControlleur::finalCameraGoal)
      .op("FinalCameraMovement", &CameraControlleur::FinalCameraMovement);
}

// The caller must keep `velocity` between calls, since it is both read and updated here.
Vec3 smoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime, float dt) {
  // Critically damped spring, integrated exactly enough for game use (a Pade
  // approximation of exp), stable for any frame time.
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  // Example with smoothTime 1, dt 0.5, current 0, target 10 and no velocity: x is 1, decay about
  // 0.368, change and temp both -10, so the result is about 2.63 and the new velocity about 7.37.
  Vec3 change = current - target;
  Vec3 temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  Vec3 out = target + (change + temp) * decay;
  // Do not overshoot the goal.
  if (glm::dot(target - current, out - target) > 0) {
    out = target;
    velocity = dt > 0 ? (out - target) / dt : Vec3(0);
  }
  return out;
}

void FollowPlayer::update() {
  GameObject* t = target.get();
  const Transform* parent = transform().parent();
  if (!t || !parent) return;
  // The parent's world position is used as a point in the target's local space. With an unrotated,
  // unscaled target at (3, 1, 20) and the parent at (0, 2, 15), q is (3, 3, 35) and the goal (3,
  // 3, 15).
  Vec3 q = t->transform().transformPoint(parent->position());
  Vec3 goal{q.x, q.y, parent->position().z};
  transform().setPosition(smoothDamp(transform().position(), goal, velocity, smoothTime, runtime().time().deltaTime));
}

void FollowPlayer::bind(ClassBuilder<FollowPlayer>& b) {
  b.field("target", &FollowPlayer::target).field("smoothTime", &FollowPlayer::smoothTime);
}

LIFESPAN_COMPONENT(CameraControlleur)
LIFESPAN_COMPONENT(FollowPlayer)

}  // namespace lifespan
