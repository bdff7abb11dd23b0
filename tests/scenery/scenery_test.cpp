// Scenery beside the road: props stay clear of every stretch of the road and of the
// walls, the same seed lays out the same props, and a theme brings its own set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../game/game_scene.h"
#include "game/theme_manager.h"
#include "platform/graphics/material.h"
#include "platform/graphics/mesh_instances.h"
#include "platform/path/path_placement.h"
#include "platform/path/spline_path.h"
#include "platform/physics/colliders.h"
#include "scenery/prop_layout.h"
#include "scenery/prop_scatter.h"
#include "scenery/road_outline.h"

namespace lifespan {
namespace {

constexpr float kKerb = 0.5f;

// Distance in the ground plane from `p` to the centre line of the road the renderer
// draws along `path` (the straight run-ins of 20 and 40 units included), found by
// dense sampling of the path itself rather than through the outline under test.
float roadDistance(const SplinePath& path, const Vec3& p) {
  auto flatDist = [&](const Vec3& a) { return std::hypot(p.x - a.x, p.z - a.z); };
  float best = 1e9f;
  const int n = std::max(200, int(path.length() * 4));
  for (int i = 0; i <= n; ++i) best = std::min(best, flatDist(path.evaluate(double(i) / n).position));
  PathSample first = path.evaluate(0), last = path.evaluate(1);
  for (float d = 0; d <= 40; d += 0.25f) {
    if (d <= 20) best = std::min(best, flatDist(first.position - first.forward * d));
    best = std::min(best, flatDist(last.position + last.forward * d));
  }
  return best;
}

float wallDistance(const BoxCollider& wall, const Vec3& p) {
  Vec3 c = wall.worldCenter();
  Vec3 q = wall.closestPoint({p.x, c.y, p.z});
  return std::hypot(p.x - q.x, p.z - q.z);
}

class SceneryTest : public testing::GameSceneTest {
 protected:
  PropScatter& scatter() { return *rt.find("Scenery")->getComponent<PropScatter>(); }
  ThemeManager& themes() { return *ThemeManager::Instance(); }
  RoadMesh* activeRoad() {
    int level = LevelManager::Instance()->GetLevelIndex();
    return themes().roadMesh[size_t(level)]->getComponent<RoadMesh>();
  }
  PropBand band(const PlacedProp& p) { return scatter().currentSet()->props[size_t(p.choice)]->band; }
};

// The levels in blocks, so each test stays short under the sanitizers.
constexpr int kLevelsPerBlock = 4, kLevelBlocks = 8;
class SceneryLevelsTest : public SceneryTest, public ::testing::WithParamInterface<int> {};

TEST_P(SceneryLevelsTest, EveryLevelsPropsStandClearOfItsRoadAndWalls) {
  int count = int(LevelManager::Instance()->levelHolder.size());
  ASSERT_LE(count, kLevelsPerBlock * kLevelBlocks) << "more levels than the blocks cover";
  const int first = GetParam() * kLevelsPerBlock + 1;
  for (int level = first; level < first + kLevelsPerBlock && level <= count; ++level) {
    rt.store().setInt("LM_CurrentLevel", level);
    reload();
    frames(1);
    RoadMesh* road = activeRoad();
    ASSERT_TRUE(road && road->spline);
    const GameObject& holder = road->transform().parent()->gameObject();
    std::vector<BoxCollider*> walls;
    for (BoxCollider* b : holder.getComponentsInChildren<BoxCollider>())
      if (b->gameObject().compareTag("Wall")) walls.push_back(b);
    ASSERT_FALSE(walls.empty());
    EXPECT_GT(scatter().propCount(), 100) << "level " << level;
    for (const PlacedProp& p : scatter().placed()) {
      if (band(p) == PropBand::Sky) continue;
      float clear = roadDistance(*road->spline, p.position) - road->width / 2 - kKerb - p.radius;
      ASSERT_GE(clear, 0.2f) << "level " << level << ": a prop on the road at " << p.position.x << ", "
                             << p.position.z;
      for (BoxCollider* w : walls)
        ASSERT_GE(wallDistance(*w, p.position), p.radius) << "level " << level << ": a prop in " << w->gameObject().name();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, SceneryLevelsTest, ::testing::Range(0, kLevelBlocks));

TEST_F(SceneryTest, TheSameSeedLaysOutTheSameProps) {
  frames(1);
  PropSet* set = scatter().currentSet();
  ASSERT_TRUE(set);
  auto layout = [&](int level, int seed) {
    scatter().seed = seed;
    scatter().Scatter(set, activeRoad(), level);
    std::vector<Vec3> out;
    for (const PlacedProp& p : scatter().placed()) out.push_back(p.position);
    return out;
  };
  std::vector<Vec3> a = layout(0, 7);
  EXPECT_EQ(layout(0, 7), a);
  EXPECT_NE(layout(1, 7), a) << "each level has a layout of its own";
  EXPECT_NE(layout(0, 8), a);
}

TEST_F(SceneryTest, EachThemeAndTheSoulBringTheirOwnSet) {
  frames(1);
  ThemeManager& t = themes();
  ASSERT_EQ(t.sceneryProps.size(), t.roadMaterial.size());
  t.forceTheme = true;
  for (int k = 0; k < int(t.sceneryProps.size()); ++k) {
    t.forceThemeIndex = k;
    t.ApplyTheme();
    EXPECT_EQ(scatter().currentSet(), t.sceneryProps[size_t(k)].get()) << "theme " << k;
    EXPECT_GT(scatter().instanceCount(), scatter().propCount());
  }
  // A soul's world is its own, whatever the level's theme.
  rt.store().setInt("Age", int(Ages::Souls));
  rt.store().setInt("Familie", 0);
  rt.store().setInt("Gender", int(Gender::Girl));
  reload();
  frames(1);
  EXPECT_EQ(scatter().currentSet(), themes().scenerySoul.get());
}

// A hairpin: the road comes back 14 units beside itself, so a prop that clears the
// stretch it was placed beside can still stand on the other one.
TEST_F(SceneryTest, PropsClearEveryStretchOfAWindingRoad) {
  GameObject& o = rt.createObject("Path");
  SplinePath* path = o.addComponent<SplinePath>();
  path->setPoints({{0, 0, 0}, {0, 0, 40}, {7, 0, 48}, {14, 0, 40}, {14, 0, 0}});
  RoadOutline outline(*path, 6);
  std::vector<PropChoice> choices = {{PropBand::Verge, 1, 1, 1, 0.5f, true, 0},
                                     {PropBand::Field, 1, 0.8f, 1.6f, 1.2f, true, 0}};
  // A wall reaching well past the road's edge.
  Obstacle wall{{0, 0.75f, 20}, {6, 0.75f, 0.3f}, {1, 0, 0}, {0, 0, 1}};
  LayoutRules rules{kKerb, 0.3f, -0.3f, 1};
  std::vector<PlacedProp> placed = layoutProps(outline, std::span(&wall, 1), choices, 42, rules);
  ASSERT_GT(placed.size(), 40u);
  for (const PlacedProp& p : placed) {
    EXPECT_GE(roadDistance(*path, p.position), 3 + kKerb + p.radius) << p.position.x << ", " << p.position.z;
    EXPECT_GE(obstacleDistance(wall, p.position), p.radius);
    for (const PlacedProp& q : placed) {
      if (&q == &p) continue;
      EXPECT_GE(glm::length(Vec2(p.position.x - q.position.x, p.position.z - q.position.z)), p.radius + q.radius - 1e-4f);
    }
  }
}

// Copies are filed by mesh and shading, so each group is one draw.
TEST_F(SceneryTest, InstancesGroupByMeshAndShading) {
  GameObject& o = rt.createObject("Props");
  auto material = [&](const char* shader, Color c) {
    Material* m = rt.createObject(shader).addComponent<Material>();
    m->shader = shader;
    m->color = c;
    return m;
  };
  Material* green = material("Standard", {0, 1, 0, 1});
  Material* red = material("Standard", {1, 0, 0, 1});
  Material* blob = material("Blob", {0, 0, 0, 0.5f});
  Material* sky = material("Gradient", {0, 0, 1, 1});
  MeshInstances* m = o.addComponent<MeshInstances>();
  const glm::mat4 at(1);
  EXPECT_TRUE(m->add(PrimitiveMesh::Sphere, green, at));
  EXPECT_TRUE(m->add(PrimitiveMesh::Sphere, red, at, Color{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_TRUE(m->add(PrimitiveMesh::Box, red, at));
  EXPECT_TRUE(m->add(PrimitiveMesh::Cylinder, blob, at));
  EXPECT_FALSE(m->add(PrimitiveMesh::Box, sky, at)) << "a sky material paints no mesh";
  EXPECT_FALSE(m->add(PrimitiveMesh::Road, green, at));
  EXPECT_FALSE(m->add(PrimitiveMesh::Box, green, glm::mat4(0))) << "flattened to nothing";
  ASSERT_EQ(m->groups().size(), 3u);
  const MeshInstanceGroup& spheres = m->groups()[0];
  ASSERT_EQ(spheres.instances.size(), 2u);
  EXPECT_EQ(spheres.instances[1].color, Vec4(0.5f, 0, 0, 1)) << "the tint multiplies the material's colour";
  EXPECT_TRUE(m->groups()[2].translucent);
  EXPECT_EQ(m->groups()[2].shading, SurfaceShading::Blob);
  EXPECT_EQ(m->count(), 4);
}

}  // namespace
}  // namespace lifespan
