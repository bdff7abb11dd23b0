// A run plays out the same whatever the display rate, and across a long hitch: the
// simulation runs on its fixed step, so no frame is long enough to skip a wall or
// the finish line.
#include <gtest/gtest.h>

#include "game_scene.h"
#include "platform/path/spline_follower.h"

namespace lifespan {
namespace {

class FrameRateTest : public testing::GameSceneTest {
 protected:
  struct Run {
    std::vector<LevelOutcome> levels;
    int storedLevel;
  };
  // Three levels at display frames of `frame` seconds, one `hitch` frame halfway
  // through each run.
  Run play(float frame, float hitch = 0) {
    Run r;
    for (int i = 0; i < 3; ++i) {
      if (hitch > 0) {
        (void)rt.advance(frame);  // set up
        press();
        Autopilot pilot(rt);
        bool hitched = false;
        double started = rt.time().time;
        while (session().CurrentGameState == GameState::IN_GAME && rt.time().time - started < 120) {
          pilot.steer();
          bool now = !hitched && pilot.progress() > 0.5;
          (void)rt.advance(now ? hitch : frame);
          hitched = hitched || now;
        }
        LevelOutcome o;
        o.won = session().CurrentGameState == GameState::LEVEL_SUCCESS;
        o.finished = o.won || session().CurrentGameState == GameState::GAME_OVER;
        r.levels.push_back(o);
      } else {
        r.levels.push_back(playLevel(rt, frame));
      }
      reload();
    }
    r.storedLevel = stored("LM_CurrentLevel");
    return r;
  }
};

TEST_F(FrameRateTest, TheSameRunsAtAnyDisplayRate) {
  const float rates[] = {30, 120, 240};
  Run reference = play(kDt);
  for (const LevelOutcome& o : reference.levels) ASSERT_TRUE(o.won);
  for (float fps : rates) {
    rt.store().deleteKey("LM_CurrentLevel");
    rt.store().deleteKey("Age");
    reload();
    Run r = play(1.0f / fps);
    EXPECT_EQ(r.storedLevel, reference.storedLevel) << fps << " fps";
    for (size_t i = 0; i < r.levels.size(); ++i) {
      EXPECT_EQ(r.levels[i].won, reference.levels[i].won) << fps << " fps, level " << i;
      EXPECT_NEAR(r.levels[i].seconds, reference.levels[i].seconds, 2.0 / 60) << fps << " fps, level " << i;
    }
  }
}

TEST_F(FrameRateTest, AOneSecondHitchOrOneSecondFramesSkipNoFinishLine) {
  Run hitched = play(kDt, 1.0f);
  for (const LevelOutcome& o : hitched.levels) EXPECT_TRUE(o.finished && o.won);
  rt.store().deleteKey("LM_CurrentLevel");
  reload();
  Run slow = play(1.0f);
  for (const LevelOutcome& o : slow.levels) EXPECT_TRUE(o.finished) << "the run ends, the finish is not tunnelled";
}

}  // namespace
}  // namespace lifespan
