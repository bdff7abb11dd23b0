// Costs of the game scene: one frame of a run, and reloading the level.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_support.h"
#include "platform/core/log.h"
#include "platform/core/runtime.h"

namespace lifespan {
namespace {

using namespace bench;

const std::filesystem::path kGameScene = std::filesystem::path(LIFESPAN_ASSETS_DIR) / "scenes/game.json";

void BM_FrameOfARun(benchmark::State& state) {
  Log::setEcho(false);
  BenchDir dir;
  Runtime rt;
  loadGameScene(rt, dir.path(), kGameScene);
  measureFramesOfARun(state, rt);
}
BENCHMARK(BM_FrameOfARun)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LevelReload(benchmark::State& state) {
  Log::setEcho(false);
  BenchDir dir;
  Runtime rt;
  loadGameScene(rt, dir.path(), kGameScene);
  measureReloads(state, rt);
}
BENCHMARK(BM_LevelReload)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lifespan

BENCHMARK_MAIN();
