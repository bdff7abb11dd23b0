/*
 * Checks how a follower turns speed, percent and offsets into the pose of its object, mostly on
 * straight paths where the expected point is simply percent times length. Tests build a path and a
 * follower, set its fields, then either place it directly or switch following on and step frames.
 * Sixty frames count as one second throughout, so expected percents come from speed times seconds
 * divided by the path's world length. Some tests go through the driver as well, which reaches the
 * same component by its registered names.
 */
#include <string>
#include <vector>

#include "app/driver.h"
#include "path/path_support.h"
#include "platform/core/registry.h"

namespace lifespan {
namespace {

using testing::near;

class SplineFollowerTest : public testing::PathTest {
 protected:
  // Along +z from the origin, the z coordinate equals percent times length, so expected positions
  // can be read off directly.
  SplinePath* straight(float length) { return makePath({{0, 0, 0}, {0, 0, length}}); }
  // Runs +z for ten units, then turns to +x.
  SplinePath* turning() { return makePath({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}); }
  static Vec3 position(const SplineFollower* f) { return f->transform().position(); }
};

// Progress in one second is followSpeed times timeScale divided by world length: 3 x 1 / 30 gives
// 0.1, and half time gives 0.05. A zero time scale holds the follower at the start.
TEST_F(SplineFollowerTest, FollowSpeedIsInWorldUnitsPerScaledSecond) {
  struct Case {
    float pathLength, scale, timeScale;
    double percent;
  } cases[] = {
      {30, 1, 1, 0.1},
      {10, 3, 1, 0.1},  // thirty world units
      {30, 1, 0.5f, 0.05},
      {30, 1, 0, 0},
  };
  for (auto& c : cases) {
    SplinePath* path = straight(c.pathLength);
    // The scale counts towards the length, so 10 local units at scale 3 must behave exactly like
    // 30 at scale 1.
    path->transform().setLocalScale(Vec3(c.scale));
    SplineFollower* f = makeFollower(path);
    f->followSpeed = 3;
    f->setFollow(true);
    rt.time().timeScale = c.timeScale;
    frames(60);
    EXPECT_NEAR(f->percent(), c.percent, 1e-6) << c.pathLength << " x" << c.scale << " at " << c.timeScale;
    // Every case is 30 world units long, which is why one factor serves them all.
    EXPECT_TRUE(near(position(f), {0, 0, float(30 * c.percent)}));
    // Both objects go before the next case, since each case creates a path and a runner under the
    // same names.
    rt.destroyImmediate(&path->gameObject());
    rt.destroyImmediate(&f->gameObject());
  }
}

TEST_F(SplineFollowerTest, PlacingPosesTheObjectAtOnce) {
  SplinePath* path = straight(30);
  // Built without makeFollower so the object can stand away from the path first; the jump to the
  // origin is then the work of setSpline alone, with no frame run.
  SplineFollower* f = rt.createObject("Runner").addComponent<SplineFollower>();
  f->transform().setPosition({50, 50, 50});
  f->setSpline(path);
  EXPECT_TRUE(near(position(f), {0, 0, 0}));

  f->setPercent(0.25);
  EXPECT_TRUE(near(position(f), {0, 0, 7.5f}));
  // With following off, frames must change neither the percent nor the position.
  frames(30);  // not following
  EXPECT_DOUBLE_EQ(f->percent(), 0.25);
  EXPECT_TRUE(near(position(f), {0, 0, 7.5f}));

  f->setPercent(3);  // clamped
  EXPECT_TRUE(near(position(f), {0, 0, 30}));
  // The driver finds the method and the field by name in the registry, so this also checks that
  // they are registered. Half of 30 units puts the object at z 15.
  Driver driver(rt, 1.0f / 60);
  EXPECT_EQ(driver.answer(R"({"do":"invoke","path":"Runner","component":"SplineFollower","method":"SetPercent","arg":0.5})"),
            R"({"ok":true})");
  EXPECT_EQ(driver.answer(R"({"do":"get","path":"Runner","component":"SplineFollower","field":"percent"})"),
            R"({"ok":true,"value":0.5})");
  EXPECT_TRUE(near(position(f), {0, 0, 15}));
}

// Setting a start position acts only on a new value, so writing the same one again must not throw
// a moving follower back.
TEST_F(SplineFollowerTest, StartPositionMovesOnlyWhenItChanges) {
  SplineFollower* f = makeFollower(straight(10));
  f->setStartPosition(0.5);
  EXPECT_DOUBLE_EQ(f->percent(), 0.5);
  EXPECT_TRUE(near(position(f), {0, 0, 5}));

  // One second at 1 unit per second on a 10 unit path adds 0.1, taking the percent from 0.5 to
  // 0.6.
  f->followSpeed = 1;
  f->setFollow(true);
  frames(60);
  // Following stops here so that later changes can come only from setStartPosition.
  f->setFollow(false);
  ASSERT_NEAR(f->percent(), 0.6, 1e-6);

  f->setStartPosition(0.5);  // the value it already has
  EXPECT_NEAR(f->percent(), 0.6, 1e-6);
  EXPECT_TRUE(near(position(f), {0, 0, 6}));

  f->setStartPosition(0.2);
  EXPECT_DOUBLE_EQ(f->percent(), 0.2);
  EXPECT_TRUE(near(position(f), {0, 0, 2}));
}

TEST_F(SplineFollowerTest, MotionOffsetsApplyInTheFollowersFrame) {
  // The sine and cosine of 30 degrees, and the sine of 45 degrees for the climb.
  const float s30 = 0.5f, c30 = 0.8660254f, h = 0.70710678f;
  struct Case {
    const char* name;
    std::vector<Vec3> points;
    double percent;
    Vec2 offset;
    Vec3 rotationOffset;
    Vec3 position, forward, up;
  } cases[] = {
      {"sideways and up at the start", {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}, 0, {1, 2}, {}, {1, 2, 0}, {0, 0, 1}, {0, 1, 0}},
      // After the turn the path's right is -z.
      {"sideways and up after the turn", {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}, 1, {1, 2}, {}, {10, 2, 9}, {1, 0, 0}, {0, 1, 0}},
      {"yaw on a straight run", {{0, 0, 0}, {0, 0, 10}}, 0.5, {}, {0, 30, 0}, {0, 0, 5}, {s30, 0, c30}, {0, 1, 0}},
      {"yaw after the turn", {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}, 1, {}, {0, 30, 0}, {10, 0, 10}, {c30, 0, -s30}, {0, 1, 0}},
      // On a climb the yaw turns about the path's up, not the world's.
      {"yaw on a climb", {{0, 0, 0}, {0, 10, 10}}, 0.5, {}, {0, 30, 0}, {0, 5, 5}, {s30, c30 * h, c30 * h}, {0, h, -h}},
  };
  // After the turn the end point is (10, 0, 10) with right (0, 0, -1), so offset (1, 2) gives (10,
  // 2, 9). On the climb forward is (0, h, h), and a 30 degree yaw mixes it with right as c30 x
  // forward + s30 x right, leaving the path's up unchanged.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SplinePath* path = makePath(c.points);
    SplineFollower* f = makeFollower(path);
    // The offsets are set before setPercent because that call poses the object with them; this
    // test runs no frames that could apply them later.
    f->motionOffset = c.offset;
    f->motionRotationOffset = c.rotationOffset;
    f->setPercent(c.percent);
    EXPECT_TRUE(near(position(f), c.position));
    EXPECT_TRUE(near(f->transform().forward(), c.forward));
    EXPECT_TRUE(near(f->transform().up(), c.up));
    rt.destroyImmediate(&path->gameObject());
    rt.destroyImmediate(&f->gameObject());
  }
}

TEST_F(SplineFollowerTest, StoppedFollowerLeavesItsObjectToOthersUntilItsOffsetsChange) {
  SplineFollower* f = makeFollower(straight(10));
  f->setPercent(0.5);
  frames(1);
  // A tween turning a stopped rig must not be undone each frame.
  f->transform().setEulerAngles({0, 180, 0});
  // Facing -z after several frames shows that an idle follower does not write its pose again.
  frames(3);
  EXPECT_TRUE(near(f->transform().forward(), {0, 0, -1}));

  // A changed offset makes the follower pose its object once more, rotation included, so the
  // outside turn is replaced and the object faces +z again.
  f->motionOffset = {0.5f, 0};  // steering while waiting still shows
  frames(1);
  EXPECT_TRUE(near(position(f), {0.5f, 0, 5}));
  EXPECT_TRUE(near(f->transform().forward(), {0, 0, 1}));
}

// Ten units at 6 per second take about 100 frames, so roughly 80 of the 180 are spent at the end,
// where the event must not repeat.
TEST_F(SplineFollowerTest, ClampedEndIsReportedOncePerArrival) {
  SplineFollower* f = makeFollower(straight(10));
  int reached = 0;
  Connection c = f->onEndReached.subscribe([&] { ++reached; });
  f->followSpeed = 6;
  f->setFollow(true);
  frames(180);
  EXPECT_EQ(reached, 1);
  EXPECT_DOUBLE_EQ(f->percent(), 1);
  EXPECT_TRUE(near(position(f), {0, 0, 10}));

  // Leaving the end arms the event again. The remaining 5 units take about 50 frames, so 120 are
  // enough for a second arrival.
  f->setPercent(0.5);
  frames(120);
  EXPECT_EQ(reached, 2);
}

TEST_F(SplineFollowerTest, LoopWrapsAClosedPathWithoutEnding) {
  SplinePath* path = makePath({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}}, true);
  SplineFollower* f = makeFollower(path);
  f->wrapMode = FollowWrapMode::Loop;
  int reached = 0;
  Connection c = f->onEndReached.subscribe([&] { ++reached; });
  // One and a half path lengths per second cross the seam once in a second and stop halfway round
  // the second lap, so 1.5 wraps to 0.5.
  f->followSpeed = float(path->length() * 1.5);
  f->setFollow(true);
  frames(60);
  EXPECT_NEAR(f->percent(), 0.5, 1e-5);
  EXPECT_TRUE(near(position(f), path->evaluate(0.5).position, 1e-3f));
  EXPECT_EQ(reached, 0);
}

