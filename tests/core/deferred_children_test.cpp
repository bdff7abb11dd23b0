/*
 * Compares a scene whose inactive object builds its children late with the same scene built in
 * full at load. Probe components write each hook they run into a shared trace and hold references
 * across the boundary of the unbuilt children, in both directions. The tests then activate, look
 * up, copy, break or destroy the object and check that hook order and references come out as in
 * the full load.
 */
#include <gtest/gtest.h>

#include "platform/core/registry.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

// Probes are created by the scene loader from text, so they can't be handed a vector and reach the
// trace through this pointer. It is null outside a running fixture, and hooks are then not noted.
std::vector<std::string>* g_lazyTrace = nullptr;

// Notes its hooks as "label:hook"; keeps the name its reference pointed at on awake.
class LazyProbe : public Component {
 public:
  std::string label;
  Ref<GameObject> target;
  // Taken at awake and kept, because a reference wired too late would look right by the time a
  // test reads `target`. It is not bound, so scene text cannot set it.
  std::string targetAtAwake;
  // Only these two names are known to the loader; the test with broken children relies on "count"
  // not being one of them.
  static void bind(ClassBuilder<LazyProbe>& b) { b.field("label", &LazyProbe::label).field("target", &LazyProbe::target); }

 protected:
  void note(const std::string& what) {
    if (g_lazyTrace) g_lazyTrace->push_back(label + ":" + what);
  }
  void awake() override {
    targetAtAwake = target ? target->name() : "none";
    note("awake");
  }
  void onEnable() override { note("enable"); }
  void start() override { note("start"); }
  void update() override { note("update"); }
  void onDisable() override { note("disable"); }
};
LIFESPAN_COMPONENT(LazyProbe)

// A level that starts inactive, with references into it from outside and out of it.
std::string levelScene(bool lazy, const std::string& leafField = R"("target": "After")") {
  // The lazy and eager texts differ only in the "lazyChildren" field, so any difference in the
  // trace comes from it. `leafField` is pasted into the leaf's component, which places a bad field
  // deep inside the deferred part.
  return std::string(R"({"objects": [
    {"name": "Before", "components": [{"type": "LazyProbe", "label": "before"}]},
    {"name": "Level", "active": false, )") + (lazy ? R"("lazyChildren": true, )" : "") + R"(
     "components": [{"type": "LazyProbe", "label": "level", "target": "Level/Inner/Leaf"}],
     "children": [
       {"name": "Inner", "children": [{"name": "Leaf", "components": [{"type": "LazyProbe", "label": "leaf", )" +
         leafField + R"(}]}]},
       {"name": "Second", "components": [{"type": "LazyProbe", "label": "second"}]}]},
    {"name": "After", "components": [{"type": "LazyProbe", "label": "after", "target": "Level/Second"}]}]})";
}

class DeferredChildrenTest : public testing::RuntimeTest {
 protected:
  DeferredChildrenTest() { g_lazyTrace = &trace; }
  // Cleared before `trace` is destroyed and before the base class is torn down, so a hook run
  // during that teardown finds null instead of a dead vector.
  ~DeferredChildrenTest() override { g_lazyTrace = nullptr; }
  std::vector<std::string> trace;
  std::string levelSawAtAwake;

  // Loads, plays a frame, activates the level, plays two more; the hooks seen, the
  // probes in engine order, then where each one's reference points.
  std::vector<std::string> play(bool lazy) {
    trace.clear();
    scene(levelScene(lazy));
    frames(1);
    rt.find("Level")->setActive(true);
    frames(2);
    // Copied before the roots are destroyed, so hooks run by the clean-up don't enter the
    // comparison.
    std::vector<std::string> seen = trace;
    seen.push_back("--");
    // Listed after the hooks to show that late children also take the same place in the engine's
    // search order.
    for (LazyProbe* p : rt.findObjectsOfType<LazyProbe>()) seen.push_back(p->label);
    for (LazyProbe* p : rt.findObjectsOfType<LazyProbe>())
      seen.push_back(p->label + "->" + (p->target ? p->target->name() : std::string("none")));
    levelSawAtAwake = rt.find("Level")->getComponent<LazyProbe>()->targetAtAwake;
    // The loop walks its own list of roots while the objects are being destroyed, and leaves the
    // scene empty for the next `play`.
    std::vector<GameObject*> roots = rt.roots();
    for (GameObject* r : roots) rt.destroyImmediate(r);
    return seen;
  }
};

TEST_F(DeferredChildrenTest, ChildrenBuiltOnActivationRunTheHooksOfAnEagerLoad) {
  std::vector<std::string> eager = play(false);
  std::vector<std::string> lazy = play(true);
  EXPECT_EQ(lazy, eager);
  // Holds the value of the last `play`, which is the lazy one.
  EXPECT_EQ(levelSawAtAwake, "Leaf") << "a reference into the children is wired before their owner's first hook";
}

TEST_F(DeferredChildrenTest, ChildrenWaitUntilActivatedOrLookedUp) {
  scene(levelScene(true));
  // Finding the object itself does not build its children; only a path that leads below it does.
  GameObject* level = rt.find("Level");
  ASSERT_NE(level, nullptr);
  auto* after = rt.find("After")->getComponent<LazyProbe>();
  EXPECT_TRUE(level->childrenDeferred());
  EXPECT_EQ(level->transform().childCount(), 0);
  EXPECT_FALSE(after->target) << "a reference into unbuilt children waits for them";

  GameObject* second = rt.find("Level/Second");
  ASSERT_NE(second, nullptr) << "a lookup below the object builds its children";
  EXPECT_FALSE(level->childrenDeferred());
  // The one lookup built the whole subtree and settled every waiting reference: into the children
  // from outside, from their owner, and out of them.
  EXPECT_EQ(after->target.get(), second);
  EXPECT_EQ(level->getComponent<LazyProbe>()->target.get(), rt.find("Level/Inner/Leaf"));
  EXPECT_EQ(rt.find("Level/Inner/Leaf")->getComponent<LazyProbe>()->target.get(), rt.find("After"));
  EXPECT_FALSE(second->activeInHierarchy());
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](auto& t) { return t.starts_with("second:"); }), 0)
      << "children of an inactive object run no hook when built";
}

