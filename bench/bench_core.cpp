// Frame-loop and scene-load costs of the engine core.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/core/scene_file.h"

namespace lifespan {
namespace {

// The smallest useful per-frame work, one multiply and add, so the frame benchmark mostly measures
// the loop around it.
class BenchSpinner : public Component {
 public:
  float angle = 0;
  float speed = 90;
  // The scene text from sceneOfObjects sets these fields by the same names, so renaming one here
  // means changing that text too.
  static void bind(ClassBuilder<BenchSpinner>& b) { b.field("angle", &BenchSpinner::angle).field("speed", &BenchSpinner::speed); }

 protected:
  void update() override { angle += speed * runtime().time().deltaTime; }
};
LIFESPAN_COMPONENT(BenchSpinner)

// One frame with N updating components; the per-update figure is the frame's cost
// divided by N.
void BM_FrameLoopPerComponent(benchmark::State& state) {
  Log::setEcho(false);
  Runtime rt;
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) rt.createObject("Spinner").addComponent<BenchSpinner>();
  rt.step(1.0f / 60);  // starts run in the first frame
  for (auto _ : state) rt.step(1.0f / 60);
  state.SetItemsProcessed(state.iterations() * n);
  // A rate divides the update count by the elapsed time, and inverting it gives seconds per
  // update: 1,000 components in a 10 us frame show as 10n.
  state.counters["ns_per_update"] = benchmark::Counter(
      double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}
BENCHMARK(BM_FrameLoopPerComponent)->Arg(100)->Arg(1000)->Arg(10000);

// Alternates two ways of describing an object so that a load exercises both. Odd ones use the Wall
// template and override its speed of 1 with 2, so i = 9 gives W9 at [2,0,9]; even ones spell out
// their component and a rotation.
std::string sceneOfObjects(int n) {
  std::string s = R"({"scene":"Bench","templates":{"Wall":{"name":"Wall","tag":"Wall","components":[{"type":"BenchSpinner","speed":1}]}},"objects":[)";
  for (int i = 0; i < n; ++i) {
    if (i) s += ",";
    if (i % 2)
      s += R"({"template":"Wall","name":"W)" + std::to_string(i) + R"(","position":[)" + std::to_string(i % 7) +
           ",0," + std::to_string(i) + R"(],"override":{"BenchSpinner.speed":2}})";
    else
      s += R"({"name":"O)" + std::to_string(i) + R"(","position":[0,1,)" + std::to_string(i) +
           R"(],"rotation":[0,45,0],"components":[{"type":"BenchSpinner","angle":3}]})";
  }
  return s + "]}";
}

// Parsing and building a 1,000-object scene, then tearing it down (untimed).
void BM_LoadSceneOf1000Objects(benchmark::State& state) {
  Log::setEcho(false);
  Runtime rt;
  const std::string text = sceneOfObjects(1000);
  for (auto _ : state) {
    auto r = loadSceneFromText(rt, text, "bench");
    if (!r.ok) state.SkipWithError(r.error.c_str());
    state.PauseTiming();
    // Walks a copy of the root list, since destroying roots while iterating the runtime's own list
    // could invalidate the loop. Clearing them keeps each pass loading into an empty scene.
    for (GameObject* o : std::vector<GameObject*>(rt.roots())) rt.destroyImmediate(o);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadSceneOf1000Objects)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lifespan

BENCHMARK_MAIN();
