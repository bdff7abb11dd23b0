/*
 * Checks the engine's Transform against hand-worked poses: which way the axes point for given
 * Euler angles, conversion between angles and quaternions, and how parent and child poses combine.
 * Vectors are compared per component within 1e-4, because rotations leave small float errors.
 */
#include <gtest/gtest.h>

#include "support/runtime_test.h"

namespace lifespan {
namespace {

void expectNear(const Vec3& a, const Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

class TransformTest : public testing::RuntimeTest {};

TEST_F(TransformTest, AxesFollowTheEngineConvention) {
  struct Case {
    Vec3 euler, forward, right, up;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {{90, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 90}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
  };
  for (auto& c : cases) {
    Transform& t = rt.createObject("T").transform();
    t.setEulerAngles(c.euler);
    expectNear(t.forward(), c.forward);
    expectNear(t.right(), c.right);
    expectNear(t.up(), c.up);
  }
}

TEST_F(TransformTest, EulerAnglesRoundTrip) {
  for (Vec3 e : {Vec3(10, 20, 30), Vec3(350, 5, 270), Vec3(0, 180, 0), Vec3(45, 300, 15)}) {
    Vec3 back = eulerFromQuat(quatFromEuler(e));
    // Angles are not unique, so the rotations are compared instead of the numbers; q and -q turn
    // alike, hence the absolute value of the dot product.
    Quat a = quatFromEuler(e), b = quatFromEuler(back);
    EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f) << e.x << "," << e.y << "," << e.z;
  }
}

TEST_F(TransformTest, ParentingComposesAndWorldPoseStays) {
  Transform& parent = rt.createObject("P").transform();
  parent.setPosition({10, 0, 0});
  parent.setEulerAngles({0, 90, 0});
  parent.setLocalScale({2, 2, 2});
  Transform& child = rt.createObject("C").transform();
  child.setPosition({10, 0, 2});
  child.setParent(&parent, true);
  expectNear(child.position(), {10, 0, 2});
  // The world offset from the parent is (0,0,2). A yaw of 90 points the parent's right axis along
  // -z, giving x = -2, and dividing by scale 2 gives -1.
  expectNear(child.localPosition(), {-1, 0, 0});
  expectNear(child.lossyScale(), {1, 1, 1});
  expectNear(child.localScale(), {0.5f, 0.5f, 0.5f});
  child.setLocalPosition({0, 0, 1});
  expectNear(child.position(), {12, 0, 0});
  // Passing false keeps the local values, so the local (0,0,1) now reads as the world position.
  child.setParent(nullptr, false);
  expectNear(child.position(), {0, 0, 1});
  child.setParent(&parent, false);
  expectNear(parent.transformPoint({0, 0, 1}), {12, 0, 0});
  expectNear(parent.inverseTransformPoint({12, 0, 0}), {0, 0, 1});
  // A direction is only rotated: neither the parent's position nor its scale of 2 enters.
  expectNear(parent.transformDirection({0, 0, 1}), {1, 0, 0});
  EXPECT_EQ(child.gameObject().path(), "P/C");
  EXPECT_EQ(rt.find("P/C"), &child.gameObject());
}

}  // namespace
}  // namespace lifespan