TEST_F(DeferredChildrenTest, ACopyHoldsTheWholeSubtree) {
  scene(levelScene(true));
  GameObject* copy = rt.instantiate(*rt.find("Level"));
  ASSERT_NE(copy, nullptr);
  // Inner and Second. The source was still deferred when copied, yet the copy has its children at
  // once.
  EXPECT_EQ(copy->transform().childCount(), 2);
  EXPECT_NE(copy->transform().find("Inner/Leaf"), nullptr);
}

TEST_F(DeferredChildrenTest, BrokenOrDestroyedChildrenLeaveTheRestPlaying) {
  const std::string broken = levelScene(true, R"("target": "After", "count": 3)");
  // The last argument asks for everything to be built at load, so the unknown field fails the
  // whole load and no root stays.
  SceneLoadResult whole = loadSceneFromText(rt, broken, "broken", true);
  EXPECT_FALSE(whole.ok) << "a load that builds everything (a check of the file) sees the fault at once";
  EXPECT_TRUE(rt.roots().empty());

  // A bad field in the children is reported when they are built; nothing of them stays.
  scene(broken);
  rt.find("Level")->setActive(true);
  EXPECT_TRUE(Log::contains(LogLevel::Error, "inline: object 'Level/Inner/Leaf', component 'LazyProbe', field 'count': unknown field"));
  // Second has no bad field of its own but is dropped with the rest: the children are kept
  // together or not at all.
  EXPECT_EQ(rt.find("Level")->transform().childCount(), 0);
  frames(1);
  // Cleared so that "Level" and "After" in the next scene are the only objects with these names.
  std::vector<GameObject*> roots = rt.roots();
  for (GameObject* r : roots) rt.destroyImmediate(r);

  // The object goes before its children were ever needed: their waiting references go too.
  scene(levelScene(true));
  rt.destroy(rt.find("Level"));
  // `destroy` is given frames to take effect, unlike `destroyImmediate` above.
  frames(2);
  EXPECT_EQ(rt.find("Level"), nullptr);
  EXPECT_FALSE(rt.find("After")->getComponent<LazyProbe>()->target);
}

}  // namespace
}  // namespace lifespan
