// A bonus on the road, run through: its sparks fly to the screen and its model goes,
// while the object, its collider and the coins stay as they were.
#include <gtest/gtest.h>

#include "game_scene.h"
#include "platform/fx/particle_system.h"
#include "platform/physics/colliders.h"

namespace lifespan {
namespace {

class BonusPickupTest : public testing::GameSceneTest {};

TEST_F(BonusPickupTest, TouchedItHidesItsModelKeepsTheObjectAndPaysNothing) {
  const std::string bonus = "Levels/Level01/Pickups/Bonus1";
  rt.store().setInt("TotalCoinKey", 40);
  reload();
  frames(1);
  press();
  // Laid on the runner's way, a few steps ahead.
  Transform& t = runner().transform();
  GameObject* pickup = rt.find(bonus);
  ASSERT_NE(pickup, nullptr);
  pickup->transform().setPosition(t.position() + t.forward() * 2.0f + t.up() * 0.8f);
  ASSERT_TRUE(rt.find(bonus + "/Visual")->activeInHierarchy());
  frames(30);

  EXPECT_FALSE(rt.find(bonus + "/Visual")->activeInHierarchy()) << "the model still shows";
  EXPECT_TRUE(pickup->activeInHierarchy()) << "the object went";
  EXPECT_TRUE(pickup->getComponent<SphereCollider>()->isActiveAndEnabled()) << "the collider went";
  EXPECT_GT(rt.find("CameraRig/Main Camera/BonusSparks/Bonus1")->getComponent<ParticleSystem>()->particleCount(), 0)
      << "no sparks fly to the screen";
  EXPECT_EQ(stored("TotalCoinKey"), 40) << "a bonus pays nothing";
  EXPECT_EQ(session().CurrentGameState, GameState::IN_GAME);
}

}  // namespace
}  // namespace lifespan
