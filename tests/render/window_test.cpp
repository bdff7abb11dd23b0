// The desktop program in a real window on a private X server: what it draws, and how
// a click and a mouse drag reach the game. Skipped where no X server can be had.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

// The image reader's code comes with the renderer's stb sources, which the tests build.
#if __has_include(<stb_image.h>)
#include <stb_image.h>
#else
#include <stb/stb_image.h>
#include "platform/core/registry.h"
#endif

namespace lifespan {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "";
  for (size_t start = 0; start <= p.size();) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    fs::path candidate = fs::path(p.substr(start, end - start)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::array<int, 3> at(int x, int y) const {
    const uint8_t* p = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {p[0], p[1], p[2]};
  }
};

Picture readPng(const fs::path& file) {
  Picture pic;
  int n = 0;
  unsigned char* data = stbi_load(file.c_str(), &pic.width, &pic.height, &n, 3);
  if (data) pic.rgb.assign(data, data + size_t(pic.width) * size_t(pic.height) * 3);
  stbi_image_free(data);
  return pic;
}

int distance(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// A running child with its standard input and output as pipes.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
        const fs::path& errFile) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
      for (int fd : {in[0], in[1], out[0], out[1], err}) close(fd);
      for (auto& [k, v] : env) v.empty() ? unsetenv(k.c_str()) : setenv(k.c_str(), v.c_str(), 1);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Child() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  bool started() const { return pid_ > 0; }

  // Sends one line and returns the answer line, or "" when none comes in time.
  std::string ask(const std::string& line, int timeoutMs = 20000) {
    std::string l = line + "\n";
    if (write(in_, l.data(), l.size()) != ssize_t(l.size())) return {};
    return readLine(timeoutMs);
  }
  Json askJson(const std::string& line) {
    Json j = Json::parse(ask(line), nullptr, false);
    return j.is_discarded() ? Json() : j;
  }

  // Closes the input and waits for the exit code (-1 when it did not exit in time).
  int finish(int timeoutMs = 20000) {
    close(in_);
    in_ = -1;
    for (int waited = 0; waited < timeoutMs; waited += 20) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  // Asks the program to end as a closed window does (SIGTERM) and waits for its exit
  // code (-1 when it did not exit in time).
  int terminate(int timeoutMs = 20000) {
    kill(pid_, SIGTERM);
    return finish(timeoutMs);
  }

  // The next line the program writes, or "" when none comes in time.
  std::string readLine(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
      if (size_t nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string l = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return l;
      }
      int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
      if (left <= 0) return {};
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) return {};
      char chunk[4096];
      ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return {};
      buffer_.append(chunk, size_t(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lifespan-window-XXXXXX";
    dir_ = mkdtemp(tmpl);
    // A private server, so a test never draws on a developer's desktop or moves
    // their pointer; an existing display serves only when there is no Xvfb.
    if (onPath("Xvfb")) {
      startXvfb();
      if (display_.empty()) GTEST_SKIP() << "Xvfb did not start";
    } else if (const char* d = std::getenv("DISPLAY"); d && *d) {
      display_ = d;
      shared_ = true;
    } else {
      GTEST_SKIP() << "no X server: neither Xvfb nor DISPLAY";
    }
  }
  void TearDown() override {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void startXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    for (int i = 0; i < 100 && poll(&p, 1, 15000) > 0; ++i) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }

  std::vector<std::pair<std::string, std::string>> env(bool gles = false) const {
    // Mesa's and X's own allocations outlive the process by design; the sanitizer's
    // leak report is for the game's code, which the headless suites cover.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    // The programs the game keeps between launches stay in the test's directory.
    return {{"DISPLAY", display_}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""},
            {"LIFESPAN_GLES", gles ? "1" : ""}, {"ASAN_OPTIONS", asan + (asan.empty() ? "" : ":") + "detect_leaks=0"},
            {"XDG_CACHE_HOME", (dir_ / "cache").string()}};
  }

  // Runs a command of the X tools against the test's server; its output.
  std::string x(const std::string& command) const {
    std::string full = "DISPLAY=" + display_ + " " + command + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(full.c_str(), "r"), pclose);
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p.get())) out += buf;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

  fs::path dir_;
  std::string display_;
  bool shared_ = false;
  pid_t xvfb_ = -1;
};

// Where things stand on the 540x960 title screen of level 1: the runner waits at the
// start of the road with the camera rig behind and above it, so it shows in the
// middle, about a third of the way up; the road fills the bottom; the title label
// sits 500 canvas units (250 pixels) above the centre.
struct Region {
  int x0, y0, x1, y1;  // pixels, y down as in the picture
};
constexpr Region kRoad{200, 880, 340, 950};
constexpr Region kRunner{245, 615, 295, 695};
constexpr Region kTitle{140, 195, 400, 265};
constexpr Region kSky{20, 20, 120, 80};

TEST_F(WindowTest, TheTitleScreenShowsTheRoadTheRunnerAndTheTitle) {
  for (bool gles : {false, true}) {
    SCOPED_TRACE(gles ? "OpenGL ES 3.0" : "OpenGL 3.3 core");
    const fs::path shot = dir_ / (gles ? "title-es.png" : "title.png");
    Child game({LIFESPAN_BINARY, "--screenshot", shot.string(), "--frames", "30", "--data-dir", (dir_ / "data").string()},
               env(gles), dir_ / "stderr");
    ASSERT_TRUE(game.started());
    ASSERT_EQ(game.finish(60000), 0) << "see " << (dir_ / "stderr");
    Picture pic = readPng(shot);
    ASSERT_EQ(pic.width, 540);
    ASSERT_EQ(pic.height, 960);

    // The road: one even colour of the road material's hue (brown-grey, theme 1's
    // #6b5a4a lit), and not the sky's.
    auto road = pic.at((kRoad.x0 + kRoad.x1) / 2, (kRoad.y0 + kRoad.y1) / 2);
    for (int y = kRoad.y0; y < kRoad.y1; y += 7)
      for (int x = kRoad.x0; x < kRoad.x1; x += 7) EXPECT_LT(distance(pic.at(x, y), road), 12) << x << "," << y;
    EXPECT_GT(road[0], road[1]);
    EXPECT_GT(road[1], road[2]);
    EXPECT_LT(road[0] - road[2], 80) << "the road is a muted colour";
    EXPECT_GT(distance(pic.at(kSky.x0, kSky.y0), road), 60);

    // The runner: a figure of other colours standing on that road.
    int figure = 0;
    for (int y = kRunner.y0; y < kRunner.y1; ++y)
      for (int x = kRunner.x0; x < kRunner.x1; ++x) figure += distance(pic.at(x, y), road) > 60;
    EXPECT_GT(figure, 150) << "no runner where it must stand";

    // The title: white glyphs over the sky, with sky between them.
    int white = 0, other = 0;
    for (int y = kTitle.y0; y < kTitle.y1; ++y)
      for (int x = kTitle.x0; x < kTitle.x1; ++x) {
        auto c = pic.at(x, y);
        (c[0] > 235 && c[1] > 235 && c[2] > 235 ? white : other)++;
      }
    EXPECT_GT(white, 1500) << "no title text";
    EXPECT_GT(other, white) << "a white block, not text";
  }
}

