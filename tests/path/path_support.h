/*
 * Lets a path test build a spline path or a follower on a new object in one call and compare
 * positions within a tolerance.
 */
#pragma once
// Building paths and followers in code for the path tests.
#include <string>
#include <vector>

#include "platform/path/spline_follower.h"
#include "platform/path/spline_path.h"
#include "support/runtime_test.h"

namespace lifespan::testing {

// Passes on the straight-line distance between the points, not axis by axis; a NaN coordinate
// fails, because no comparison with NaN is true.
inline ::testing::AssertionResult near(const Vec3& actual, const Vec3& expected, float eps = 1e-4f) {
  if (glm::length(actual - expected) <= eps) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

class PathTest : public RuntimeTest {
 protected:
  SplinePath* makePath(std::vector<Vec3> points, bool closed = false, const std::string& name = "Path") {
    auto* p = rt.createObject(name).addComponent<SplinePath>();
    p->setPoints(std::move(points));
    p->setClosed(closed);
    return p;
  }
  // The spline is set last, and setting it already moves the object onto the path.
  SplineFollower* makeFollower(SplinePath* path, const std::string& name = "Runner") {
    auto* f = rt.createObject(name).addComponent<SplineFollower>();
    f->setSpline(path);
    return f;
  }
};

}  // namespace lifespan::testing
