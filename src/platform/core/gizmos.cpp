/*
 * Breaks wire shapes into line segments on one list, which holds lines only while the overlay is
 * enabled. Every shape ends in line(), the one place that enforces the cap, so a shape that meets
 * a full list is cut short.
 */
#include "platform/core/gizmos.h"

#include <cmath>

namespace lifespan {

void Gizmos::setEnabled(bool on) {
  enabled_ = on;
  // Reserved once, when the overlay first opens, so drawing never allocates per frame.
  if (on && lines_.capacity() == 0) lines_.reserve(4096);
  if (!on) lines_.clear();
}

bool Gizmos::shows(const GameObject& o) const {
  return enabled_ && (drawAll || selected.get() == &o);
}

void Gizmos::line(const Vec3& a, const Vec3& b, const Color& c) {
  if (!enabled_ || lines_.size() >= kMaxLines) return;
  lines_.push_back({a, b, c});
}

// u and v must be perpendicular unit vectors, or the ring is no circle of this radius. It is 24
// chords of 15 degrees, each starting where the last ended.
void Gizmos::circle(const Vec3& centre, const Vec3& u, const Vec3& v, float radius, const Color& c) {
  constexpr int kSegments = 24;
  Vec3 prev = centre + u * radius;
  for (int i = 1; i <= kSegments; ++i) {
    const float a = 2 * kPi * float(i) / kSegments;
    const Vec3 p = centre + (u * std::cos(a) + v * std::sin(a)) * radius;
    line(prev, p, c);
    prev = p;
  }
}

void Gizmos::wireSphere(const Vec3& centre, float radius, const Color& c) {
  if (!enabled_) return;
  circle(centre, {1, 0, 0}, {0, 1, 0}, radius, c);
  circle(centre, {0, 1, 0}, {0, 0, 1}, radius, c);
  circle(centre, {0, 0, 1}, {1, 0, 0}, radius, c);
}

void Gizmos::wireBox(const Vec3& centre, const Vec3& half, const Quat& rotation, const Color& c) {
  if (!enabled_) return;
  Vec3 corner[8];
  // Bits 0, 1 and 2 of i pick the signs of x, y and z: corner 5 is (+x, -y, +z).
  for (int i = 0; i < 8; ++i)
    corner[i] = centre + rotation * Vec3(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z);
  // Corners one bit apart share an edge; going only from a clear bit to a set one draws each of
  // the 12 edges once.
  for (int i = 0; i < 8; ++i)
    for (int bit : {1, 2, 4})
      if (!(i & bit)) line(corner[i], corner[i | bit], c);
}

void Gizmos::wireCapsule(const Vec3& p1, const Vec3& p2, float radius, const Color& c) {
  if (!enabled_) return;
  Vec3 axis = p2 - p1;
  const float len = glm::length(axis);
  // Coinciding ends give no direction, so +y stands in and nothing is divided by zero.
  axis = len > 1e-6f ? axis / len : Vec3(0, 1, 0);
  // Two directions across the axis.
  const Vec3 ref = std::abs(axis.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
  // ref is never close to parallel with the axis, so this cross product has a length to normalize.
  const Vec3 u = glm::normalize(glm::cross(axis, ref));
  const Vec3 v = glm::cross(axis, u);
  wireSphere(p1, radius, c);
  wireSphere(p2, radius, c);
  for (const Vec3& side : {u, -u, v, -v}) line(p1 + side * radius, p2 + side * radius, c);
}

}  // namespace lifespan
