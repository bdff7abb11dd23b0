/*
 * Converts between quaternions, Euler angles in degrees and look directions, with a few scalar
 * helpers. quatFromEuler() and eulerFromQuat() share the order Ry * Rx * Rz and must change
 * together. Angles read back lie from 0 up to 360 and may differ from those put in, though the
 * rotation is the same.
 */
#include "platform/core/math.h"

#include <algorithm>
#include <cmath>

namespace lifespan {

Quat quatIdentity() { return Quat(1, 0, 0, 0); }

Quat quatAngleAxis(float degrees, const Vec3& axis) {
  return glm::angleAxis(degrees * kDeg2Rad, glm::normalize(axis));
}

Quat quatFromEuler(const Vec3& d) {
  Quat qx = glm::angleAxis(d.x * kDeg2Rad, Vec3(1, 0, 0));
  Quat qy = glm::angleAxis(d.y * kDeg2Rad, Vec3(0, 1, 0));
  Quat qz = glm::angleAxis(d.z * kDeg2Rad, Vec3(0, 0, 1));
  return glm::normalize(qy * qx * qz);
}

static float wrap360(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0) a += 360.0f;
  // Rounding noise just below a full turn, such as 359.99995, becomes 0.
  if (a >= 360.0f - 1e-4f) a = 0;
  return a;
}

Vec3 eulerFromQuat(const Quat& q) {
  // R = Ry * Rx * Rz; glm matrices are column-major, m[col][row].
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  float r12 = m[2][1];
  float x, y, z;
  // r12 is -sin(x). Near x = 90 or 270 degrees, y and z turn about the same axis, so z is set to 0
  // and y takes the whole turn.
  if (std::abs(r12) < 0.99999f) {
    x = std::asin(-r12);
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    x = r12 < 0 ? kPi / 2 : -kPi / 2;
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {wrap360(x * kRad2Deg), wrap360(y * kRad2Deg), wrap360(z * kRad2Deg)};
}

Quat quatLookRotation(const Vec3& forward, const Vec3& up) {
  if (glm::length(forward) < 1e-6f) return quatIdentity();
  Vec3 f = glm::normalize(forward);
  Vec3 r = glm::cross(up, f);
  // An up parallel to forward gives no right vector; world z is tried next, then +x when forward
  // itself lies along z.
  if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(0, 0, 1), f);
  if (glm::length(r) < 1e-6f) r = Vec3(1, 0, 0);
  r = glm::normalize(r);
  Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);
  return glm::normalize(glm::quat_cast(m));
}

bool approxEqual(const Vec3& a, const Vec3& b, float eps) {
  return glm::length(a - b) <= eps;
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float deltaAngle(float current, float target) {
  float d = std::fmod(target - current, 360.0f);
  // Picks the shorter way round: from 350 to 10 the difference is -340, which becomes 20.
  if (d > 180.0f) d -= 360.0f;
  if (d < -180.0f) d += 360.0f;
  return d;
}

}  // namespace lifespan
