#pragma once
// Where the props of a theme stand beside a road: a walk along the road per band,
// both sides, with jittered spacing, each candidate kept only when its footprint
// clears the road (every stretch of it, so a curve coming back near itself counts),
// the walls and the props already placed. The same seed gives the same layout.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/math.h"
#include "scenery/prop_set.h"

namespace lifespan {

class RoadOutline;

// A recipe as the layout sees it.
struct PropChoice {
  PropBand band = PropBand::Field;
  float weight = 1;
  float minScale = 1, maxScale = 1;
  float radius = 0.5f;
  bool turn = true;
  float shade = 0;
};

struct PlacedProp {
  int choice = 0;       // index into the choices
  Vec3 position{0, 0, 0};  // standing point
  float yaw = 0;        // degrees about the upright axis
  float scale = 1;
  float radius = 0;     // footprint in world units
  float brightness = 1;
};

// A wall's footprint: nearest point of its shape to a point, in world space.
struct Obstacle {
  Vec3 center{0, 0, 0};
  Vec3 halfExtents{0, 0, 0};  // along the axes below
  Vec3 axisX{1, 0, 0}, axisZ{0, 0, 1};
};

// Distance in the ground plane from `p` to an obstacle's footprint (0 inside).
float obstacleDistance(const Obstacle& o, const Vec3& p);

struct LayoutRules {
  float kerbWidth = 0.5f;  // beyond the road's half width
  float margin = 0.3f;     // kept free around the road, its kerbs and the walls
  float groundY = 0;       // the props stand at this height (sky props above it)
  float density = 1;
};

std::vector<PlacedProp> layoutProps(const RoadOutline& road, std::span<const Obstacle> walls,
                                    std::span<const PropChoice> choices, uint64_t seed, const LayoutRules& rules);

}  // namespace lifespan
