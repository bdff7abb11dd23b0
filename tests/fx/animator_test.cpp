/*
 * Drives one Animator the way game code does: parameters are set between frames, the next frame's
 * update acts on them, and the resulting state is read back. The tests cover the moves between
 * Idle, Run, Win and Lose, how long a trigger lasts, the typing of parameters, the call history,
 * clip time and access through the driver. What is set takes effect on the state only once a frame
 * has run.
 */
#include "platform/fx/animator.h"

#include <gtest/gtest.h>

#include "app/driver.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

class AnimatorTest : public testing::RuntimeTest {
 protected:
  void SetUp() override {
    scene(R"({"objects":[{"name":"Model","components":[{"type":"Animator","runLength":0.5}]}]})");
    anim = rt.find("Model")->getComponent<Animator>();
    // One update runs before each test, so the first calls of a test are recorded with frame 1.
    frames(1);
  }
  Animator* anim = nullptr;
};

TEST_F(AnimatorTest, TheRunnerSequencePlaysIdleRunAndTheEndings) {
  // Each step is what the game does in one frame, then the state after that frame.
  struct Step {
    const char* what;
    void (*act)(Animator&);
    const char* state;
  };
  // The steps share one animator and build on each other, so their order matters. In the winning
  // step the trigger and Move = false arrive in the same frame, and the trigger takes precedence
  // over the return to Idle.
  const Step steps[] = {
      {"nothing yet", [](Animator&) {}, "Idle"},
      {"start running", [](Animator& a) { a.SetBool("Move", true); }, "Run"},
      {"keep running", [](Animator&) {}, "Run"},
      {"stop", [](Animator& a) { a.SetBool("Move", false); }, "Idle"},
      {"run again", [](Animator& a) { a.SetBool("Move", true); }, "Run"},
      {"win: trigger, then stop following",
       [](Animator& a) {
         a.SetTrigger("Win");
         a.SetBool("Move", false);
       },
       "Win"},
      {"Move does not leave the cheer", [](Animator& a) { a.SetBool("Move", true); }, "Win"},
      {"a second Win keeps the cheer", [](Animator& a) { a.SetTrigger("Win"); }, "Win"},
      {"Lose from any state", [](Animator& a) { a.SetTrigger("Lose"); }, "Lose"},
  };
  for (const Step& s : steps) {
    s.act(*anim);
    frames(1);
    EXPECT_EQ(anim->state(), s.state) << s.what;
  }
}

TEST_F(AnimatorTest, TriggersLastUntilConsumedOrOneUpdateHasSeenThem) {
  anim->SetTrigger("Jump");
  EXPECT_TRUE(anim->isTriggerSet("Jump"));
  EXPECT_TRUE(anim->consumeTrigger("Jump"));
  EXPECT_FALSE(anim->consumeTrigger("Jump")) << "consumed once only";

  anim->SetTrigger("Jump");
  frames(1);
  EXPECT_FALSE(anim->isTriggerSet("Jump")) << "an unused trigger expires after an update";

  anim->SetTrigger("Win");
  anim->ResetTrigger("Win");
  frames(1);
  EXPECT_EQ(anim->state(), "Idle") << "a reset trigger fires nothing";

  anim->SetTrigger("Lose");
  frames(1);
  EXPECT_EQ(anim->state(), "Lose");
  EXPECT_FALSE(anim->isTriggerSet("Lose")) << "the state machine consumed it";
}

TEST_F(AnimatorTest, AParameterKeepsTheKindOfItsFirstUse) {
  anim->SetBool("Move", true);
  anim->SetTrigger("Move");
  // Move was first used as a Bool, so the trigger and the float are dropped: the Bool stays true
  // and the float reads as 0.
  anim->SetFloat("Move", 3);
  EXPECT_TRUE(anim->GetBool("Move"));
  EXPECT_FALSE(anim->isTriggerSet("Move"));
  EXPECT_EQ(anim->GetFloat("Move"), 0);
  EXPECT_TRUE(Log::contains(LogLevel::Warning, "Animator 'Model': parameter 'Move' is a Bool, not a Trigger"));
  EXPECT_FALSE(anim->GetBool("Unknown"));
}

TEST_F(AnimatorTest, HistoryKeepsTheLatestCallsWithTheirFrames) {
  anim->SetBool("Move", true);
  frames(1);
  anim->SetTrigger("Win");
  anim->SetFloat("Blend", 0.25f);
  // The last two numbers are the value and the frame. Bools and triggers are both stored as 1 when
  // set.
  const std::vector<AnimatorCall> expected = {{"Move", AnimatorCallKind::SetBool, 1, 1},
                                              {"Win", AnimatorCallKind::SetTrigger, 1, 2},
                                              {"Blend", AnimatorCallKind::SetFloat, 0.25f, 2}};
  EXPECT_EQ(anim->history(), expected);

  // With the three calls above this makes 103, of which the history keeps the latest 100;
  // callCount goes on counting past that limit.
  for (int i = 0; i < 100; ++i) anim->SetBool("Move", i % 2 == 0);
  const auto h = anim->history();
  ASSERT_EQ(h.size(), Animator::kHistoryCapacity);
  EXPECT_EQ(anim->callCount(), 103);
  EXPECT_EQ(h.back().value, 0) << "the last call (i = 99) set false";
  EXPECT_EQ(h.front().name, "Move") << "the oldest three have been dropped";
}

TEST_F(AnimatorTest, StateTimeCountsClipPassesInScaledTime) {
  anim->SetBool("Move", true);
  frames(1);
  ASSERT_EQ(anim->state(), "Run");
  // Time in a state starts at 0 in the frame that enters it. The unit is passes of the clip, so 30
  // frames of 1/60 s over a 0.5 s clip give 1.
  EXPECT_EQ(anim->stateTime(), 0);
  frames(30);  // half a second of a 0.5 s run cycle
  EXPECT_NEAR(anim->stateTime(), 1.0f, 1e-4f);
  rt.time().timeScale = 0;
  frames(10);
  EXPECT_NEAR(anim->stateTime(), 1.0f, 1e-4f) << "a paused game holds the pose";
}

TEST_F(AnimatorTest, TheDriverReadsStateAndParametersAndFiresTriggers) {
  Driver d(rt, 1.0f / 60);
  anim->SetBool("Move", true);
  anim->SetFloat("Blend", 0.5f);
  EXPECT_EQ(d.answer(R"({"do":"invoke","path":"Model","component":"Animator","method":"SetTrigger","arg":"Win"})"),
            R"({"ok":true})");
  // Win reads true because no frame has run to consume it. The answer is compared as exact text,
  // with the parameters in order of name and not in the order they were set.
  EXPECT_EQ(d.answer(R"({"do":"get","path":"Model","component":"Animator","field":"parameters"})"),
            R"({"ok":true,"value":{"Blend":0.5,"Move":true,"Win":true}})");
  d.answer(R"({"do":"frames","n":1})");
  EXPECT_EQ(d.answer(R"({"do":"get","path":"Model","component":"Animator","field":"state"})"),
            R"({"ok":true,"value":"Win"})");
}

}  // namespace
}  // namespace lifespan
