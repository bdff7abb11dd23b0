/*
 * Checks which component a singleton lookup returns when the scenes hold one copy, several, none
 * or only inactive ones, and how the answer changes over scene loads. Each test puts probes into
 * the runtime, built at once from inline JSON or queued through a temporary scene file, then calls
 * Instance(). The probe's label tells the sources apart: a scene writes its own text into it,
 * while an instance made by the lookup keeps the default. The log shows whether the lookup
 * complained.
 */
#include "game/scene_singleton.h"

#include <gtest/gtest.h>

#include "game/temp_scene.h"
#include "platform/core/registry.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

class SingletonProbe : public SceneSingleton<SingletonProbe> {
 public:
  std::string label = "created";
  // Counts awake() calls, so a creation step that ran twice would show as 2.
  int awakes = 0;
  static void bind(ClassBuilder<SingletonProbe>& b) { b.field("label", &SingletonProbe::label); }

 protected:
  void awake() override { ++awakes; }
};
LIFESPAN_COMPONENT(SingletonProbe)

constexpr const char* kDuplicateError = "There is more than one SingletonProbe in the scene.";

class SceneSingletonTest : public testing::RuntimeTest {
 protected:
  // Held by the fixture so a scene file still exists when the frame that builds its scene ends.
  testing::TempScenes files;
  // Loads a scene as the game does: queued, then built at the end of the frame.
  void loadScene(const char* label) {
    // The label goes into the JSON unescaped and also names the file, so keep it to plain letters.
    std::string json = std::string(R"({"objects":[{"name":"Holder","components":[{"type":"SingletonProbe","label":")") +
                       label + R"("}]}]})";
    ASSERT_TRUE(rt.loadSceneFile(files.write(label, json)));
    frames(1);
  }
};

TEST_F(SceneSingletonTest, DuplicatesLogTheClassNameAndTheFirstFoundWins) {
  scene(R"({"objects":[
    {"name":"A","components":[{"type":"SingletonProbe","label":"first"}]},
    {"name":"B","components":[{"type":"SingletonProbe","label":"second"}]}]})");
  EXPECT_EQ(SingletonProbe::Instance()->label, "first");
  EXPECT_TRUE(Log::contains(LogLevel::Error, kDuplicateError));

  // Emptied so that the check after the loop sees only what the repeated lookups log.
  Log::clear();
  for (int i = 0; i < 3; ++i) {
    frames(1);
    EXPECT_EQ(SingletonProbe::Instance()->label, "first");
  }
  EXPECT_FALSE(Log::contains(kDuplicateError)) << "the error belongs to the first lookup only";
  EXPECT_EQ(rt.roots().size(), 2u) << "the extra copy is left in the scene";
}

TEST_F(SceneSingletonTest, ASceneLoadHandsOverToTheNextScenesInstance) {
  loadScene("one");
  SingletonProbe* first = SingletonProbe::Instance();
  EXPECT_EQ(first->label, "one");
  EXPECT_FALSE(first->gameObject().survivesLoads()) << "the base does not keep a scene's instance";

  loadScene("two");
  EXPECT_EQ(SingletonProbe::Instance()->label, "two");
  EXPECT_TRUE(Log::lines().empty());
}

TEST_F(SceneSingletonTest, AMissingInstanceIsCreatedHiddenAndOutlivesLaterScenes) {
  size_t before = rt.roots().size();
  SingletonProbe* created = SingletonProbe::Instance();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->awakes, 1) << "its creation step runs while it is added";
  EXPECT_EQ(created->label, "created") << "no scene settings are filled in";
  EXPECT_EQ(rt.roots().size(), before + 1);
  EXPECT_TRUE(created->gameObject().hiddenInHierarchy());
  EXPECT_EQ(SingletonProbe::Instance(), created);

  // Unlike the raw pointer, the handle can be asked after a load whether its object is still
  // there.
  Ref<SingletonProbe> handle(created);
  loadScene("own");
  ASSERT_TRUE(handle) << "scene loads leave the created instance alive";
  EXPECT_EQ(SingletonProbe::Instance(), handle.get()) << "even a scene with its own copy does not replace it";
  EXPECT_EQ(handle->awakes, 1);
  EXPECT_FALSE(Log::contains(kDuplicateError));
}

TEST_F(SceneSingletonTest, InactiveInstancesAreNotFound) {
  // Child is active itself but sits under an inactive parent, so neither probe may be found.
  scene(R"({"objects":[
    {"name":"Off","active":false,"components":[{"type":"SingletonProbe","label":"off"}]},
    {"name":"Parent","active":false,"children":[
      {"name":"Child","components":[{"type":"SingletonProbe","label":"child"}]}]}]})");
  SingletonProbe* found = SingletonProbe::Instance();
  EXPECT_EQ(found->label, "created");
  EXPECT_TRUE(found->gameObject().hiddenInHierarchy());
  EXPECT_TRUE(Log::lines().empty());
}

}  // namespace
}  // namespace lifespan
