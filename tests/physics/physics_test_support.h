#pragma once
// Components and a fixture for the physics tests: a recorder of contact notifications
// and a mover that carries an object along like a path follower.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/registry.h"
#include "platform/physics/colliders.h"
#include "platform/physics/collision.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "support/runtime_test.h"

namespace lifespan::testing {

// Every notification as "<object>:<kind>:<other object>", shared by all recorders so
// events of destroyed objects stay readable.
inline std::vector<std::string>* g_contactEvents = nullptr;

class ContactRecorder : public Component {
 public:
  std::vector<Collision> collisions;  // enter notifications, in order
  // Runs after recording; tests use it to destroy things or load scenes mid-delivery.
  std::function<void(ContactRecorder&, const std::string& kind, GameObject& other)> react;

  void onCollisionEnter(const Collision& c) override;
  void onCollisionExit(const Collision& c) override;
  void onTriggerEnter(Collider& other) override;
  void onTriggerExit(Collider& other) override;

 private:
  void note(const std::string& kind, GameObject& other);
};

// Moves its object by `speed` metres per second each frame until it touches an object
// tagged `stopTag`, as the runner stops on a wall.
class TestMover : public Component {
 public:
  Vec3 speed{0, 0, 0};
  std::string stopTag = "Wall";
  bool stopped = false;
  static void bind(ClassBuilder<TestMover>& b) {
    b.field("speed", &TestMover::speed).field("stopTag", &TestMover::stopTag);
  }
  void onCollisionEnter(const Collision& c) override {
    if (c.otherTag == stopTag) stopped = true;
  }

 protected:
  void update() override {
    if (!stopped) transform().translate(speed * runtime().time().deltaTime);
  }
};

class PhysicsTest : public RuntimeTest {
 protected:
  PhysicsTest() { g_contactEvents = &events; }
  ~PhysicsTest() override { g_contactEvents = nullptr; }

  PhysicsWorld& world() { return rt.system<PhysicsWorld>(); }
  GameObject& object(const char* path) {
    GameObject* o = rt.find(path);
    EXPECT_NE(o, nullptr) << path;
    return *o;
  }
  template <class T>
  T& component(const char* path) {
    T* c = object(path).getComponent<T>();
    EXPECT_NE(c, nullptr) << path;
    return *c;
  }
  // Events of one kind, or all of them.
  std::vector<std::string> eventsOf(const std::string& kind = "") const {
    std::vector<std::string> out;
    for (auto& e : events)
      if (kind.empty() || e.find(":" + kind + ":") != std::string::npos) out.push_back(e);
    return out;
  }

  std::vector<std::string> events;
};

inline ::testing::AssertionResult near(const Vec3& actual, const Vec3& expected, float eps) {
  if (approxEqual(actual, expected, eps)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

}  // namespace lifespan::testing
