/*
 * Moves an object along a spline by a fraction of its length. New percents pass through limit()
 * before pose() evaluates the path, writes the transform and records the spline and offsets it
 * used. A stopped follower compares against that record each frame.
 */
#include "platform/path/spline_follower.h"

#include <algorithm>
#include <cmath>

#include "platform/core/registry.h"
#include "platform/core/runtime.h"

namespace lifespan {

double SplineFollower::limit(double percent) const {
  // A NaN or infinite input keeps the current percent. Loop turns 1.25 into 0.25 and exactly 1
  // into 0; Clamp keeps both at 1.
  if (!std::isfinite(percent)) return percent_;
  if (wrapMode == FollowWrapMode::Loop) return percent - std::floor(percent);
  return std::clamp(percent, 0.0, 1.0);
}

void SplineFollower::setSpline(Ref<SplinePath> path) {
  spline = path;
  pose();
}

void SplineFollower::setPercent(double percent) {
  percent_ = limit(percent);
  pose();
}

void SplineFollower::setStartPosition(double percent) {
  if (percent == startPosition_ || !std::isfinite(percent)) return;
  // The raw value is stored, so under Loop a start of 1.25 reads back as 1.25 while percent()
  // gives 0.25.
  startPosition_ = percent;
  setPercent(percent);
}

bool SplineFollower::pose() {
  SplinePath* path = spline.get();
  if (!path) return false;
  PathSample s = path->evaluate(percent_);
  Transform& t = transform();
  t.setPosition(s.position + s.right * motionOffset.x + s.up * motionOffset.y);
  t.setRotation(quatLookRotation(s.forward, s.up) * quatFromEuler(motionRotationOffset));
  posedSpline_ = spline.id();
  posedOffset_ = motionOffset;
  posedRotationOffset_ = motionRotationOffset;
  return true;
}

void SplineFollower::awake() {
  // Scene references are wired before awake, so a follower placed in a scene stands
  // on its path from the first frame.
  pose();
}

void SplineFollower::update() {
  SplinePath* path = spline.get();
  if (!path) return;
  if (!follow) {
    if (spline.id() != posedSpline_ || motionOffset != posedOffset_ || motionRotationOffset != posedRotationOffset_)
      pose();
    return;
  }
  // Only a step from below 1 raises the event, so setPercent(1) followed by update() does not.
  const double before = percent_;
  const double length = path->length();
  // Dividing by length turns distance into percent: speed 5 for 0.1 s on a path of 50 adds 0.01.
  if (length > 0) percent_ = limit(percent_ + double(followSpeed) * runtime().time().deltaTime / length);
  pose();
  // Raised last: a handler may destroy this follower.
  if (wrapMode == FollowWrapMode::Clamp && before < 1.0 && percent_ >= 1.0) onEndReached.raise();
}

void SplineFollower::bind(ClassBuilder<SplineFollower>& b) {
  b.field("spline", &SplineFollower::spline)
      .field("follow", &SplineFollower::follow)
      .field("followSpeed", &SplineFollower::followSpeed)
      .property(
          "startPosition", &SplineFollower::startPosition,
          &SplineFollower::setStartPosition)
      .property("percent", &SplineFollower::percent)
      .field("motionOffset", &SplineFollower::motionOffset)
      .field("motionRotationOffset", &SplineFollower::motionRotationOffset)
      .field("wrapMode", &SplineFollower::wrapMode)
      .op("SetPercent", &SplineFollower::setPercent)
      .op("SetFollow", &SplineFollower::setFollow)
      .op("SetStartPosition", &SplineFollower::setStartPosition);
}

LIFESPAN_COMPONENT(SplineFollower)

}  // namespace lifespan