TEST_F(WindowTest, SteadyFramesAllocateNothing) {
  // The title screen animates (the runner's idle pose, the prompt) but nothing happens
  // once the ads have loaded, which they do within the warm-up here.
  auto e = env();
  e.push_back({"LIFESPAN_AD_FAULTS", R"({"loadSeconds": 0.25})"});
  Child game({LIFESPAN_BINARY, "--screenshot", (dir_ / "idle.png").string(), "--frames", "150", "--frame-stats",
              "--data-dir", (dir_ / "data").string()},
             e, dir_ / "stderr");
  ASSERT_TRUE(game.started());
  const std::string stats = game.readLine(60000);
  ASSERT_EQ(game.finish(60000), 0) << "see " << (dir_ / "stderr");
  EXPECT_NE(stats.find("after the first 60 frames, 0 allocated (0 heap allocations)"), std::string::npos) << stats;
}

TEST_F(WindowTest, TheScreensAreDrawnAsLaidOut) {
  // Canvas units are pixels here; y runs up from the bottom, the picture's rows down.
  const std::string fixture = std::string(LIFESPAN_TEST_FIXTURES) + "/render/screens.json";
  const fs::path shot = dir_ / "screens.png", pressed = dir_ / "pressed.png";
  Child game({LIFESPAN_BINARY, "--scene", fixture, "--script", "-", "--dt", "0.0166667", "--data-dir",
              (dir_ / "data").string()},
             env(), dir_ / "stderr");
  ASSERT_TRUE(game.started());
  game.ask(R"({"do":"frames","n":2})");
  EXPECT_EQ(game.askJson(R"({"do":"screenshot","file":")" + shot.string() + R"("})").value("ok", false), true);
  game.ask(R"({"do":"click","path":"Canvas/Button"})");
  EXPECT_EQ(game.askJson(R"({"do":"screenshot","file":")" + pressed.string() + R"("})").value("ok", false), true);
  game.ask(R"({"do":"quit"})");
  ASSERT_EQ(game.finish(), 0);

  Picture pic = readPng(shot);
  ASSERT_EQ(pic.width, 540);
  const int H = pic.height;
  auto px = [&](int x, int y) { return pic.at(x, H - 1 - y); };
  struct Probe {
    const char* what;
    int x, y;
    std::array<int, 3> rgb;
  };
  const Probe probes[] = {
      {"filled half of the bar", 70, 820, {255, 0, 0}},
      {"empty half of the bar", 170, 820, {26, 26, 26}},
      {"white at half opacity", 120, 720, {140, 140, 140}},
      {"radial fill: the first quarter clockwise from the top", 450, 750, {0, 255, 0}},
      {"radial fill: the last quarter is empty", 350, 750, {26, 26, 26}},
      {"anchored to the top right corner", 540 - 25, H - 25, {0, 0, 255}},
      {"a button at rest", 120, 440, {255, 255, 255}},
      // Two models in screen elements, the second over the first and smaller (so farther
      // from its view): the second shows whole, its own depth not tested against the first's.
      {"the first model", 45, 545, {255, 0, 0}},
      {"the second model, over the first", 100, 545, {0, 255, 0}},
  };
  for (const Probe& p : probes) EXPECT_LT(distance(px(p.x, p.y), p.rgb), 12) << p.what;

  // A translucent button shows every pixel covered twice or left out: its face and its
  // edge blend to one shade each, over and beside each other, and nothing else.
  std::set<std::array<int, 3>> shades;
  for (int y = 396; y < 484; ++y)
    for (int x = 296; x < 504; ++x) shades.insert(px(x, y));
  EXPECT_LE(shades.size(), 4u) << "the background, the face, the edge and both together";
  for (int y : {440, 477})
    for (int x = 320; x < 480; ++x) ASSERT_EQ(px(x, y), px(400, y)) << "a seam across the face at " << x << "," << y;

  Picture after = readPng(pressed);
  ASSERT_EQ(after.width, 540);
  EXPECT_LT(distance(after.at(120, H - 1 - 440), {255, 128, 0}), 12) << "a pressed button takes its pressed colour";

  // The label: crisp white glyphs (fully covered pixels) inside its rectangle only.
  int white = 0, outside = 0;
  for (int y = 150; y < 350; ++y)
    for (int x = 0; x < 400; ++x) {
      auto c = px(x, y);
      bool w = c[0] > 250 && c[1] > 250 && c[2] > 250;
      bool inRect = x >= 20 && x < 320 && y >= 200 && y < 300;
      (inRect ? white : outside) += w;
    }
  EXPECT_GT(white, 400) << "no text, or blurred text";
  EXPECT_EQ(outside, 0) << "text outside its rectangle";

  // Two labels of one size with a panel between them: the first hidden under the
  // panel, the second over it, however the draws are grouped.
  int under = 0, over = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 540; ++x) {
      auto c = px(x, y);
      under += c[0] > 250 && c[1] > 250 && c[2] > 250;
      over += c[0] > 250 && c[1] > 250 && c[2] < 5;
    }
  EXPECT_EQ(under, 0) << "the label under the panel shows";
  EXPECT_GT(over, 400) << "the label over the panel is hidden";

  // A plate with nothing under it is painted ahead of the screens rather than drawn:
  // exactly its colour, edge to edge, and the caption drawn after it still over it.
  int caption = 0, plate = 0, off = 0;
  for (int y = 190; y < 310; ++y)
    for (int x = 330; x < 530; ++x) {
      auto c = px(x, y);
      const bool inside = x >= 340 && x < 520 && y >= 200 && y < 300;
      if (!inside) off += c == std::array<int, 3>{128, 64, 32};
      else if (c == std::array<int, 3>{128, 64, 32}) ++plate;
      else caption += c[0] > 250 && c[1] > 250 && c[2] < 5;
    }
  EXPECT_EQ(off, 0) << "the plate's colour outside it";
  EXPECT_GT(plate, 180 * 100 / 2) << "the plate is not its colour";
  EXPECT_GT(caption, 200) << "the caption over the plate is hidden";
  for (auto [x, y] : {std::pair{340, 200}, {519, 200}, {340, 299}, {519, 299}})
    EXPECT_EQ(px(x, y), (std::array<int, 3>{128, 64, 32})) << "the plate's corner " << x << "," << y;
}

