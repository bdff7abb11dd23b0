// The runner's figures in the game scene: one per family, gender and age, posed by the
// animation controller, growing up from level to level.
#include <gtest/gtest.h>

#include "game_scene.h"
#include "platform/fx/animator.h"
#include "platform/fx/human_pose.h"
#include "platform/fx/particle_system.h"
#include "platform/graphics/mesh_renderer.h"

namespace lifespan {
namespace {

class HumanModelsTest : public testing::GameSceneTest {
 protected:
  GameObject& model(const std::string& name) {
    GameObject* o = rt.find("Runner/Models/" + name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  // Uses the y position of the head as the figure's height, which compares figures fairly as long
  // as they stand on the same ground.
  float height(const std::string& name) { return model(name).transform().find("Body/Head")->position().y; }
  // Returns the address of the material, so the tests ask whether two figures share one Material
  // object, not whether two materials look alike. A missing part and a part without a renderer
  // both give null.
  const Material* material(const std::string& name, const char* part) {
    Transform* t = model(name).transform().find(std::string("Body/") + part);
    MeshRenderer* r = t ? t->gameObject().getComponent<MeshRenderer>() : nullptr;
    return r ? r->material.get() : nullptr;
  }
  static constexpr const char* kFamilies[] = {"A", "B", "C"};
  static constexpr const char* kGenders[] = {"Girl", "Boy"};
};

TEST_F(HumanModelsTest, EveryFigureIsPosedByItsAnimator) {
  // The argument true takes in inactive objects, without which the figures not on screen would be
  // left out. The count is 3 families times 13 figures: one baby, and six later ages for each of
  // two genders.
  auto all = rt.findObjectsOfType<ModelData>(true);
  ASSERT_EQ(all.size(), 39u);
  for (ModelData* m : all) {
    const GameObject& o = m->gameObject();
    SCOPED_TRACE(o.name());
    HumanPose* pose = o.getComponent<HumanPose>();
    // Stops the test here because the pose is dereferenced just below.
    ASSERT_NE(pose, nullptr);
    EXPECT_NE(o.getComponent<Animator>(), nullptr);
    for (const Ref<GameObject>* r : {&pose->body, &pose->leftArm, &pose->rightArm, &pose->leftLeg, &pose->rightLeg})
      EXPECT_TRUE(*r) << "a limb of the pose is missing";
    EXPECT_GT(o.getComponentsInChildren<MeshRenderer>(true).size(), 10u);
  }
}

TEST_F(HumanModelsTest, FiguresGrowFromBabyToAdultAndShrinkAsSeniors) {
  for (const char* f : kFamilies)
    for (const char* g : kGenders) {
      std::string p = std::string(f) + "_" + g + "_";
      SCOPED_TRACE(p);
      // Babies are named by family alone and have no gender, so the same baby is the starting
      // height for the girl and the boy.
      float baby = height(std::string("Baby_") + f);
      EXPECT_LT(baby, height(p + "Kids"));
      EXPECT_LT(height(p + "Kids"), height(p + "Teens"));
      EXPECT_LT(height(p + "Teens"), height(p + "Adults"));
      // Seniors are measured against Adults_2, the age just before them. Nothing is asked about
      // Adults against Adults_2.
      EXPECT_LT(height(p + "Seniors"), height(p + "Adults_2"));
      EXPECT_NE(material(p + "Seniors", "Hair"), material(p + "Adults", "Hair")) << "seniors keep their hair colour";
    }
}

TEST_F(HumanModelsTest, FamiliesShareASkinGirlsAndBoysAreToldApartAndSoulsGlow) {
  for (const char* f : kFamilies) {
    // The baby's head sets the skin of the family: it must differ from the other families' babies
    // and be the very material on the heads of the later ages below.
    const Material* skin = material(std::string("Baby_") + f, "Head");
    ASSERT_NE(skin, nullptr);
    for (const char* other : kFamilies) {
      if (std::string_view(other) == f) continue;
      EXPECT_NE(skin, material(std::string("Baby_") + other, "Head")) << f << " and " << other;
    }
    for (const char* g : kGenders)
      for (const char* age : {"Kids", "Teens", "Adults", "Adults_2", "Seniors"}) {
        std::string name = std::string(f) + "_" + g + "_" + age;
        SCOPED_TRACE(name);
        EXPECT_EQ(material(name, "Head"), skin);
        bool girl = std::string(g) == "Girl";
        // Compares presence with the gender, so one line demands the part on girls and forbids it
        // on boys.
        EXPECT_EQ(model(name).transform().find("Body/Skirt") != nullptr, girl);
        EXPECT_EQ(model(name).transform().find("Body/HairBack") != nullptr, girl);
      }
    // Souls are kept out of the skin check above because their parts, the head included, must use
    // one of two shaders of their own.
    for (const char* g : kGenders) {
      GameObject& soul = model(std::string(f) + "_" + g + "_Souls");
      for (MeshRenderer* r : soul.getComponentsInChildren<MeshRenderer>(true)) {
        const Material* m = r->material.get();
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->shader == "Soul" || m->shader == "Unlit") << r->gameObject().path();
      }
      EXPECT_NE(soul.getComponentInChildren<ParticleSystem>(true), nullptr) << "a soul sparkles";
    }
  }
}

}  // namespace
}  // namespace lifespan
