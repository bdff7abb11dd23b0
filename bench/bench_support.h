#pragma once
// What the benchmarks share: a temporary directory of their own (nothing is written
// where they are started), loading the game scene, and its timed loops.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "game/game_manager.h"
#include "platform/core/runtime.h"
#include "platform/input/input.h"
#include "platform/store/text_files.h"

namespace lifespan::bench {

constexpr float kDt = 1.0f / 60;

class BenchDir {
 public:
  BenchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lifespan-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Loads sceneFile as the game scene, with its saves in dataDir.
inline void loadGameScene(Runtime& rt, const std::filesystem::path& dataDir, const std::filesystem::path& sceneFile) {
  attachDataDir(rt, dataDir);
  rt.setSceneList({{"Game", sceneFile}});
  if (!rt.loadScene(0)) std::abort();  // the benchmark has nothing to measure without it
  rt.flushPendingLoad();
}

// Frames of a running level: the runner follows the path, steers and meets walls and
// pick-ups. Only the frames are timed (register with UseManualTime()): when a run ends
// the scene is reloaded and the next run started outside the timed region, so neither
// the reload nor the pause and resume of the timer weighs on the figure.
inline void measureFramesOfARun(benchmark::State& state, Runtime& rt) {
  auto start = [&] {
    rt.step(kDt);
    rt.system<Input>().pressPointer({540, 960});
    rt.step(kDt);
  };
  start();
  int frame = 0;
  for (auto _ : state) {
    rt.system<Input>().setDrag((frame++ / 30) % 2 ? 0.05f : -0.05f);
    auto t0 = std::chrono::steady_clock::now();
    rt.step(kDt);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (GameManager::Instance()->CurrentGameState != GameState::IN_GAME) {
      (void)rt.reloadActiveScene();
      rt.flushPendingLoad();
      start();
    }
  }
}

// Reloading the scene, as "next level" and "retry" do, plus its first frame.
inline void measureReloads(benchmark::State& state, Runtime& rt) {
  rt.step(kDt);
  for (auto _ : state) {
    (void)rt.reloadActiveScene();
    rt.flushPendingLoad();
    rt.step(kDt);
  }
}

}  // namespace lifespan::bench
