// The runner's collider is the size of the model it shows, at every age: a wall just
// clear of the visible body is passed, one that touches it ends the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game_scene.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/physics/colliders.h"

namespace lifespan {
namespace {

class RunnerHitboxTest : public testing::GameSceneTest {
 protected:
  // How far the drawn body reaches towards `side` (+1 right, -1 left) of the runner.
  float visibleEdge(float side) {
    GameObject* model = nullptr;
    for (ModelData* m : rt.findObjectsOfType<ModelData>())
      if (m->gameObject().activeInHierarchy()) model = &m->gameObject();
    EXPECT_NE(model, nullptr);
    if (!model) return 0;
    Transform& t = runner().transform();
    float edge = 0;
    for (MeshRenderer* r : model->getComponentsInChildren<MeshRenderer>()) {
      Vec3 half = r->mesh == PrimitiveMesh::Capsule || r->mesh == PrimitiveMesh::Cylinder ? Vec3{0.5f, 1, 0.5f}
                                                                                            : Vec3{0.5f, 0.5f, 0.5f};
      for (float x : {-half.x, half.x})
        for (float y : {-half.y, half.y})
          for (float z : {-half.z, half.z})
            edge = std::max(edge, side * glm::dot(r->transform().transformPoint({x, y, z}) - t.position(), t.right()));
    }
    return edge;
  }
  // A wall beside the running runner, its near face `gap` from the runner's axis.
  void wallBeside(float side, float gap) {
    GameObject& wall = rt.createObject("SideWall");
    wall.setTag("Wall");
    Transform& t = runner().transform();
    wall.transform().setPosition(t.position() + t.right() * (side * (gap + 0.5f)) + t.forward() * 3.0f +
                                 t.up() * 0.75f);
    wall.transform().setRotation(t.rotation());
    wall.addComponent<BoxCollider>()->size = {1, 1.5f, 6};
  }
};

TEST_F(RunnerHitboxTest, AWallClearOfTheShownModelIsPassedAndOneTouchingItLoses) {
  constexpr float kMargin = 0.03f;
  for (int age = int(Ages::Baby); age <= int(Ages::Souls); ++age) {
    for (float side : {-1.0f, 1.0f}) {
      for (bool touching : {false, true}) {
        rt.store().setInt("LM_CurrentLevel", 1);
        rt.store().setInt("Familie", 1);
        rt.store().setInt("Gender", int(Gender::Boy));
        rt.store().setInt("Age", age);
        reload();
        frames(1);
        press();
        frames(5);  // into the run pose
        float edge = visibleEdge(side);
        wallBeside(side, touching ? edge - kMargin : edge + kMargin);
        frames(20);
        EXPECT_EQ(session().CurrentGameState, touching ? GameState::GAME_OVER : GameState::IN_GAME)
            << enumName(Ages(age)) << (side < 0 ? ", left" : ", right") << ", edge " << edge
            << (touching ? ": a wall over the body is not hit" : ": a wall clear of the body is hit");
      }
    }
  }
}

}  // namespace
}  // namespace lifespan
