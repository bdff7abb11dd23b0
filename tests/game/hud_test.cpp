// The run's screens in the real game scene: the growing-up words and stand on the
// success screen, the run's progress, the road map's stretches, the pause with its
// count-down, and the steering hint of the first level.
#include <gtest/gtest.h>

#include "game/game_pause.h"
#include "game/growing_up.h"
#include "game/road_map_dots.h"
#include "game/run_progress.h"
#include "game/steer_hint.h"
#include "game_scene.h"
#include "platform/fx/particle_system.h"
#include "platform/path/spline_follower.h"
#include "platform/ui/text.h"
#include "ui/ui_controller.h"

namespace lifespan {
namespace {

// The ages are plain integers in the order of Ages, taken before and after the win; -1 as the
// later age means that no human is stored any more.
struct WordsCase {
  int before, after;
  const char* headline;
  const char* detail;
  Ages shown;
};

// Rows with empty words still compare the shown age, which is then Baby, so a caller has to look
// at the words and not at the age to know whether there is anything to announce.
TEST(GrowingUpWordsTest, NameTheAgeOfTheNextStart) {
  const WordsCase cases[] = {
      {0, 1, "You are a kid now!", "School days ahead", Ages::Kids},
      {1, 2, "You are a teen now!", "Life speeds up", Ages::Teens},
      {2, 3, "You are an adult now!", "The world is yours", Ages::Adults},
      {3, 4, "You are in your prime now!", "Time to slow down", Ages::Adults_2},
      {4, 5, "You are a senior now!", "A long run behind you", Ages::Seniors},
      {5, 6, "You are a soul now!", "One last run before a new life", Ages::Souls},
      // The soul's win deletes the stored human: the next start is a new baby.
      {6, -1, "Your life is complete", "A new baby is born!", Ages::Baby},
      // No growth (the runner does not grow at this win): only the win is told.
      {3, 3, "", "", Ages::Baby},
      // Out of range in the store: nothing is made up.
      {3, 9, "", "", Ages::Baby},
  };
  for (const WordsCase& c : cases) {
    GrowingUpWords w = growingUpWords(c.before, c.after);
    EXPECT_EQ(w.headline, c.headline) << c.before << " -> " << c.after;
    EXPECT_EQ(w.detail, c.detail) << c.before << " -> " << c.after;
    EXPECT_EQ(w.shownAge, c.shown) << c.before << " -> " << c.after;
  }
}

TEST(RunProgressTest, FractionOfTheRoadFromTheStartToTheFinish) {
  // The expected value is (percent - start) / (finish - start), held to 0..1: for 0.495 that is
  // 0.475 / 0.95 = 0.5. A finish at or before the start gives 0.
  struct Case {
    double percent, start, finish;
    float expected;
  } cases[] = {
      {0.02, 0.02, 0.97, 0},     {0.495, 0.02, 0.97, 0.5f}, {0.97, 0.02, 0.97, 1},
      {1.0, 0.02, 0.97, 1},      // past the finish: clamped
      {0.0, 0.02, 0.97, 0},      // behind the start: clamped
      {0.5, 0.5, 0.5, 0},        // a finish at the start reads 0, not a division by zero
      {0.5, 0.6, 0.4, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(RunProgress::Fraction(c.percent, c.start, c.finish), c.expected, 1e-6) << c.percent;
}

TEST(RoadMapDotsTest, StretchesOfFiveLevelsStartAtOneSixEleven) {
  // Level 5 closes the stretch that began at 1, and 6 opens the next. This differs from RoadMap,
  // whose stretches turn over on the multiple of five itself. Zero and negative levels fall into
  // the first stretch.
  const std::pair<int, int> cases[] = {{1, 1}, {4, 1}, {5, 1}, {6, 6}, {7, 6}, {10, 6}, {11, 11}, {0, 1}, {-3, 1}};
  for (auto [level, first] : cases) EXPECT_EQ(RoadMapDots::StretchStart(level), first) << level;
}

class HudTest : public testing::GameSceneTest {
 protected:
  GamePause& pause() { return *GamePause::Instance(); }
  std::string text(const char* path) { return rt.find(path)->getComponent<Text>()->text; }
  // Asks for the state in the hierarchy, so an object that is switched on under a hidden parent
  // counts as not shown.
  bool active(const char* path) { return rt.find(path)->activeInHierarchy(); }
  // Changes the store only; the tests call load() afterwards so that a new scene reads these
  // values.
  void human(int familie, int gender, int age) {
    rt.store().setInt("Familie", familie);
    rt.store().setInt("Gender", gender);
    rt.store().setInt("Age", age);
  }
  // A finger moving dx in each of n frames.
  void drag(int n, float dx) {
    for (int i = 0; i < n; ++i) {
      rt.system<Input>().setDrag(dx);
      frames(1);
    }
  }
};

TEST_F(HudTest, APausedRunStandsStillAndGoesOnAfterAThreeTwoOneCountDown) {
  frames(1);
  press();
  frames(30);
  SplineFollower& follower = *runner().splineFollower;
  // Position and clock are later compared for exact equality: a pause may not let even a tiny step
  // through.
  const double percent = follower.percent();
  const double clock = rt.time().time;

  pause().Pause();
  EXPECT_EQ(pause().state(), PauseState::Paused);
  EXPECT_TRUE(active("Canvas/Screen/PausePanel"));
  EXPECT_FALSE(active("Canvas/Screen/Gameplay/PauseButton"));
  const float offset = runner().offsetX();
  // Sixty frames with a drag and sixty without, so both steering and plain running get a chance to
  // move the runner.
  drag(60, 0.05f);
  frames(60);
  EXPECT_EQ(follower.percent(), percent) << "the runner moved while paused";
  EXPECT_EQ(runner().offsetX(), offset) << "a drag steered while paused";
  EXPECT_EQ(rt.time().time, clock);

  pause().Resume();
  EXPECT_FALSE(active("Canvas/Screen/PausePanel"));
  EXPECT_TRUE(active("Canvas/Screen/CountDown"));
  std::vector<std::string> counts;
  int steps = 0;
  // The text is sampled before each frame and kept only when it differs from the last one, which
  // reduces the count-down to its distinct numbers. The limit of 400 ends the loop if the
  // count-down never finishes; the expected length is 180 frames, three seconds at 60 frames a
  // second.
  while (pause().state() == PauseState::CountingDown && steps < 400) {
    if (counts.empty() || counts.back() != text("Canvas/Screen/CountDown/Count"))
      counts.push_back(text("Canvas/Screen/CountDown/Count"));
    EXPECT_EQ(follower.percent(), percent) << "the runner moved during the count-down";
    frames(1);
    ++steps;
  }
  EXPECT_EQ(counts, (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_EQ(steps, 180) << "three seconds of real time";
  EXPECT_FALSE(active("Canvas/Screen/CountDown"));
  EXPECT_TRUE(active("Canvas/Screen/Gameplay/PauseButton"));
  EXPECT_EQ(rt.time().timeScale, 1);
  frames(10);
  EXPECT_GT(follower.percent(), percent) << "the run did not go on";
  EXPECT_GT(rt.time().time, clock);
}

TEST_F(HudTest, OnlyARunPausesAndAFocusLostDuringTheCountDownPausesAgain) {
  frames(1);
  // No run has started yet, so losing the focus must leave both the state and the time scale as
  // they are.
  GamePause::ApplicationFocusLost();  // the title screen
  EXPECT_EQ(pause().state(), PauseState::Running);
  EXPECT_EQ(rt.time().timeScale, 1);

  press();
  GamePause::ApplicationFocusLost();
  EXPECT_EQ(pause().state(), PauseState::Paused);
  pause().Resume();
  // Stops 70 frames into the 180 of the count-down, so the focus is lost while it is still going.
  frames(70);
  GamePause::ApplicationFocusLost();
  EXPECT_EQ(pause().state(), PauseState::Paused);
  EXPECT_EQ(rt.time().timeScale, 0);
  EXPECT_TRUE(active("Canvas/Screen/PausePanel"));
  EXPECT_FALSE(active("Canvas/Screen/CountDown"));

  // Restart from the pause panel: the level again, at normal speed.
  ASSERT_TRUE(rt.find("Canvas/Screen/PausePanel/Restart"));
  session().Retry();
  // Retry() leaves the reload pending. Flushing it here makes the next frame the first one of the
  // new scene, which shows the title again.
  rt.flushPendingLoad();
  frames(1);
  EXPECT_EQ(rt.time().timeScale, 1);
  EXPECT_EQ(pause().state(), PauseState::Running);
  EXPECT_TRUE(active("Canvas/Screen/Title"));
}

TEST_F(HudTest, TheEscapeKeyPausesAndResumes) {
  frames(1);
  press();
  rt.system<Input>().pressKey("Escape");
  frames(1);
  EXPECT_EQ(pause().state(), PauseState::Paused);
  // The second Escape does what Resume() does: it leads into the count-down, not straight back to
  // a running game.
  rt.system<Input>().pressKey("Escape");
  frames(1);
  EXPECT_EQ(pause().state(), PauseState::CountingDown);
}

TEST_F(HudTest, TheSuccessScreenAnnouncesTheNextAgeWithItsModelAndConfetti) {
  // The age is the one before the win, and the stand shows the one after it: 1 leads to the teens.
  // After 6 the life is over, and the stand shows a baby of the same family, B.
  struct Case {
    int age;
    const char* headline;
    const char* model;  // the stand's copy
  } cases[] = {
      {1, "You are a teen now!", "B_Girl_Teens"},
      {6, "Your life is complete", "Baby_B"},
  };
  for (const Case& c : cases) {
    human(1, 1, c.age);
    // Needed in each round, because the human just written is read by a newly loaded scene. It
    // also gives the stand a fresh holder, so one child means one copy.
    load();
    LevelOutcome o = playLevel(rt, kDt);
    ASSERT_TRUE(o.won) << c.age;
    EXPECT_EQ(text("Canvas/Screen/LevelSuccess/Title/GrowingUp"), c.headline);
    EXPECT_TRUE(active("CameraRig/Main Camera/GrowStand"));
    GameObject* holder = rt.find("CameraRig/Main Camera/GrowStand/Holder");
    ASSERT_EQ(holder->transform().childCount(), 1) << c.age;
    EXPECT_EQ(holder->transform().child(0)->gameObject().name(), c.model);
    EXPECT_TRUE(rt.find("CameraRig/Main Camera/WinConfetti/Gold")->getComponent<ParticleSystem>()->isPlaying());
  }
  // The stand leaves with the success screen, before the gift's screen shows.
  UIController::Instance()->HidePanel(UIPanelName::LEVEL_SUCCESS);
  frames(30);
  EXPECT_FALSE(active("CameraRig/Main Camera/GrowStand"));
}

TEST_F(HudTest, AWinWithoutGrowingTellsOnlyTheWinAndTheBarReadsAHundred) {
  human(0, 2, 3);
  load();
  // Set after load(), since loading builds a new runner and a flag set earlier would be lost with
  // the old one, and before playLevel(), which runs through to the win.
  rt.find("Runner")->getComponent<PlayerControlleur>()->isHumanGrowAtWin = false;
  LevelOutcome o = playLevel(rt, kDt);
  ASSERT_TRUE(o.won);
  EXPECT_EQ(text("Canvas/Screen/LevelSuccess/Title/GrowingUp"), "");
  EXPECT_FALSE(active("CameraRig/Main Camera/GrowStand"));
  EXPECT_EQ(text("Canvas/Screen/Gameplay/RunProgress/Percent"), "100%");
}

TEST_F(HudTest, TheSteeringHintShowsOnTheFirstLevelUntilTheFirstDrag) {
  frames(1);
  EXPECT_FALSE(active("Canvas/Screen/Gameplay/SteerHint/Hint")) << "before the run";
  press();
  frames(2);
  EXPECT_TRUE(active("Canvas/Screen/Gameplay/SteerHint/Hint"));
  // The hint has to survive the idle frames above and go only once the finger moves.
  drag(3, 0.05f);
  frames(2);
  EXPECT_FALSE(active("Canvas/Screen/Gameplay/SteerHint/Hint"));

  // The level is read when a scene is loaded, hence the load() after storing it. The same press
  // and the same two frames as on level 1 must now show no hint.
  rt.store().setInt("LM_CurrentLevel", 2);
  load();
  frames(1);
  press();
  frames(2);
  EXPECT_FALSE(active("Canvas/Screen/Gameplay/SteerHint/Hint")) << "only the first level";
}

}  // namespace
}  // namespace lifespan
