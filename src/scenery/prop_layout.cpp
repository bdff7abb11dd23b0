#include "scenery/prop_layout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "scenery/road_outline.h"

namespace lifespan {

namespace {

// SplitMix64: small, fast and the same on every platform, unlike the standard
// distributions; scenery never draws from the engine's random source, so it cannot
// change a replay.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  float unit() { return float(next() >> 40) / float(1ull << 24); }
  float range(float a, float b) { return a + (b - a) * unit(); }

 private:
  uint64_t s_;
};

struct BandRule {
  float spacing;             // along the road, per side
  float nearest, farthest;   // from the kerb's outer edge to the footprint's edge
  float heightMin = 0, heightMax = 0;
};

// Sky props spread across both sides from the centre line, high above the ground.
constexpr BandRule kBands[4] = {
    {3.6f, 0.2f, 2.4f},        // Verge
    {4.6f, 3.0f, 17.0f},       // Field
    {40.0f, 50.0f, 110.0f},    // Far
    {50.0f, -70.0f, 70.0f, 26.0f, 40.0f},  // Sky
};

// Placed footprints filed in square cells, to test a candidate against its neighbours.
class Spacing {
 public:
  bool clear(const Vec3& p, float r, const std::vector<PlacedProp>& placed) const {
    for (int x = cell(p.x - r) - 1; x <= cell(p.x + r) + 1; ++x)
      for (int z = cell(p.z - r) - 1; z <= cell(p.z + r) + 1; ++z) {
        auto it = cells_.find(key(x, z));
        if (it == cells_.end()) continue;
        for (int i : it->second) {
          const PlacedProp& q = placed[size_t(i)];
          if (glm::length(Vec2(p.x - q.position.x, p.z - q.position.z)) < r + q.radius) return false;
        }
      }
    return true;
  }
  // Filed in every cell its footprint touches, so a large one is found from anywhere.
  void add(const PlacedProp& p, int index) {
    for (int x = cell(p.position.x - p.radius); x <= cell(p.position.x + p.radius); ++x)
      for (int z = cell(p.position.z - p.radius); z <= cell(p.position.z + p.radius); ++z)
        cells_[key(x, z)].push_back(index);
  }

 private:
  static constexpr float kCell = 8;
  static int cell(float v) { return int(std::floor(v / kCell)); }
  static int64_t key(int x, int z) { return (int64_t(x) << 32) ^ int64_t(uint32_t(z)); }
  std::unordered_map<int64_t, std::vector<int>> cells_;
};

}  // namespace

float obstacleDistance(const Obstacle& o, const Vec3& p) {
  Vec3 d = p - o.center;
  float x = std::max(std::fabs(glm::dot(d, o.axisX)) - o.halfExtents.x, 0.0f);
  float z = std::max(std::fabs(glm::dot(d, o.axisZ)) - o.halfExtents.z, 0.0f);
  return std::sqrt(x * x + z * z);
}

std::vector<PlacedProp> layoutProps(const RoadOutline& road, std::span<const Obstacle> walls,
                                    std::span<const PropChoice> choices, uint64_t seed, const LayoutRules& rules) {
  std::vector<PlacedProp> placed;
  if (road.empty() || choices.empty() || !(rules.density > 0)) return placed;
  Rng rng(seed);
  Spacing spacing;
  const float edge = road.halfWidth() + rules.kerbWidth + rules.margin;
  for (int band = 0; band < 4; ++band) {
    float total = 0;
    for (const PropChoice& c : choices)
      if (int(c.band) == band && c.weight > 0) total += c.weight;
    if (!(total > 0)) continue;
    const BandRule& rule = kBands[band];
    const bool sky = band == int(PropBand::Sky);
    // Capped in number, so a scene asking for an absurd density cannot stall the load.
    const float step = std::max(rule.spacing / rules.density, (road.end() - road.begin()) / 4000);
    for (float d = road.begin(); d <= road.end(); d += step * rng.range(0.6f, 1.4f)) {
      const PathSample& pose = road.at(d);
      for (int side = sky ? 1 : -1; side <= 1; side += 2) {
        // The pick is drawn whether or not the candidate is kept, so one rejection
        // does not shift every later draw.
        float pick = rng.unit() * total;
        int chosen = -1;
        for (size_t i = 0; i < choices.size() && chosen < 0; ++i) {
          const PropChoice& c = choices[i];
          if (int(c.band) != band || !(c.weight > 0)) continue;
          if (pick < c.weight) chosen = int(i);
          else pick -= c.weight;
        }
        if (chosen < 0) chosen = int(choices.size()) - 1;
        const PropChoice& c = choices[size_t(chosen)];
        float lo = std::min(c.minScale, c.maxScale), hi = std::max(c.minScale, c.maxScale);
        float scale = rng.range(lo, hi);
        // Props that do not turn at random line up with the road (fences, houses).
        float yaw = c.turn ? rng.range(0, 360) : std::atan2(pose.forward.x, pose.forward.z) / kDeg2Rad;
        float lateral = rng.range(rule.nearest, rule.farthest);
        float along = rng.range(-0.3f, 0.3f) * step;
        float height = rng.range(rule.heightMin, rule.heightMax);
        float brightness = 1 + rng.range(-c.shade, c.shade);
        if (!(scale > 0)) continue;
        const float r = std::max(c.radius, 0.0f) * scale;
        Vec3 at = pose.position + pose.forward * along;
        at += pose.right * (sky ? lateral : float(side) * (edge + lateral + r));
        at.y = rules.groundY + height;
        if (!sky) {
          if (road.clearance(at) < edge + r) continue;
          bool hits = false;
          for (const Obstacle& w : walls)
            if (obstacleDistance(w, at) < r + rules.margin) hits = true;
          if (hits || !spacing.clear(at, r, placed)) continue;
        }
        PlacedProp p{chosen, at, yaw, scale, r, brightness};
        placed.push_back(p);
        if (!sky) spacing.add(p, int(placed.size()) - 1);
      }
    }
  }
  return placed;
}

}  // namespace lifespan
