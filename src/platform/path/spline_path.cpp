/*
 * Turns control points into cubic segments in local space and measures them in world units, so
 * that equal percents cover equal distances. Each query first calls ensureTable(), which refreshes
 * the cache where needed; pose queries also take the object's current matrices from it.
 * sampleAtDistance() then finds the table interval, refines the curve parameter and builds the
 * world frame. Because the cache is mutable, even const queries can write to the object.
 */
#include "platform/path/spline_path.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/core/log.h"
#include "platform/core/registry.h"

namespace lifespan {

namespace {

using DVec3 = glm::dvec3;

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool sameMetric(const glm::dmat3& a, const glm::dmat3& b) {
  // Rounding in the transform chain wobbles the metric of a turning object slightly;
  // only a real change of scale should cost a rebuild.
  double scale = 0, diff = 0;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) {
      scale = std::max(scale, std::abs(a[c][r]));
      diff = std::max(diff, std::abs(a[c][r] - b[c][r]));
    }
  // The limit is relative to the largest entry of a: with a largest entry of 4, differences up to
  // 4e-6 pass. The 1e-12 floor keeps the limit above zero for an all-zero metric.
  return diff <= 1e-6 * std::max(scale, 1e-12);
}

DVec3 transformPoint(const glm::dmat4& m, const DVec3& p) { return DVec3(m * glm::dvec4(p, 1.0)); }

// An orthonormal frame around `forward` leaning towards the first usable hint.
PathSample frameFrom(const DVec3& position, DVec3 forward, const DVec3 (&hints)[3]) {
  forward = glm::normalize(forward);
  DVec3 right(0);
  for (const DVec3& h : hints) {
    double hl = glm::length(h);
    if (hl <= 0) continue;
    // The hint is normalised so that the 1e-6 test depends on the angle alone. A hint parallel to
    // forward gives a cross product near zero, and the next one is tried.
    right = glm::cross(h / hl, forward);
    if (glm::length(right) > 1e-6) break;
  }
  // No hint worked. World up serves unless forward is within about 26 degrees of vertical, where
  // -z is far enough from parallel.
  if (!(glm::length(right) > 1e-6))
    right = glm::cross(std::abs(forward.y) < 0.9 ? DVec3(0, 1, 0) : DVec3(0, 0, -1), forward);
  right = glm::normalize(right);
  // Forward and right are perpendicular unit vectors, so up needs no normalising.
  DVec3 up = glm::cross(forward, right);
  return {Vec3(position), Vec3(forward), Vec3(up), Vec3(right)};
}

}  // namespace

void SplinePath::setPoints(std::vector<Vec3> points) {
  points_ = std::move(points);
  markDirty();
}

void SplinePath::setClosed(bool closed) {
  if (closed_ == closed) return;
  closed_ = closed;
  markDirty();
}

// The up hint is read only while sampling, so the table stays valid.
void SplinePath::setUp(const Vec3& up) { up_ = up; }

void SplinePath::rebuild() {
  markDirty();
  ensureTable();
}

SplinePath::WorldMap SplinePath::ensureTable() const {
  WorldMap map;
  map.toWorld = glm::dmat4(transform().localToWorld());
  map.linear = glm::dmat3(map.toWorld);
  // The world length of a local step d is sqrt(dot(d, metric * d)). Rotation cancels out of this
  // product and translation is not in it, which is why only scale matters. A uniform scale of 2
  // puts 4 on the diagonal, and a local step of 1 measures 2.
  glm::dmat3 metric = glm::transpose(map.linear) * map.linear;
  if (dirty_) {
    buildSegments();
    // Cleared even if no segments came out, so a degenerate path is not rebuilt on every query.
    dirty_ = false;
    buildTable(metric);
  } else if (!sameMetric(metric, metric_)) {
    // Segments are in local space and survive a scale change; only the distances are measured
    // again.
    buildTable(metric);
  }
  return map;
}

