/*
 * Checks that box, sphere and capsule colliders answer in world space once position, rotation,
 * scale and parents are applied. One scene holds shapes whose transforms each bring out a
 * different rule, and the tests load it and look shapes up by path. Closest points and bounds are
 * then compared with values worked out by hand.
 */
#include "platform/physics/colliders.h"

#include <gtest/gtest.h>

#include "support/runtime_test.h"

namespace lifespan {
namespace {

// Turning +90 about y takes local x to world -z and local z to world x; +90 about z
// takes local y to world -x.
constexpr const char* kShapes = R"({"objects":[
  {"name":"Box","position":[10,0,0],"rotation":[0,90,0],"scale":[2,1,1],
   "components":[{"type":"BoxCollider","size":[1,2,1],"center":[0.5,0,0],"isTrigger":true}]},
  {"name":"Ball","position":[0,5,0],"scale":[1,3,2],"components":[{"type":"SphereCollider","radius":1}]},
  {"name":"Pill","position":[0,0,-5],"rotation":[0,0,90],
   "components":[{"type":"CapsuleCollider","radius":0.5,"height":4}]},
  {"name":"Stub","scale":[2,1,3],"components":[{"type":"CapsuleCollider","height":0.5,"direction":2}]},
  {"name":"Child","position":[0,1,0],"scale":[1,1,1],
   "children":[{"name":"Box","position":[0,2,0],"components":[{"type":"BoxCollider"}]}]},
  {"name":"PlainBox","components":[{"type":"BoxCollider"}]},
  {"name":"PlainCapsule","components":[{"type":"CapsuleCollider"}]}]})";

class CollidersTest : public testing::RuntimeTest {
 protected:
  // Looks the component up by its base class, so one helper serves every kind of shape.
  const Collider& collider(const char* path) {
    GameObject* o = rt.find(path);
    EXPECT_NE(o, nullptr) << path;
    return *o->getComponent<Collider>();
  }
};

void expectNear(const Vec3& actual, const Vec3& expected, const std::string& what) {
  EXPECT_TRUE(approxEqual(actual, expected, 1e-4f))
      << what << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

// A point outside a shape is pulled to its surface, and a point inside stays where it is.
TEST_F(CollidersTest, ClosestPointFollowsTheWorldPose) {
  scene(kShapes);
  struct Case {
    const char* path;
    Vec3 point, expected;
  } cases[] = {
      // World box: centre (10,0,-1), half extents (.5, 1, 1) on the world axes.
      {"Box", {10, 0, -1}, {10, 0, -1}},
      {"Box", {13, 0, -1}, {10.5f, 0, -1}},
      {"Box", {10, 5, -3}, {10, 1, -2}},
      // Radius 1 scaled by the largest axis: 3.
      {"Ball", {0, 5, 10}, {0, 5, 3}},
      {"Ball", {1, 5, 1}, {1, 5, 1}},
      // Segment from (-1.5,0,-5) to (1.5,0,-5), radius .5.
      {"Pill", {0, 3, -5}, {0, 0.5f, -5}},
      {"Pill", {5, 0, -5}, {2, 0, -5}},
      {"Pill", {1.9f, 0, -5}, {1.9f, 0, -5}},
      // Radius .5 x 2 = 1 leaves no segment of a .5 x 3 height: a sphere.
      {"Stub", {0, 0, 4}, {0, 0, 1}},
      {"Child/Box", {0, 10, 0}, {0, 3.5f, 0}},
  };
  // The box's centre offset of 0.5 doubles to 1 and turns to -z, giving (10, 0, -1). The pill lies
  // along x with a segment half length of 4 / 2 - 0.5 = 1.5, so its tip is at x 2. The stub's
  // radius takes the larger scale across its z axis, 2, while its height takes 3.
  for (auto& c : cases) {
    std::string what = std::string(c.path) + " from (" + std::to_string(c.point.x) + ", " +
                       std::to_string(c.point.y) + ", " + std::to_string(c.point.z) + ")";
    expectNear(collider(c.path).closestPoint(c.point), c.expected, what);
  }
  // Compared exactly, without a tolerance, so an inside point must not pick up rounding on the
  // way.
  EXPECT_EQ(collider("Box").closestPoint({10.2f, 0.3f, -1.4f}), Vec3(10.2f, 0.3f, -1.4f))
      << "a point inside comes back unchanged";
}

// The box's doubled local x side turns onto world z, and the pill's long side onto world x, so the
// extents follow the world axes. The plain shapes pin the defaults: a unit cube, and an upright
// capsule 2 high with radius 0.5.
TEST_F(CollidersTest, BoundsAreWorldAxisAligned) {
  scene(kShapes);
  struct Case {
    const char* path;
    Vec3 center, extents;
  } cases[] = {
      {"Box", {10, 0, -1}, {0.5f, 1, 1}},          {"Ball", {0, 5, 0}, {3, 3, 3}},
      {"Pill", {0, 0, -5}, {2, 0.5f, 0.5f}},       {"Stub", {0, 0, 0}, {1, 1, 1}},
      {"Child/Box", {0, 3, 0}, {0.5f, 0.5f, 0.5f}}, {"PlainBox", {0, 0, 0}, {0.5f, 0.5f, 0.5f}},
      {"PlainCapsule", {0, 0, 0}, {0.5f, 1, 0.5f}},
  };
  for (auto& c : cases) {
    Bounds b = collider(c.path).bounds();
    expectNear(b.center, c.center, std::string(c.path) + " centre");
    expectNear(b.extents, c.extents, std::string(c.path) + " extents");
  }
  Bounds unit{{0, 0, 0}, {1, 1, 1}};
  EXPECT_TRUE(unit.contains({1, -1, 0})) << "faces count as inside";
  EXPECT_FALSE(unit.contains({1.01f, 0, 0}));
}

// Values given in the scene must arrive in the fields, and those left out keep their defaults.
TEST_F(CollidersTest, SceneFieldsReachTheComponents) {
  scene(kShapes);
  EXPECT_TRUE(collider("Box").isTrigger);
  // The ball gives no isTrigger, so this reads the default.
  EXPECT_FALSE(collider("Ball").isTrigger);
  auto* capsule = rt.find("Stub")->getComponent<CapsuleCollider>();
  EXPECT_EQ(capsule->direction, 2);
  // The scene sets no radius for the stub, so 0.5 is the default, held unscaled in the field
  // although the world radius is 1.
  EXPECT_FLOAT_EQ(capsule->radius, 0.5f);
  // Five top-level shapes besides the child's box and the parent that carries none would miscount;
  // the seven are Box, Ball, Pill, Stub, Child/Box, PlainBox and PlainCapsule.
  EXPECT_EQ(rt.findComponentsByClass("Collider").size(), 7u) << "every shape is a Collider by class name";
}

}  // namespace
}  // namespace lifespan