TEST_F(SplineFollowerTest, FollowerWhoseSplineIsDestroyedStops) {
  SplinePath* path = straight(30);
  SplineFollower* f = makeFollower(path);
  f->followSpeed = 3;
  f->setFollow(true);
  frames(10);
  // The follower's spline reference must read as empty by the end of the next frame, and the
  // resting position is recorded only after that.
  rt.destroy(&path->gameObject());
  frames(1);
  ASSERT_FALSE(f->spline);
  const Vec3 stopped = position(f);
  const double percent = f->percent();
  frames(30);
  // With no path there is nothing to place on, so neither a new percent nor a null spline may move
  // the object.
  f->setPercent(0.9);
  f->setSpline(nullptr);
  frames(1);
  EXPECT_TRUE(near(position(f), stopped));
  // Shows that the follower had really moved before its path went away, so standing still
  // afterwards means something.
  EXPECT_GT(percent, 0);
}

// The file sets the percent, offsets and yaw, and the object must already be posed by them before
// any frame runs.
TEST_F(SplineFollowerTest, SceneFileFollowerStandsOnItsPathFromTheStart) {
  auto r = loadSceneFromFile(rt, testing::fixture("path/curve.json"));
  ASSERT_TRUE(r.ok) << r.error;
  SplinePath* path = rt.find("Level/Path")->getComponent<SplinePath>();
  SplineFollower* f = rt.find("Runner")->getComponent<SplineFollower>();
  ASSERT_TRUE(path && f);
  ASSERT_EQ(f->spline.get(), path);
  EXPECT_EQ(path->points().size(), 5u);

  // The level object's scale of 2 doubles the length of the same points.
  SplinePath* unscaled = makePath(path->points(), false, "Unscaled");
  const double length = path->length();
  EXPECT_NEAR(length, 2 * unscaled->length(), 1e-4);

  PathSample s = path->evaluate(0.25);
  EXPECT_DOUBLE_EQ(f->percent(), 0.25);
  // The expected pose is rebuilt from the path's own sample: half a unit along its right and one
  // unit along its up.
  EXPECT_TRUE(near(position(f), s.position + s.right * 0.5f + s.up * 1.0f));
  Vec3 forward = glm::normalize(s.forward * 0.9396926f + s.right * 0.3420201f);  // yaw 20
  EXPECT_TRUE(near(f->transform().forward(), forward));

  Driver driver(rt, 1.0f / 60);
  EXPECT_EQ(driver.answer(R"({"do":"invoke","path":"Runner","component":"SplineFollower","method":"SetFollow","arg":true})"),
            R"({"ok":true})");
  driver.answer(R"({"do":"frames","n":60})");
  Json percent = Json::parse(driver.answer(R"({"do":"get","path":"Runner","component":"SplineFollower","field":"percent"})"));
  // One second at 6 units per second, divided by the scaled world length, is added to the starting
  // 0.25.
  EXPECT_NEAR(percent.value("value", 0.0), 0.25 + 6 / length, 1e-6) << percent.dump();
}

}  // namespace
}  // namespace lifespan
