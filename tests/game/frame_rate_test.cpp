// A run plays out the same whatever the display rate, and across a long hitch: the
// simulation runs on its fixed step, so no frame is long enough to skip a wall or
// the finish line.
#include <gtest/gtest.h>

#include <cmath>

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
  // through each run; with `hitchAsFrames` the hitch is played as frames of `frame`
  // seconds that nobody steers in, which is what a fixed step makes of it.
  Run play(float frame, float hitch = 0, bool hitchAsFrames = false) {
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
          if (now && hitchAsFrames) {
            for (int f = 0; f < int(std::lround(hitch / frame)); ++f) (void)rt.advance(frame);
          } else {
            (void)rt.advance(now ? hitch : frame);
          }
          hitched = hitched || now;
        }
        LevelOutcome o;
        o.seconds = rt.time().time - started;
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

// Whether the bot survives a second without steering depends on the level; what the
// fixed step promises is that the hitch plays out exactly as that second of frames.
TEST_F(FrameRateTest, AOneSecondHitchOrOneSecondFramesSkipNoFinishLine) {
  Run hitched = play(kDt, 1.0f);
  rt.store().deleteKey("LM_CurrentLevel");
  rt.store().deleteKey("Age");
  reload();
  Run frames = play(kDt, 1.0f, true);
  ASSERT_EQ(hitched.levels.size(), frames.levels.size());
  for (size_t i = 0; i < hitched.levels.size(); ++i) {
    EXPECT_TRUE(hitched.levels[i].finished) << "level " << i;
    EXPECT_EQ(hitched.levels[i].won, frames.levels[i].won) << "level " << i;
    EXPECT_NEAR(hitched.levels[i].seconds, frames.levels[i].seconds, 1.5 / 60) << "level " << i;
  }
  rt.store().deleteKey("LM_CurrentLevel");
  reload();
  Run slow = play(1.0f);
  for (const LevelOutcome& o : slow.levels) EXPECT_TRUE(o.finished) << "the run ends, the finish is not tunnelled";
}

}  // namespace
}  // namespace lifespan
