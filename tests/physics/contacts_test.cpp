// Contact and trigger notifications: who hears of what, once, and delivery that
// survives handlers destroying objects or loading scenes.
#include <algorithm>
#include <functional>

#include "physics/physics_test_support.h"

namespace lifespan::testing {
namespace {

// The runner course holds four colliders, a count several tests rely on: the runner, the finish
// line trigger, the wall that stops the runner, and a side wall that overlaps the trigger.
class ContactsTest : public PhysicsTest {
 protected:
  // ASSERT_TRUE leaves only this helper, so after a failed load the calling test still runs on.
  void loadCourse() { ASSERT_TRUE(rt.loadSceneFile(fixture("physics/runner_course.json"), true)); }
  // Works on a copy, so the events member keeps its delivery order for checks that depend on it.
  // Sorting both lists leaves open which side of a pair hears first.
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
};

// Each pair is told to both objects, so trigger enter, trigger exit and collision enter make six
// events. No collision exit is expected, because the runner stays against the wall and the contact
// lasts.
TEST_F(ContactsTest, KinematicRunnerReachesTriggerAndWallOnBothSidesOnce) {
  loadCourse();
  // 6 m/s: through the finish line at about 0.8 s, against the wall at about 1.5 s.
  frames(150);
  ASSERT_TRUE(component<TestMover>("Runner").stopped) << "the runner never touched the wall";
  EXPECT_EQ(sorted(events), sorted({"Runner:triggerEnter:Finish", "Finish:triggerEnter:Runner",
                                    "Runner:triggerExit:Finish", "Finish:triggerExit:Runner",
                                    "Runner:collisionEnter:Wall", "Wall:collisionEnter:Runner"}))
      << "the static side wall overlaps the static trigger and must stay silent";
  // Gives the position of an event in delivery order, or events.size() if it is absent.
  auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
  EXPECT_LT(at("Runner:triggerExit:Finish"), at("Runner:collisionEnter:Wall"));

  // at(0) throws if no collision was recorded, where indexing would read past the end. The
  // reference, and p below, hold only until another enter grows the vector.
  const Collision& runnerSide = component<ContactRecorder>("Runner").collisions.at(0);
  EXPECT_EQ(runnerSide.otherTag, "Wall");
  EXPECT_EQ(runnerSide.gameObject.get(), &object("Wall"));
  EXPECT_FALSE(runnerSide.rigidbody) << "the wall is static";
  ASSERT_FALSE(runnerSide.contacts.empty());
  const ContactPoint& p = runnerSide.contacts[0];
  EXPECT_NEAR(p.point.z, 9.5f, 0.15f) << "on the wall's near face";
  EXPECT_LT(std::abs(p.point.x), 0.31f);
  EXPECT_TRUE(near(p.normal, {0, 0, -1}, 1e-3f)) << "pointing from the wall to the runner";
  // Frames at 60 Hz against steps at 50 Hz move the runner 0.1 or 0.2 m per step.
  EXPECT_LT(runnerSide.relativeVelocity.z, -4.9f);
  // The factor (1, 1, 0) blanks out z, leaving only the sideways parts to compare with zero.
  EXPECT_TRUE(near(runnerSide.relativeVelocity * Vec3(1, 1, 0), {0, 0, 0}, 1e-4f));

  // The wall's record describes the same contact from its own side: the same point, with the
  // normal turned round to point from the runner to the wall.
  const Collision& wallSide = component<ContactRecorder>("Wall").collisions.at(0);
  EXPECT_EQ(wallSide.otherTag, "Untagged");
  EXPECT_EQ(wallSide.rigidbody.get(), &component<Rigidbody>("Runner"));
  ASSERT_FALSE(wallSide.contacts.empty());
  EXPECT_TRUE(near(wallSide.contacts[0].normal, {0, 0, 1}, 1e-3f));
  EXPECT_TRUE(near(wallSide.contacts[0].point, p.point, 1e-4f));

  Vec3 stoppedAt = object("Runner").transform().position();
  // Cleared so that the check below sees only what the next second of standing contact brings.
  events.clear();
  frames(60);
  EXPECT_TRUE(events.empty()) << "a lasting contact is reported once";
  EXPECT_EQ(object("Runner").transform().position(), stoppedAt) << "walls do not push a kinematic body";
  // The pair is still tracked although it no longer sends events, which is how a repeat enter can
  // be told from a new one.
  EXPECT_EQ(world().stats().contactPairs, 1);
}

// The trap this world is built around: static objects must sleep, or Bullet updates
// every one of them each step.
TEST_F(ContactsTest, StaticCollidersSleepWhileTheRunnerStaysAwake) {
  for (int i = 0; i < 300; ++i) {
    GameObject& wall = rt.createObject("Wall");
    // Twenty walls to a row, 3 m apart, in 15 rows from z 20 to z 62. With the runner at the
    // origin, the closest wall is 20 m away.
    wall.transform().setPosition({float(i % 20) * 3, 0, float(i / 20) * 3 + 20});
    wall.addComponent<BoxCollider>();
  }
  GameObject& runner = rt.createObject("Runner");
  runner.addComponent<Rigidbody>()->isKinematic = true;
  runner.addComponent<CapsuleCollider>();
  frames(5);
  PhysicsStats s = world().stats();
  EXPECT_EQ(s.colliders, 301);
  EXPECT_EQ(s.bodies, 1);
  EXPECT_EQ(s.awakeObjects, 1);
  EXPECT_EQ(s.steppedObjects, 1) << "walls out of the runner's reach are left out of the step";

  // This is the exact position of the first wall, so the runner now stands inside the grid and its
  // neighbours must join the step.
  runner.transform().setPosition({0, 0, 20});
  frames(2);
  EXPECT_GT(world().stats().steppedObjects, 1) << "the walls around it now";
  // Taking part in the step must not wake a wall: steppedObjects rises while awakeObjects stays at
  // the runner alone.
  EXPECT_EQ(world().stats().awakeObjects, 1);
  runner.transform().setPosition({0, 0, -50});
  // Walls have to join within two frames, but may leave later: the runner is 70 m from the nearest
  // one and gets 40 frames before the count must be back to one.
  frames(40);
  EXPECT_EQ(world().stats().steppedObjects, 1) << "and out again once it has gone";
}

// A static collider left out of the step must still be met wherever it comes to be:
// moved itself, moved with its parent, moved while disabled, moved by a parent it was
// given since, or simply far ahead.
TEST_F(ContactsTest, StaticCollidersAreMetWhereverTheyComeToBe) {
  // In each case the wall ends up on the runner's path along +z, by a different route. The runner
  // must meet it exactly once, whichever route it took.
  struct Case {
    const char* name;
    Vec3 start;  // of the wall's parent; the wall sits 5 m ahead of it
    // May be null, for the case where nothing is changed and the runner simply has to get there.
    std::function<void(GameObject& holder, GameObject& wall)> change;  // after 10 frames
  };
  const Case cases[] = {
      {"moved", {100, 0, 0}, [](GameObject&, GameObject& w) { w.transform().setPosition({0, 0, 5}); }},
      {"parent moved", {100, 0, 0}, [](GameObject& h, GameObject&) { h.transform().setPosition({0, 0, 0}); }},
      {"moved while disabled", {100, 0, 0},
       [](GameObject&, GameObject& w) {
         // The order matters: the move happens while the collider is off, so enabling it has to
         // pick up the new position and not the one it was disabled at.
         w.getComponent<BoxCollider>()->setEnabled(false);
         w.transform().setPosition({0, 0, 5});
         w.getComponent<BoxCollider>()->setEnabled(true);
       }},
      {"far ahead", {0, 0, 35}, nullptr},
      // The carrier held no collider until the wall came under it.
      {"carried by a new parent", {100, 0, 0},
       [this](GameObject& h, GameObject& w) {
         GameObject& carrier = rt.createObject("Carrier", &h.transform());
         carrier.transform().setPosition({100, 50, 0});
         // With false the wall keeps its local offset of 5 m, so it follows the carrier to (100,
         // 50, 5) and ends at (0, 0, 5) once the carrier is moved to the origin.
         w.transform().setParent(&carrier.transform(), false);
         // Gives the world two frames with the wall under its new parent, so the carrier's move
         // afterwards is a change of its own.
         frames(2);
         carrier.transform().setPosition({0, 0, 0});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    GameObject& holder = rt.createObject("Holder");
    holder.transform().setPosition(c.start);
    GameObject& wall = rt.createObject("Wall", &holder.transform());
    wall.transform().setLocalPosition({0, 0, 5});
    wall.addComponent<BoxCollider>()->size = {4, 4, 1};
    wall.addComponent<ContactRecorder>();
    GameObject& runner = rt.createObject("Runner");
    runner.addComponent<Rigidbody>()->isKinematic = true;
    runner.addComponent<CapsuleCollider>();
    runner.addComponent<ContactRecorder>();
    runner.addComponent<TestMover>()->speed = {0, 0, 20};
    // At 20 m/s the runner covers about 3.3 m in 10 frames, still short of the near face at 4.5 m
    // where the changed walls will stand.
    frames(10);
    EXPECT_TRUE(events.empty());
    if (c.change) c.change(holder, wall);
    // Long enough for the far case: its wall has its near face at 39.5 m, and 160 frames in all
    // carry the runner up to 53 m.
    frames(150);
    EXPECT_EQ(sorted(eventsOf("collisionEnter")), sorted({"Runner:collisionEnter:Wall", "Wall:collisionEnter:Runner"}));
    // The wall has to go with its holder, or the runner of the next case would meet it as well.
    rt.destroyImmediate(&holder);
    rt.destroyImmediate(&runner);
  }
}

// The ball starts 3 m up and falls through a zone reaching from y -0.5 to 0.5. Enter and exit must
// both arrive, and the fall must look as if the zone were not there.
TEST_F(ContactsTest, TriggerReportsADynamicBodyWithoutSlowingIt) {
  scene(R"({"objects":[
    {"name":"Ball","position":[0,3,0],
     "components":[{"type":"Rigidbody"},{"type":"SphereCollider"},{"type":"ContactRecorder"}]},
    {"name":"Zone","components":[{"type":"BoxCollider","size":[4,1,4],"isTrigger":true},
                                 {"type":"ContactRecorder"}]}]})");
  frames(60);
  EXPECT_EQ(sorted(events), sorted({"Ball:triggerEnter:Zone", "Zone:triggerEnter:Ball", "Ball:triggerExit:Zone",
                                    "Zone:triggerExit:Ball"}));
  // Free fall for one second.
  EXPECT_NEAR(component<Rigidbody>("Ball").velocity().y, -9.81f, 0.25f);
  // Half g t squared gives 4.9 m. The body moves with the velocity it has after each step, so 50
  // steps of 0.02 s add up to about 5.0 m, and the tolerance takes in the difference.
  EXPECT_NEAR(object("Ball").transform().position().y, 3 - 4.9f, 0.15f);
}

// The body sits on Crate, which has no collider itself; its shapes are on child objects. A contact
// is told to the child whose collider touches and to the body's object, while the other side hears
// of it once and is given the child.
TEST_F(ContactsTest, CollidersOfABodyReportToTheirObjectAndToTheBody) {
  scene(R"({"objects":[
    {"name":"Ground","tag":"Ground","position":[0,-0.5,0],
     "components":[{"type":"BoxCollider","size":[10,1,10]},{"type":"ContactRecorder"}]},
    {"name":"Crate","position":[0,3,0],"components":[{"type":"Rigidbody"},{"type":"ContactRecorder"}],
     "children":[
       {"name":"Base","position":[0,-0.5,0],"components":[{"type":"BoxCollider"},{"type":"ContactRecorder"}]},
       {"name":"Top","position":[0,0.5,0],"components":[{"type":"BoxCollider"},{"type":"ContactRecorder"}]},
       {"name":"Sensor","components":[{"type":"SphereCollider","radius":1.2,"isTrigger":true},
                                      {"type":"ContactRecorder"}]}]}]})");
  frames(180);
  // The ground's top is at y 0 and Base reaches from 1 m below the crate's centre up to that
  // centre, so the crate rests at y 1.
  EXPECT_NEAR(object("Crate").transform().position().y, 1.0f, 0.05f) << "resting on its lower box";
  EXPECT_TRUE(near(object("Crate/Top").transform().position(), {0, 1.5f, 0}, 0.05f));
  EXPECT_EQ(sorted(eventsOf("collisionEnter")),
            sorted({"Base:collisionEnter:Ground", "Crate:collisionEnter:Ground", "Ground:collisionEnter:Base"}));
  // At rest the sensor's 1.2 m radius reaches down to y -0.2, into the ground. It also overlaps
  // Base and Top, which must stay out of the list.
  EXPECT_EQ(sorted(eventsOf("triggerEnter")),
            sorted({"Sensor:triggerEnter:Ground", "Crate:triggerEnter:Ground", "Ground:triggerEnter:Sensor"}))
      << "a body's trigger never meets the body's own colliders";
  const Collision& groundSide = component<ContactRecorder>("Ground").collisions.at(0);
  // The collision names the touching child as collider but the parent's body as rigidbody, so a
  // handler can tell the part from the whole.
  EXPECT_EQ(groundSide.collider, object("Crate/Base").getComponent<Collider>());
  EXPECT_EQ(groundSide.rigidbody.get(), &component<Rigidbody>("Crate"));
}

