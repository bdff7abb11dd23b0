// How frame and load costs grow with the size of a scene: the game's level padded with
// static walls off the road, idle mesh objects, and scenes of colliders. Static and
// idle objects should cost nothing per frame. Files go to a temporary data directory.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "bench_support.h"
#include "game/game_manager.h"
#include "platform/core/log.h"
#include "platform/core/runtime.h"
#include "platform/core/scene_file.h"
#include "platform/input/input.h"
#include "platform/store/text_files.h"

namespace lifespan {
namespace {

namespace fs = std::filesystem;
using namespace bench;

nlohmann::json padWall(int i) {
  // Beside the road on both sides, as scenery walls would be.
  float side = i % 2 ? 1.0f : -1.0f;
  return {{"name", "Pad " + std::to_string(i)},
          {"position", {side * (30.0f + float(i % 7)), 0.0f, float(i / 2) * 1.5f}},
          {"components", {{{"type", "MeshRenderer"}, {"mesh", "Box"}}, {{"type", "BoxCollider"}, {"size", {1, 2, 1}}}}}};
}

// The game scene with `walls` static walls added, written to dir; returns its path.
fs::path paddedGame(const fs::path& dir, int walls) {
  std::ifstream in(fs::path(LIFESPAN_ASSETS_DIR) / "scenes/game.json");
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json scene = nlohmann::json::parse(text.str());
  nlohmann::json pads = {{"name", "Padding"}, {"children", nlohmann::json::array()}};
  for (int i = 0; i < walls; ++i) pads["children"].push_back(padWall(i));
  scene["objects"].push_back(pads);
  fs::path file = dir / "padded_game.json";
  std::ofstream(file) << scene.dump();
  return file;
}

void loadPadded(Runtime& rt, const BenchDir& dir, int walls) {
  loadGameScene(rt, dir.path() / "data", paddedGame(dir.path(), walls));
}

// A frame of a run in the padded level; the level restarts untimed when a run ends.
void BM_FrameOfARunWithStaticWalls(benchmark::State& state) {
  Log::setEcho(false);
  BenchDir dir;
  Runtime rt;
  loadPadded(rt, dir, int(state.range(0)));
  measureFramesOfARun(state, rt);
}
BENCHMARK(BM_FrameOfARunWithStaticWalls)->Arg(0)->Arg(300)->Arg(1000)->Arg(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Reloading the padded level and its first frame.
void BM_LevelReloadWithStaticWalls(benchmark::State& state) {
  Log::setEcho(false);
  BenchDir dir;
  Runtime rt;
  loadPadded(rt, dir, int(state.range(0)));
  measureReloads(state, rt);
}
BENCHMARK(BM_LevelReloadWithStaticWalls)->Arg(0)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

std::string sceneOf(int n, bool colliders) {
  nlohmann::json objects = nlohmann::json::array();
  for (int i = 0; i < n; ++i) {
    nlohmann::json components = {{{"type", "MeshRenderer"}, {"mesh", "Box"}}};
    if (colliders) components.push_back({{"type", "BoxCollider"}});
    objects.push_back({{"name", "Box " + std::to_string(i)},
                       {"position", {float(i % 60) * 2.0f, 0.0f, float(i / 60) * 2.0f}},
                       {"components", components}});
  }
  return nlohmann::json{{"scene", "Bench"}, {"objects", objects}}.dump();
}

// A frame of a scene of N objects that only draw: nothing of theirs runs per frame.
void BM_IdleFrameOfMeshObjects(benchmark::State& state) {
  Log::setEcho(false);
  Runtime rt;
  auto r = loadSceneFromText(rt, sceneOf(int(state.range(0)), false), "bench");
  if (!r.ok) state.SkipWithError(r.error.c_str());
  rt.step(kDt);
  for (auto _ : state) rt.step(kDt);
}
BENCHMARK(BM_IdleFrameOfMeshObjects)->Arg(100)->Arg(1000)->Arg(3000);

// Building a scene of N boxes, with or without colliders, and its first frame, which
// is one physics step long so that it always takes the colliders into the physics
// world; torn down untimed. The load and the frame are also reported apart.
void BM_LoadAndFirstFrameOfBoxes(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Log::setEcho(false);
  Runtime rt;
  const float frame = rt.time().fixedDeltaTime;
  const std::string text = sceneOf(int(state.range(0)), state.range(1) != 0);
  double loadSeconds = 0, frameSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto r = loadSceneFromText(rt, text, "bench");
    if (!r.ok) state.SkipWithError(r.error.c_str());
    auto t1 = Clock::now();
    rt.step(frame);
    auto t2 = Clock::now();
    loadSeconds += std::chrono::duration<double>(t1 - t0).count();
    frameSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.PauseTiming();
    for (GameObject* o : std::vector<GameObject*>(rt.roots())) rt.destroyImmediate(o);
    rt.step(frame);
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["load_ms"] = loadSeconds * 1e3 / n;
  state.counters["first_frame_ms"] = frameSeconds * 1e3 / n;
}
BENCHMARK(BM_LoadAndFirstFrameOfBoxes)
    ->ArgsProduct({{300, 1000, 3000}, {0, 1}})
    ->ArgNames({"boxes", "colliders"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lifespan

BENCHMARK_MAIN();
