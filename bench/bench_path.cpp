// Costs of the path library: one pose on a level-sized path, the table build, and a
// frame of followers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/runtime.h"
#include "platform/path/spline_follower.h"
#include "platform/path/spline_path.h"

namespace lifespan {
namespace {

// A winding level path of 50 points, about 500 units long.
std::vector<Vec3> levelPoints() {
  std::vector<Vec3> points;
  for (int i = 0; i < 50; ++i) points.push_back({8.0f * std::sin(float(i) * 0.7f), 0.5f * std::sin(float(i) * 0.3f), 10.0f * float(i)});
  return points;
}

SplinePath& levelPath(Runtime& rt) {
  auto* path = rt.createObject("Level").addComponent<SplinePath>();
  path->setPoints(levelPoints());
  path->rebuild();
  return *path;
}

void BM_Evaluate(benchmark::State& state) {
  Log::setEcho(false);
  Runtime rt;
  SplinePath& path = levelPath(rt);
  double percent = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(path.evaluate(percent));
    percent += 0.618034;  // spread over the whole table
    if (percent > 1) percent -= 1;
  }
  state.counters["table_entries"] = double(path.sampleCount());
}
BENCHMARK(BM_Evaluate);

void BM_RebuildTable(benchmark::State& state) {
  Log::setEcho(false);
  Runtime rt;
  SplinePath& path = levelPath(rt);
  for (auto _ : state) {
    path.rebuild();
    benchmark::DoNotOptimize(path.length());
  }
}
BENCHMARK(BM_RebuildTable);

// A whole frame with N followers running on one path (the frame loop included).
void BM_FrameWithFollowers(benchmark::State& state) {
  Log::setEcho(false);
  Runtime rt;
  SplinePath& path = levelPath(rt);
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) {
    auto* f = rt.createObject("Runner").addComponent<SplineFollower>();
    f->setSpline(&path);
    f->wrapMode = FollowWrapMode::Loop;
    f->followSpeed = 6;
    f->motionOffset = {0.5f, 0.1f};
    f->setPercent(double(i) / n);
    f->setFollow(true);
  }
  rt.step(1.0f / 60);
  for (auto _ : state) rt.step(1.0f / 60);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameWithFollowers)->Arg(100);

}  // namespace
}  // namespace lifespan

BENCHMARK_MAIN();