TEST_F(ContactsTest, DisabledColliderStopsReporting) {
  struct Case {
    const char* name;
    std::function<void(GameObject&, bool)> toggle;
  } cases[] = {
      {"collider disabled", [](GameObject& o, bool on) { o.getComponent<Collider>()->setEnabled(on); }},
      {"object deactivated", [](GameObject& o, bool on) { o.setActive(on); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    loadCourse();
    // Switched off before the first frame, so the runner passes the place of the finish line
    // without any trigger event and still reaches the wall.
    c.toggle(object("Finish"), false);
    frames(150);
    EXPECT_EQ(sorted(events), sorted({"Runner:collisionEnter:Wall", "Wall:collisionEnter:Runner"}));
    events.clear();
    // The finish line comes back under the runner, which now stands against the wall.
    object("Finish").transform().setPosition({0, 0, 9});
    // The finish line is looked up by name while it is off, so rt.find has to return inactive
    // objects too.
    c.toggle(object("Finish"), true);
    frames(2);
    EXPECT_EQ(eventsOf("triggerEnter").size(), 2u) << "reports again once enabled";
  }
}

TEST_F(ContactsTest, LeavingWhileOverlappingEndsThePairForTheOtherSide) {
  loadCourse();
  auto& mover = component<TestMover>("Runner");
  // The handler runs from inside the enter notification, so the runner stops moving while it still
  // overlaps the trigger and no exit follows by itself.
  component<ContactRecorder>("Runner").react = [&](ContactRecorder&, const std::string& kind, GameObject&) {
    if (kind == "triggerEnter") mover.stopped = true;  // stop inside the finish line
  };
  frames(60);
  ASSERT_TRUE(mover.stopped);
  events.clear();
  object("Finish").setActive(false);
  frames(2);
  // Compared as a whole and unsorted, so a second event, such as an exit told to the finish line
  // itself, would fail the check.
  EXPECT_EQ(events, std::vector<std::string>{"Runner:triggerExit:Finish"})
      << "the inactive side hears nothing, the other is told the overlap ended";
  events.clear();
  // The old pair has ended, so the same overlap counts as a new one and both sides hear an enter
  // again.
  object("Finish").setActive(true);
  frames(2);
  EXPECT_EQ(sorted(events), sorted({"Runner:triggerEnter:Finish", "Finish:triggerEnter:Runner"}));
}

// Covers deferred and immediate destruction, of the handler's own object and of the other one, in
// the middle of a delivery that still has a second side to tell.
TEST_F(ContactsTest, HandlersMayDestroyEitherObject) {
  struct Case {
    const char* name;
    const char* reacting;  // whose handler destroys
    const char* on;        // on which notification
    bool self;             // destroys its own object, else the other one
    bool immediate;
    const char* gone;
  } cases[] = {
      {"finish line destroys itself", "Finish", "triggerEnter", true, false, "Finish"},
      {"finish line destroys itself at once", "Finish", "triggerEnter", true, true, "Finish"},
      {"runner destroys the finish line at once", "Runner", "triggerEnter", false, true, "Finish"},
      {"wall destroys the runner at once", "Wall", "collisionEnter", false, true, "Runner"},
      {"runner destroys itself at once", "Runner", "collisionEnter", true, true, "Runner"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    loadCourse();
    Runtime& r = rt;
    // The case is captured by value and the runtime by reference, so the handler holds no pointer
    // to an object that may be destroyed.
    component<ContactRecorder>(c.reacting).react = [&r, c](ContactRecorder& self, const std::string& kind,
                                                           GameObject& other) {
      if (kind != c.on) return;
      GameObject* victim = c.self ? &self.gameObject() : &other;
      // The victim may own the recorder whose handler is running, so nothing after this call may
      // use self, other or the captures.
      if (c.immediate) r.destroyImmediate(victim);
      else r.destroy(victim);
    };
    frames(150);
    EXPECT_EQ(rt.find(c.gone), nullptr);
    // The course has four colliders and exactly one object with a collider has gone.
    EXPECT_EQ(world().stats().colliders, 3);
    EXPECT_TRUE(eventsOf("collisionExit").empty()) << "a destroyed collider leaves no exit behind";
    if (std::string(c.gone) == "Finish") {
      EXPECT_TRUE(eventsOf("triggerExit").empty());
      EXPECT_EQ(eventsOf("collisionEnter").size(), 2u) << "the run goes on to the wall";
    }
  }
}

TEST_F(ContactsTest, HandlerMayLoadASceneMidDelivery) {
  loadCourse();
  Runtime& r = rt;
  // Both objects get this handler, so the load happens whichever side is told first. The second
  // side must then be skipped, as its object belonged to the scene that was replaced.
  auto load = [&r](ContactRecorder&, const std::string& kind, GameObject&) {
    if (kind == "triggerEnter") {
      EXPECT_TRUE(r.loadSceneFile(fixture("physics/empty.json"), true));
    }
  };
  component<ContactRecorder>("Runner").react = load;
  component<ContactRecorder>("Finish").react = load;
  frames(60);
  EXPECT_EQ(eventsOf("triggerEnter").size(), 1u) << "the other side went with the scene";
  EXPECT_NE(rt.find("Nothing"), nullptr);
  PhysicsStats s = world().stats();
  EXPECT_EQ(s.colliders, 0);
  EXPECT_EQ(s.bodies, 0);
  // Further steps must neither revive the pair that was being delivered nor leave it counted.
  frames(5);
  EXPECT_EQ(world().stats().contactPairs, 0);
}

TEST_F(ContactsTest, SceneLoadEmptiesTheWorldButKeepsSurvivors) {
  loadCourse();
  GameObject& keeper = rt.createObject("Keeper");
  keeper.addComponent<SphereCollider>();
  rt.dontDestroyOnLoad(keeper);
  frames(2);
  // Four colliders from the course and the keeper's sphere; the only body is the runner's.
  EXPECT_EQ(world().stats().colliders, 5);
  EXPECT_EQ(world().stats().bodies, 1);
  ASSERT_TRUE(rt.loadSceneFile(fixture("physics/empty.json")));
  frames(1);
  EXPECT_EQ(world().stats().colliders, 1);
  EXPECT_EQ(world().stats().bodies, 0);
  // The keeper stands at the origin, so a ray straight down must find it. This shows that its
  // collider can still be queried, beyond merely being counted.
  auto hit = world().raycast({0, 5, 0}, {0, -1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider.get(), keeper.getComponent<Collider>());
}

}  // namespace
}  // namespace lifespan::testing
