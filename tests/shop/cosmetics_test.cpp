// What the runner wears in the real game scene: the colour on every part of its
// clothes, the dance as its win celebration, and the selection kept when the model
// changes mid-run.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "game/game_scene.h"
#include "platform/fx/human_pose.h"
#include "platform/graphics/material.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/ui/rect_transform.h"
#include "shop/shop_controls.h"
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

// Each dance button shows a small human, on the layer the renderer draws inside the
// button's rectangle, holding a pose of that button's dance; no two look alike, and
// the pose stays put from frame to frame.
TEST_F(CosmeticsTest, EachDanceButtonShowsAHumanHoldingItsOwnDance) {
  frames(2);
  rt.find("Canvas/Screen/Title/ShopButton")->getComponent<BUTTON_ShowShop>()->Action();
  frames(2);
  rt.find("Canvas/Screen/Shop/Tab_ANIMATION")->getComponent<ShopTab>()->OnTabClicked();
  frames(2);
  using Pose = std::array<Vec3, 4>;  // both hands, a foot and the body, in the figure's frame
  auto poseOf = [](Transform& figure) {
    Pose p;
    const char* parts[] = {"Body/LeftArm/End", "Body/RightArm/End", "Body/LeftLeg/End", "Body"};
    for (size_t i = 0; i < p.size(); ++i)
      p[i] = figure.inverseTransformPoint(figure.find(parts[i])->position());
    return p;
  };
  auto apart = [](const Pose& a, const Pose& b) {
    float d = 0;
    for (size_t i = 0; i < a.size(); ++i) d = std::max(d, glm::length(a[i] - b[i]));
    return d;
  };
  std::vector<std::pair<std::string, Pose>> poses;
  for (const char* name : {"Cheer", "Spin", "Jump", "Wave"}) {
    SCOPED_TRACE(name);
    GameObject* button = rt.find(std::string("Canvas/Screen/Shop/List/Dances/") + name);
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->getComponent<ShopItem_Animation>()->AnimationName(), name);
    Transform* dancer = button->transform().find("Dancer");
    ASSERT_NE(dancer, nullptr) << "the button shows its dance";
    EXPECT_EQ(dancer->gameObject().layer(), 5) << "drawn in the button's rectangle";
    EXPECT_EQ(dancer->gameObject().getComponent<RectTransform>(), nullptr);
    EXPECT_TRUE(dancer->gameObject().activeInHierarchy());
    Transform* figure = dancer->find("Figure");
    ASSERT_NE(figure, nullptr);
    auto* pose = figure->gameObject().getComponent<HumanPose>();
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->dance, name);
    poses.emplace_back(name, poseOf(*figure));
  }
  frames(30);
  for (auto& [name, held] : poses) {
    Transform& figure = rt.find("Canvas/Screen/Shop/List/Dances/" + name + "/Dancer/Figure")->transform();
    EXPECT_LT(apart(held, poseOf(figure)), 1e-4f) << name << " holds its pose";
  }
  for (size_t i = 0; i < poses.size(); ++i)
    for (size_t j = i + 1; j < poses.size(); ++j)
      EXPECT_GT(apart(poses[i].second, poses[j].second), 0.1f) << poses[i].first << " looks like " << poses[j].first;
}

}  // namespace
}  // namespace lifespan
