// The desktop program's rendered frames and its start-up, measured on the program
// itself (it links the renderer; benchmarks do not): it runs under the display in
// DISPLAY (e.g. `xvfb-run -a build/bench_render`) and reports what it measured with
// --frame-stats. Counters are milliseconds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path besideMe(const char* name) { return fs::read_symlink("/proc/self/exe").parent_path() / name; }
fs::path gameBinary() { return besideMe("lifespan"); }

struct Run {
  int status = -1;
  std::string out;
  double cpuSeconds = 0;  // user + system time of the child, every thread
  double wallSeconds = 0;
  long long startNs = 0;  // steady clock just before the fork
};

// Runs the game with `args` on a data directory of its own, or on `dataDir` when given
// (which stays); with `program`, that program with `args` alone.
Run run(const std::vector<std::string>& args, const std::string& input, const fs::path& program = {},
        const fs::path& dataDir = {}) {
  fs::path dir = fs::temp_directory_path() / ("lifespan-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "in") << input;
  std::vector<std::string> all = {gameBinary().string(), "--data-dir", (dataDir.empty() ? dir / "data" : dataDir).string()};
  if (!program.empty()) all = {program.string()};
  all.insert(all.end(), args.begin(), args.end());
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int in = open((dir / "in").c_str(), O_RDONLY), out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int null = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  Run r;
  r.startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count();
  r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.cpuSeconds = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  std::stringstream ss;
  ss << std::ifstream(dir / "out").rdbuf();
  r.out = ss.str();
  fs::remove_all(dir);
  return r;
}

// "frame stats: N frames at WxH, mean CPU per frame: step A ms, scene walk B ms, draw
// submission C ms, present D ms; first frame E ms after launch; after the first W
// frames, F allocated (G heap allocations)"
constexpr int kStats = 8;
bool parseStats(const std::string& out, double v[kStats]) {
  static const std::regex re(
      R"(frame stats: (\d+) frames at \d+x\d+, mean CPU per frame: step ([\d.]+) ms, scene walk ([\d.]+) ms, draw submission ([\d.]+) ms, present ([\d.]+) ms; first frame ([\d.]+) ms after launch; after the first \d+ frames, (\d+) allocated \((\d+) heap allocations\))");
  std::smatch m;
  if (!std::regex_search(out, m, re)) return false;
  for (int i = 0; i < kStats; ++i) v[i] = std::stod(m[i + 1]);
  return true;
}

bool haveDisplay(benchmark::State& state) {
  if (std::getenv("DISPLAY")) return true;
  state.SkipWithError("no DISPLAY: run under xvfb-run -a");
  return false;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A run of level 1 at 540x960: tap, then 600 frames of the run (it takes about 630)
// steered around the walls by the driver's bot, at a fixed frame time,
// at the stored quality level given (1 low, 2 medium, 3 high, the default). The
// process CPU per frame is that of the run's frames alone: the same start, load and
// first frames are run once more on their own and taken off, since start-up has its
// own benchmark and would otherwise be spread over the frames.
void BM_RenderedRunFrame(benchmark::State& state) {
  if (!haveDisplay(state)) return;
  const int frames = 600;
  std::string start = "{\"do\":\"store_set\",\"key\":\"UserConfig_QualityLevel\",\"value\":" +
                      std::to_string(state.range(0)) + "}\n{\"do\":\"load\",\"scene\":\"Game\"}\n" +
                      "{\"do\":\"frames\",\"n\":10}\n{\"do\":\"frames\",\"n\":1,\"press\":true,\"autopilot\":true}\n";
  std::string script = start;
  for (int i = 0; i < frames / 20; ++i) script += "{\"do\":\"frames\",\"n\":20,\"autopilot\":true}\n";
  // Still running at the end: frames of a screen after a lost run would be measured
  // for a run's.
  script += "{\"do\":\"get\",\"path\":\"GameController\",\"component\":\"GameManager\",\"field\":\"CurrentGameState\"}\n";
  const std::vector<std::string> args = {"--script", "-", "--dt", "0.0166667", "--frame-stats"};
  double v[kStats] = {}, w[kStats] = {};
  std::vector<double> cpus, cpusWhole;
  for (auto _ : state) {
    Run whole = run(args, script), alone = run(args, start);
    if (whole.status != 0 || alone.status != 0 || !parseStats(whole.out, v) || !parseStats(alone.out, w) ||
        v[0] <= w[0]) {
      state.SkipWithError("the game did not report its frames");
      return;
    }
    if (whole.out.find("\"value\":\"IN_GAME\"") == std::string::npos) {
      state.SkipWithError("the run did not last its frames");
      return;
    }
    cpus.push_back((whole.cpuSeconds - alone.cpuSeconds) * 1000 / (v[0] - w[0]));
    cpusWhole.push_back(whole.cpuSeconds * 1000 / v[0]);
    state.SetIterationTime((v[1] + v[2] + v[3] + v[4]) / 1000);
  }
  state.counters["step_ms"] = v[1];
  state.counters["scene_walk_ms"] = v[2];
  state.counters["submission_ms"] = v[3];
  state.counters["present_ms"] = v[4];
  state.counters["walk+submit_ms"] = v[2] + v[3];
  // The median of the runs: a shared machine's speed changes from one run to the next.
  state.counters["process_cpu_ms_per_frame"] = median(cpus);
  // The same with the start-up spread over the frames, as this benchmark gave before.
  state.counters["with_startup_cpu_ms"] = median(cpusWhole);
  // Frames after the warm-up that allocated at all: only those with events in them.
  state.counters["frames_allocating"] = v[6];
  state.counters["allocations"] = v[7];
}
BENCHMARK(BM_RenderedRunFrame)->ArgName("quality")->Arg(3)->Arg(2)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// From exec to the first frame on screen, as the program measures it.
void BM_StartupToFirstFrame(benchmark::State& state) {
  if (!haveDisplay(state)) return;
  fs::path shot = fs::temp_directory_path() / ("lifespan-bench-shot-" + std::to_string(getpid()) + ".png");
  double v[kStats] = {};
  for (auto _ : state) {
    Run r = run({"--screenshot", shot.string(), "--frames", "1", "--frame-stats"}, "");
    if (r.status != 0 || !parseStats(r.out, v)) {
      state.SkipWithError("the game did not report its first frame");
      return;
    }
    state.SetIterationTime(v[5] / 1000);
  }
  std::error_code ec;
  fs::remove(shot, ec);
  state.counters["first_frame_ms"] = v[5];
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Milliseconds from the fork to the first frame on screen, as the child's "presented at"
// line tells; negative when it printed none.
double launchToPresented(const Run& r) {
  static const std::regex re(R"(presented at (\d+))");
  std::smatch m;
  if (r.status != 0 || !std::regex_search(r.out, m, re)) return -1;
  return double(std::stoll(m[1]) - r.startNs) / 1e6;
}

// Exec to first presented frame: the game as a player launches it again (on the data
// directory an earlier launch made), the game launched for the first time (a new data
// directory each time), the game taking a screenshot of that frame (read before the
// swap, saved after it), and the bare SDL2 + GL program built beside it, in turns.
void BM_StartupAgainstBareWindow(benchmark::State& state) {
  if (!haveDisplay(state)) return;
  constexpr int kLaunches = 9;
  const std::string tag = std::to_string(getpid());
  fs::path shot = fs::temp_directory_path() / ("lifespan-bench-shot-" + tag + ".png");
  const fs::path kept = fs::temp_directory_path() / ("lifespan-bench-kept-" + tag);
  struct Gone {
    const fs::path& dir;
    ~Gone() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } gone{kept};
  std::vector<double> game, first, withShot, bare;
  const std::vector<std::string> plain = {"--frames", "1", "--frame-stats"};
  if (launchToPresented(run(plain, "", {}, kept)) < 0) {  // the launch that makes the data directory
    state.SkipWithError("the game did not report its first frame");
    return;
  }
  for (auto _ : state) {
    // Each launch waits a moment after the last ended: the X server is still closing
    // that window for some milliseconds, and whichever program came next paid for it.
    auto settled = [](auto launch) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      return launch();
    };
    for (int i = 0; i < kLaunches; ++i) {
      double g = settled([&] { return launchToPresented(run(plain, "", {}, kept)); });
      double f = settled([&] { return launchToPresented(run(plain, "")); });
      double s = settled(
          [&] { return launchToPresented(run({"--screenshot", shot.string(), "--frames", "1", "--frame-stats"}, "")); });
      double b = settled([&] { return launchToPresented(run({}, "", besideMe("bare_window"))); });
      if (g < 0 || f < 0 || s < 0 || b < 0) {
        state.SkipWithError("a program did not report its first frame");
        return;
      }
      game.push_back(g);
      first.push_back(f);
      withShot.push_back(s);
      bare.push_back(b);
    }
    state.SetIterationTime(median(game) / 1000);
  }
  std::error_code ec;
  fs::remove(shot, ec);
  state.counters["game_ms"] = median(game);
  state.counters["bare_ms"] = median(bare);
  state.counters["ratio"] = median(game) / median(bare);
  state.counters["first_launch_ms"] = median(first);
  state.counters["first_launch_ratio"] = median(first) / median(bare);
  state.counters["screenshot_ms"] = median(withShot);
  state.counters["screenshot_ratio"] = median(withShot) / median(bare);
}
BENCHMARK(BM_StartupAgainstBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
