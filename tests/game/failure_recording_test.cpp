// A game-level test's run kept as a recording plays back in the game program to the
// same state at every step: input, reloads and the test's own store writes included.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "game_scene.h"

namespace lifespan::testing {
namespace {

std::string output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buf[512];
  while (p && fgets(buf, sizeof buf, p.get())) out += buf;
  return out;
}

class FailureRecordingTest : public GameSceneTest {};

TEST_F(FailureRecordingTest, ARunWithReloadsAndTheTestsOwnStoreWritesReplaysInTheGameProgram) {
  LevelOutcome first = playLevel(rt, kDt);
  ASSERT_TRUE(first.finished);
  reload();
  // Written by the test between steps: the replay makes the same change there.
  rt.store().setInt("LM_CurrentLevel", 4);
  rt.store().setInt("TotalCoinKey", 250);
  reload();
  frames(2);
  press();
  for (float drag : {0.4f, -0.3f, 0.2f}) {
    rt.system<Input>().setDrag(drag);
    frames(20);
  }
  ASSERT_TRUE(session().InGame());

  const auto file = dataDir / "run.rec";
  std::string error;
  ASSERT_TRUE(failureRecording.write(file, error)) << error;
  const int64_t steps = rt.system<InputRecorder>().steps();
  const std::string out = output(std::string(LIFESPAN_BINARY) + " --headless --replay '" + file.string() + "' 2>&1");
  EXPECT_EQ(out, "replay: " + std::to_string(steps) + " of " + std::to_string(steps) + " steps match the recording\n");
}

// Run only by the test below, in a child test program: a game test that fails.
TEST_F(FailureRecordingTest, DISABLED_AFailingRun) {
  press();
  rt.system<Input>().setDrag(0.5f);
  frames(30);
  ADD_FAILURE() << "failing on purpose";
}

TEST_F(FailureRecordingTest, AFailingTestSavesItsRunWhereTheFailureMessageSaysAndItReplays) {
  const std::string folder = (dataDir / "kept").string();
  const std::string out = output("LIFESPAN_TEST_RECORDINGS='" + folder + "' /proc/" + std::to_string(getpid()) +
                                 "/exe --gtest_also_run_disabled_tests --gtest_filter=FailureRecordingTest."
                                 "DISABLED_AFailingRun 2>&1");
  const std::string file = folder + "/FailureRecordingTest.DISABLED_AFailingRun.rec";
  EXPECT_NE(out.find("saved as a recording: lifespan --replay " + file), std::string::npos) << out;
  const std::string replayed = output(std::string(LIFESPAN_BINARY) + " --headless --replay '" + file + "' 2>&1");
  EXPECT_NE(replayed.find("31 of 31 steps match the recording"), std::string::npos) << replayed;
}

}  // namespace
}  // namespace lifespan::testing