TEST_F(WindowTest, AClickStartsTheRunAndAMouseDragSteers) {
  if (shared_ || !onPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  Child game({LIFESPAN_BINARY, "--script", "-", "--data-dir", (dir_ / "data").string()}, env(), dir_ / "stderr");
  ASSERT_TRUE(game.started());
  ASSERT_EQ(game.askJson(R"({"do":"frames","n":3})").value("ok", false), true) << "the window did not come up";
  std::string window = x("xdotool search --sync --name '^Lifespan$'");
  ASSERT_FALSE(window.empty());
  const std::string inGame = R"({"do":"get","path":"GameController","component":"GameManager","field":"InGame"})";
  EXPECT_EQ(game.askJson(inGame)["value"], false);

  x("xdotool mousemove --window " + window + " 270 600 click 1");
  game.ask(R"({"do":"frames","n":3})");
  EXPECT_EQ(game.askJson(inGame)["value"], true) << "the click did not start the run";

  // A drag of about a quarter of the width to the right.
  x("xdotool mousemove --window " + window + " 200 700 mousedown 1 sleep 0.05 mousemove --window " + window +
    " 260 700 sleep 0.05 mousemove --window " + window + " 330 700 sleep 0.05 mouseup 1");
  game.ask(R"({"do":"frames","n":3})");
  Json offset = game.askJson(R"({"do":"get","path":"Runner","component":"PlayerControlleur","field":"offsetX"})");
  ASSERT_TRUE(offset["value"].is_number()) << offset.dump();
  EXPECT_GT(offset["value"].get<double>(), 0.5) << "the drag did not move the runner right";
  EXPECT_EQ(game.ask(R"({"do":"quit"})"), R"({"ok":true})");
  EXPECT_EQ(game.finish(), 0);
}

// Events reach the window when the server delivers them, and a busy machine may take
// a while: each outcome is waited for over frames.
bool waitOverFrames(Child& game, const std::function<bool()>& done) {
  for (int i = 0; i < 40; ++i) {
    if (done()) return true;
    game.ask(R"({"do":"frames","n":5})");
  }
  return done();
}

// The centre of an on-screen element in window points (y down), from its screenRect.
std::pair<int, int> centreOf(Child& game, const std::string& path) {
  Json r = game.askJson(R"({"do":"get","path":")" + path + R"(","component":"RectTransform","field":"screenRect"})");
  if (!r["value"].is_array() || r["value"].size() != 4) return {-1, -1};
  auto v = r["value"];
  return {int(v[0].get<double>() + v[2].get<double>() / 2), 960 - int(v[1].get<double>() + v[3].get<double>() / 2)};
}

TEST_F(WindowTest, ARewardedAdWatchedToTheEndWithRealClicksGivesAHundredCoinsAndTheBannerLiftsTheScreens) {
  if (shared_ || !onPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  Child game({LIFESPAN_BINARY, "--script", "-", "--data-dir", (dir_ / "data").string()}, env(), dir_ / "stderr");
  ASSERT_TRUE(game.started());
  ASSERT_EQ(game.askJson(R"({"do":"frames","n":90})").value("ok", false), true) << "the window did not come up";
  std::string window = x("xdotool search --sync --name '^Lifespan$'");
  ASSERT_FALSE(window.empty());

  // The banner: a light strip along the bottom, and the screens' area above it.
  const fs::path banner = dir_ / "banner.png";
  ASSERT_EQ(game.askJson(R"({"do":"screenshot","file":")" + banner.string() + R"("})").value("ok", false), true);
  Picture pic = readPng(banner);
  ASSERT_EQ(pic.height, 960);
  for (int px : {20, 270, 520}) EXPECT_LT(distance(pic.at(px, 960 - 30), {244, 244, 244}), 30) << px;
  EXPECT_GT(distance(pic.at(270, 960 - 130), {244, 244, 244}), 60) << "the strip is 100 pixels high";
  Json area = game.askJson(R"({"do":"get","path":"Canvas/Screen","component":"RectTransform","field":"anchorMin"})");
  EXPECT_GT(area["value"][1].get<double>(), 0.05) << "the screens are lifted above the banner";

  // A run started by a click and won, then the success screen's rewarded button,
  // clicked. The runner is put just before the finish and runs in, so the run ends
  // there: a busy machine's long frames cannot carry it into a wall first.
  const std::string inGame = R"({"do":"get","path":"GameController","component":"GameManager","field":"InGame"})";
  x("xdotool mousemove --window " + window + " 270 450 click 1");
  ASSERT_TRUE(waitOverFrames(game, [&] { return game.askJson(inGame)["value"] == true; }));
  for (const char* path : {"Runner", "CameraRig"})
    game.ask(std::string(R"({"do":"invoke","path":")") + path +
             R"(","component":"SplineFollower","method":"SetPercent","arg":0.93})");
  ASSERT_TRUE(waitOverFrames(game, [&] {
    return game.askJson(R"({"do":"object","path":"Canvas/Screen/LevelSuccess"})").value("activeSelf", false);
  })) << "no level-success screen";
  // The screen slides in: click once the button has come to rest.
  const std::string button = "Canvas/Screen/LevelSuccess/FreeCoinsButton";
  std::pair<int, int> at{-1, -1};
  ASSERT_TRUE(waitOverFrames(game, [&] {
    auto before = centreOf(game, button);
    game.ask(R"({"do":"frames","n":5})");
    at = centreOf(game, button);
    return at.first >= 0 && at == before;
  }));
  x("xdotool mousemove --window " + window + " " + std::to_string(at.first) + " " + std::to_string(at.second) +
    " click 1");
  const auto card = [&] { return game.askJson(R"({"do":"ads"})")["kit"]["card"]; };
  ASSERT_TRUE(waitOverFrames(game, [&] { return card().is_object(); })) << game.ask(R"({"do":"ads"})");
  EXPECT_EQ(card()["kind"], "rewarded");

  // Watched to the end: the reward, then the close button, clicked. Frames take real
  // time here; the count-down runs five seconds of it.
  bool earned = false;
  for (int i = 0; i < 40 && !earned; ++i) {
    game.ask(R"({"do":"frames","n":30})");
    earned = card().value("rewardEarned", false);
  }
  ASSERT_TRUE(earned);
  EXPECT_TRUE(waitOverFrames(game, [&] { return game.askJson(R"({"do":"store","key":"TotalCoinKey"})")["value"] == 100; }))
      << game.ask(R"({"do":"ads"})");
  auto [cx, cy] = centreOf(game, "AdKit/Cards/Rewarded/Close");
  x("xdotool mousemove --window " + window + " " + std::to_string(cx) + " " + std::to_string(cy) + " click 1");
  EXPECT_TRUE(waitOverFrames(game, [&] { return card().is_null(); }));
  EXPECT_EQ(game.askJson(R"({"do":"get","path":"Canvas/Screen/Coins/Amount","component":"Text","field":"text"})")["value"],
            "100");
  EXPECT_EQ(game.ask(R"({"do":"quit"})"), R"({"ok":true})");
  EXPECT_EQ(game.finish(), 0);
}

TEST_F(WindowTest, TheFinishShowsTheSuccessScreenWhoseNextButtonLeadsThroughTheGiftToTheNextLevel) {
  if (shared_ || !onPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  Child game({LIFESPAN_BINARY, "--script", "-", "--data-dir", (dir_ / "data").string()}, env(), dir_ / "stderr");
  ASSERT_TRUE(game.started());
  ASSERT_EQ(game.askJson(R"({"do":"frames","n":5})").value("ok", false), true) << "the window did not come up";
  game.ask(R"({"do":"frames","n":3,"press":true})");
  ASSERT_EQ(game.askJson(R"({"do":"get","path":"GameController","component":"GameManager","field":"InGame"})")["value"],
            true);
  // Put the runner and its camera just before the finish line and let it run in.
  for (const char* path : {"Runner", "CameraRig"})
    game.ask(std::string(R"({"do":"invoke","path":")") + path +
             R"(","component":"SplineFollower","method":"SetPercent","arg":0.93})");
  const std::string success = R"({"do":"object","path":"Canvas/Screen/LevelSuccess"})";
  bool shown = false;
  for (int i = 0; i < 40 && !shown; ++i) {
    game.ask(R"({"do":"frames","n":10})");
    shown = game.askJson(success).value("activeSelf", false);
  }
  ASSERT_TRUE(shown) << "no level-success screen";
  EXPECT_EQ(game.askJson(R"({"do":"store","key":"LM_CurrentLevel"})")["value"], 2);
  game.ask(R"({"do":"frames","n":60})");  // the panel's entrance

  // The next button: anchored at 20% of the screens' area, which the banner lifts.
  std::string window = x("xdotool search --sync --name '^Lifespan$'");
  ASSERT_FALSE(window.empty());
  auto [nx, ny] = centreOf(game, "Canvas/Screen/LevelSuccess/NextButton");
  ASSERT_GE(nx, 0);
  x("xdotool mousemove --window " + window + " " + std::to_string(nx) + " " + std::to_string(ny) + " click 1");
  // The mystery gift's gauge fills, then its Continue button pops in.
  game.ask(R"({"do":"frames","n":120})");
  ASSERT_EQ(game.askJson(R"({"do":"object","path":"Canvas/Screen/Mystery"})").value("activeSelf", false), true);
  auto [cx, cy] = centreOf(game, "Canvas/Screen/Mystery/Continue");
  ASSERT_GE(cx, 0);
  x("xdotool mousemove --window " + window + " " + std::to_string(cx) + " " + std::to_string(cy) + " click 1");
  game.ask(R"({"do":"frames","n":5})");
  EXPECT_EQ(game.askJson(R"({"do":"object","path":"Levels/Level02"})").value("activeSelf", false), true)
      << "the next level is not the one shown";
  EXPECT_EQ(game.askJson(success).value("activeSelf", true), false);
  EXPECT_EQ(game.askJson(R"({"do":"object","path":"Canvas/Screen/Title"})").value("activeSelf", false), true);
  game.ask(R"({"do":"quit"})");
  EXPECT_EQ(game.finish(), 0);
}

TEST_F(WindowTest, AChestTappedWithARealClickPaysItsCoins) {
  if (shared_ || !onPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  Child game({LIFESPAN_BINARY, "--script", "-", "--data-dir", (dir_ / "data").string()}, env(), dir_ / "stderr");
  ASSERT_TRUE(game.started());
  ASSERT_EQ(game.askJson(R"({"do":"store_set","key":"CurrentTreasureKeyNumber","value":3})").value("ok", false), true);
  ASSERT_EQ(game.askJson(R"({"do":"store_set","key":"TotalCoinKey","value":0})").value("ok", false), true);
  game.ask(R"({"do":"load","scene":"Game"})");
  ASSERT_EQ(game.askJson(R"({"do":"frames","n":5})").value("ok", false), true) << "the window did not come up";
  game.ask(R"({"do":"frames","n":2,"key":"P"})");  // the developer key opens the room
  game.ask(R"({"do":"frames","n":30})");
  std::string window = x("xdotool search --sync --name '^Lifespan$'");
  ASSERT_FALSE(window.empty());
  // A money chest: the room holds one hat at most.
  std::string chest;
  for (const char* c : {"Chest0", "Chest1", "Chest2"}) {
    std::string path = std::string("TreasureRoom/Chests/") + c;
    Json type = game.askJson(R"({"do":"get","path":")" + path + R"(","component":"TR_Chest","field":"ChestType"})");
    if (type["value"] == "Money") chest = path;
  }
  ASSERT_FALSE(chest.empty());
  int amount = game.askJson(R"({"do":"get","path":")" + chest + R"(","component":"TR_Chest","field":"_moneyAmount"})")["value"];
  Json at = game.askJson(R"({"do":"get","path":")" + chest + R"(","component":"TR_TouchTarget","field":"screenPoint"})");
  ASSERT_TRUE(at["value"].is_array()) << at.dump();
  // A little above the chest's base, on its body; window points have y down.
  int px = int(at["value"][0].get<double>()), py = 960 - int(at["value"][1].get<double>()) - 20;
  x("xdotool mousemove --window " + window + " " + std::to_string(px) + " " + std::to_string(py) + " click 1");
  Json coins;
  for (int i = 0; i < 60 && coins["value"] != amount; ++i) {
    game.ask(R"({"do":"frames","n":10})");
    coins = game.askJson(R"({"do":"store","key":"TotalCoinKey"})");
  }
  EXPECT_EQ(coins["value"], amount) << "the tap did not reach the chest";
  EXPECT_EQ(game.askJson(R"({"do":"store","key":"CurrentTreasureKeyNumber"})")["value"], 2);
  game.ask(R"({"do":"quit"})");
  EXPECT_EQ(game.finish(), 0);
}

TEST_F(WindowTest, F1OpensTheInspectorWhoseEditsTheDriverReadsBack) {
  if (shared_ || !onPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  // A picture already there is never replaced: F12 takes the next free numbers.
  fs::create_directories(dir_ / "data");
  { std::ofstream(dir_ / "data" / "screenshot-0001.png") << "kept"; }
  Child game({LIFESPAN_BINARY, "--script", "-", "--data-dir", (dir_ / "data").string()}, env(), dir_ / "stderr");
  ASSERT_TRUE(game.started());
  ASSERT_EQ(game.askJson(R"({"do":"frames","n":3})").value("ok", false), true) << "the window did not come up";
  std::string window = x("xdotool search --sync --name '^Lifespan$'");
  ASSERT_FALSE(window.empty());
  x("xdotool windowfocus --sync " + window);
  const std::string open = R"({"do":"get","path":"DevTools","component":"Inspector","field":"open"})";
  EXPECT_EQ(game.askJson(open)["value"], false);
  // Events reach the window when the server delivers them: a busy machine may take a
  // while, so each outcome is waited for over frames.
  auto waitFor = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 40; ++i) {
      if (done()) return true;
      game.ask(R"({"do":"frames","n":5})");
    }
    return done();
  };
  auto valueIs = [&](const std::string& command, const Json& want) {
    return waitFor([&] { return game.askJson(command)["value"] == want; });
  };

  x("xdotool key --window " + window + " F12");
  EXPECT_TRUE(waitFor([&] { return fs::exists(dir_ / "data" / "screenshot-0002.png"); }));
  x("xdotool key --window " + window + " F12");
  EXPECT_TRUE(waitFor([&] { return fs::exists(dir_ / "data" / "screenshot-0003.png"); }));
  EXPECT_EQ(fs::file_size(dir_ / "data" / "screenshot-0001.png"), 4u);

  x("xdotool key --window " + window + " F1");
  ASSERT_TRUE(valueIs(open, true)) << "F1 did not open the inspector";
  game.ask(R"({"do":"invoke","path":"DevTools","component":"Inspector","method":"Select","arg":"Runner/Probe"})");
  game.ask(R"({"do":"frames","n":3})");

  // Where the view laid out the probe's fields, in window points.
  auto centre = [&](const std::string& id) -> std::pair<int, int> {
    Json w = game.askJson(R"({"do":"get","path":"DevTools","component":"Inspector","field":"widgets"})")["value"];
    for (const Json& e : w)
      if (e["id"] == id) {
        auto r = e["rect"];
        return {int((r[0].get<double>() + r[2].get<double>()) / 2), int((r[1].get<double>() + r[3].get<double>()) / 2)};
      }
    return {-1, -1};
  };
  // Each step waits for the server to deliver it and for frames to take it in.
  auto edit = [&](const std::string& id, const std::string& text) {
    auto [px, py] = centre(id);
    ASSERT_GE(px, 0) << id << " is not shown";
    x("xdotool mousemove --window " + window + " " + std::to_string(px) + " " + std::to_string(py) +
      " click 1 sleep 0.2");
    game.ask(R"({"do":"frames","n":10})");
    // A click selects the whole value, so typing replaces it.
    x("xdotool type --window " + window + " --delay 30 '" + text + "'");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    game.ask(R"({"do":"frames","n":10})");
    x("xdotool key --window " + window + " Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    game.ask(R"({"do":"frames","n":10})");
  };

  const std::string probe = R"({"do":"get","path":"Runner/Probe","component":"FRayCaster","field":")";
  edit("Runner/Probe:FRayCaster.MaxDistance", "9.5");
  EXPECT_TRUE(valueIs(probe + R"(MaxDistance"})", 9.5));
  // The inspector writes through the same registry: the field's clamp holds there too.
  edit("Runner/Probe:FRayCaster.MaxContacts", "5000");
  EXPECT_TRUE(valueIs(probe + R"(MaxContacts"})", 1000));

  // A click on the open inspector is the inspector's, not the game's.
  auto [px, py] = centre("Runner/Probe:FRayCaster.Radius");
  x("xdotool mousemove --window " + window + " " + std::to_string(px) + " " + std::to_string(py) + " click 1");
  game.ask(R"({"do":"frames","n":3})");
  EXPECT_EQ(game.askJson(R"({"do":"get","path":"GameController","component":"GameManager","field":"InGame"})")["value"],
            false);

  x("xdotool key --window " + window + " F1");
  EXPECT_TRUE(valueIs(open, false));
  game.ask(R"({"do":"quit"})");
  EXPECT_EQ(game.finish(), 0);
}

}  // namespace
}  // namespace lifespan

