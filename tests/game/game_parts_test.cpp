// Edge cases of the session, levels, human and runner in the game scene.
#include <gtest/gtest.h>

#include "game_scene.h"
#include "platform/fx/animator.h"
#include "platform/physics/colliders.h"
#include "platform/path/spline_follower.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace lifespan {
namespace {

class GamePartsTest : public testing::GameSceneTest {
 protected:
  ModelSelector& human() { return *runner().getComponent<ModelSelector>(); }
  // Writes the store only. The scene loaded by SetUp has not run a frame yet, so calling this
  // before the first frame is enough for the runner to take the stored human.
  void storeHuman(int familie, int gender, int age) {
    rt.store().setInt("Familie", familie);
    rt.store().setInt("Gender", gender);
    rt.store().setInt("Age", age);
  }
};

TEST_F(GamePartsTest, ScoreEventsAndRetryUnpause) {
  frames(1);
  std::vector<int> scores;
  Connection c = GameManager::OnScoreUpdate().subscribe([&](int s) { scores.push_back(s); });
  session().AddScore(5);
  session().AddScore(5);
  EXPECT_EQ(scores, (std::vector<int>{5, 10}));
  rt.time().timeScale = 0;
  session().Retry();
  // The reload asked for by Retry() goes through in this frame. session() looks the instance up on
  // each call, so the checks below read the new scene's manager and not a stale reference.
  frames(1);
  EXPECT_EQ(rt.time().timeScale, 1);
  EXPECT_EQ(session().CurrentScore(), 0) << "a reload brings the score back to 0";
  session().AddScore(1);
  EXPECT_EQ(scores.back(), 1) << "the class-level event keeps its subscribers across the reload";
}

TEST_F(GamePartsTest, SkipClearAndRoadMap) {
  rt.store().setInt("LM_CurrentLevel", 5);
  frames(1);
  // Drains the events logged so far, so the next call returns only what came after this point.
  events();
  LevelManager::Instance()->SkipLevel();
  // The event carries 5, the level that was skipped, while the store moves on to 6.
  EXPECT_TRUE(hasEvent(events(), R"({"name":"af_Progress_LevelSuccess","params":[["af_levelIndex","5"]],"service":"attribution"})"));
  frames(2);
  EXPECT_EQ(stored("LM_CurrentLevel"), 6);
  EXPECT_TRUE(rt.find("Levels/Level06")->activeSelf());

  LevelManager::Instance()->ClearPlayerPref();
  EXPECT_EQ(LevelManager::Instance()->CurrentLevelIndex, 1);
  EXPECT_FALSE(rt.store().hasKey("LM_CurrentLevel"));

  GameObject& holder = rt.createObject("RoadMapTest");
  auto* map = holder.addComponent<RoadMap>();
  map->currentLevel = Ref<Text>(rt.createObject("Cur").addComponent<Text>());
  map->nextLevel = Ref<Text>(rt.createObject("Next").addComponent<Text>());
  map->progressionSlider = Ref<Image>(rt.createObject("Fill").addComponent<Image>());
  // A stretch here runs between multiples of five, and the fill is the part of it covered: level 7
  // lies between 5 and 10, so (7 - 5) / 5 = 0.4. A level on a multiple opens the next stretch with
  // an empty bar, as 5 and 10 show.
  struct Case {
    int level;
    const char *current, *next;
    float fill;
  } cases[] = {{1, "0", "5", 0.2f}, {5, "5", "10", 0}, {7, "5", "10", 0.4f}, {10, "10", "15", 0}};
  for (auto& c : cases) {
    LevelManager::Instance()->StartLevel(c.level);
    map->UpdateRoadMap();
    EXPECT_EQ(map->currentLevel->text, c.current);
    EXPECT_EQ(map->nextLevel->text, c.next);
    EXPECT_FLOAT_EQ(map->progressionSlider->fillAmount, c.fill);
  }
}

TEST_F(GamePartsTest, AFreshInstallMakesAGirlBabyOfSomeFamily) {
  frames(1);
  // stored() gives -99 for a missing key, so the lower bound also fails when no family was
  // written.
  int familie = stored("Familie");
  EXPECT_GE(familie, 0);
  EXPECT_LT(familie, 3);
  EXPECT_EQ(stored("Gender"), 1);
  EXPECT_EQ(stored("Age"), 0);
  const char* babies[] = {"Baby_A", "Baby_B", "Baby_C"};
  EXPECT_TRUE(rt.find(std::string("Runner/Models/") + babies[familie])->activeSelf());
  EXPECT_EQ(runner().animatorPlayer.get(), rt.find(std::string("Runner/Models/") + babies[familie])->getComponent<Animator>());
}

TEST_F(GamePartsTest, TheEndOfALife) {
  // Family 2, gender 2 and age 6 together select C_Boy_Souls.
  storeHuman(2, 2, 6);
  frames(1);
  EXPECT_TRUE(rt.find("Runner/Models/C_Boy_Souls")->activeSelf());
  // The developer key E at the soul stage: the data go, the soul stays on screen.
  rt.system<Input>().pressKey("E");
  frames(1);
  EXPECT_TRUE(Log::contains(LogLevel::Info, "Human has reach the end of his life, generating new humans"));
  EXPECT_TRUE(Log::contains(LogLevel::Info, "Human Data have been delete"));
  for (const char* key : {"Familie", "Gender", "Age"}) EXPECT_FALSE(rt.store().hasKey(key)) << key;
  EXPECT_TRUE(rt.find("Runner/Models/C_Boy_Souls")->activeSelf());
  EXPECT_FALSE(runner().animatorPlayer->GetBool("Move")) << "waiting before the press";
  // Deleting the data leaves the running scene alone; it takes a new scene to find the keys
  // missing and start over at age 0.
  reload();
  frames(1);
  EXPECT_EQ(stored("Age"), 0) << "the next scene starts a new baby";
}

TEST_F(GamePartsTest, ASeniorGrowsIntoASoulAndMissingModelsAreReported) {
  // Age 5 is the senior. The win stores 6, the soul, but the senior's model stays active until a
  // scene is started from the new value.
  storeHuman(0, 1, 5);
  LevelOutcome o = playLevel(rt, kDt);
  ASSERT_TRUE(o.won);
  EXPECT_EQ(stored("Age"), 6);
  EXPECT_TRUE(rt.find("Runner/Models/A_Girl_Seniors")->activeSelf()) << "the win does not change the model on screen";

  frames(1);
  // Empties the log so that the error found below can only come from the lookup that follows.
  Log::clear();
  // Kids models exist for girls and boys only, so this pair matches nothing: the lookup returns
  // null and logs an error.
  EXPECT_EQ(human().GetModelPlayer(Families::A, Gender::Baby, Ages::Kids), nullptr);
  EXPECT_TRUE(Log::contains(LogLevel::Error, "ModelSelector can't find the model you ask for"));
  EXPECT_EQ(human().GetModelPlayer(Families::B, Gender::Boy, Ages::Baby)->gameObject().name(), "Baby_B")
      << "a baby model serves both genders";
}

TEST_F(GamePartsTest, AWinWithoutGrowingKeepsTheAge) {
  storeHuman(1, 1, 2);
  rt.step(kDt);
  runner().isHumanGrowAtWin = false;
  GameControlleur::Instance()->StartGame();
  frames(1);
  Collider* finish = rt.find("Levels/Level01/Finish")->getComponent<Collider>();
  // Hands the level's own finish collider straight to the runner, which wins the level without
  // running the road.
  runner().onTriggerEnter(*finish);
  EXPECT_EQ(stored("Age"), 2);
  EXPECT_EQ(session().CurrentGameState, GameState::LEVEL_SUCCESS);
  frames(1);
  EXPECT_EQ(runner().animatorPlayer->state(), std::string("Win"));
  EXPECT_FALSE(runner().splineFollower->follow);
}

TEST_F(GamePartsTest, APressInTheFirstFrameStillRuns) {
  // The press is queued before any frame has run, so the scene's first frame has to deal with its
  // own start and with the press together.
  rt.system<Input>().pressPointer({540, 960});
  frames(1);
  ASSERT_EQ(session().CurrentGameState, GameState::IN_GAME);
  double at = runner().splineFollower->percent();
  frames(10);
  EXPECT_GT(runner().splineFollower->percent(), at);
}

TEST_F(GamePartsTest, TheGameplayScreenShowsTheLevelAndItsMilestones) {
  rt.store().setInt("LM_CurrentLevel", 7);
  reload();
  frames(1);
  press();
  EXPECT_EQ(rt.find("Canvas/Screen/Gameplay/LevelText")->getComponent<Text>()->text, "Level 7");
  // The road map: the five levels of this stretch, numbered, the current one marked.
  const char* numbers[] = {"6", "7", "8", "9", "10"};
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(rt.find("Canvas/Screen/Gameplay/RoadMap/Number" + std::to_string(k))->getComponent<Text>()->text,
              numbers[k]);
  // The marked dot is told by its size. Level 7 is the second of 6 to 10, so Dot1 must be larger
  // than Dot0, while Dot0 and Dot2, both unmarked, must be equal.
  auto scale = [&](int k) {
    return rt.find("Canvas/Screen/Gameplay/RoadMap/Dot" + std::to_string(k))->transform().localScale().x;
  };
  EXPECT_GT(scale(1), scale(0));
  EXPECT_EQ(scale(0), scale(2));
}

}  // namespace
}  // namespace lifespan
