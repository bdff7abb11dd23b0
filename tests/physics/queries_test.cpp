// Rays, shape sweeps and overlaps against a row of boxes along +x, and rays against
// every collider of a load of many.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "physics/physics_test_support.h"

namespace lifespan::testing {
namespace {

// Faces towards the origin: Glass (trigger) at x 1.4, Near at 2.5, Mid (layer 8) at
// 5.5, Far at 8.5; a floating ball 4.5 m along +z.
constexpr const char* kRow = R"({"objects":[
  {"name":"Glass","position":[1.5,0,0],"components":[{"type":"BoxCollider","size":[0.2,2,2],"isTrigger":true}]},
  {"name":"Near","position":[3,0,0],"components":[{"type":"BoxCollider"}]},
  {"name":"Mid","layer":8,"position":[6,0,0],"components":[{"type":"BoxCollider"}]},
  {"name":"Far","position":[9,0,0],"components":[{"type":"BoxCollider"}]},
  {"name":"Ball","position":[0,0,5],
   "components":[{"type":"Rigidbody","useGravity":false},{"type":"SphereCollider"}]}]})";

// A mask has one bit per layer, and a collider is considered when the bit of its layer is set.
// This one has every bit but bit 8, which leaves out Mid.
constexpr int kNotLayer8 = ~(1 << 8);
constexpr auto kIgnore = QueryTriggerInteraction::Ignore;
constexpr auto kCollide = QueryTriggerInteraction::Collide;
constexpr auto kGlobal = QueryTriggerInteraction::UseGlobal;
constexpr float kInf = PhysicsWorld::kInfinity;

class QueriesTest : public PhysicsTest {
 protected:
  // The two frames let the world take in the loaded colliders and their poses, so each test starts
  // with a row that is ready to be queried.
  QueriesTest() {
    scene(kRow);
    frames(2);
  }
  // Turns a miss into a plain name, so hits and misses can be compared with the table in one
  // check.
  static std::string name(const std::optional<RaycastHit>& hit) {
    return hit ? hit->collider->gameObject().name() : "nothing";
  }
};