namespace lifespan {
namespace {

TEST_F(WindowTest, TheConsentWindowAndThePurchaseSheetAnsweredByRealClicksTakeTheBannerAway) {
  if (shared_ || !onPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  auto e = env();
  // The ad kit says the consent rules apply here, so the controller asks at start-up.
  e.push_back({"LIFESPAN_AD_FAULTS", R"({"consentDialog": "applies", "loadSeconds": 0.25})"});
  Child game({LIFESPAN_BINARY, "--script", "-", "--data-dir", (dir_ / "data").string()}, e, dir_ / "stderr");
  ASSERT_TRUE(game.started());
  ASSERT_EQ(game.askJson(R"({"do":"frames","n":10})").value("ok", false), true) << "the window did not come up";
  std::string window = x("xdotool search --sync --name '^Lifespan$'");
  ASSERT_FALSE(window.empty());
  auto waitFor = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 60; ++i) {
      if (done()) return true;
      game.ask(R"({"do":"frames","n":5})");
    }
    return done();
  };
  auto click = [&](const std::string& path) {
    auto [cx, cy] = centreOf(game, path);
    ASSERT_GE(cx, 0) << path;
    x("xdotool mousemove --window " + window + " " + std::to_string(cx) + " " + std::to_string(cy) + " click 1");
  };
  const std::string consentWindow = R"({"do":"object","path":"GDPRManager/ConsentWindow"})";
  ASSERT_TRUE(waitFor([&] { return game.askJson(consentWindow).value("activeSelf", false); })) << "no consent window";
  EXPECT_EQ(game.askJson(R"({"do":"ads"})")["controller"]["bannerShown"], false) << "the banner waits for the answer";