void SplinePath::buildSegments() const {
  segments_.clear();
  for (const Vec3& p : points_)
    if (!finite(p)) {
      // One message per run of bad point sets: the flag is reset once a usable set is built.
      // Returning here leaves the segments empty, which the queries treat as length 0.
      if (!reportedDegenerate_)
        Log::error("SplinePath on '" + gameObject().path() + "' has a point that is not a finite number; its length is 0");
      reportedDegenerate_ = true;
      return;
    }

  // Repeated points would give zero-length knot intervals; a closed path may also
  // repeat its first point at the end.
  std::vector<DVec3> pts;
  pts.reserve(points_.size());
  for (const Vec3& p : points_)
    if (pts.empty() || glm::length(DVec3(p) - pts.back()) > 1e-9) pts.emplace_back(p);
  if (closed_ && pts.size() > 2 && glm::length(pts.front() - pts.back()) <= 1e-9) pts.pop_back();

  if (pts.size() < 2) {
    if (!reportedDegenerate_)
      Log::error("SplinePath on '" + gameObject().path() + "' needs at least 2 distinct points; its length is 0");
    reportedDegenerate_ = true;
    return;
  }
  reportedDegenerate_ = false;

  const size_t n = pts.size();
  // A closed path gets one more segment, from the last point back to the first: 4 points give 3
  // segments open and 4 closed.
  const size_t count = closed_ ? n : n - 1;
  segments_.reserve(count);
  auto at = [&](long i) -> DVec3 {
    // The remainder of a negative number is negative in C++, hence the added n: with 4 points, -1
    // becomes 3 and 5 becomes 1.
    if (closed_) return pts[size_t((i % long(n) + long(n)) % long(n))];
    // Open ends continue straight, so the curve starts at the first point and ends
    // at the last heading along the end chords.
    if (i < 0) return 2.0 * pts[0] - pts[1];
    if (i >= long(n)) return 2.0 * pts[n - 1] - pts[n - 2];
    return pts[size_t(i)];
  };
  for (size_t i = 0; i < count; ++i) {
    DVec3 p0 = at(long(i) - 1), p1 = at(long(i)), p2 = at(long(i) + 1), p3 = at(long(i) + 2);
    // Centripetal knot intervals (alpha 0.5), then the segment as a cubic Hermite.
    double t01 = std::sqrt(glm::length(p1 - p0));
    double t12 = std::sqrt(glm::length(p2 - p1));
    double t23 = std::sqrt(glm::length(p3 - p2));
    // Tangents at p1 and p2 per unit of knot interval. The divisors are non-zero because
    // neighbouring repeats were merged above. Multiplying by t12 afterwards rescales the tangents
    // to s running over 0..1.
    DVec3 m1 = (p1 - p0) / t01 - (p2 - p0) / (t01 + t12) + (p2 - p1) / t12;
    DVec3 m2 = (p2 - p1) / t12 - (p3 - p1) / (t12 + t23) + (p3 - p2) / t23;
    m1 *= t12;
    m2 *= t12;
    Segment s;
    // Hermite form expanded to powers of s: s = 0 gives p1, and at s = 1 the four coefficients add
    // up to p2. Neighbouring segments therefore meet exactly at the control points.
    s.a = 2.0 * p1 - 2.0 * p2 + m1 + m2;
    s.b = -3.0 * p1 + 3.0 * p2 - 2.0 * m1 - m2;
    s.c = m1;
    s.d = p1;
    segments_.push_back(s);
  }
}

void SplinePath::buildTable(const glm::dmat3& metric) const {
  metric_ = metric;
  distances_.clear();
  samplePoints_.clear();
  length_ = 0;
  if (segments_.empty()) return;
  // A segment's end is the next one's start and is stored once, so only the last end is extra: 3
  // segments give 97 entries.
  const size_t total = segments_.size() * kSamplesPerSegment + 1;
  distances_.reserve(total);
  samplePoints_.reserve(total);
  // Rounding can push the product slightly below zero, which would make the square root NaN.
  auto worldDistance = [&](const DVec3& d) { return std::sqrt(std::max(0.0, glm::dot(d, metric * d))); };
  double along = 0;
  for (const Segment& seg : segments_) {
    for (int j = 0; j < kSamplesPerSegment; ++j) {
      double s = double(j) / kSamplesPerSegment;
      DVec3 p = ((seg.a * s + seg.b) * s + seg.c) * s + seg.d;
      if (!samplePoints_.empty()) along += worldDistance(p - samplePoints_.back());
      distances_.push_back(along);
      samplePoints_.push_back(p);
    }
  }
  const Segment& last = segments_.back();
  DVec3 end = last.a + last.b + last.c + last.d;
  along += worldDistance(end - samplePoints_.back());
  distances_.push_back(along);
  samplePoints_.push_back(end);
  length_ = along;
}