TEST_F(QueriesTest, RaycastHitsTheNearestMatchingCollider) {
  // The distance runs from the origin of the ray to the face it meets. From x 4 with layer 8
  // masked out, Mid is passed over and Far is met at 8.5 - 4 = 4.5. From x 3 the ray starts inside
  // Near, which is not reported, so Mid comes first at 5.5 - 3 = 2.5.
  struct Case {
    const char* what;
    Vec3 origin, direction;
    float maxDistance;
    int mask;
    QueryTriggerInteraction triggers;
    const char* hit;
    float distance;
  } cases[] = {
      {"nearest solid", {0, 0, 0}, {1, 0, 0}, kInf, kAllLayers, kIgnore, "Near", 2.5f},
      {"triggers on request", {0, 0, 0}, {1, 0, 0}, kInf, kAllLayers, kCollide, "Glass", 1.4f},
      {"triggers by the global setting", {0, 0, 0}, {1, 0, 0}, kInf, kAllLayers, kGlobal, "Glass", 1.4f},
      {"only layer 8", {0, 0, 0}, {1, 0, 0}, kInf, 1 << 8, kIgnore, "Mid", 5.5f},
      {"layer 8 masked out", {4, 0, 0}, {1, 0, 0}, kInf, kNotLayer8, kIgnore, "Far", 4.5f},
      {"too short", {0, 0, 0}, {1, 0, 0}, 2.0f, kAllLayers, kIgnore, "nothing", 0},
      {"direction not unit", {0, 0, 0}, {10, 0, 0}, kInf, kAllLayers, kIgnore, "Near", 2.5f},
      {"starting inside a box", {3, 0, 0}, {1, 0, 0}, kInf, kAllLayers, kIgnore, "Mid", 2.5f},
      {"zero direction", {0, 0, 0}, {0, 0, 0}, kInf, kAllLayers, kIgnore, "nothing", 0},
      {"away from everything", {0, 0, 0}, {-1, 0, 0}, kInf, kAllLayers, kCollide, "nothing", 0},
      {"a rigid body", {0, 0, 0}, {0, 0, 1}, kInf, kAllLayers, kIgnore, "Ball", 4.5f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto hit = world().raycast(c.origin, c.direction, c.maxDistance, c.mask, c.triggers);
    ASSERT_EQ(name(hit), c.hit);
    // The distance in the rows that expect nothing is a filler. Leaving here also keeps the zero
    // direction away from glm::normalize below, which would divide by zero.
    if (!hit) continue;
    // Measured in metres and not in lengths of the direction vector: a direction of (10, 0, 0)
    // still gives 2.5 and not 0.25.
    EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
    EXPECT_TRUE(near(hit->point, c.origin + glm::normalize(c.direction) * c.distance, 1e-3f));
    // Holds because the rays meet the boxes square on and run through the centre of the ball; a
    // slanted hit would have another normal.
    EXPECT_TRUE(near(hit->normal, -glm::normalize(c.direction), 1e-3f));
    EXPECT_EQ(bool(hit->rigidbody), std::string(c.hit) == "Ball");
  }
}

TEST_F(QueriesTest, RaycastAllKeepsTheNearestInOrder) {
  RaycastHit hits[8];
  int n = world().raycastAll({-1, 0, 0}, {1, 0, 0}, hits, kInf, kAllLayers, kCollide);
  // Fatal on purpose, since n bounds the loop over the four expected names.
  ASSERT_EQ(n, 4);
  const char* order[] = {"Glass", "Near", "Mid", "Far"};
  for (int i = 0; i < n; ++i) EXPECT_EQ(hits[i].collider->gameObject().name(), order[i]);
  // With room for two out of four, the result must be the two nearest and not the first two the
  // search comes across. The return value is the number written, not the number met.
  RaycastHit two[2];
  ASSERT_EQ(world().raycastAll({-1, 0, 0}, {1, 0, 0}, two, kInf, kAllLayers, kCollide), 2);
  EXPECT_EQ(two[0].collider->gameObject().name(), "Glass");
  EXPECT_EQ(two[1].collider->gameObject().name(), "Near");
}

// The distance is how far the shape's centre travels before it touches, so the shape's reach along
// x comes off the distance to the face at 2.5. A sphere of radius 1 stops at 1.5. The box turned
// by 45 degrees leads with an edge 0.7071 ahead of its centre. The capsule lying along the sweep
// reaches 0.5 + 0.25, which gives 1.75.
TEST_F(QueriesTest, ShapeCastsStopWhereTheShapeTouches) {
  struct Case {
    const char* what;
    std::function<std::optional<RaycastHit>(PhysicsWorld&)> cast;
    float distance;
  } cases[] = {
      {"sphere", [](PhysicsWorld& w) { return w.sphereCast({0, 0, 0}, 1, {1, 0, 0}, kInf, kAllLayers, kIgnore); }, 1.5f},
      {"box", [](PhysicsWorld& w) { return w.boxCast({0, 0, 0}, {0.5f, 0.5f, 0.5f}, {1, 0, 0}, Quat(1, 0, 0, 0), kInf, kAllLayers, kIgnore); }, 2.0f},
      {"box turned 45 degrees",
       [](PhysicsWorld& w) { return w.boxCast({0, 0, 0}, {0.5f, 0.5f, 0.5f}, {1, 0, 0}, quatFromEuler({0, 45, 0}), kInf, kAllLayers, kIgnore); },
       2.5f - 0.7071f},
      {"upright capsule", [](PhysicsWorld& w) { return w.capsuleCast({0, -0.5f, 0}, {0, 0.5f, 0}, 0.25f, {1, 0, 0}, kInf, kAllLayers, kIgnore); }, 2.25f},
      {"capsule along the sweep", [](PhysicsWorld& w) { return w.capsuleCast({-0.5f, 0, 0}, {0.5f, 0, 0}, 0.25f, {1, 0, 0}, kInf, kAllLayers, kIgnore); }, 1.75f},
      {"sphere through a trigger", [](PhysicsWorld& w) { return w.sphereCast({0, 0, 0}, 0.5f, {2, 0, 0}, kInf, kAllLayers, kCollide); }, 0.9f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto hit = c.cast(world());
    ASSERT_TRUE(hit);
    // The last case sweeps along (2, 0, 0) and still expects 1.4 - 0.5 = 0.9, so sweeps measure in
    // metres as rays do.
    EXPECT_NEAR(hit->distance, c.distance, 0.02f);
    EXPECT_TRUE(near(hit->normal, {-1, 0, 0}, 0.02f));
  }
  EXPECT_FALSE(world().sphereCast({3, 0, 0}, 0.2f, {0, 1, 0}, 5.0f, kAllLayers, kIgnore))
      << "a sweep starting inside a collider does not report it";
  // A sphere of radius zero is refused and does not turn into a ray, which would have found
  // something on this path.
  EXPECT_FALSE(world().sphereCast({0, 0, 0}, 0, {1, 0, 0}));
}

TEST_F(QueriesTest, OverlapSphereListsEachColliderOnce) {
  // Sorted by name, so the checks do not depend on the order in which the world lists its
  // colliders.
  auto names = [](const std::vector<Collider*>& v) {
    std::vector<std::string> out;
    for (Collider* c : v) out.push_back(c->gameObject().name());
    std::sort(out.begin(), out.end());
    return out;
  };
  // The sphere lies wholly within Near and touches none of its faces, so an overlap has to count
  // the volume and not only the surface.
  EXPECT_EQ(names(world().overlapSphere({3, 0, 0}, 0.1f)), std::vector<std::string>{"Near"}) << "inside a box";
  EXPECT_EQ(names(world().overlapSphere({2, 0, 0}, 0.6f, kAllLayers, kIgnore)), std::vector<std::string>{"Near"});
  // The sphere reaches from x 1.4 to 2.6: over Glass, which spans 1.4 to 1.6, and just into Near
  // at 2.5.
  EXPECT_EQ(names(world().overlapSphere({2, 0, 0}, 0.6f, kAllLayers, kCollide)),
            (std::vector<std::string>{"Glass", "Near"}));
  // From x 1.7 to 2.3 the sphere fits in the gap between Glass and Near.
  EXPECT_TRUE(world().overlapSphere({2, 0, 0}, 0.3f).empty());
  // From x 4 to 8 only Mid is in reach, and the mask leaves it out.
  EXPECT_TRUE(world().overlapSphere({6, 0, 0}, 2.0f, kNotLayer8, kIgnore).empty());
  Collider* one[1] = {};
  // Two colliders match but there is one slot, so the return value is the count stored.
  EXPECT_EQ(world().overlapSphere({2, 0, 0}, 0.6f, one, kAllLayers, kCollide), 1) << "as many as fit";
}

TEST_F(QueriesTest, ChangedCollidersAreSeenAfterTheNextSync) {
  GameObject& nearBox = object("Near");
  nearBox.transform().setPosition({3, 10, 0});
  EXPECT_EQ(name(world().raycast({0, 0, 0}, {1, 0, 0}, kInf, kAllLayers, kIgnore)), "Near")
      << "queries see the poses of the last step";
  // Brings the moved transforms into the world without running a step, after which the ray passes
  // under Near and goes on to Mid.
  world().syncTransforms();
  EXPECT_EQ(name(world().raycast({0, 0, 0}, {1, 0, 0}, kInf, kAllLayers, kIgnore)), "Mid");

  nearBox.transform().setPosition({3, 0, 0});
  nearBox.getComponent<BoxCollider>()->size = {3, 1, 1};
  frames(2);
  // The box is now 3 m long around x 3, so its near face has come from 2.5 to 1.5.
  auto hit = world().raycast({0, 0, 0}, {1, 0, 0}, kInf, kAllLayers, kIgnore);
  ASSERT_EQ(name(hit), "Near");
  EXPECT_NEAR(hit->distance, 1.5f, 1e-3f) << "resized";

  GameObject& fresh = rt.createObject("Fresh");
  fresh.transform().setPosition({1, 0, 0});
  fresh.addComponent<SphereCollider>()->radius = 0.25f;
  // Neither a frame nor a sync has run since the sphere was added. A new collider is visible to
  // queries straight away, unlike a moved one, which keeps its old pose until the next sync.
  EXPECT_EQ(name(world().raycast({0, 0, 0}, {1, 0, 0}, kInf, kAllLayers, kIgnore)), "Fresh")
      << "a collider enabled since the last step is found at once";
}

// A load hands the world all its colliders at once, and they go into its tree together.
class LoadedCollidersTest : public PhysicsTest {};

TEST_F(LoadedCollidersTest, EveryColliderOfABigLoadIsFoundUntilItGoes) {
  // A grid of 12 x 10: boxes of two heights (many of one size), spheres and triggers.
  struct Placed {
    std::string name;
    Vec3 at;
    float top;  // height of the shape's top above the ground
  };
  std::vector<Placed> placed;
  nlohmann::json objects = nlohmann::json::array();
  for (int i = 0; i < 120; ++i) {
    // Cells are 3 m apart, more than the widest shape, so a vertical ray through one cell cannot
    // meet its neighbours. Cell 25 is in column 1 of row 2, at (3, 0, 6).
    Placed p{"Cell " + std::to_string(i), {float(i % 12) * 3, 0, float(i / 12) * 3}, 0.5f};
    nlohmann::json shape = {{"type", "BoxCollider"}};
    // The test for spheres comes first, so a cell divisible by both 5 and 3, such as 15, is a
    // sphere and not a tall box.
    if (i % 5 == 0) {
      shape = {{"type", "SphereCollider"}, {"radius", 0.75f}};
      p.top = 0.75f;
    } else if (i % 3 == 0) {
      shape["size"] = {1, 3, 1};
      p.top = 1.5f;
    }
    // Independent of the shape: cell 21 is a tall box, cell 35 a sphere, and both are triggers.
    if (i % 7 == 0) shape["isTrigger"] = true;
    objects.push_back({{"name", p.name}, {"position", {p.at.x, p.at.y, p.at.z}}, {"components", {shape}}});
    placed.push_back(p);
  }
  scene(nlohmann::json{{"objects", objects}}.dump());
  frames(2);

  auto check = [&](const char* stage, auto gone) {
    for (size_t i = 0; i < placed.size(); ++i) {
      SCOPED_TRACE(std::string(stage) + ": " + placed[i].name);
      // Starts 10 m up and reaches down to y -10, with triggers included, so whatever stands in
      // the cell is met from above.
      auto hit = world().raycast(placed[i].at + Vec3(0, 10, 0), {0, -1, 0}, 20, kAllLayers, kCollide);
      // A destroyed cell must give no hit at all; a leftover entry in the tree would show up here.
      if (gone(i)) {
        EXPECT_FALSE(hit);
        continue;
      }
      ASSERT_TRUE(hit);
      EXPECT_EQ(hit->collider->gameObject().name(), placed[i].name);
      // Expects 9.5 for a unit box, 8.5 for a tall one and 9.25 for a sphere, so a shape mixed up
      // with another cell's is noticed even if the name is right.
      EXPECT_NEAR(hit->distance, 10 - placed[i].top, 1e-3f);
    }
  };
  check("loaded", [](size_t) { return false; });
  EXPECT_EQ(world().stats().colliders, 120);

  // Half of them go, shapes shared with the ones that stay among them.
  for (size_t i = 0; i < placed.size(); i += 2) rt.destroyImmediate(rt.find(placed[i].name));
  frames(2);
  // The cells that stay are checked again, because removing a neighbour must not take a shared
  // shape or a branch of the tree away from them.
  check("half gone", [](size_t i) { return i % 2 == 0; });
  EXPECT_EQ(world().stats().colliders, 60);
}

}  // namespace
}  // namespace lifespan::testing
