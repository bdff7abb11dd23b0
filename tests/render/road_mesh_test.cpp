// The road's strip: which of its evenly spaced samples it keeps.
#include "platform/render/mesh_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace lifespan {
namespace {

constexpr float kHalfWidth = 3;

// Evenly spaced samples of a flat curve given by its point at each arc length.
std::vector<PathSample> flatSamples(int count, float spacing, const std::function<Vec3(float)>& at) {
  std::vector<PathSample> out;
  for (int i = 0; i < count; ++i) {
    const float s = float(i) * spacing;
    PathSample p;
    p.position = at(s);
    p.forward = glm::normalize(at(s + 0.01f) - at(s - 0.01f));
    p.up = {0, 1, 0};
    p.right = glm::normalize(glm::cross(p.up, p.forward));
    out.push_back(p);
  }
  return out;
}

// The farthest any sample's edge lies from the kept strip's edge at the same fraction
// of its stretch; -1 when a kept sample is not one of the samples, or an end is lost.
float worstMiss(const std::vector<PathSample>& all, const std::vector<PathSample>& kept) {
  std::vector<size_t> at;
  for (const PathSample& k : kept) {
    size_t i = at.empty() ? 0 : at.back() + 1;
    while (i < all.size() && all[i].position != k.position) ++i;
    if (i == all.size()) return -1;
    at.push_back(i);
  }
  if (at.front() != 0 || at.back() + 1 != all.size()) return -1;
  float worst = 0;
  for (size_t s = 0; s + 1 < at.size(); ++s)
    for (size_t i = at[s]; i <= at[s + 1]; ++i) {
      const float t = float(i - at[s]) / float(at[s + 1] - at[s]);
      for (float side : {-kHalfWidth, kHalfWidth}) {
        auto edge = [&](const PathSample& p) { return p.position + p.right * side; };
        worst = std::max(worst, glm::length(edge(all[i]) - glm::mix(edge(all[at[s]]), edge(all[at[s + 1]]), t)));
      }
    }
  return worst;
}

TEST(RoadMeshTest, StraightStretchesThinToTheLongestStepAndBendsKeepTheirShape) {
  struct Case {
    const char* name;
    std::function<Vec3(float)> at;
    size_t fewest, most;  // samples kept, of 101 a unit apart
  };
  auto arc = [](float radius) {
    return [radius](float s) { return Vec3(radius * (1 - std::cos(s / radius)), 0, radius * std::sin(s / radius)); };
  };
  const Case cases[] = {
      {"straight", [](float s) { return Vec3(0, 0, s); }, 14, 14},  // 0, 8, ... 96, 100
      {"tight bend", arc(12), 101, 101},  // a unit's chord misses by 0.01: every sample stays
      {"gentle bend", arc(400), 20, 60},
      {"S-bend", [](float s) { return Vec3(6 * std::sin(s / 15), 0, s); }, 40, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PathSample> all = flatSamples(101, 1, c.at);
    const std::vector<PathSample> kept = thinRoadSamples(all, kHalfWidth, kRoadTolerance, kRoadMaxStep);
    EXPECT_GE(kept.size(), c.fewest);
    EXPECT_LE(kept.size(), c.most);
    const float miss = worstMiss(all, kept);
    EXPECT_GE(miss, 0);
    EXPECT_LE(miss, kRoadTolerance);
    for (size_t i = 0; i + 1 < kept.size(); ++i)
      EXPECT_LE(glm::length(kept[i + 1].position - kept[i].position), kRoadMaxStep + 1e-4f);
  }
}

TEST(RoadMeshTest, AChangeOfSlopeKeepsTheSampleWhereItTurns) {
  // Level, then climbing from z = 20 on: straight edges either side of the turn.
  std::vector<PathSample> all = flatSamples(41, 0.5f, [](float s) { return Vec3(0, 0, s); });
  const Vec3 climb = glm::normalize(Vec3(0, 0.2f, 1));
  for (size_t i = 0; i < all.size(); ++i) {
    const float s = float(i) * 0.5f;
    if (s <= 10) continue;
    all[i].position = Vec3(0, 0, 10) + climb * (s - 10);
    all[i].forward = climb;
    all[i].up = glm::cross(climb, all[i].right);
  }
  const std::vector<PathSample> kept = thinRoadSamples(all, kHalfWidth, kRoadTolerance, kRoadMaxStep);
  bool turn = false;
  for (const PathSample& k : kept) turn = turn || k.position == all[20].position;
  EXPECT_TRUE(turn);
  EXPECT_LE(kept.size(), 6u);
}

}  // namespace
}  // namespace lifespan
