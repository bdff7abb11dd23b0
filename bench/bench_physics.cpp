// Physics step and query costs on a level-sized course: 300 static walls, 20 trigger
// volumes and a kinematic runner carried along by its transform.
#include <benchmark/benchmark.h>

#include "platform/core/log.h"
#include "platform/core/runtime.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace lifespan {
namespace {

constexpr float kStep = 0.02f;
constexpr float kCourseLength = 300;

// Walls line both sides of a corridor along +z, with a few across it that the runner
// brushes past; trigger gates span the corridor every 15 m.
GameObject& buildCourse(Runtime& rt) {
  GameObject& level = rt.createObject("Level");
  for (int i = 0; i < 300; ++i) {
    GameObject& wall = rt.createObject("Wall", &level.transform());
    wall.setTag("Wall");
    float side = i % 2 ? 1.0f : -1.0f;
    wall.transform().setPosition({side * 2.5f, 0, float(i / 2) * 2});
    wall.addComponent<BoxCollider>()->size = {1, 2, 1.8f};
  }
  for (int i = 0; i < 20; ++i) {
    GameObject& gate = rt.createObject("Gate", &level.transform());
    gate.setTag("FinishLine");
    gate.transform().setPosition({0, 0, float(i) * 15 + 7});
    auto* box = gate.addComponent<BoxCollider>();
    box->size = {4, 2, 0.5f};
    box->isTrigger = true;
  }
  GameObject& runner = rt.createObject("Runner");
  auto* rb = runner.addComponent<Rigidbody>();
  rb->isKinematic = true;
  rb->useGravity = false;
  auto* capsule = runner.addComponent<CapsuleCollider>();
  capsule->radius = 0.3f;
  capsule->height = 1.8f;
  return runner;
}

// One fixed step while the runner moves 6 m/s down the corridor, crossing a gate
// every 2.5 s; it starts over at the end.
void BM_PhysicsStep300Walls(benchmark::State& state) {
  Log::setEcho(false);
  Runtime rt;
  GameObject& runner = buildCourse(rt);
  PhysicsWorld& world = rt.system<PhysicsWorld>();
  world.fixedStep(kStep);
  float z = 0;
  for (auto _ : state) {
    z += 6 * kStep;
    if (z > kCourseLength) z = 0;
    runner.transform().setPosition({0, 0, z});
    world.fixedStep(kStep);
  }
  PhysicsStats s = world.stats();
  state.counters["colliders"] = s.colliders;
  state.counters["awake"] = s.awakeObjects;
}
BENCHMARK(BM_PhysicsStep300Walls);

// A forward probe ray from the runner, as a shape-cast probe would send each frame.
void BM_Raycast300Walls(benchmark::State& state) {
  Log::setEcho(false);
  Runtime rt;
  GameObject& runner = buildCourse(rt);
  PhysicsWorld& world = rt.system<PhysicsWorld>();
  world.fixedStep(kStep);
  float z = 0;
  for (auto _ : state) {
    z = z > kCourseLength ? 0 : z + 0.5f;
    runner.transform().setPosition({0, 0, z});
    benchmark::DoNotOptimize(world.raycast({0.8f, 0, z}, {1, 0, 0.2f}, 10));
  }
}
BENCHMARK(BM_Raycast300Walls);

}  // namespace
}  // namespace lifespan

BENCHMARK_MAIN();
