#pragma once
// Vector, rotation and colour types of the engine. Axes follow the engine's
// convention: x right, y up, z forward; Euler angles are degrees applied z, then x,
// then y (so yaw is the outermost turn).
#define GLM_FORCE_XYZW_ONLY
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <climits>
#include <cstdint>

namespace lifespan {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
  static constexpr Color white(float alpha = 1) { return {1, 1, 1, alpha}; }
  static constexpr Color black(float alpha = 1) { return {0, 0, 0, alpha}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
};

// a + b held at the int range instead of wrapping (counters, levels, scores and
// balances read from a store that anyone can edit).
constexpr int saturatingAdd(int a, int b) {
  const int64_t sum = int64_t(a) + int64_t(b);
  return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : int(sum);
}

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;
// Two vectors closer than this count as equal, as the engine's vector comparison does.
constexpr float kVectorEpsilon = 1e-5f;

Quat quatIdentity();
// Rotation from Euler degrees in the engine's z, x, y order.
Quat quatFromEuler(const Vec3& degrees);
// Euler degrees in 0..360 of a rotation (inverse of quatFromEuler).
Vec3 eulerFromQuat(const Quat& q);
Quat quatAngleAxis(float degrees, const Vec3& axis);
// Rotation turning +z to `forward` with `up` as close to +y as it can.
Quat quatLookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));
bool approxEqual(const Vec3& a, const Vec3& b, float eps = kVectorEpsilon);
float lerp(float a, float b, float t);
float clamp01(float v);
// Smallest signed difference between two angles in degrees.
float deltaAngle(float current, float target);

}  // namespace lifespan