  click("GDPRManager/ConsentWindow/Panel/Accept");
  EXPECT_TRUE(waitFor([&] { return game.askJson(R"({"do":"store","key":"Key_ConsentUserResponse"})")["value"] == 1; }));
  EXPECT_FALSE(game.askJson(consentWindow).value("activeSelf", true));
  EXPECT_EQ(game.askJson(R"({"do":"ads"})")["kit"]["consent"], true) << "the answer reaches the ad kit";
  ASSERT_TRUE(waitFor([&] { return game.askJson(R"({"do":"ads"})")["controller"].value("bannerShown", false); }));

  click("Canvas/Screen/Title/NoAdsButton");
  ASSERT_TRUE(waitFor([&] { return game.askJson(R"({"do":"purchases"})")["store"]["sheet"].is_object(); }))
      << "no purchase sheet";
  EXPECT_EQ(game.askJson(R"({"do":"get","path":"GameController","component":"GameManager","field":"InGame"})")["value"],
            false) << "the press started the run";
  click("PurchaseKit/Sheet/Sheet/Buy");
  EXPECT_TRUE(waitFor([&] { return game.askJson(R"({"do":"purchases"})").value("noAds", false); }));
  Json ads = game.askJson(R"({"do":"ads"})");
  EXPECT_EQ(ads["controller"]["bannerShown"], false);
  EXPECT_EQ(ads["kit"]["banner"]["visible"], false);
  EXPECT_EQ(game.askJson(R"({"do":"purchases"})")["loadingLock"], false);
  game.ask(R"({"do":"frames","n":3})");
  const fs::path after = dir_ / "after.png";
  ASSERT_EQ(game.askJson(R"({"do":"screenshot","file":")" + after.string() + R"("})").value("ok", false), true);
  Picture pic = readPng(after);
  ASSERT_EQ(pic.height, 960);
  for (int px : {20, 520}) EXPECT_GT(distance(pic.at(px, 960 - 30), {244, 244, 244}), 30) << "the banner is still drawn";
  EXPECT_EQ(game.ask(R"({"do":"quit"})"), R"({"ok":true})");
  EXPECT_EQ(game.finish(), 0);
}

// A run loses the window's focus (alt-tab): it pauses with the game's clock stopped;
// Resume, clicked, counts 3-2-1 before the runner runs on.
TEST_F(WindowTest, AFocusLostDuringARunPausesAndResumeCountsDownThreeTwoOne) {
  if (shared_ || !onPath("xdotool") || !onPath("xwininfo")) GTEST_SKIP() << "needs Xvfb, xdotool and xwininfo";
  Child game({LIFESPAN_BINARY, "--script", "-", "--data-dir", (dir_ / "data").string()}, env(), dir_ / "stderr");
  ASSERT_TRUE(game.started());
  ASSERT_EQ(game.askJson(R"({"do":"frames","n":3})").value("ok", false), true) << "the window did not come up";
  std::string window = x("xdotool search --sync --name '^Lifespan$'");
  ASSERT_FALSE(window.empty());
  const std::string root = x("xwininfo -root | awk '/Window id/ {print $4}'");
  ASSERT_FALSE(root.empty());
  // No window manager here: the focus is handed over by hand, first to the game.
  x("xdotool windowfocus --sync " + root);
  x("xdotool windowfocus --sync " + window);
  game.ask(R"({"do":"frames","n":30})");
  x("xdotool mousemove --window " + window + " 270 600 click 1");
  const std::string inGame = R"({"do":"get","path":"GameController","component":"GameManager","field":"InGame"})";
  ASSERT_TRUE(waitOverFrames(game, [&] { return game.askJson(inGame)["value"] == true; })) << "the run did not start";

  const std::string state = R"({"do":"get","path":"GameController","component":"GamePause","field":"state"})";
  const std::string percent = R"({"do":"get","path":"Runner","component":"SplineFollower","field":"percent"})";
  x("xdotool windowfocus " + root);
  ASSERT_TRUE(waitOverFrames(game, [&] { return game.askJson(state)["value"] == "Paused"; }))
      << "the lost focus did not pause the run";
  EXPECT_EQ(game.askJson(R"({"do":"sounds"})")["background"], true) << "the sound played on in the background";
  const Json at = game.askJson(percent)["value"];
  const Json clock = game.askJson(R"({"do":"scene"})")["time"];
  game.ask(R"({"do":"frames","n":30})");
  EXPECT_EQ(game.askJson(percent)["value"], at) << "the runner ran on while paused";
  EXPECT_EQ(game.askJson(R"({"do":"scene"})")["time"], clock) << "the game's clock ran on while paused";

  // Back in the window, the sound comes back; the run waits for Resume.
  x("xdotool windowfocus --sync " + window);
  EXPECT_TRUE(waitOverFrames(game, [&] { return game.askJson(R"({"do":"sounds"})")["background"] == false; }))
      << "the sound did not come back with the focus";
  EXPECT_EQ(game.askJson(state)["value"], "Paused");
  auto [rx, ry] = centreOf(game, "Canvas/Screen/PausePanel/Resume");
  ASSERT_GE(rx, 0);
  x("xdotool mousemove --window " + window + " " + std::to_string(rx) + " " + std::to_string(ry) + " click 1");
  ASSERT_TRUE(waitOverFrames(game, [&] { return game.askJson(state)["value"] != "Paused"; })) << "Resume did nothing";
  std::vector<std::string> counts;
  const std::string count = R"({"do":"get","path":"Canvas/Screen/CountDown/Count","component":"Text","field":"text"})";
  // Frames go on between commands: the runner and the count are read first, and
  // count only when the count-down was still on after them.
  for (int i = 0; i < 100; ++i) {
    const Json p = game.askJson(percent)["value"];
    const Json n = game.askJson(count)["value"];
    if (game.askJson(state)["value"] != "CountingDown") break;
    if (counts.empty() || counts.back() != n.get<std::string>()) counts.push_back(n.get<std::string>());
    EXPECT_EQ(p, at) << "the runner ran during the count-down";
    game.ask(R"({"do":"frames","n":5})");
  }
  EXPECT_EQ(counts, (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_EQ(game.askJson(state)["value"], "Running");
  game.ask(R"({"do":"frames","n":10})");
  EXPECT_GT(game.askJson(percent)["value"].get<double>(), at.get<double>()) << "the run did not go on";
  EXPECT_EQ(game.ask(R"({"do":"quit"})"), R"({"ok":true})");
  EXPECT_EQ(game.finish(), 0);
}

}  // namespace
}  // namespace lifespan

namespace lifespan {
namespace {

TEST_F(WindowTest, AButtonHeldDownSinksOverItsEdgeAndTakesItsPressedColour) {
  if (shared_ || !onPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  // The fixture's button: 200x80 pixels, its bottom left at (20, 400) from the bottom.
  const std::string fixture = std::string(LIFESPAN_TEST_FIXTURES) + "/render/screens.json";
  Child game({LIFESPAN_BINARY, "--scene", fixture, "--script", "-", "--data-dir", (dir_ / "data").string()}, env(),
             dir_ / "stderr");
  ASSERT_TRUE(game.started());
  ASSERT_EQ(game.askJson(R"({"do":"frames","n":3})").value("ok", false), true) << "the window did not come up";
  std::string window = x("xdotool search --sync --name '^Lifespan$'");
  ASSERT_FALSE(window.empty());
  const fs::path rest = dir_ / "rest.png", held = dir_ / "held.png";
  ASSERT_EQ(game.askJson(R"({"do":"screenshot","file":")" + rest.string() + R"("})").value("ok", false), true);

  const std::string pressed = R"({"do":"get","path":"Canvas/Button","component":"Button","field":"showsPressed"})";
  x("xdotool mousemove --window " + window + " 120 520 mousedown 1");
  ASSERT_TRUE(waitOverFrames(game, [&] { return game.askJson(pressed)["value"] == true; }));
  game.ask(R"({"do":"frames","n":20})");  // well past the look a tap leaves
  EXPECT_EQ(game.askJson(pressed)["value"], true) << "the held finger keeps it pressed";
  ASSERT_EQ(game.askJson(R"({"do":"screenshot","file":")" + held.string() + R"("})").value("ok", false), true);
  x("xdotool mouseup 1");
  EXPECT_TRUE(waitOverFrames(game, [&] { return game.askJson(pressed)["value"] == false; }));
  game.ask(R"({"do":"quit"})");
  EXPECT_EQ(game.finish(), 0);

  Picture a = readPng(rest), b = readPng(held);
  ASSERT_EQ(a.height, 960);
  ASSERT_EQ(b.height, 960);
  auto at = [](const Picture& p, int y) { return p.at(120, 959 - y); };  // y from the bottom
  const std::array<int, 3> white{255, 255, 255}, orange{255, 128, 0};
  EXPECT_LT(distance(at(a, 477), white), 12) << "at rest the face is raised to the top";
  EXPECT_GT(distance(at(a, 402), white), 100) << "over a darker bottom edge";
  EXPECT_LT(distance(at(b, 440), orange), 12) << "held, it takes its pressed colour";
  EXPECT_LT(distance(at(b, 402), orange), 12) << "and sinks over its edge";
  EXPECT_GT(distance(at(b, 477), orange), 60) << "leaving the top of its rectangle";
}

TEST_F(WindowTest, BatterySaverDrawsThirtyFramesASecond) {
  Child game({LIFESPAN_BINARY, "--script", "-", "--data-dir", (dir_ / "data").string()}, env(), dir_ / "stderr");
  ASSERT_TRUE(game.started());
  ASSERT_EQ(game.askJson(R"({"do":"frames","n":3})").value("ok", false), true) << "the window did not come up";
  // A driver's "frames" counts frames drawn in which the game moved.
  auto measure = [&](int saver, int frames) {
    game.ask(R"({"do":"store_set","key":"UsercConfig_BatterySaver","value":)" + std::to_string(saver) + "}");
    game.ask(R"({"do":"load","scene":"Game"})");
    game.ask(R"({"do":"frames","n":10})");
    auto t0 = std::chrono::steady_clock::now();
    game.ask(R"({"do":"frames","n":)" + std::to_string(frames) + "}");
    return frames / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  double saving = measure(1, 30), normal = measure(0, 60);
  std::printf("[ figures  ] %.1f frames per second with battery saver, %.1f without\n", saving, normal);
  // Loose below: a busy machine slows frames down, never speeds them up; so the full
  // rate without it (60 on a quiet machine) is only reported.
  EXPECT_GT(saving, 10);
  EXPECT_LT(saving, 36) << "battery saver must not draw at the full rate";
  game.ask(R"({"do":"quit"})");
  EXPECT_EQ(game.finish(), 0);
}

TEST_F(WindowTest, APlayRecordedWithRealMouseInputReplaysTheSameHeadlessAndInTheWindow) {
  if (shared_ || !onPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  const fs::path rec = dir_ / "play.rec";
  {
    Child game({LIFESPAN_BINARY, "--record", rec.string(), "--data-dir", (dir_ / "data").string()}, env(),
               dir_ / "stderr");
    ASSERT_TRUE(game.started());
    std::string window = x("xdotool search --sync --name '^Lifespan$'");
    ASSERT_FALSE(window.empty());
    // The window shows before its first frame (shaders build slowly under the
    // sanitizers): the mouse waits for the steps to run, one line each.
    auto stepsRecorded = [&] {
      std::ifstream f(rec);
      return std::count(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>(), '\n') - 1;
    };
    for (int i = 0; i < 600 && stepsRecorded() < 30; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_GE(stepsRecorded(), 30) << "the window runs no frames";
    x("xdotool mousemove --window " + window + " 270 450 click 1 sleep 0.5");
    x("xdotool mousemove --window " + window + " 200 700 mousedown 1 sleep 0.1 mousemove --window " + window +
      " 260 700 sleep 0.1 mousemove --window " + window + " 330 700 sleep 0.1 mouseup 1 sleep 0.5");
    ASSERT_EQ(game.terminate(), 0) << "see " << (dir_ / "stderr");
  }
  // The click started the run, and the drag reached the game as a moving finger.
  std::ifstream in(rec);
  std::string line;
  std::getline(in, line);
  int steps = 0, firstState = -2, lastState = -2;
  bool dragged = false;
  while (std::getline(in, line)) {
    Json step = Json::parse(line, nullptr, false);
    ASSERT_TRUE(step.is_object()) << line;
    if (steps++ == 0) firstState = step["h"]["state"];
    lastState = step["h"]["state"];
    for (const Json& f : step["in"].value("fingers", Json::array())) dragged = dragged || f[3].get<double>() > 0;
  }
  ASSERT_GT(steps, 60);
  EXPECT_NE(lastState, firstState) << "the click did not start the run";
  EXPECT_TRUE(dragged) << "no drag was recorded";

  const std::string matched = "replay: " + std::to_string(steps) + " of " + std::to_string(steps) +
                              " steps match the recording";
  {
    Child replay({LIFESPAN_BINARY, "--headless", "--replay", rec.string()}, env(), dir_ / "stderr");
    EXPECT_EQ(replay.readLine(60000), matched);
    EXPECT_EQ(replay.finish(), 0);
  }
  // In the window the steps play at 60 a second, so it takes the play's own time at least.
  auto started = std::chrono::steady_clock::now();
  Child replay({LIFESPAN_BINARY, "--replay", rec.string()}, env(), dir_ / "stderr");
  EXPECT_EQ(replay.readLine(120000), matched);
  EXPECT_EQ(replay.finish(), 0) << "see " << (dir_ / "stderr");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(seconds, 0.9 * steps / 60.0) << "the window replay did not play at real speed";
}

// A sky over fogged ground, its camera rolled by `roll` degrees, and a red box near the
// left edge.
std::string skyScene(float roll) {
  return R"({"scene": "Sky", "objects": [
 {"name": "Materials", "children": [{"name": "Sky", "components": [{"type": "Material", "shader": "Gradient",
   "color": "#9fd3f5", "colors": [{"name": "_DepthColor2", "value": "#f0e0c0"}]}]},
   {"name": "Red", "components": [{"type": "Material", "shader": "Unlit", "color": "#ff0000"}]}]},
 {"name": "Box", "position": [-2.6, 1, 2], "components": [{"type": "MeshRenderer", "mesh": "Box", "material": "Materials/Red"}]},
 {"name": "Environment", "components": [{"type": "RenderSettingsData", "fog": true, "fogColor": "#c0d0e0",
   "fogMode": "ExponentialSquared", "fogDensity": 0.02, "ambientLight": "#8a8f99"},
   {"type": "GroundPlane", "color": "#40a040", "height": 0}],
  "children": [{"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light", "lightType": "Directional"}]},
   {"name": "Background", "position": [0, 0, 400], "scale": [2000, 800, 1],
    "components": [{"type": "MeshRenderer", "mesh": "Quad", "material": "Materials/Sky"}]}]},
 {"name": "Camera", "position": [0, 6.5, -9], "rotation": [12, 0, )" +
         std::to_string(roll) + R"(], "components": [{"type": "Camera", "fieldOfView": 60, "farClipPlane": 600}]}
]})";
}

// The sky and the ground behind the meshes: with the camera level they are drawn as a
// column of colours, tilted as a grid worked out per vertex. Down the middle of the
// picture, where a small roll moves nothing, both must give the same colours: the
// sky's gradient at the top, the fogged ground below the horizon (an upside-down or
// misplaced column shows here).
TEST_F(WindowTest, TheSkyAndGroundLookTheSameLevelAndTilted) {
  auto sceneWithRoll = [&](float roll) {
    const fs::path file = dir_ / ("sky-" + std::to_string(int(roll * 10)) + ".json");
    std::ofstream(file) << skyScene(roll);
    const fs::path shot = dir_ / ("sky-" + std::to_string(int(roll * 10)) + ".png");
    Child game({LIFESPAN_BINARY, "--scene", file.string(), "--screenshot", shot.string(), "--frames", "3", "--data-dir",
                (dir_ / "data").string()},
               env(), dir_ / "stderr");
    EXPECT_TRUE(game.started());
    EXPECT_EQ(game.finish(60000), 0) << "see " << (dir_ / "stderr");
    return readPng(shot);
  };
  Picture level = sceneWithRoll(0), tilted = sceneWithRoll(1.5f);
  ASSERT_EQ(level.height, 960);
  ASSERT_EQ(tilted.height, 960);
  const std::array<int, 3> skyTop{0x9f, 0xd3, 0xf5};
  EXPECT_LT(distance(level.at(270, 5), skyTop), 12) << "the top of the picture is the sky's upper colour";
  EXPECT_GT(level.at(270, 955)[1], level.at(270, 955)[0]) << "the bottom is the green ground";
  EXPECT_GT(distance(level.at(270, 5), level.at(270, 955)), 60);
  // The horizon is a sharp edge in the column and blended over one cell of the grid
  // (a thirty-second of the height): that band is left out.
  int horizon = 0, jump = 0;
  for (int y = 1; y < level.height; ++y)
    if (int d = distance(level.at(270, y), level.at(270, y - 1)); d > jump) jump = d, horizon = y;
  int worst = 0;
  for (int y = 0; y < level.height; ++y)
    if (std::abs(y - horizon) > level.height / 32)
      for (int x = 266; x <= 274; x += 4) worst = std::max(worst, distance(level.at(x, y), tilted.at(x, y)));
  EXPECT_LE(worst, 10) << "the level and the tilted sky differ";
}

// Once the level camera's column has held still, it is copied over the window as a
// picture instead of stretched (on a software rasteriser, with a cleared depth buffer
// in place of the clear); the copy must be the stretched column exactly, rows top
// first in the window, and the box in front of it must show as it did.
TEST_F(WindowTest, TheSkyCopiedOnceStillIsTheSkyStretched) {
  const fs::path file = dir_ / "sky.json";
  std::ofstream(file) << skyScene(0);
  auto shot = [&](int frames) {
    const fs::path png = dir_ / ("sky-" + std::to_string(frames) + ".png");
    Child game({LIFESPAN_BINARY, "--scene", file.string(), "--screenshot", png.string(), "--frames",
                std::to_string(frames), "--data-dir", (dir_ / "data").string()},
               env(), dir_ / "stderr");
    EXPECT_TRUE(game.started());
    EXPECT_EQ(game.finish(60000), 0) << "see " << (dir_ / "stderr");
    return readPng(png);
  };
  const Picture stretched = shot(1), copied = shot(5);
  ASSERT_EQ(stretched.height, 960);
  ASSERT_EQ(copied.height, 960);
  int red = 0;
  for (int y = 0; y < 960; ++y)
    for (int x = 0; x < 270; ++x) red += distance(copied.at(x, y), {255, 0, 0}) < 40;
  EXPECT_GT(red, 400) << "the box is hidden";
  int worst = 0;
  for (int y = 0; y < 960; y += 3)
    for (int x = 0; x < 540; x += 7) worst = std::max(worst, distance(stretched.at(x, y), copied.at(x, y)));
  EXPECT_EQ(worst, 0);
}

// Opaque strips edge to edge over the window (a banner below, a bar above) hide the
// scene's rows under them, which are then not drawn; every row the strips leave must
// still be this frame's. Bars across both strips' edges turn from red to blue in the
// frame pictured, so a row left undrawn shows last frame's red; strips a shade short
// of opaque, which hide nothing, give the picture to compare with. At low quality the
// scene's smaller picture is filtered as it is scaled up, so a row of it next to the
// strips still shows. (Between commands the window goes on drawing frames, so only
// what the commands change may differ from frame to frame.)
TEST_F(WindowTest, RowsUnderOpaqueStripsAreLeftAndTheRestIsThisFramesScene) {
  auto shot = [&](const std::string& alpha, int quality) {
    const std::string name = "strips-" + alpha + "-" + std::to_string(quality);
    const fs::path file = dir_ / (name + ".json"), png = dir_ / (name + ".png");
    auto bar = [](const char* object, float y) {
      return std::string(R"({"name": ")") + object + R"(", "position": [0, )" + std::to_string(y) +
             R"(, 0], "rotation": [0, 0, 20], "scale": [3, 0.4, 0.4],
         "components": [{"type": "MeshRenderer", "mesh": "Box", "material": "Materials/Bars"}]},)";
    };
    auto strip = [&](const char* object, float anchor, int height) {
      return std::string(R"({"name": ")") + object + R"(", "components": [{"type": "RectTransform", "anchorMin": [0, )" +
             std::to_string(anchor) + R"(], "anchorMax": [1, )" + std::to_string(anchor) + R"(], "pivot": [0.5, )" +
             std::to_string(anchor) + R"(], "sizeDelta": [0, )" + std::to_string(height) +
             R"(]}, {"type": "Image", "color": "#204080)" + alpha + R"("}]})";
    };
    // 83 pixels a unit at the bars' distance: the bottom strip's edge is 4.57 below
    // the middle of the view, the top one's 4.81 above.
    std::ofstream(file) << R"({"scene": "Strips", "objects": [
 {"name": "Materials", "children": [{"name": "Sky", "components": [{"type": "Material", "shader": "Gradient",
   "color": "#9fd3f5", "colors": [{"name": "_DepthColor2", "value": "#f0e0c0"}]}]},
   {"name": "Bars", "components": [{"type": "Material", "shader": "Unlit", "color": "#ff0000"}]}]},)"
                        << bar("Low", 1 - 4.57f) << bar("High", 1 + 4.81f) << R"(
 {"name": "Environment", "components": [{"type": "RenderSettingsData", "ambientLight": "#8a8f99"},
   {"type": "GroundPlane", "color": "#40a040", "height": -30}],
  "children": [{"name": "Background", "position": [0, 0, 400], "scale": [2000, 800, 1],
    "components": [{"type": "MeshRenderer", "mesh": "Quad", "material": "Materials/Sky"}]}]},
 {"name": "Camera", "position": [0, 1, -10], "components": [{"type": "Camera", "fieldOfView": 60, "farClipPlane": 600}]},
 {"name": "Settings", "components": [{"type": "SettingsEffects"}]},
 {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "CanvasScaler", "uiScaleMode": "ConstantPixelSize", "scaleFactor": 1}],
  "children": [)" << strip("Banner", 0, 100) << "," << strip("Bar", 1, 80) << R"(]}
]})";
    Child game({LIFESPAN_BINARY, "--scene", file.string(), "--script", "-", "--dt", "0.0166667", "--data-dir",
                (dir_ / "data").string()},
               env(), dir_ / "stderr");
    EXPECT_TRUE(game.started());
    game.ask(R"({"do":"store_set","key":"UserConfig_QualityLevel","value":)" + std::to_string(quality) + "}");
    game.ask(R"({"do":"invoke","path":"Settings","component":"SettingsEffects","method":"Apply"})");
    game.ask(R"({"do":"frames","n":5})");
    // In one write, so no frame comes between the change and the picture.
    const std::string set = game.ask(
        R"({"do":"set","path":"Materials/Bars","component":"Material","field":"color","value":"#0000ff"})"
        "\n" R"({"do":"screenshot","file":")" + png.string() + R"("})");
    EXPECT_EQ(Json::parse(set, nullptr, false).value("ok", false), true) << set;
    EXPECT_EQ(Json::parse(game.readLine(20000), nullptr, false).value("ok", false), true);
    game.ask(R"({"do":"quit"})");
    EXPECT_EQ(game.finish(60000), 0) << "see " << (dir_ / "stderr");
    return readPng(png);
  };
  for (int quality : {3, 1}) {
    SCOPED_TRACE(quality == 3 ? "high quality" : "low quality");
    const Picture covered = shot("ff", quality), seeThrough = shot("fe", quality);
    ASSERT_EQ(covered.height, 960);
    ASSERT_EQ(seeThrough.height, 960);
    int blue = 0, worst = 0, strips = 0;
    for (int y = 0; y < 960; ++y)
      for (int x = 0; x < 540; ++x) {
        const bool strip = y < 80 || y >= 860;  // rows top first
        if (strip) strips += covered.at(x, y) != std::array<int, 3>{0x20, 0x40, 0x80};
        else worst = std::max(worst, distance(covered.at(x, y), seeThrough.at(x, y)));
        blue += !strip && (y == 80 || y == 859) && distance(covered.at(x, y), {0, 0, 255}) < 40;
      }
    EXPECT_GT(blue, 20) << "the bars do not reach the rows beside the strips";
    EXPECT_EQ(strips, 0) << "pixels under the strips not their colour";
    EXPECT_EQ(worst, 0) << "rows beside the strips differ from the scene drawn whole";
  }
}

