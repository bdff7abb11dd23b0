#pragma once
// Carries its object along a SplinePath: each frame, while `follow` is on, the percent
// advances by followSpeed world units per second of scaled time, and the object is
// posed on the path with a sideways/up offset and an extra rotation in the path's
// frame. While `follow` is off the follower stays where it is and re-poses only when
// its offsets or its path change, so tweens may move a stopped follower's object.
#include "platform/core/registry_fwd.h"
#include "platform/path/spline_path.h"

namespace lifespan {

enum class FollowWrapMode : int32_t { Clamp = 0, Loop = 1 };
LIFESPAN_ENUM(FollowWrapMode, {"Clamp", 0}, {"Loop", 1});

class SplineFollower : public Component {
 public:
  // The path followed (scene setting). An empty or destroyed path leaves the object
  // where it is. A value written straight into the field takes effect at the next
  // frame; setSpline() poses the object at once.
  Ref<SplinePath> spline;
  bool follow = false;
  float followSpeed = 0;  // world units per second; negative runs backwards
  // Sideways (x, along the path's right) and up (y) offset from the path.
  Vec2 motionOffset{0, 0};
  // Euler degrees applied on top of the path orientation, in the follower's frame.
  Vec3 motionRotationOffset{0, 0, 0};
  // Clamp stops at the ends; Loop wraps from one end to the other (for closed paths).
  FollowWrapMode wrapMode = FollowWrapMode::Clamp;

  // Raised when a following, clamped follower arrives at percent 1; once per arrival
  // (moving it back below 1 re-arms it). Handlers may destroy the follower.
  Event<> onEndReached;

  void setSpline(Ref<SplinePath> path);
  void setFollow(bool on) { follow = on; }
  // Moves to a fraction of the path at once and poses the object.
  void setPercent(double percent);
  double percent() const { return percent_; }
  double startPosition() const { return startPosition_; }
  // A new value moves the follower there at once; the value it already has leaves
  // the follower where it is.
  void setStartPosition(double percent);

  static void bind(ClassBuilder<SplineFollower>& b);

 protected:
  void awake() override;
  void update() override;

 private:
  double limit(double percent) const;
  // Poses the object at the current percent; false without a live path.
  bool pose();

  double percent_ = 0;
  double startPosition_ = 0;
  // What the object was last posed with, to spot changes while stopped.
  SlotId posedSpline_;
  Vec2 posedOffset_{0, 0};
  Vec3 posedRotationOffset_{0, 0, 0};
};

}  // namespace lifespan
