/*
 * Checks a timer that adds the scaled frame time to its count while recording is on and writes the
 * count to a label. The tests run frames of a fixed length, then read the label's text and the
 * count itself, the latter through the class registry. StartTimer and StopTimer need no instance
 * and switch a flag that stays on over a scene load, while the count belongs to the counter in the
 * scene.
 */
#include "game/time_counter.h"

#include <gtest/gtest.h>

#include "game/temp_scene.h"
#include "platform/core/registry.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

constexpr const char* kTimerScene = R"({"objects":[
  {"name":"Label","components":[{"type":"Text"}]},
  {"name":"Timer","components":[{"type":"TimeCounter","timeText":"Label"}]}]})";

class TimeCounterTest : public testing::RuntimeTest {
 protected:
  Text& label() { return *rt.find("Label")->getComponent<Text>(); }
  TimeCounter& counter() { return *rt.find("Timer")->getComponent<TimeCounter>(); }
  // Read the way the headless driver reads it.
  float timePast() { return counter().classInfo()->field("timePast")->get(counter()).get<float>(); }
  // The label after each of n frames.
  std::vector<std::string> labels(int n, float dt) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      frames(1, dt);
      out.push_back(label().text);
    }
    return out;
  }
};

TEST_F(TimeCounterTest, ShowsTheTimeBeforeEachFramesScaledIncrement) {
  scene(kTimerScene);
  rt.time().timeScale = 2;
  TimeCounter::StartTimer();
  // Each frame adds 0.5 * 2 = 1 second, after the label is written. The label therefore ends at
  // 0:02 while the count is already 3.
  EXPECT_EQ(labels(3, 0.5f), (std::vector<std::string>{"0:00", "0:01", "0:02"}));
  EXPECT_FLOAT_EQ(timePast(), 3.0f);

  TimeCounter::StopTimer();
  // The first stopped frame shows the 3 that the label had not reached yet; the second shows that
  // nothing more is added.
  EXPECT_EQ(labels(2, 0.5f), (std::vector<std::string>{"0:03", "0:03"}));
  EXPECT_FLOAT_EQ(timePast(), 3.0f);
}

TEST_F(TimeCounterTest, DoesNotCountUntilStarted) {
  scene(kTimerScene);
  EXPECT_FALSE(TimeCounter::recordTime());
  EXPECT_EQ(labels(2, 1.0f), (std::vector<std::string>{"0:00", "0:00"}));
  EXPECT_EQ(timePast(), 0.0f);
}

TEST_F(TimeCounterTest, ANewSceneCountsFromZeroAtOnceWhileRecording) {
  testing::TempScenes files;
  scene(kTimerScene);
  TimeCounter::StartTimer();
  frames(5, 1.0f);
  ASSERT_TRUE(rt.loadSceneFile(files.write("timer", kTimerScene)));
  frames(1, 1.0f);  // the load happens at the end of this frame

  // The frames before the load were counted by the old scene's counter, so the new one is still at
  // 0.
  EXPECT_EQ(timePast(), 0.0f) << "the count belongs to the scene's counter";
  EXPECT_EQ(labels(2, 1.0f), (std::vector<std::string>{"0:00", "0:01"})) << "no StartTimer needed";
}

TEST_F(TimeCounterTest, RecordTimeIsWritableThroughTheRegistry) {
  scene(kTimerScene);
  const FieldInfo* field = counter().classInfo()->field("recordTime");
  ASSERT_NE(field, nullptr);
  FieldContext ctx;
  EXPECT_EQ(field->set(counter(), true, ctx), "");
  EXPECT_TRUE(TimeCounter::recordTime());
  EXPECT_EQ(field->get(counter()), true);
  // A read-only field is one that has no set function, which is what this tests.
  EXPECT_FALSE(counter().classInfo()->field("timePast")->set) << "timePast is read-only";
}

}  // namespace
}  // namespace lifespan
