/*
 * Checks the geometry of spline paths: length, the mapping from percent to distance, the frame at
 * a sample, wrapping, projection and the handling of unusable points. Straight paths give exact
 * answers, while the curved one is measured against a dense polyline of its own samples. Several
 * tests change points or transforms after a path has been measured, because a length worked out
 * earlier must not outlive a change of points or scale.
 */
#include <cmath>
#include <string>
#include <vector>

#include "app/driver.h"
#include "path/path_support.h"
#include "platform/core/registry.h"

namespace lifespan {
namespace {

using testing::near;

class SplinePathTest : public testing::PathTest {
 protected:
  // The length of the curve between two percents, measured on a dense polyline of
  // evaluated points (independent of how percents map to distance).
  static double denseLength(const SplinePath& p, double from, double to, int steps) {
    // Adds up the chords between neighbouring samples. Chords cut corners, so the sum approaches
    // the curve's length from below as steps grow.
    double total = 0;
    Vec3 prev = p.evaluate(from).position;
    for (int i = 1; i <= steps; ++i) {
      Vec3 cur = p.evaluate(from + (to - from) * i / steps).position;
      total += glm::length(cur - prev);
      prev = cur;
    }
    return total;
  }
  // The gaps between these points range from 2 to over 11 units, so giving each segment an equal
  // share of percent would fail the arc length checks. The last point also leaves the ground
  // plane.
  const std::vector<Vec3> curve{{0, 0, 0}, {0, 0, 2}, {5, 0, 8}, {12, 0, 9}, {13, 3, 20}};
};

// In the third case a yaw of 90 turns local +z to world +x and scale 2 doubles 10 units to 20, so
// the path runs from (5, 0, 0) to (25, 0, 0) with its right along -z.
TEST_F(SplinePathTest, StraightPathsMeasureAndFrameExactly) {
  struct Case {
    const char* name;
    std::vector<Vec3> points;
    Vec3 position, euler, scale;
    double length;
    Vec3 start, mid, end, forward, right;
  } cases[] = {
      {"plain", {{0, 0, 0}, {0, 0, 10}}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 10, {0, 0, 0}, {0, 0, 5}, {0, 0, 10}, {0, 0, 1}, {1, 0, 0}},
      // Percent follows distance, not the control points.
      {"uneven", {{0, 0, 0}, {0, 0, 2}, {0, 0, 10}}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 10, {0, 0, 0}, {0, 0, 5}, {0, 0, 10}, {0, 0, 1}, {1, 0, 0}},
      {"moved, turned, scaled", {{0, 0, 0}, {0, 0, 10}}, {5, 0, 0}, {0, 90, 0}, {2, 2, 2}, 20, {5, 0, 0}, {15, 0, 0}, {25, 0, 0}, {1, 0, 0}, {0, 0, -1}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SplinePath* p = makePath(c.points, false, c.name);
    p->transform().setPosition(c.position);
    p->transform().setEulerAngles(c.euler);
    p->transform().setLocalScale(c.scale);
    EXPECT_NEAR(p->length(), c.length, 1e-4);
    PathSample mid = p->evaluate(0.5);
    EXPECT_TRUE(near(mid.position, c.mid));
    EXPECT_TRUE(near(mid.forward, c.forward));
    EXPECT_TRUE(near(mid.right, c.right));
    EXPECT_TRUE(near(mid.up, {0, 1, 0}));
    // Open paths clamp past their ends.
    EXPECT_TRUE(near(p->evaluate(0).position, c.start));
    EXPECT_TRUE(near(p->evaluate(-1).position, c.start));
    EXPECT_TRUE(near(p->evaluate(1).position, c.end));
    EXPECT_TRUE(near(p->evaluate(7).position, c.end));
    EXPECT_NEAR(p->percentAtDistance(c.length / 4), 0.25, 1e-6);
    // On an open path both ends are among the samples, so five samples are a quarter of the length
    // apart.
    auto even = p->sampleEvenly(5);
    ASSERT_EQ(even.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(near(even[i].position, c.start + (c.end - c.start) * (float(i) / 4.0f)));
  }
}

TEST_F(SplinePathTest, CurvedPathPercentIsProportionalToArcLength) {
  SplinePath* p = makePath(curve);
  const double length = p->length();
  // The allowance of half a percent covers the error of both the path's own measure and the
  // polyline.
  EXPECT_NEAR(length, denseLength(*p, 0, 1, 20000), 0.005 * length);
  // Each tenth of percent must cover a tenth of the length, which catches local bunching that the
  // total would hide.
  for (int i = 0; i < 10; ++i)
    EXPECT_NEAR(denseLength(*p, i / 10.0, (i + 1) / 10.0, 2000), length / 10, 0.005 * length / 10) << "step " << i;

  // The curve runs through every control point and turns smoothly at each.
  for (const Vec3& point : curve) {
    // Projecting a control point finds its percent, which cannot be told from its index because
    // percent follows distance.
    PathProjection at = p->project(point);
    EXPECT_TRUE(near(at.sample.position, point, 1e-3f));
    // The clamps keep both probes on the open path; at the first point, for example, the earlier
    // probe is percent 0 itself.
    Vec3 before = p->evaluate(std::max(0.0, at.percent - 1e-4)).forward;
    Vec3 after = p->evaluate(std::min(1.0, at.percent + 1e-4)).forward;
    // A dot product of 0.999 allows a bend of about 2.6 degrees between the two probes.
    EXPECT_GT(glm::dot(before, after), 0.999f);
  }
}

TEST_F(SplinePathTest, ClosedPathWrapsAround) {
  const std::vector<Vec3> square{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  SplinePath* open = makePath(square, false, "Open");
  SplinePath* loop = makePath(square, true, "Loop");
  // Repeating the first point at the end of a closed path must not add a segment, so the length
  // has to match the plain loop.
  std::vector<Vec3> repeated = square;
  repeated.push_back(square.front());
  SplinePath* loopRepeated = makePath(repeated, true, "Repeated");

  const double length = loop->length();
  // Closing the square bridges the 10 unit gap from (0, 0, 10) back to the origin; the margin of 9
  // leaves room for the curve's shape.
  EXPECT_GT(length, open->length() + 9);
  EXPECT_NEAR(loopRepeated->length(), length, 1e-6);
  struct Case {
    double percent, same;
  } cases[] = {{1.25, 0.25}, {-0.25, 0.75}, {1.0, 0.0}, {3.5, 0.5}};
  // Whole laps drop out in both directions: 1.25 becomes 0.25 and -0.25 becomes 0.75, while 1.0 is
  // the start again.
  for (auto& c : cases) EXPECT_TRUE(near(loop->evaluate(c.percent).position, loop->evaluate(c.same).position)) << c.percent;
  EXPECT_TRUE(near(loop->evaluate(0).position, square[0]));
  // The closing joint is as smooth as the others.
  EXPECT_GT(glm::dot(loop->evaluate(0.9999).forward, loop->evaluate(0.0001).forward), 0.999f);
  // Distances wrap as percents do: one and a half laps land on 0.5, and a quarter lap backwards on
  // 0.75.
  EXPECT_NEAR(loop->percentAtDistance(length * 1.5), 0.5, 1e-9);
  EXPECT_NEAR(loop->percentAtDistance(-length / 4), 0.75, 1e-9);
  // A loop's end is its start, so the samples are a full quarter apart and the end is not
  // repeated; index 2 therefore falls on 0.5. An open path would space four samples by thirds.
  EXPECT_EQ(loop->sampleEvenly(4).size(), 4u);
  EXPECT_TRUE(near(loop->sampleEvenly(4)[2].position, loop->evaluate(0.5).position));
}

// A path without usable points has length 0, places every sample at its object and logs one error,
// however often it is asked or rebuilt.
TEST_F(SplinePathTest, DegeneratePathsStandAtTheObjectAndReportOnce) {
  const float nan = std::nanf("");
  const std::string fewer = "SplinePath on 'Path' needs at least 2 distinct points; its length is 0";
  const std::string notFinite = "SplinePath on 'Path' has a point that is not a finite number; its length is 0";
  struct Case {
    std::vector<Vec3> points;
    std::string message;
  } cases[] = {
      {{}, fewer},
      {{{1, 2, 3}}, fewer},
      {{{1, 2, 3}, {1, 2, 3}}, fewer},
      {{{0, 0, 0}, {nan, 0, 1}}, notFinite},
  };
  for (auto& c : cases) {
    // Cleared for each case, so the counts below cover one path only.
    Log::clear();
    SplinePath* p = makePath(c.points);
    p->transform().setPosition({4, 5, 6});
    // Every query runs again after each scale change, so a report tied to the rebuild would appear
    // up to three times.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(p->length(), 0);
      EXPECT_FALSE(p->valid());
      EXPECT_TRUE(near(p->evaluate(0.5).position, {4, 5, 6}));
      EXPECT_EQ(p->percentAtDistance(3), 0);
      EXPECT_EQ(p->project({4, 5, 9}).lateralOffset, 0);
      EXPECT_EQ(p->sampleEvenly(3).size(), 3u);
      p->transform().setLocalScale(Vec3(float(i + 2)));  // a rebuild of the table
    }
    size_t reports = 0;
    // The comparison adds 1 for an error with exactly this text and 0 for other lines.
    for (auto& line : Log::lines()) reports += line.level == LogLevel::Error && line.text == c.message;
    EXPECT_EQ(reports, 1u) << c.message;

    // Good points bring the path back to normal use: the length becomes 10 and nothing further is
    // logged.
    p->setPoints({{0, 0, 0}, {0, 0, 10}});
    p->transform().setLocalScale({1, 1, 1});
    EXPECT_NEAR(p->length(), 10, 1e-6);
    // Counts lines of every level, so a different message from any of the queries would fail here
    // too.
    EXPECT_EQ(Log::lines().size(), 1u);
    rt.destroyImmediate(&p->gameObject());
  }
}

// Length depends on the points and the world scale, while moving or turning the path changes only
// where its samples lie.
TEST_F(SplinePathTest, TableFollowsPointsAndScaleButNotPlacement) {
  SplinePath* p = makePath({{0, 0, 0}, {0, 0, 10}});
  EXPECT_NEAR(p->length(), 10, 1e-6);
  p->setPoints({{0, 0, 0}, {0, 0, 20}});
  EXPECT_NEAR(p->length(), 20, 1e-6);

  GameObject& holder = rt.createObject("Holder");
  p->transform().setParent(&holder.transform());
  // The scale of a parent counts as well: 20 units times 3 make 60.
  holder.transform().setLocalScale({3, 3, 3});
  EXPECT_NEAR(p->length(), 60, 1e-4);
  holder.transform().setPosition({1, 2, 3});
  holder.transform().setEulerAngles({0, -90, 0});
  EXPECT_NEAR(p->length(), 60, 1e-4);
  // A yaw of -90 turns +z to -x, so the end lies 60 units from (1, 2, 3) along -x, at x -59.
  EXPECT_TRUE(near(p->evaluate(1).position, {-59, 2, 3}));

  // Scene data written through the registry takes effect too.
  Driver driver(rt, 1.0f / 60);
  // The path is now addressed below its parent, whose scale of 3 still applies, so 5 local units
  // read back as 15.
  std::string answer = driver.answer(
      R"({"do":"set","path":"Holder/Path","component":"SplinePath","field":"points","value":[[0,0,0],[0,0,5]]})");
  EXPECT_NE(answer.find("\"ok\":true"), std::string::npos) << answer;
  Json length = Json::parse(driver.answer(R"({"do":"get","path":"Holder/Path","component":"SplinePath","field":"length"})"));
  EXPECT_NEAR(length.value("value", 0.0), 15, 1e-4) << length.dump();
}

// Projection gives the nearest percent and the offsets along the path's right and up at that
// place.
TEST_F(SplinePathTest, ProjectFindsPercentAndOffsetsInThePathFrame) {
  SplinePath* straight = makePath({{0, 0, 0}, {0, 0, 10}}, false, "Straight");
  SplinePath* turning = makePath({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}, false, "Turning");
  struct Case {
    SplinePath* path;
    Vec3 point;
    double percent;
    float lateral, vertical;
  } cases[] = {
      {straight, {2, 1, 4}, 0.4, 2, 1},
      {straight, {-3, 0, 15}, 1.0, -3, 0},
      {straight, {0, -2, -5}, 0.0, 0, -2},
      // At the end the path heads +x, so its right is -z.
      {turning, {12, 0, 8}, 1.0, 2, 0},
  };
  // From the turning path's end at (10, 0, 10), the point (12, 0, 8) is 2 ahead and 2 along -z.
  // Only the sideways part is reported, so lateral is 2. Likewise, (-3, 0, 15) keeps percent 1 and
  // lateral -3, without the 5 units past the end.
  for (auto& c : cases) {
    PathProjection r = c.path->project(c.point);
    EXPECT_NEAR(r.percent, c.percent, 1e-3) << c.point.x << "," << c.point.y << "," << c.point.z;
    EXPECT_NEAR(r.lateralOffset, c.lateral, 1e-3);
    EXPECT_NEAR(r.verticalOffset, c.vertical, 1e-3);
  }
}

}  // namespace
}  // namespace lifespan