double SplinePath::wrapOrClamp(double percent) const {
  if (!std::isfinite(percent)) return 0;
  // On a closed path 1 wraps to 0, and -0.25 becomes 0.75.
  if (closed_) return percent - std::floor(percent);
  return std::clamp(percent, 0.0, 1.0);
}

PathSample SplinePath::objectFrame() const {
  const Transform& t = transform();
  return {t.position(), t.forward(), t.up(), t.right()};
}

PathSample SplinePath::sampleAtDistance(const WorldMap& map, double distance) const {
  if (segments_.empty()) return objectFrame();
  const size_t segs = segments_.size();
  size_t index = 0;
  double s = 0;  // a path flattened to nothing by its scale stands at its start
  if (length_ > 0) {
    distance = std::clamp(distance, 0.0, length_);
    auto it = std::upper_bound(distances_.begin(), distances_.end(), distance);
    // upper_bound gives the first entry beyond the distance, so one step back is the interval's
    // start. With distances 0, 1, 2, a distance of 1.5 gives k = 1. At the very end k would be the
    // last entry, so the next line caps it to keep k + 1 valid.
    size_t k = size_t(std::max<ptrdiff_t>(0, it - distances_.begin() - 1));
    k = std::min(k, distances_.size() - 2);
    // Table index back to segment and parameter: k = 40 is segment 1, with s0 = 8 / 32 = 0.25.
    index = std::min(k / kSamplesPerSegment, segs - 1);
    const double s0 = double(k - index * kSamplesPerSegment) / kSamplesPerSegment;
    const double s1 = s0 + 1.0 / kSamplesPerSegment;
    const double span = distances_[k + 1] - distances_[k];
    const double rest = distance - distances_[k];
    s = span > 0 ? s0 + (s1 - s0) * rest / span : s0;
    // The speed along a segment is not constant, so a couple of Newton steps put the
    // point at the chord distance the table measured (exact on straight runs).
    const Segment& seg = segments_[index];
    const DVec3 from = samplePoints_[k];
    auto metricLength = [&](const DVec3& d) { return std::sqrt(std::max(0.0, glm::dot(d, metric_ * d))); };
    for (int i = 0; i < 2 && span > 0; ++i) {
      DVec3 p = ((seg.a * s + seg.b) * s + seg.c) * s + seg.d;
      double speed = metricLength((3.0 * seg.a * s + 2.0 * seg.b) * s + seg.c);
      if (!(speed > 0)) break;
      // Newton step: the error in chord length divided by the world speed per unit of s. The clamp
      // keeps s inside its table interval, so an overshoot cannot leave it.
      s = std::clamp(s - (metricLength(p - from) - rest) / speed, s0, s1);
    }
  }
  const Segment& seg = segments_[index];
  DVec3 p = ((seg.a * s + seg.b) * s + seg.c) * s + seg.d;
  DVec3 tangent = (3.0 * seg.a * s + 2.0 * seg.b) * s + seg.c;
  DVec3 forward = map.linear * tangent;
  // Fallbacks for a vanishing tangent: the segment's chord (a + b + c is its end minus its start),
  // then the object's z axis, then world z if scale has flattened that too. Without them normalize
  // would divide by zero.
  if (glm::length(forward) < 1e-12) forward = map.linear * (seg.a + seg.b + seg.c);
  if (glm::length(forward) < 1e-12) forward = map.linear * DVec3(0, 0, 1);
  if (glm::length(forward) < 1e-12) forward = DVec3(0, 0, 1);
  // A path running straight along the up hint leans on the object's back, then up.
  const DVec3 hints[3] = {map.linear * DVec3(up_), map.linear * DVec3(0, 0, -1), map.linear * DVec3(0, 1, 0)};
  return frameFrom(transformPoint(map.toWorld, p), forward, hints);
}

