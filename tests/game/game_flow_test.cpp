// The road of a level in the real game scene: start, steer, win or lose, and what the
// game stores and reports on the way.
#include <gtest/gtest.h>

#include "game/camera_controlleur.h"
#include "game/theme_manager.h"
#include "platform/graphics/material.h"
#include "platform/graphics/mesh_renderer.h"
#include "game_scene.h"
#include "platform/path/spline_follower.h"

namespace lifespan {
namespace {

class GameFlowTest : public testing::GameSceneTest {};

TEST_F(GameFlowTest, AFreshInstallPlaysLevelOneToAWin) {
  // Reading the events also empties the list, so this drops what came before the run. The checks
  // below share one copy for the same reason.
  events();
  LevelOutcome o = playLevel(rt, kDt);
  ASSERT_TRUE(o.won);
  auto all = events();
  EXPECT_TRUE(hasEvent(all, R"({"progression":"01","service":"analytics","status":"start","type":"progression"})"));
  EXPECT_TRUE(hasEvent(all, R"({"progression":"001","service":"analytics","status":"complete","type":"progression"})"));
  EXPECT_TRUE(hasEvent(all, R"({"name":"af_Progress_LevelSuccess","params":[["af_levelIndex","1"]],"service":"attribution"})"));
  EXPECT_TRUE(hasEvent(all, R"({"kind":"Success","service":"haptics"})"));
  EXPECT_EQ(stored("LM_CurrentLevel"), 2);
  EXPECT_EQ(session().CurrentGameState, GameState::LEVEL_SUCCESS);
  EXPECT_EQ(rt.find("Canvas/Screen/LevelSuccess")->activeSelf(), true);
  EXPECT_FALSE(rt.find("Levels/Level01/Finish/Arch")->activeSelf()) << "the finish model hides on a win";
  EXPECT_TRUE(Log::contains(LogLevel::Info, "Win"));
}

TEST_F(GameFlowTest, ASecondPressDuringARunStartsNothingNew) {
  frames(1);
  int started = 0;
  // Counts real starts, as opposed to presses: only the first press may raise it.
  Connection c = GameManager::OnGameStarted().subscribe([&] { ++started; });
  press();
  events();
  frames(10);
  double before = runner().splineFollower->percent();
  Log::clear();
  press();
  // Proves that the second press reached the start handler. Without this, a press that got lost
  // would also pass the checks below.
  EXPECT_TRUE(Log::contains(LogLevel::Info, "STARTING THE SESSION"));
  EXPECT_EQ(started, 1);
  auto all = events();
  EXPECT_FALSE(hasEvent(all, R"({"progression":"01","service":"analytics","status":"start","type":"progression"})"));
  // No frames() call comes after the press, so this needs press() itself to move time on.
  EXPECT_GT(runner().splineFollower->percent(), before) << "the runner keeps running, not sent back to the start";
}

TEST_F(GameFlowTest, APressAfterAGameOverStartsANewSession) {
  LevelOutcome o = playLevel(rt, kDt, /*steer=*/false);
  ASSERT_TRUE(o.finished);
  ASSERT_FALSE(o.won) << "running straight must hit a wall";
  // The fallback of 1 matters: on a fresh install a loss leaves the key unwritten, and that counts
  // as still being on level 1.
  EXPECT_EQ(stored("LM_CurrentLevel", 1), 1) << "a loss keeps the level";
  auto all = events();
  EXPECT_TRUE(hasEvent(all, R"({"name":"af_Progress_LevelFailed","params":[["af_levelIndex","1"]],"service":"attribution"})"));
  // The start-on-press sits on the title screen, which the gameplay screen hid; show
  // it again to press it after the loss.
  rt.find("Canvas/Screen/Title")->setActive(true);
  // The new session carries on from the place of the crash, so the runner must get beyond this
  // point, not merely beyond the start.
  double stoppedAt = runner().splineFollower->percent();
  press();
  EXPECT_EQ(session().CurrentGameState, GameState::IN_GAME);
  EXPECT_TRUE(hasEvent(events(), R"({"progression":"01","service":"analytics","status":"start","type":"progression"})"));
  frames(5);
  EXPECT_GT(runner().splineFollower->percent(), stoppedAt);
}

TEST_F(GameFlowTest, TheLevelNumberWrapsOverTheLevelsPresentAndCanBeForced) {
  struct Case {
    int stored;
    bool force;
    int forced;
    // Counted from 0, while stored and forced numbers count from 1. With 31 levels the index is
    // (stored − 1) mod 31: 32 gives 0, 63 gives 62 mod 31 = 0, and 33 gives 1. A forced 2 gives 1,
    // whatever is stored.
    int index;
  } cases[] = {{1, false, 0, 0}, {31, false, 0, 30}, {32, false, 0, 0}, {63, false, 0, 0}, {33, false, 0, 1},
               {7, true, 2, 1}};
  for (auto& c : cases) {
    rt.store().setInt("LM_CurrentLevel", c.stored);
    LevelManager* levels = LevelManager::Instance();
    levels->forceLevel = c.force;
    levels->forceLevelIndex = c.forced;
    // This call also refreshes CurrentLevelIndex from the store, so it has to come before the next
    // check.
    EXPECT_EQ(levels->GetLevelIndex(), c.index) << c.stored;
    EXPECT_EQ(levels->CurrentLevelIndex, c.stored) << "forcing still shows the stored number";
    levels->LoadLevel();
    ASSERT_EQ(levels->levelHolder.size(), 31u);
    for (int i = 0; i < 31; ++i) EXPECT_EQ(levels->levelHolder[size_t(i)]->activeSelf(), i == c.index);
  }
}

TEST_F(GameFlowTest, TheDeveloperLevelKeyAdvancesWithoutReloading) {
  // Stored before the first frame, in which the scene sets itself up, so level 3 is the one on
  // screen.
  rt.store().setInt("LM_CurrentLevel", 3);
  frames(1);
  events();
  for (int i = 0; i < 2; ++i) {
    rt.system<Input>().pressKey("L");
    // One frame for each key press, so that the two count separately: 3 to 4, then 4 to 5.
    frames(1);
  }
  EXPECT_EQ(stored("LM_CurrentLevel"), 5);
  auto all = events();
  EXPECT_TRUE(hasEvent(all, R"({"name":"af_Progress_LevelSuccess","params":[["af_levelIndex","3"]],"service":"attribution"})"));
  EXPECT_TRUE(hasEvent(all, R"({"name":"af_Progress_LevelSuccess","params":[["af_levelIndex","4"]],"service":"attribution"})"));
  EXPECT_TRUE(rt.find("Levels/Level03")->activeSelf()) << "the level on screen is unchanged";
}

TEST_F(GameFlowTest, TheHumanGrowsOverSevenWinsThenANewBabyIsBorn) {
  std::vector<std::string> ages;
  // Eight runs, one more than the cycle of seven, to see it begin again with Kids. The reload
  // after each win brings in the next level and age.
  for (int i = 0; i < 8; ++i) {
    LevelOutcome o = playLevel(rt, kDt);
    ASSERT_TRUE(o.won) << "level " << o.level;
    ages.push_back(o.age);
    reload();
  }
  EXPECT_EQ(ages, (std::vector<std::string>{"Kids", "Teens", "Adults", "Adults_2", "Seniors", "Souls", "none", "Kids"}));
  EXPECT_EQ(stored("Gender"), 1) << "a new baby is always a girl";
}

TEST_F(GameFlowTest, DragShiftsWithinTheLimitAndTiltsTowardsTheDrag) {
  frames(1);
  PlayerControlleur& p = runner();
  p.maxOffset = 1;
  p.maxRotation = 30;
  p.rotationStrengh = 1;
  SplineFollower& f = *p.splineFollower;
  // The steps build on each other. The offset adds up the drags and stops at maxOffset: 0.7, then
  // 1.4 cut to 1, then 0.7. The motion goes half of the remaining way each frame: 0.35, then (0.35
  // + 1) / 2 = 0.675.
  struct Step {
    float drag, offsetX, motionX, yawTarget;
  } steps[] = {
      {0.7f, 0.7f, 0.35f, 30.0f},  // t = clamp(0.5 + 0.7) = 1
      {0.7f, 1.0f, 0.675f, 30.0f},
      {-0.3f, 0.7f, 0.6875f, -18.0f},  // t = 0.2 → yaw 30 × (0.4 − 1)
      {0.0f, 0.7f, 0.69375f, 0.0f},
  };
  float yaw = f.motionRotationOffset.y;
  for (auto& s : steps) {
    rt.system<Input>().setDrag(s.drag);
    frames(1);
    // The yaw also closes half the gap each frame. From a start of 0 it would go 15, 22.5, 2.25,
    // 1.125.
    yaw = yaw + (s.yawTarget - yaw) * 0.5f;
    EXPECT_FLOAT_EQ(p.offsetX(), s.offsetX);
    EXPECT_NEAR(f.motionOffset.x, s.motionX, 1e-5f);
    EXPECT_NEAR(f.motionRotationOffset.y, yaw, 1e-4f);
  }
  rt.system<Input>().setDrag(0.25f);
  frames(1);
  // This is the t of the steps above: 0.5 + 0.25.
  EXPECT_FLOAT_EQ(p.speedRotation(), 0.75f);
}

TEST_F(GameFlowTest, TheCameraWinGoalIsInFrontOfAndAboveTheRunner) {
  frames(1);
  CameraControlleur* cam = CameraControlleur::Instance();
  cam->offsetFinalPosition = {5, 2, -4};
  cam->transform().setRotation(quatIdentity());
  runner().splineFollower->setFollow(false);
  runner().transform().setPosition({10, 0, 50});
  // Read with no frame in between, so it follows from the positions just set. Height is 0 + 2 and
  // depth 50 − 4, while the sideways 5 of the offset leaves x at the runner's 10.
  Vec3 g = cam->finalCameraGoal();
  EXPECT_NEAR(g.x, 10, 1e-4f);
  EXPECT_NEAR(g.y, 2, 1e-4f);
  EXPECT_NEAR(g.z, 46, 1e-4f);
}

TEST_F(GameFlowTest, TheThemeFollowsTheStoredLevelNumber) {
  struct Case {
    int level;
    bool force;
    // The unforced cases fit the level number mod 4: 1, 0 and 2. Level 9 would give 1, so a result
    // of 2 shows that forcing took effect.
    int theme;
  } cases[] = {{1, false, 1}, {4, false, 0}, {6, false, 2}, {9, true, 2}};
  for (auto& c : cases) {
    rt.store().setInt("LM_CurrentLevel", c.level);
    reload();
    // Set after the reload, which builds the scene anew and would lose earlier settings.
    ThemeManager::Instance()->forceTheme = c.force;
    ThemeManager::Instance()->forceThemeIndex = 2;
    // The reload applies a theme and logs it too, so the log is emptied to leave only the call
    // below.
    Log::clear();
    ThemeManager::Instance()->ApplyTheme();
    EXPECT_EQ(ThemeManager::Instance()->themeIndex(), c.theme) << c.level;
    EXPECT_EQ(Log::contains(LogLevel::Info, "&&& themeIndex: " + std::to_string(c.theme)), !c.force)
        << "a forced theme is not logged";
  }
}

TEST_F(GameFlowTest, ASoulWearsTheSoulMaterials) {
  rt.store().setInt("Familie", 1);
  rt.store().setInt("Gender", 1);
  // Souls is the sixth age in the growth test as well. All three keys must be stored before the
  // first frame, which picks the model and the road material from them.
  rt.store().setInt("Age", 6);
  frames(1);
  auto* road = rt.find("Levels/Level01/Road")->getComponent<MeshRenderer>();
  EXPECT_EQ(road->material->gameObject().name(), "RoadSoul");
  EXPECT_TRUE(rt.find("Runner/Models/B_Girl_Souls")->activeSelf());
}

}  // namespace
}  // namespace lifespan
