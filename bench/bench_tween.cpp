// Frame cost of the tween engine with many tweens running at once.
#include <benchmark/benchmark.h>

#include "platform/core/log.h"
#include "platform/core/runtime.h"
#include "platform/tween/tween.h"

namespace lifespan {
namespace {

class BenchFade : public Component, public AlphaTarget {
 public:
  float value = 1;
  float alpha() const override { return value; }
  void setAlpha(float a) override { value = a; }
};

// A quarter each of moves, scales, values with an update callback and fades, each on
// its own object, looping without end so every frame steps all of them.
void startMix(Runtime& rt, Tweens& tw, int n, float& sink) {
  for (int i = 0; i < n; ++i) {
    GameObject& o = rt.createObject("Tweened");
    const float seconds = 0.5f + 0.001f * float(i);
    switch (i % 4) {
      case 0: tw.move(o, {float(i), 2, 3}, seconds).pingPong(); break;
      case 1: tw.scale(o, 2.0f, seconds).ease(Ease::OutBack).pingPong(); break;
      case 2: tw.value(o, 0, 1, seconds).ease(Ease::InOutSine).pingPong().onUpdate([&sink](float v) { sink += v; }); break;
      default: tw.alpha(*o.addComponent<BenchFade>(), 0, seconds).pingPong(); break;
    }
  }
}

// One whole frame of the runtime; the engine's own share is small with no components
// updating, so this is close to the tweens' cost.
void BM_TweenFrame(benchmark::State& state) {
  Log::setEcho(false);
  Runtime rt;
  Tweens& tw = rt.system<Tweens>();
  float sink = 0;
  startMix(rt, tw, int(state.range(0)), sink);
  rt.step(1.0f / 60);  // first steps read the start values
  for (auto _ : state) rt.step(1.0f / 60);
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TweenFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Making and cancelling a tween, as a panel does on every show and hide.
void BM_TweenStartAndCancel(benchmark::State& state) {
  Log::setEcho(false);
  Runtime rt;
  Tweens& tw = rt.system<Tweens>();
  GameObject& o = rt.createObject("Panel");
  for (auto _ : state) {
    int id = tw.scale(o, 1.0f, 0.3f).ease(Ease::OutBack).id();
    tw.cancel(id);
    if ((id & 1023) == 0) rt.step(1.0f / 60);  // lets the cancelled ones be swept
  }
}
BENCHMARK(BM_TweenStartAndCancel);

}  // namespace
}  // namespace lifespan

BENCHMARK_MAIN();
