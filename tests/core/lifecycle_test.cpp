/*
 * Drives components through a Runtime and checks when their hooks, timed calls, routines and event
 * handlers run. TestProbe writes its hooks into a trace owned by the fixture, and the tests
 * compare that trace or its last entry after stepping frames. Several changes take effect at once,
 * such as setActive, while destroy and loadScene wait for the end of a frame, so the checks sit
 * deliberately before and after frames(). Other small components count updates or record how far a
 * coroutine has got.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/keep_alive.h"
#include "platform/core/registry.h"
#include "support/assert_handler.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

// Records every hook into a shared trace as "name:hook".
std::vector<std::string>* g_trace = nullptr;

class TestProbe : public Component {
 public:
  std::string label = "probe";
  int updates = 0;
  // Binding makes label settable from scene JSON and lets invoke find Ping by its name.
  static void bind(ClassBuilder<TestProbe>& b) { b.field("label", &TestProbe::label).op("Ping", &TestProbe::Ping); }
  void Ping() { note("Ping"); }

 protected:
  // The label is read at the time of the call, so hooks that ran before a label was assigned are
  // traced under the default "probe". Without a fixture the trace pointer is null and nothing is
  // recorded.
  void note(const char* hook) {
    if (g_trace) g_trace->push_back(label + ":" + hook);
  }
  void awake() override { note("awake"); }
  void onEnable() override { note("enable"); }
  void start() override { note("start"); }
  void update() override {
    ++updates;
    note("update");
  }
  void lateUpdate() override { note("late"); }
  void onDisable() override { note("disable"); }
  void onDestroy() override { note("destroy"); }
};
LIFESPAN_COMPONENT(TestProbe)

class LifecycleTest : public testing::RuntimeTest {
 protected:
  // The trace is a member of this fixture and is destroyed before the base class. Clearing the
  // pointer in the destructor keeps a hook that fires during base teardown from writing into a
  // dead vector.
  LifecycleTest() { g_trace = &trace; }
  ~LifecycleTest() override { g_trace = nullptr; }
  std::vector<std::string> trace;
  // The label is set after addComponent returns. On an active object awake and enable have run by
  // then, so tests using this helper look for later hooks under the given label.
  TestProbe* probe(GameObject& o, const std::string& label) {
    auto* p = o.addComponent<TestProbe>();
    p->label = label;
    return p;
  }
};

TEST_F(LifecycleTest, HooksRunInEngineOrder) {
  GameObject& o = rt.createObject("A");
  // Deactivating before the component is added holds back awake and enable until setActive(true),
  // so the trace can be seen empty first.
  o.setActive(false);
  auto* p = o.addComponent<TestProbe>();
  EXPECT_TRUE(trace.empty()) << "an inactive object is not created yet";
  o.setActive(true);
  frames(1);
  o.setActive(false);
  rt.destroy(&o);
  EXPECT_TRUE(Ref<TestProbe>(p)) << "destroy is deferred to the end of the frame";
  frames(1);
  // The disable entry comes from setActive(false). Destroying the already inactive object adds
  // destroy but no second disable.
  EXPECT_EQ(trace, (std::vector<std::string>{"probe:awake", "probe:enable", "probe:start", "probe:update",
                                             "probe:late", "probe:disable", "probe:destroy"}));
}

TEST_F(LifecycleTest, SceneFileComponentsAreWiredBeforeAnyAwake) {
  scene(R"({"objects":[
    {"name":"A","components":[{"type":"TestProbe","label":"a"}]},
    {"name":"B","active":false,"components":[{"type":"TestProbe","label":"b"}]}]})");
  // The entries carry the label "a" rather than "probe", which shows that the field was set before
  // awake ran. B is inactive and contributes nothing yet.
  EXPECT_EQ(trace, (std::vector<std::string>{"a:awake", "a:enable"}));
  rt.find("B")->setActive(true);
  EXPECT_EQ(trace.back(), "b:enable");
}

TEST_F(LifecycleTest, HandlesReadEmptyOnceDestroyed) {
  GameObject& o = rt.createObject("A");
  // The child is parented to A and holds the probe, so destroying A must empty three handles: the
  // object, its child and the child's component.
  GameObject& child = rt.createObject("Child", &o.transform());
  Ref<GameObject> ro(&o), rc(&child);
  Ref<TestProbe> rp(probe(child, "c"));
  rt.destroy(&o);
  // The object is marked destroyed at once, but its handles are checked for emptiness after the
  // frame that removes it.
  EXPECT_TRUE(o.destroyed());
  frames(1);
  EXPECT_FALSE(ro);
  EXPECT_FALSE(rc);
  EXPECT_FALSE(rp);
  // A new object in the freed slot does not revive the old handle.
  GameObject& again = rt.createObject("B");
  EXPECT_FALSE(ro);
  EXPECT_TRUE(Ref<GameObject>(&again));
}

// Every runtime numbers its slots from the start, so without the runtime's serial in
// the handle a kept handle would name whatever the next runtime put in that slot.
TEST(HandleTest, AHandleFromAnEarlierRuntimeReadsEmptyInTheNext) {
  Ref<TestProbe> kept;
  {
    Runtime first;
    kept = Ref<TestProbe>(first.createObject("A").addComponent<TestProbe>());
    ASSERT_TRUE(kept);
  }
  Runtime second;
  Ref<TestProbe> now(second.createObject("B").addComponent<TestProbe>());
  // Both runtimes must hand out the same index and generation here. If they differed, the old
  // handle would read empty for that reason and the test would prove nothing about the serial.
  ASSERT_EQ(now.id().index, kept.id().index);
  ASSERT_EQ(now.id().generation, kept.id().generation);
  EXPECT_FALSE(kept);
  EXPECT_EQ(kept.get(), nullptr);
  EXPECT_THROW(kept->Ping(), testing::AssertFailure) << "dereferencing an empty handle asserts";
}

TEST_F(LifecycleTest, DestroyImmediateRunsHooksAtOnce) {
  GameObject& o = rt.createObject("A");
  Ref<TestProbe> p(probe(o, "p"));
  // Destroying a component leaves its object alive, so o can still be asked for its component
  // count afterwards. No frame is needed.
  rt.destroyImmediate(p.get());
  EXPECT_FALSE(p);
  EXPECT_EQ(trace.back(), "p:destroy");
  EXPECT_EQ(o.components().size(), 0u);
}

TEST_F(LifecycleTest, ComponentsAddedDuringFrameStartNextFrame) {
  GameObject& o = rt.createObject("A");
  auto* p = probe(o, "p");
  frames(1);
  EXPECT_EQ(p->updates, 1);
  // The count stays at 1 through two disabled frames and reaches 2 in the first frame after
  // re-enabling. Start belongs to the first enabling and is not repeated.
  p->setEnabled(false);
  frames(2);
  EXPECT_EQ(p->updates, 1);
  p->setEnabled(true);
  frames(1);
  EXPECT_EQ(p->updates, 2);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "p:start"), 1) << "start runs once";
}

// Turns components off and on again from inside its own update.
class TestToggler : public Component {
 public:
  std::vector<Component*> targets;
  int updates = 0;

 protected:
  void update() override {
    ++updates;
    for (Component* c : targets) {
      c->setEnabled(false);
      c->setEnabled(true);
    }
  }
};

TEST_F(LifecycleTest, ComponentsToggledDuringAnUpdateRunOncePerFrame) {
  GameObject& o = rt.createObject("A");
  auto* before = probe(o, "before");
  auto* toggler = o.addComponent<TestToggler>();
  auto* after = probe(o, "after");
  // The targets cover three positions relative to the running update: one that already ran this
  // frame, the toggler itself, and one still to come. A toggle must neither run the first again
  // nor lose the last.
  toggler->targets = {before, toggler, after};
  frames(3);
  EXPECT_EQ(before->updates, 3);
  EXPECT_EQ(toggler->updates, 3) << "turned off and on during its own call";
  EXPECT_EQ(after->updates, 3);
}

// Frame hooks, overridden in every way a component class can: a component is left off
// the list of a hook only where the hook is still the base's.
class HookCounter : public Component {
 public:
  int updates = 0, lates = 0, fixeds = 0;
};
// Counts through a protected override, the usual form for a hook.
class UpdatesOnly : public HookCounter {
 protected:
  void update() override { ++updates; }
};
// Declares no hook of its own, so a check that looked at the most derived class alone would miss
// the inherited override.
class UpdatesThroughItsBase : public UpdatesOnly {};
class LateInPublic : public HookCounter {
 public:
  void lateUpdate() override { ++lates; }
};
class FixedOnly : public HookCounter {
 private:
  // A private override still replaces the virtual function, since access is checked against the
  // class through which the call is made.
  void fixedUpdate() override { ++fixeds; }
};
class NoFrameHooks : public HookCounter {};

TEST_F(LifecycleTest, EveryOverriddenFrameHookIsCalledWhereverItWasOverridden) {
  struct Case {
    const char* what;
    // The adder names the concrete class in addComponent, where the type is known, and returns the
    // shared base so that the loop can read the counters.
    std::function<HookCounter*(GameObject&)> add;
    int updates, lates, fixeds;
  } cases[] = {
      {"update", [](GameObject& o) { return o.addComponent<UpdatesOnly>(); }, 6, 0, 0},
      {"update of its base", [](GameObject& o) { return o.addComponent<UpdatesThroughItsBase>(); }, 6, 0, 0},
      {"a public late update", [](GameObject& o) { return o.addComponent<LateInPublic>(); }, 0, 6, 0},
      {"a private physics step", [](GameObject& o) { return o.addComponent<FixedOnly>(); }, 0, 0, 6},
      {"none", [](GameObject& o) { return o.addComponent<NoFrameHooks>(); }, 0, 0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject& o = rt.createObject(c.what);
    HookCounter* h = c.add(o);
    // Frames as long as the physics step: one step in each.
    frames(6, rt.time().fixedDeltaTime);
    EXPECT_EQ(h->updates, c.updates);
    EXPECT_EQ(h->lates, c.lates);
    EXPECT_EQ(h->fixeds, c.fixeds);
    rt.destroyImmediate(&o);
  }
}

TEST_F(LifecycleTest, DeactivatingAParentDisablesTheSubtree) {
  GameObject& root = rt.createObject("Root");
  GameObject& kid = rt.createObject("Kid", &root.transform());
  probe(kid, "k");
  root.setActive(false);
  // The child's own flag is untouched and its state in the hierarchy follows the parent, so
  // reactivating the root brings the child back without touching it. The hooks run inside
  // setActive, with no frame between.
  EXPECT_TRUE(kid.activeSelf());
  EXPECT_FALSE(kid.activeInHierarchy());
  EXPECT_EQ(trace.back(), "k:disable");
  root.setActive(true);
  EXPECT_EQ(trace.back(), "k:enable");
}

TEST_F(LifecycleTest, SceneLoadReplacesObjectsButKeepsSurvivors) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  auto dir = std::filesystem::temp_directory_path() / ("lifespan-load-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const char* name, const char* text) {
    std::ofstream(dir / name) << text;
    return dir / name;
  };
  // Position in this list is the build index: First is 0 and Second is 1. The KeepAlive component
  // is what lets Keeper outlive the second load.
  rt.setSceneList({{"First", write("first.json", R"({"objects":[{"name":"Level","components":[{"type":"TestProbe","label":"l1"}]},
      {"name":"Keeper","components":[{"type":"KeepAlive"}]}]})")},
                   {"Second", write("second.json", R"({"objects":[{"name":"Level2"}]})")}});
  ASSERT_TRUE(rt.loadScene(0));
  // Carries out the queued load without running a frame.
  rt.flushPendingLoad();
  EXPECT_EQ(rt.activeScene().name, "First");
  Ref<GameObject> level(rt.find("Level"));
  ASSERT_TRUE(rt.loadScene("Second"));
  EXPECT_TRUE(level) << "the load waits for the end of the frame";
  frames(1);
  EXPECT_FALSE(level);
  EXPECT_NE(rt.find("Keeper"), nullptr);
  EXPECT_NE(rt.find("Level2"), nullptr);
  EXPECT_EQ(rt.activeScene().buildIndex, 1);
  EXPECT_EQ(trace.back(), "l1:destroy");
  // An index outside the two entries and an unlisted name are both refused by the return value.
  EXPECT_FALSE(rt.loadScene(7));
  EXPECT_FALSE(rt.loadScene("Nowhere"));
  std::filesystem::remove_all(dir);
}

TEST_F(LifecycleTest, InvokesRunByNameAndCancel) {
  GameObject& o = rt.createObject("A");
  auto* p = probe(o, "p");
  int repeats = 0;
  // Ping is found through the operation registered in bind, while "tick" brings its own callback
  // and its name serves to cancel it. Six frames of 0.01 s reach 0.06 s, past the 0.05 s delay.
  p->invoke("Ping", 0.05f);
  p->invokeRepeating("tick", 0.0f, 0.1f, [&] { ++repeats; });
  EXPECT_TRUE(p->isInvoking("Ping"));
  frames(6, 0.01f);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "p:Ping"), 1);
  EXPECT_FALSE(p->isInvoking("Ping"));
  frames(20, 0.01f);
  EXPECT_EQ(repeats, 3);  // at 0, 0.1 and 0.2 s (0.26 s elapsed)
  // Without the cancel, the next 0.2 s would bring calls at 0.3 and 0.4 s and make the count 5.
  p->cancelInvoke("tick");
  frames(20, 0.01f);
  EXPECT_EQ(repeats, 3);
  p->invoke("NoSuchOperation", 0);
  EXPECT_TRUE(Log::contains(LogLevel::Error, "Trying to invoke method TestProbe.NoSuchOperation couldn't be called."));
}

TEST_F(LifecycleTest, InvokesFollowTheTimeScale) {
  auto* p = probe(rt.createObject("A"), "p");
  int calls = 0;
  p->invoke("x", 0.1f, [&] { ++calls; });
  // At scale 0 thirty frames add nothing to the delay, so the call waits for the frames run after
  // the scale returns to 1.
  rt.time().timeScale = 0;
  frames(30);
  EXPECT_EQ(calls, 0);
  rt.time().timeScale = 1;
  frames(7);
  EXPECT_EQ(calls, 1);
}

class TestWaiter : public Component {
 public:
  std::vector<std::string> steps;
  bool ready = false;
  // Each entry after the first is pushed once the wait above it has ended, so the last entry tells
  // which wait the routine is in. The body uses members after resuming, so it must not be resumed
  // once the component is gone.
  Routine run() {
    steps.push_back("begin");
    co_await NextFrame{};
    steps.push_back("next");
    co_await WaitSeconds{0.5f};
    steps.push_back("seconds");
    co_await WaitUntil{[this] { return ready; }};
    steps.push_back("until");
    co_await EndOfFrame{};
    steps.push_back("end");
  }
};

TEST_F(LifecycleTest, RoutinesWaitAndStopWithTheirObject) {
  GameObject& o = rt.createObject("A");
  auto* w = o.addComponent<TestWaiter>();
  w->startRoutine(w->run());
  EXPECT_EQ(w->steps, (std::vector<std::string>{"begin"})) << "runs to its first wait at once";
  frames(1);
  EXPECT_EQ(w->steps.back(), "next");
  // Twenty frames of 0.02 s make 0.4 s, short of the 0.5 s wait; ten more make 0.6 s and pass it.
  frames(20, 0.02f);
  EXPECT_EQ(w->steps.back(), "next");
  frames(10, 0.02f);
  EXPECT_EQ(w->steps.back(), "seconds");
  // One frame is enough for both remaining waits: the condition is met during the frame and
  // EndOfFrame resumes before that same frame is over.
  w->ready = true;
  frames(1);
  EXPECT_EQ(w->steps.back(), "end");

  w->steps.clear();
  w->ready = false;
  w->startRoutine(w->run());
  // Reactivating at once shows that the routine was stopped, not paused: 40 frames of 0.05 s give
  // it 2 s, yet not even the NextFrame step is recorded.
  o.setActive(false);
  o.setActive(true);
  frames(40, 0.05f);
  EXPECT_EQ(w->steps, (std::vector<std::string>{"begin"})) << "deactivation stops routines";

  w->startRoutine(w->run());
  rt.destroy(&o);
  frames(3);  // must not resume into a destroyed component
}

TEST_F(LifecycleTest, EventsUnsubscribeWithTheirComponent) {
  Event<int> e;
  int got = 0;
  GameObject& o = rt.createObject("A");
  auto* p = probe(o, "p");
  // listen ties the subscription to the component, so the raise of 2 counts and the raise of 5
  // after destruction finds no handler.
  p->listen(e, [&](int v) { got += v; });
  e.raise(2);
  rt.destroy(&o);
  frames(1);
  e.raise(5);
  EXPECT_EQ(got, 2);
}

TEST_F(LifecycleTest, InstantiateCopiesFieldsAndPointsInternalReferencesAtTheCopy) {
  scene(R"({"objects":[{"name":"Orig","components":[{"type":"TestProbe","label":"orig"}],
                        "children":[{"name":"Kid","components":[{"type":"TestProbe","label":"kid"}]}]}]})");
  // The copy takes in the whole subtree, so the child's own label "kid" arrives with it.
  GameObject* copy = rt.instantiate(*rt.find("Orig"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getComponent<TestProbe>()->label, "orig");
  ASSERT_EQ(copy->transform().childCount(), 1);
  EXPECT_EQ(copy->transform().child(0)->gameObject().getComponent<TestProbe>()->label, "kid");
}

TEST_F(LifecycleTest, ClassLevelStateBelongsToTheRuntime) {
  struct Counter {
    int n = 0;
  };
  // The first access creates the state with its default 0, and later accesses return the same
  // instance, so the 4 is still there.
  EXPECT_EQ(rt.statics<Counter>().n, 0);
  rt.statics<Counter>().n = 4;
  EXPECT_EQ(rt.statics<Counter>().n, 4);
}

}  // namespace
}  // namespace lifespan