double SplinePath::length() const {
  ensureTable();
  return length_;
}

PathSample SplinePath::evaluate(double percent) const {
  WorldMap map = ensureTable();
  return sampleAtDistance(map, wrapOrClamp(percent) * length_);
}

double SplinePath::percentAtDistance(double distance) const {
  ensureTable();
  if (!(length_ > 0) || !std::isfinite(distance)) return 0;
  // On a closed path of length 20, distance 25 gives 0.25; an open path stops at 1.
  return wrapOrClamp(distance / length_);
}

double SplinePath::distanceAtPercent(double percent) const {
  ensureTable();
  // Percent 1 on a closed path wraps to the start and returns 0, not the length.
  return wrapOrClamp(percent) * length_;
}

PathProjection SplinePath::project(const Vec3& worldPoint) const {
  WorldMap map = ensureTable();
  PathProjection out;
  const DVec3 q(worldPoint);
  if (samplePoints_.size() >= 2) {
    // Nearest point of the table's polyline, searched whole so a winding path
    // cannot trap the search in a local minimum.
    double best = std::numeric_limits<double>::infinity(), bestAlong = 0;
    DVec3 a = transformPoint(map.toWorld, samplePoints_[0]);
    for (size_t k = 0; k + 1 < samplePoints_.size(); ++k) {
      DVec3 b = transformPoint(map.toWorld, samplePoints_[k + 1]);
      DVec3 ab = b - a;
      double len2 = glm::dot(ab, ab);
      double t = len2 > 0 ? std::clamp(glm::dot(q - a, ab) / len2, 0.0, 1.0) : 0.0;
      DVec3 d = a + ab * t - q;
      double dist2 = glm::dot(d, d);
      // The strict comparison keeps the earliest of equally near points, such as where a path
      // crosses itself.
      if (dist2 < best) {
        best = dist2;
        bestAlong = distances_[k] + t * (distances_[k + 1] - distances_[k]);
      }
      a = b;
    }
    out.percent = length_ > 0 ? wrapOrClamp(bestAlong / length_) : 0;
    // Sampling again at the found distance moves the result from the polyline onto the curve, so
    // the offsets below are measured from the curve.
    out.sample = sampleAtDistance(map, out.percent * length_);
  } else {
    out.sample = objectFrame();
  }
  Vec3 delta = worldPoint - out.sample.position;
  out.lateralOffset = glm::dot(delta, out.sample.right);
  out.verticalOffset = glm::dot(delta, out.sample.up);
  return out;
}

std::vector<PathSample> SplinePath::sampleEvenly(int count) const {
  std::vector<PathSample> out;
  if (count <= 0) return out;
  WorldMap map = ensureTable();
  out.reserve(size_t(count));
  // Four samples fall at 0, 1/3, 2/3 and 1 on an open path, and at 0, 0.25, 0.5 and 0.75 on a
  // closed one. A single sample stands at the start.
  const int steps = closed_ ? count : count - 1;
  for (int i = 0; i < count; ++i) {
    double percent = steps > 0 ? double(i) / steps : 0.0;
    out.push_back(sampleAtDistance(map, percent * length_));
  }
  return out;
}

size_t SplinePath::sampleCount() const {
  ensureTable();
  return distances_.size();
}

size_t SplinePath::segmentCount() const {
  ensureTable();
  return segments_.size();
}

bool SplinePath::valid() const {
  // Segments exist only after a build, so this check may trigger one and log the degenerate-path
  // error.
  ensureTable();
  return !segments_.empty();
}

void SplinePath::bind(ClassBuilder<SplinePath>& b) {
  b.property(
       "points", [](const SplinePath& p) -> const std::vector<Vec3>& { return p.points(); },
       [](SplinePath& p, const std::vector<Vec3>& v) { p.setPoints(v); })
      .property("closed", &SplinePath::closed, &SplinePath::setClosed)
      .property("up", [](const SplinePath& p) { return p.up(); }, &SplinePath::setUp)
      .property("length", &SplinePath::length)
      .op("rebuild", &SplinePath::rebuild);
}

LIFESPAN_COMPONENT(SplinePath)

}  // namespace lifespan
