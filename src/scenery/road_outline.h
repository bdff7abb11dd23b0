#pragma once
// The ground a road covers, as the scenery sees it: poses along the road's centre line
// about every world unit, the straight run-ins before and after an open path included
// (the renderer draws them too), and how far a point lies from that line.
#include <vector>

#include "platform/core/math.h"
#include "platform/path/spline_path.h"

namespace lifespan {

class RoadOutline {
 public:
  // The outline of a road `width` wide along `path`; an open path runs on straight
  // for `lead` units before its start and twice that after its end. Empty when the
  // path is degenerate.
  RoadOutline(const SplinePath& path, float width, float lead = 20, float step = 1);

  bool empty() const { return poses_.empty(); }
  float halfWidth() const { return halfWidth_; }
  // Along-road distance of the first and last pose (the first is negative on an open
  // path: the run-in).
  float begin() const { return begin_; }
  float end() const { return end_; }
  // The pose nearest to an along-road distance, clamped to the outline.
  const PathSample& at(float distance) const;
  // Distance in the ground plane from `p` to the centre line.
  float clearance(const Vec3& p) const;
  // The lowest point of the road surface.
  float lowest() const { return lowest_; }
  // Corners of the ground-plane box around the centre line.
  Vec2 min() const { return min_; }
  Vec2 max() const { return max_; }

 private:
  std::vector<PathSample> poses_;
  float step_ = 1, begin_ = 0, end_ = 0, halfWidth_ = 0, lowest_ = 0;
  bool closed_ = false;
  Vec2 min_{0, 0}, max_{0, 0};
};

}  // namespace lifespan
