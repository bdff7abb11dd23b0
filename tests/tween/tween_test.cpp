/*
 * Drives the Tweens system frame by frame and checks values, completions and the number of live
 * tweens. The fixture gives each test a fresh runtime, its tween system and one object to own
 * tweens. A frame is 1/60 s, so the tests turn durations into frame counts: a tween of one second
 * made between frames ends on the sixtieth. Many checks stop one frame early and then run the
 * last, to show that the end comes neither too soon nor twice.
 */
#include "platform/tween/tween.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/runtime_test.h"

namespace lifespan {
namespace {

// A fade target standing in for the screen layer's fade groups and images.
class FadeProbe : public Component, public AlphaTarget {
 public:
  float value = 1;
  float alpha() const override { return value; }
  void setAlpha(float a) override { value = a; }
};

// Runs an action from inside its first frame update.
class InFrame : public Component {
 public:
  std::function<void()> action;

 protected:
  void update() override {
    // The action is emptied before it is called, so it runs once however many frames follow.
    if (action) std::exchange(action, nullptr)();
  }
};

class TweenTest : public testing::RuntimeTest {
 protected:
  // Both members come from rt, which is ready here because the base class is built first.
  Tweens& tw = rt.system<Tweens>();
  GameObject& obj = rt.createObject("Obj");
};

TEST_F(TweenTest, ValueTweenLandsExactlyOnItsTargetAndCompletesOnce) {
  std::vector<float> seen;
  int completed = 0;
  // Ends that float arithmetic cannot hit by a plain a + (b - a) * t.
  const int id = tw.value(obj, 0.7f, 0.1f, 1.0f)
                     .ease(Ease::InOutSine)
                     .onUpdate([&](float v) { seen.push_back(v); })
                     .onComplete([&] { ++completed; })
                     .id();
  EXPECT_GT(id, 0);
  EXPECT_TRUE(tw.isTweening(id));
  EXPECT_EQ(tw.count(), 1);

  // One step short of the end: the value is still above its target and nothing has completed.
  frames(59);
  ASSERT_EQ(seen.size(), 59u);
  EXPECT_GT(seen.back(), 0.1f);
  EXPECT_EQ(completed, 0);

  frames(1);
  EXPECT_EQ(seen.back(), 0.1f);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(tw.isTweening(id));
  EXPECT_EQ(tw.count(), 0);

  // A finished tween must neither update nor complete again.
  frames(10);
  EXPECT_EQ(seen.size(), 60u);
  EXPECT_EQ(completed, 1);
  EXPECT_GT(tw.value(obj, 0, 1, 1).id(), id) << "ids are never reused";
}

TEST_F(TweenTest, FirstStepComesInTheFrameAfterCreationAndZeroLengthEndsThere) {
  std::vector<float> seen;
  int completed = 0;
  // The tween is made from inside update, in the middle of a frame, which is the case under test;
  // the other tests mostly make theirs between frames.
  obj.addComponent<InFrame>()->action = [&] {
    tw.value(obj, 0, 5, 0).onUpdate([&](float v) { seen.push_back(v); }).onComplete([&] { ++completed; });
  };
  frames(1);
  EXPECT_TRUE(seen.empty()) << "made during the frame, so it waits for the next";
  frames(1);
  // A zero length gives a single update, with the target itself, and then completes.
  EXPECT_EQ(seen, std::vector<float>{5});
  EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, DelayHoldsTheStartAndStartValuesAreReadWhenItEnds) {
  tw.move(obj, {10, 0, 0}, 0.5f).delay(0.5f).ease(Ease::Linear);
  // A quarter second in, half of the delay is left. The object is then moved to x = 4, which the
  // tween must take as its start.
  frames(15);
  EXPECT_EQ(obj.transform().position(), Vec3(0)) << "untouched during the delay";
  obj.transform().setPosition({4, 0, 0});
  // Now 0.75 s in: the delay ended at 0.5 s and half the move is done, so x = 4 + (10 - 4) * 0.5 =
  // 7.
  frames(30);
  EXPECT_NEAR(obj.transform().position().x, 7, 1e-3f) << "half way from where it was when the delay ended";
  frames(15);
  EXPECT_EQ(obj.transform().position(), Vec3(10, 0, 0));
  EXPECT_EQ(tw.count(), 0);
}

TEST_F(TweenTest, PingPongWithCountEndsAtTheStartAndCompletesOnce) {
  std::vector<float> seen;
  int completed = 0;
  // The count is of round trips: two of them make four legs of 0.25 s, one second or 60 frames in
  // all.
  tw.value(obj, 0, 1, 0.25f)
      .ease(Ease::Linear)
      .pingPong(2)
      .onUpdate([&](float v) { seen.push_back(v); })
      .onComplete([&] { ++completed; });
  frames(59);
  ASSERT_EQ(seen.size(), 59u);
  // Index 14 is the fifteenth step, as the list counts from zero.
  EXPECT_NEAR(seen[14], 1, 1e-3f);  // there at 0.25 s
  EXPECT_NEAR(seen[29], 0, 1e-3f);  // back at 0.5 s
  EXPECT_NEAR(seen[44], 1, 1e-3f);
  EXPECT_EQ(completed, 0);
  frames(10);
  EXPECT_EQ(seen.size(), 60u);
  EXPECT_EQ(seen.back(), 0.0f);
  EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, EndlessPingPongNeverCompletes) {
  float low = 1, high = 0;
  int completed = 0;
  const int id = tw.value(obj, 0, 1, 0.1f)
                     .ease(Ease::Linear)
                     .pingPong()
                     .onUpdate([&](float v) {
                       low = std::min(low, v);
                       high = std::max(high, v);
                     })
                     .onComplete([&] { ++completed; })
                     .id();
  // Ten seconds, or fifty round trips of 0.2 s, so an error that builds up at the turns would show
  // in the bounds below.
  frames(600);
  EXPECT_TRUE(tw.isTweening(id));
  EXPECT_EQ(completed, 0);
  EXPECT_NEAR(low, 0, 1e-3f);
  EXPECT_NEAR(high, 1, 1e-3f);
  EXPECT_GE(low, 0.0f);
  EXPECT_LE(high, 1.0f);
}

TEST_F(TweenTest, IgnoreTimeScaleFollowsRealTime) {
  // Starts at -1, which no tween gives, so a later 0 proves that an update came.
  float scaled = -1, real = -1;
  int scaledDone = 0, realDone = 0;
  tw.value(obj, 0, 1, 0.5f).onUpdate([&](float v) { scaled = v; }).onComplete([&] { ++scaledDone; });
  tw.value(obj, 0, 1, 0.5f).ignoreTimeScale().onUpdate([&](float v) { real = v; }).onComplete([&] { ++realDone; });
  // At scale 0 game time stands still while real time runs on: thirty frames finish the tween that
  // ignores the scale.
  rt.time().timeScale = 0;
  frames(30);
  EXPECT_EQ(realDone, 1);
  EXPECT_EQ(real, 1.0f);
  EXPECT_EQ(scaledDone, 0);
  EXPECT_EQ(scaled, 0.0f) << "a paused game holds it at its start";
  // At double speed, fifteen frames are 15 * 2 / 60 = 0.5 s of game time, the whole length of the
  // tween held so far.
  rt.time().timeScale = 2;
  frames(15);
  EXPECT_EQ(scaledDone, 1);
}

TEST_F(TweenTest, CancelStopsWithoutCompletingAndLeavesTheObjectWhereItWas) {
  GameObject& other = rt.createObject("Other");
  int completed = 0;
  const auto count = [&] { ++completed; };
  const int value = tw.value(obj, 0, 1, 0.5f).onComplete(count).id();
  const int grow = tw.scale(obj, 3.0f, 0.5f).onComplete(count).id();
  const int elsewhere = tw.value(other, 0, 1, 0.5f).id();
  // Stops well inside the tweens' thirty frames, so all three are still running when the
  // cancelling starts.
  frames(5);

  tw.cancel(value);
  EXPECT_FALSE(tw.isTweening(value));
  EXPECT_TRUE(tw.isTweening(obj)) << "its scale tween still runs";
  tw.cancelAll(obj);
  EXPECT_FALSE(tw.isTweening(grow));
  EXPECT_FALSE(tw.isTweening(obj));
  EXPECT_EQ(tw.count(), 1);
  const Vec3 scaleAtCancel = obj.transform().localScale();
  // Numbers that name no running tween, among them one already cancelled, must be ignored and
  // leave the other object's tween alone.
  for (int unknown : {0, -1, 9999, value}) tw.cancel(unknown);

  frames(60);
  EXPECT_EQ(completed, 0);
  // The scale stays where the cancel caught it, neither finished nor put back.
  EXPECT_EQ(obj.transform().localScale(), scaleAtCancel);
  EXPECT_FALSE(tw.isTweening(elsewhere)) << "the other object's tween ran to its end";
  EXPECT_EQ(tw.count(), 0);
}

TEST_F(TweenTest, DestroyedOwnerStopsTheTweenSilently) {
  int updates = 0, completed = 0;
  tw.move(obj, {5, 0, 0}, 1).onUpdate([&](float) { ++updates; }).onComplete([&] { ++completed; });
  frames(10);
  // Destroyed after ten steps: the update count must stay at ten, with no completion and nothing
  // logged.
  rt.destroy(&obj);
  frames(60);
  EXPECT_EQ(updates, 10);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(tw.count(), 0);
  EXPECT_TRUE(Log::lines().empty());
}

TEST_F(TweenTest, CallbacksMayCancelAndStartTweens) {
  // The callback holds selfId by reference because the id is known only once the chain has
  // returned. The first step comes in a later frame, so it is set by then.
  int selfId = 0, selfUpdates = 0, failures = 0;
  selfId = tw.value(obj, 0, 1, 1)
               .onUpdate([&](float) {
                 ++selfUpdates;
                 tw.cancel(selfId);
               })
               .onComplete([&] { ++failures; })
               .id();
  // Cancelled on its last step, which would otherwise complete it.
  int lastStepId = 0;
  // A zero length makes its first step its last. The cancel inside that step must win over the
  // completion that would follow it.
  lastStepId = tw.value(obj, 0, 1, 0).onUpdate([&](float) { tw.cancel(lastStepId); }).onComplete([&] { ++failures; }).id();

  // Restarts itself from its own completion, as an idle wobble does.
  int rounds = 0;
  // Captures itself by reference, so it must outlive the tweens that call it. The first and second
  // completions each start another tween; the third makes rounds 3 and stops.
  std::function<void()> again = [&] {
    if (++rounds < 3) tw.value(obj, 0, 1, 0.1f).onComplete(again);
  };
  tw.value(obj, 0, 1, 0.1f).onComplete(again);

  // One update cancels a neighbour and starts a burst, enough to regrow the lists.
  const int victim = tw.value(obj, 0, 1, 1).onComplete([&] { ++failures; }).id();
  int burstDone = 0;
  bool burst = false;
  tw.value(obj, 0, 1, 1).onUpdate([&](float) {
    // Lets the burst happen on the first update only.
    if (std::exchange(burst, true)) return;
    tw.cancel(victim);
    for (int i = 0; i < 100; ++i) tw.value(obj, 0, 1, 0.05f).onComplete([&] { ++burstDone; });
  });

  frames(1);
  EXPECT_EQ(selfUpdates, 1);
  EXPECT_FALSE(tw.isTweening(selfId));
  EXPECT_FALSE(tw.isTweening(victim));
  // The two that cancelled themselves and the victim are gone. The wobble, the tween that started
  // the burst and its 100 new ones remain.
  EXPECT_EQ(tw.count(), 102);
  // A burst tween of 0.05 s takes three steps, the first of them in frame 2. Frames 2 and 3 leave
  // it unfinished and frame 4 ends it.
  frames(2);
  EXPECT_EQ(burstDone, 0) << "tweens made in a callback start in the next frame";
  frames(1);
  EXPECT_EQ(burstDone, 100);
  // Long enough for the one-second tween that started the burst to end too.
  frames(60);
  EXPECT_EQ(rounds, 3);
  EXPECT_EQ(selfUpdates, 1);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(tw.count(), 0);
}

// Each row starts one kind of tween on an object of its own, and what it reads back is compared
// exactly. An axis that the tween doesn't name must keep its starting value, such as the 2 and 3
// in the moveLocalX row.
TEST_F(TweenTest, EveryKindEndsExactlyOnItsTarget) {
  GameObject& parent = rt.createObject("Parent");
  parent.transform().setPosition({10, 0, 0});
  Vec3 lastVector(0);
  struct Case {
    const char* name;
    std::function<void(GameObject&)> start;
    std::function<Vec3(GameObject&)> read;
    Vec3 expected;
  };
  const auto local = [](GameObject& o) { return o.transform().localPosition(); };
  const auto scale = [](GameObject& o) { return o.transform().localScale(); };
  const Case cases[] = {
      {"move", [&](GameObject& o) { tw.move(o, {4, 5, 6}, 0.5f); }, [](GameObject& o) { return o.transform().position(); }, {4, 5, 6}},
      {"moveLocal", [&](GameObject& o) { tw.moveLocal(o, {4, 5, 6}, 0.5f); }, local, {4, 5, 6}},
      {"moveLocalX", [&](GameObject& o) { tw.moveLocalX(o, 7, 0.5f); }, local, {7, 2, 3}},
      {"moveLocalY", [&](GameObject& o) { tw.moveLocalY(o, 7, 0.5f); }, local, {1, 7, 3}},
      {"moveLocalZ", [&](GameObject& o) { tw.moveLocalZ(o, 7, 0.5f); }, local, {1, 2, 7}},
      {"moveLocalX and Y together",
       [&](GameObject& o) {
         // Two tweens run on one object at once, so each may write only its own axis; z stays at
         // 3.
         tw.moveLocalX(o, -9, 0.5f);
         tw.moveLocalY(o, 12, 0.5f);
       },
       local, {-9, 12, 3}},
      {"scale uniform", [&](GameObject& o) { tw.scale(o, 2.5f, 0.5f); }, scale, {2.5f, 2.5f, 2.5f}},
      {"scale vector", [&](GameObject& o) { tw.scale(o, {0.3f, 2, 0}, 0.5f); }, scale, {0.3f, 2, 0}},
      {"scaleX", [&](GameObject& o) { tw.scaleX(o, 0.5f, 0.5f); }, scale, {0.5f, 1, 1}},
      {"scaleY", [&](GameObject& o) { tw.scaleY(o, 1.25f, 0.5f); }, scale, {1, 1.25f, 1}},
      {"scaleZ", [&](GameObject& o) { tw.scaleZ(o, 0.1f, 0.5f); }, scale, {1, 1, 0.1f}},
      {"value vector",
       [&](GameObject& o) { tw.value(o, Vec3(0.1f), {0.7f, -3, 9}, 0.5f).onUpdateVec3([&](const Vec3& v) { lastVector = v; }); },
       [&](GameObject&) { return lastVector; }, {0.7f, -3, 9}},
  };
  std::vector<GameObject*> objects;
  for (const Case& c : cases) {
    // Under a moved parent, so local and world moves differ.
    GameObject& o = rt.createObject(c.name, &parent.transform());
    o.transform().setLocalPosition({1, 2, 3});
    c.start(o);
    objects.push_back(&o);
  }
  // Half a second is thirty frames; one more is run to spare.
  frames(31);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Vec3 got = cases[i].read(*objects[i]);
    // Tied to the place in the table: the world move must stay the first row.
    if (i == 0)  // a world position passes through the parent's transform
      EXPECT_TRUE(approxEqual(got, cases[i].expected)) << cases[i].name;
    else
      EXPECT_EQ(got, cases[i].expected) << cases[i].name;
  }
  EXPECT_EQ(tw.count(), 0);
}

TEST_F(TweenTest, RotateByTurnsFromTheCurrentOrientation) {
  // Tilted as well as turned, so that a turn about the object's own up differs from one about the
  // world's.
  obj.transform().setEulerAngles({10, 30, 0});
  const Quat start = obj.transform().rotation();
  const Vec3 forward = obj.transform().forward();
  tw.rotateBy(obj, {0, 180, 0}, 1).ease(Ease::Linear);
  // Half of 180 degrees is a quarter turn, which brings forward to where the object's right
  // pointed at the start.
  frames(30);
  EXPECT_TRUE(approxEqual(obj.transform().forward(), start * Vec3(1, 0, 0), 1e-4f)) << "a quarter turn about its own up";
  frames(30);
  EXPECT_TRUE(approxEqual(obj.transform().forward(), -forward, 1e-4f));
  // Its own up is the axis of the turn, so it must come out unchanged.
  EXPECT_TRUE(approxEqual(obj.transform().up(), start * Vec3(0, 1, 0), 1e-4f));
}

TEST_F(TweenTest, RotationsToATargetTakeTheShortWayAndEndOnIt) {
  GameObject& parent = rt.createObject("Parent");
  parent.transform().setEulerAngles({0, 45, 0});
  GameObject& child = rt.createObject("Child", &parent.transform());
  // From 350 to 10 is 20 degrees through 0 or 340 the other way. Half way along the short one the
  // object faces straight along z.
  obj.transform().setEulerAngles({0, 350, 0});
  tw.rotate(obj, {0, 10, 0}, 1).ease(Ease::Linear);
  tw.rotate(child, {0, 90, 0}, 1);
  // The delay holds this back until the world rotation of the same child has ended, so the two
  // don't write over each other.
  tw.rotateLocal(child, {0, 0, 65}, 1).delay(1);
  frames(30);
  EXPECT_TRUE(approxEqual(obj.transform().forward(), {0, 0, 1}, 1e-4f)) << "through 0, not through 180";
  frames(30);
  EXPECT_TRUE(approxEqual(obj.transform().eulerAngles(), {0, 10, 0}, 1e-3f));
  EXPECT_TRUE(approxEqual(child.transform().eulerAngles(), {0, 90, 0}, 1e-3f)) << "a world target under a turned parent";
  frames(60);
  EXPECT_TRUE(approxEqual(child.transform().localEulerAngles(), {0, 0, 65}, 1e-3f));
}

// A shake of 0.3 s lasts 18 frames. The first 17 are checked against the bounds, and the last must
// land exactly on the start.
TEST_F(TweenTest, ShakeStaysWithinStrengthAndEndsAtTheStart) {
  struct Case {
    const char* name;
    Vec3 strength;
    bool snapping;
    float randomness;
  };
  const Case cases[] = {
      {"uniform", Vec3(10), false, 90},
      {"flat", {10, 10, 0}, false, 90},
      {"snapped", Vec3(10), true, 90},
      {"straight", Vec3(10), false, 0},
  };
  for (const Case& c : cases) {
    GameObject& o = rt.createObject(c.name);
    // Not on whole numbers, so the snapped case also shows that the end returns to the true start
    // and not to a rounded one.
    const Vec3 start(0.25f, 5, -2);
    o.transform().setLocalPosition(start);
    int completed = 0;
    tw.shakePosition(o, 0.3f, c.strength, 30, c.randomness, c.snapping, true).onComplete([&] { ++completed; });
    // The offset as a whole is held to the largest axis strength, not to the longer diagonal of
    // all three.
    const float reach = std::max({c.strength.x, c.strength.y, c.strength.z});
    float farthest = 0;
    Vec3 firstOffset(0);
    bool crossed = false;
    for (int f = 0; f < 17; ++f) {
      frames(1);
      const Vec3 p = o.transform().localPosition(), offset = p - start;
      farthest = std::max(farthest, glm::length(offset));
      // Snapping rounds each axis by up to half a unit. Over three axes that adds at most about
      // 0.87 to the length, hence the allowance of 1 below.
      const float slack = c.snapping ? 0.5f : 1e-4f;
      for (int axis = 0; axis < 3; ++axis) EXPECT_LE(std::abs(offset[axis]), c.strength[axis] + slack) << c.name;
      EXPECT_LE(glm::length(offset), reach + (c.snapping ? 1.0f : slack)) << c.name;
      if (c.snapping) {
        EXPECT_EQ(p, glm::round(p)) << c.name << " frame " << f;
      }
      if (c.strength.z == 0) {
        EXPECT_EQ(p.z, start.z) << c.name;
      }
      if (c.randomness == 0) {  // straight back each time: to and fro along one line
        // Keeps the first offset that isn't zero as the line to compare with.
        if (firstOffset == Vec3(0)) firstOffset = offset;
        // The cross product is zero for offsets along the same line, and a negative dot product
        // means the object is on the other side of its start.
        EXPECT_LT(glm::length(glm::cross(firstOffset, offset)), 1e-3f) << c.name;
        crossed = crossed || glm::dot(firstOffset, offset) < 0;
      }
    }
    // Without this, a shake that never moved the object would pass every bound.
    EXPECT_GT(farthest, 2.0f) << c.name << " shook";
    EXPECT_TRUE(crossed || c.randomness != 0) << c.name << " crosses its start";
    frames(1);
    EXPECT_EQ(o.transform().localPosition(), start) << c.name;
    EXPECT_EQ(completed, 1) << c.name;
  }
}

TEST_F(TweenTest, ShakeRepeatsForTheSameSeed) {
  const auto trace = [&] {
    // Set again before each run, so both draw the same random numbers. Each run also uses a new
    // object, which starts from the same place.
    rt.random().setSeed(42);
    GameObject& o = rt.createObject("Shaken");
    tw.shakePosition(o, 0.3f, 10, 30);
    std::vector<Vec3> path;
    for (int f = 0; f < 18; ++f) {
      frames(1);
      path.push_back(o.transform().localPosition());
    }
    return path;
  };
  EXPECT_EQ(trace(), trace());
}

TEST_F(TweenTest, AlphaTweenDrivesAnAlphaTargetUntilItIsDestroyed) {
  auto* fade = obj.addComponent<FadeProbe>();
  // Differs from the probe's default of 1, so half way to zero is 0.4 only if the tween read the
  // current alpha.
  fade->value = 0.8f;
  tw.alpha(*fade, 0, 0.5f).ease(Ease::Linear);
  frames(15);
  EXPECT_NEAR(fade->value, 0.4f, 1e-3f) << "from the alpha read at the start";
  frames(15);
  EXPECT_EQ(fade->value, 0.0f);

  // By object: its first alpha component, and the object owns the tween.
  tw.alpha(obj, 1, 0.5f);
  EXPECT_TRUE(tw.isTweening(obj));
  tw.cancelAll(obj);
  EXPECT_EQ(tw.count(), 0);

  GameObject& plain = rt.createObject("Plain");
  // With nothing to fade no tween is made; the id is -1 and an error is logged.
  EXPECT_EQ(tw.alpha(plain, 1, 0.5f).id(), -1);
  EXPECT_TRUE(Log::contains(LogLevel::Error, "'Plain' has no component with an alpha to tween"));
  EXPECT_EQ(tw.count(), 0);

  int updates = 0;
  tw.alpha(*fade, 1, 0.5f).onUpdate([&](float) { ++updates; });
  frames(5);
  // Removes the component alone. The tween must end with its target though the object is still
  // there, so the updates stop at five.
  rt.destroy(fade);
  frames(30);
  EXPECT_EQ(updates, 5) << "the component went, its object stayed";
  EXPECT_EQ(tw.count(), 0);
}

TEST_F(TweenTest, SceneLoadKeepsOnlyTheTweensOfSurvivors) {
  // The process id keeps test programs running at the same time from sharing the file.
  const auto file = std::filesystem::temp_directory_path() / ("tween_scene_" + std::to_string(::getpid()) + ".json");
  std::ofstream(file) << R"({"objects":[{"name":"Fresh"}]})";
  GameObject& keeper = rt.createObject("Keeper");
  // Only the parent is marked to survive the load; this child, which owns the tween, survives with
  // it.
  GameObject& held = rt.createObject("Held", &keeper.transform());
  rt.dontDestroyOnLoad(keeper);
  int kept = 0, dropped = 0;
  tw.value(held, 0, 1, 0.5f).onComplete([&] { ++kept; });
  tw.value(obj, 0, 1, 0.5f).onComplete([&] { ++dropped; });
  ASSERT_TRUE(rt.loadSceneFile(file));
  // The load is carried out in this frame, so the file may be removed only after it.
  frames(1);
  std::filesystem::remove(file);
  // The tween of obj went with the old scene and the held child's is still running.
  EXPECT_EQ(tw.count(), 1);
  frames(30);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(dropped, 0);
}

}  // namespace
}  // namespace lifespan
