/*
 * Samples the path into evenly spaced poses once, in the constructor, and answers later queries
 * from that list. at() relies on the even spacing to turn a distance into an index, and needs a
 * non-empty outline.
 */
#include "scenery/road_outline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lifespan {

namespace {
float segmentDistance(Vec2 p, Vec2 a, Vec2 b) {
  Vec2 ab = b - a;
  float len2 = glm::dot(ab, ab);
  // Clamped to the segment, so a point beyond an end measures to that end: from (13, 4) to the
  // segment (0, 0)-(10, 0), t is 1 and the distance 5. A zero-length segment measures to `a`.
  float t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  return glm::length(p - (a + ab * t));
}
Vec2 flat(const Vec3& v) { return {v.x, v.z}; }
}  // namespace

RoadOutline::RoadOutline(const SplinePath& path, float width, float lead, float step) {
  halfWidth_ = width * 0.5f;
  if (!path.valid() || !(step > 0)) return;
  closed_ = path.closed();
  const double length = path.length();
  // A closed path joins itself, so it has no run-ins.
  const float before = closed_ ? 0 : lead, after = closed_ ? 0 : lead * 2;
  // A very long road is sampled more coarsely rather than without end.
  constexpr double kMaxPoses = 20000;
  // A closed road of 40000 units is sampled every 2 units instead of every 1.
  step = float(std::max(double(step), (double(before) + length + double(after)) / kMaxPoses));
  step_ = step;
  const PathSample first = path.evaluate(0), last = path.evaluate(1);
  // One more pose than steps: an open path of 100 with the default lead gives 161 poses, from -20
  // to 140.
  const int count = int(std::ceil((double(before) + length + double(after)) / step)) + 1;
  poses_.reserve(size_t(count));
  begin_ = -before;
  for (int i = 0; i < count; ++i) {
    float d = begin_ + float(i) * step;
    PathSample s;
    if (d < 0) {
      s = first;
      s.position = first.position + first.forward * d;
    } else if (double(d) > length) {
      s = last;
      s.position = last.position + last.forward * float(double(d) - length);
    } else {
      s = path.evaluate(path.percentAtDistance(d));
    }
    poses_.push_back(s);
  }
  end_ = begin_ + float(count - 1) * step;
  min_ = max_ = flat(poses_.front().position);
  lowest_ = poses_.front().position.y;
  for (const PathSample& s : poses_) {
    min_ = glm::min(min_, flat(s.position));
    max_ = glm::max(max_, flat(s.position));
    lowest_ = std::min(lowest_, s.position.y);
  }
}

const PathSample& RoadOutline::at(float distance) const {
  long i = std::lround((distance - begin_) / step_);
  return poses_[size_t(std::clamp(i, 0L, long(poses_.size()) - 1))];
}

float RoadOutline::clearance(const Vec3& p) const {
  if (poses_.empty()) return std::numeric_limits<float>::infinity();
  const Vec2 q = flat(p);
  float best = glm::length(q - flat(poses_.front().position));
  for (size_t i = 1; i < poses_.size(); ++i)
    best = std::min(best, segmentDistance(q, flat(poses_[i - 1].position), flat(poses_[i].position)));
  // The list does not repeat its first pose, so the gap closing the loop is measured separately.
  if (closed_) best = std::min(best, segmentDistance(q, flat(poses_.back().position), flat(poses_.front().position)));
  return best;
}

}  // namespace lifespan
