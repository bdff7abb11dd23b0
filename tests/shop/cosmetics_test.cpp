// What the runner wears in the real game scene: the colour on every part of its
// clothes, the dance as its win celebration, and the selection kept when the model
// changes mid-run.
#include <gtest/gtest.h>

#include <cstring>

#include "game/game_scene.h"
#include "platform/fx/human_pose.h"
#include "platform/graphics/material.h"
#include "platform/graphics/mesh_renderer.h"
#include "shop/shop_item.h"

namespace lifespan {
namespace {

class CosmeticsTest : public testing::GameSceneTest {
 protected:
  GameObject* shownModel() {
    Transform& models = rt.find("Runner/Models")->transform();
    for (int i = 0; i < models.childCount(); ++i)
      if (models.child(i)->gameObject().activeSelf()) return &models.child(i)->gameObject();
    return nullptr;
  }
  void pick(const char* item) {
    rt.store().setInt(std::string("SHOP_") + (std::strrchr(item, '/') + 1), 1);
    rt.find((std::string("Canvas/Screen/Shop/List/") + item).c_str())->getComponent<ShopItem>()->Select();
  }
};

TEST_F(CosmeticsTest, TheSelectionIsWornWholeAndKeptWhenTheModelChanges) {
  frames(2);
  pick("Colours/Red");
  pick("Hats/Crown");
  pick("Dances/Spin");
  press();
  frames(5);
  GameObject* before = shownModel();
  ASSERT_NE(before, nullptr);
  rt.system<Input>().pressKey("E");  // grow now
  frames(3);
  GameObject* model = shownModel();
  ASSERT_NE(model, before) << "the human grew into another model";
  const Color red{0.886f, 0.341f, 0.298f, 1};
  for (const char* part : {"Body/Torso", "Body/LeftArm/Upper", "Body/RightArm/Upper"}) {
    MeshRenderer* r = model->transform().find(part)->gameObject().getComponent<MeshRenderer>();
    ASSERT_NE(r->material.get(), nullptr) << part;
    EXPECT_NEAR(r->material->color.r, red.r, 0.01f) << part;
    EXPECT_NEAR(r->material->color.g, red.g, 0.01f) << part;
  }
  EXPECT_EQ(model->transform().find("Body/HatPoint")->childCount(), 1) << "the crown stays on";
  EXPECT_EQ(model->getComponent<HumanPose>()->dance, "Spin");
}

}  // namespace
}  // namespace lifespan
