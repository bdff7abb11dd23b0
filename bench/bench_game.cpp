// Costs of the game scene: one frame of a run, and reloading the level.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "game/game_controlleur.h"
#include "game/game_manager.h"
#include "platform/core/log.h"
#include "platform/core/runtime.h"
#include "platform/input/input.h"
#include "platform/store/text_files.h"

namespace lifespan {
namespace {

constexpr float kDt = 1.0f / 60;

// The game writes its selection files; they go to a directory of the benchmark's own.
class BenchDataDir {
 public:
  BenchDataDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lifespan-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~BenchDataDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void loadGame(Runtime& rt, const BenchDataDir& dir) {
  attachDataDir(rt, dir.path());
  rt.setSceneList({{"Game", std::filesystem::path(LIFESPAN_ASSETS_DIR) / "scenes/game.json"}});
  if (!rt.loadScene(0)) std::abort();  // the benchmark has nothing to measure without it
  rt.flushPendingLoad();
}

// A running level: the runner follows the path, steers and meets walls and pick-ups;
// the scene is reloaded (untimed) whenever a run ends.
void BM_FrameOfARun(benchmark::State& state) {
  Log::setEcho(false);
  BenchDataDir dir;
  Runtime rt;
  loadGame(rt, dir);
  auto start = [&] {
    rt.step(kDt);
    rt.system<Input>().pressPointer({540, 960});
    rt.step(kDt);
  };
  start();
  int frame = 0;
  for (auto _ : state) {
    rt.system<Input>().setDrag((frame++ / 30) % 2 ? 0.05f : -0.05f);
    rt.step(kDt);
    if (GameManager::Instance()->CurrentGameState != GameState::IN_GAME) {
      state.PauseTiming();
      (void)rt.reloadActiveScene();
      rt.flushPendingLoad();
      start();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_FrameOfARun)->Unit(benchmark::kMicrosecond);

// Reloading the game scene, as "next level" and "retry" do, plus its first frame.
void BM_LevelReload(benchmark::State& state) {
  Log::setEcho(false);
  BenchDataDir dir;
  Runtime rt;
  loadGame(rt, dir);
  rt.step(kDt);
  for (auto _ : state) {
    (void)rt.reloadActiveScene();
    rt.flushPendingLoad();
    rt.step(kDt);
  }
}
BENCHMARK(BM_LevelReload)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lifespan

BENCHMARK_MAIN();