// A launch keeps its linked programs for the next, which compiles nothing it finds; an
// entry cut short, spoilt inside or not one of ours is compiled afresh and replaced, and
// the picture is the same every time.
TEST_F(WindowTest, ProgramsKeptByOneLaunchAreTakenByTheNextAndABadOneIsMadeAgain) {
  const fs::path cache = dir_ / "cache";  // where env() puts it
  auto launch = [&](const std::string& name) {
    const fs::path shot = dir_ / name;
    Child game({LIFESPAN_BINARY, "--screenshot", shot.string(), "--frames", "5", "--data-dir", (dir_ / "data").string()},
               env(), dir_ / "stderr");
    EXPECT_TRUE(game.started());
    EXPECT_EQ(game.finish(60000), 0) << "see " << (dir_ / "stderr");
    return readPng(shot);
  };
  auto entries = [&] {
    std::map<fs::path, uintmax_t> sizes;
    std::error_code ec;
    for (auto& f : fs::directory_iterator(cache / "lifespan" / "programs", ec)) sizes[f.path()] = f.file_size();
    return sizes;
  };
  const Picture first = launch("first.png");
  const auto kept = entries();
  ASSERT_GE(kept.size(), 9u) << "one entry per program of the scene and the screens";
  for (auto& [file, size] : kept) EXPECT_GT(size, 24u) << file;

  auto it = kept.begin();
  const fs::path cut = it->first, spoilt = (++it)->first, foreign = (++it)->first;
  fs::resize_file(cut, kept.at(cut) / 2);
  {
    std::fstream f(spoilt, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(kept.at(spoilt) / 2));
    const std::string noise(64, '\x5a');
    f.write(noise.data(), std::streamsize(noise.size()));
  }
  std::ofstream(foreign, std::ios::binary | std::ios::trunc) << "not a program at all";

  std::map<fs::path, fs::file_time_type> written;
  for (auto& [file, size] : kept) written[file] = fs::last_write_time(file);
  const Picture second = launch("second.png");
  EXPECT_EQ(entries(), kept) << "every bad entry made again, at its size";
  for (auto& [file, time] : written) {
    if (file == cut || file == spoilt || file == foreign) continue;
    EXPECT_EQ(fs::last_write_time(file), time) << file << " was compiled again though it was kept";
  }
  const Picture third = launch("third.png");
  for (const Picture* p : {&second, &third}) {
    ASSERT_EQ(p->rgb.size(), first.rgb.size());
    EXPECT_TRUE(p->rgb == first.rgb) << "the picture changed with the programs taken from the cache";
  }
}

}  // namespace
}  // namespace lifespan
