#include "app/desktop.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/driver.h"
#include "app/finger_ids.h"
#include "app/recording.h"
#include "app/save_notice.h"
#include "game/game_pause.h"
#include "platform/audio/audio.h"
#include "platform/audio/sound_card.h"
#include "platform/core/heap_count.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/core/screen.h"
#include "platform/core/screen_capture.h"
#include "platform/core/url_opener.h"
#include "platform/haptics/controller_haptics.h"
#include "platform/input/input.h"
#include "platform/store/data_dir.h"
#include "platform/ui/ui_events.h"

namespace lifespan {

namespace {

using Clock = std::chrono::steady_clock;
// Taken as the program starts, for the time to the first frame.
const Clock::time_point kLaunch = Clock::now();

RendererFactory& factory() {
  static RendererFactory f = nullptr;
  return f;
}

OverlayFactory& overlayFactory() {
  static OverlayFactory f = nullptr;
  return f;
}

constexpr int kMouseFinger = 1;
// A stall (a dragged window) is caught up step by step, up to the runtime's limit.
constexpr float kMaxFrameTime = float(Runtime::kMaxCatchUpSeconds);

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string sdlError() {
  const char* e = SDL_GetError();
  return e && *e ? e : "unknown SDL error";
}

// The SDL window with its GL context, closed in reverse order.
struct Window {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool sdlStarted = false;
  ~Window() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    if (sdlStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

// Starts the renderer (its programs and, on a software rasteriser, the routines their
// first draws need: a good part of the time to the first frame) on a thread of its own
// with the context made current there, while this thread does `meanwhile` (building
// the start scene, which touches no GL). A context that will not move, or no thread to
// be had, starts it here afterwards instead.
bool initRendererWhile(Window& w, GameRenderer& renderer, const std::function<void()>& meanwhile,
                       std::string& message) {
  bool moved = false, ok = false;
  Log::Held lines;  // the renderer's, told here once it is done
  struct Beside {
    Window& w;
    std::thread t;
    void join() {
      if (t.joinable()) t.join();
      SDL_GL_MakeCurrent(w.window, w.context);
    }
    ~Beside() { join(); }  // however `meanwhile` ends
  } beside{w, {}};
  if (SDL_GL_MakeCurrent(w.window, nullptr) == 0) {
    try {
      beside.t = std::thread([&] {
        Log::Held::Scope scope(lines);
        if (SDL_GL_MakeCurrent(w.window, w.context) != 0) return;
        moved = true;
        ok = renderer.init(message);
        SDL_GL_MakeCurrent(w.window, nullptr);
      });
    } catch (const std::system_error&) {
    }
  }
  meanwhile();
  beside.join();
  lines.release();
  return moved ? ok : renderer.init(message);
}

struct FrameTotals {
  int64_t frames = 0;
  double step = 0, collect = 0, submit = 0, present = 0;
  double firstFrame = -1;
  Clock::time_point firstPresented;  // for launchers that time from their own exec
  // Heap allocations of the game's step and the rendering once the first frames
  // (loading, caches, buffers growing) are behind: a frame in which nothing happens
  // allocates nothing, so only frames with events (a contact, a run ending) count.
  static constexpr int64_t kWarmUpFrames = 60;
  uint64_t laterAllocations = 0;
  int64_t laterFramesAllocating = 0;
};

class FrontEnd {
 public:
  FrontEnd(Runtime& rt, Window& w, DeveloperOverlay* overlay, bool replaying = false)
      : rt_(rt), w_(w), overlay_(overlay), replaying_(replaying) {}

  void updateSize() {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(w_.window, &ww, &wh);
    SDL_GL_GetDrawableSize(w_.window, &dw, &dh);
    pointScaleX_ = ww > 0 ? float(dw) / float(ww) : 1;
    pointScaleY_ = wh > 0 ? float(dh) / float(wh) : 1;
    if (dw < 1 || dh < 1 || (dw == width_ && dh == height_)) return;
    width_ = dw;
    height_ = dh;
    if (replaying_) return;  // the recording's screen holds
    Screen::setSize(dw, dh);
    // A desktop window has no notch: all of it is safe.
    Screen::setSafeArea({});
  }

  int width() const { return width_; }
  int height() const { return height_; }
  bool quit() const { return quit_; }

  void pumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
  }

 private:
  // Window points (y down) to screen pixels (y up).
  Vec2 fromPoints(int x, int y) const {
    return {float(x) * pointScaleX_, float(height_) - float(y) * pointScaleY_};
  }
  Vec2 fromTouch(float x, float y) const { return {x * float(width_), (1 - y) * float(height_)}; }

  bool overUi(Vec2 p) {
    UiEvents* ui = rt_.findSystem<UiEvents>();
    return ui && ui->isOverUi(p);
  }

  void down(int id, Vec2 p) {
    Input& in = rt_.system<Input>();
    in.pressPointer(p);
    in.fingerDown(id, p, overUi(p));
  }


  void handle(const SDL_Event& e) {
    Input& in = rt_.system<Input>();
    // The open inspector takes the presses and keys aimed at it; the rest reach the game.
    if (overlay_ && e.type != SDL_QUIT && e.type != SDL_WINDOWEVENT && overlay_->handleEvent(rt_, &e)) return;
    // A replay feeds the recorded input; the window only closes and resizes.
    if (replaying_ && e.type != SDL_QUIT && e.type != SDL_WINDOWEVENT) return;
    switch (e.type) {
      case SDL_QUIT: quit_ = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) updateSize();
        // A replay's lost focus is the recorded one; the window's own is not the game's.
        if (replaying_) break;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) in.cancelFingers();
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED ||
            e.window.event == SDL_WINDOWEVENT_HIDDEN) {
          recordFocusLost(rt_);
          GamePause::ApplicationFocusLost();
          rt_.system<Audio>().setBackground(true);
        }
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_RESTORED ||
            e.window.event == SDL_WINDOWEVENT_SHOWN)
          rt_.system<Audio>().setBackground(false);
        break;
      case SDL_MOUSEBUTTONDOWN:
        // Touches arrive as fingers below; SDL's mouse copies of them are skipped.
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
          down(kMouseFinger, fromPoints(e.button.x, e.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID && (e.motion.state & SDL_BUTTON_LMASK))
          in.fingerMove(kMouseFinger, fromPoints(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
          in.fingerUp(kMouseFinger, fromPoints(e.button.x, e.button.y));
        break;
      case SDL_FINGERDOWN: down(touches_.acquire(e.tfinger.fingerId), fromTouch(e.tfinger.x, e.tfinger.y)); break;
      case SDL_FINGERMOTION:
        if (int id = touches_.find(e.tfinger.fingerId); id >= 0) in.fingerMove(id, fromTouch(e.tfinger.x, e.tfinger.y));
        break;
      case SDL_FINGERUP:
        if (int id = touches_.find(e.tfinger.fingerId); id >= 0) in.fingerUp(id, fromTouch(e.tfinger.x, e.tfinger.y));
        touches_.release(e.tfinger.fingerId);
        break;
      case SDL_KEYDOWN: {
        if (e.key.repeat) break;
        SDL_Keycode k = e.key.keysym.sym;
        if (k == SDLK_F11) {
          bool full = SDL_GetWindowFlags(w_.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
          SDL_SetWindowFullscreen(w_.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        if (const char* name = keyName(k); *name) in.pressKey(name);
        break;
      }
      default: break;
    }
  }

  Runtime& rt_;
  Window& w_;
  int width_ = 0, height_ = 0;
  float pointScaleX_ = 1, pointScaleY_ = 1;
  DeveloperOverlay* overlay_ = nullptr;
  bool replaying_ = false;
  bool quit_ = false;
  FingerIds<SDL_FingerID> touches_{kMouseFinger + 1};
};

// Script lines read on a thread of their own, so a slow writer never stalls a frame.
// The reader waits for input in short polls, so the feed can stop and join it even
// while nobody writes to standard input.
class ScriptFeed {
 public:
  explicit ScriptFeed(const std::string& source) {
    if (source == "-") {
      fd_ = STDIN_FILENO;
    } else {
      fd_ = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0) {
        failed_ = true;
        readerEnded_ = true;
        return;
      }
      ownsFd_ = true;
    }
    reader_ = std::thread([this] { readLines(); });
  }
  ~ScriptFeed() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (ownsFd_) ::close(fd_);
  }
  ScriptFeed(const ScriptFeed&) = delete;
  ScriptFeed& operator=(const ScriptFeed&) = delete;

  bool failed() const { return failed_; }
  // The next line if one has arrived.
  std::optional<std::string> next() {
    std::lock_guard lock(mutex_);
    if (lines_.empty()) return std::nullopt;
    std::string l = std::move(lines_.front());
    lines_.pop_front();
    return l;
  }
  bool ended() const {
    std::lock_guard lock(mutex_);
    return readerEnded_ && lines_.empty();
  }

 private:
  static constexpr int kPollMs = 50;

  void push(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  void readLines() {
    std::string pending;
    char buf[4096];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      int ready = ::poll(&p, 1, kPollMs);
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) continue;
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      pending.append(buf, size_t(n));
      for (size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1))
        push(pending.substr(0, eol));
    }
    if (!pending.empty()) push(std::move(pending));
    std::lock_guard lock(mutex_);
    readerEnded_ = true;
  }

  int fd_ = -1;
  bool ownsFd_ = false;
  bool failed_ = false;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
  bool readerEnded_ = false;
};

// Recorded steps at real speed: as many as the real time passed makes due, each one
// recorded step, with the runtime's cap on catching up after a stall.
class ReplayPacer {
 public:
  explicit ReplayPacer(const std::function<bool()>& step) : step_(step) {}
  int advance(float seconds) {
    due_ = std::min(due_ + double(seconds), Runtime::kMaxCatchUpSeconds);
    constexpr double kStep = Runtime::kSimulationStep;
    int steps = 0;
    while (!ended_ && due_ + kStep * 1e-6 >= kStep) {
      due_ = std::max(0.0, due_ - kStep);
      if (!step_()) ended_ = true;
      ++steps;
    }
    return steps;
  }
  bool ended() const { return ended_; }

 private:
  const std::function<bool()>& step_;
  double due_ = 0;
  bool ended_ = false;
};

// A "frames" command the window plays out over real frames instead of at once.
struct PendingFrames {
  int64_t left = 0;
  std::optional<float> drag;
  bool press = false;
  bool autopilot = false;
  std::string key;
};

// Takes a "frames" or "screenshot" command the window handles itself; anything else,
// or anything malformed, is left to the driver, which gives the error answer.
bool windowCommand(const std::string& line, std::optional<PendingFrames>& frames, std::string& screenshot) {
  nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  auto d = j.find("do");
  if (d == j.end() || !d->is_string()) return false;
  if (*d == "screenshot") {
    auto f = j.find("file");
    if (j.size() != 2 || f == j.end() || !f->is_string() || f->get<std::string>().empty()) return false;
    screenshot = f->get<std::string>();
    return true;
  }
  if (*d != "frames") return false;
  PendingFrames p;
  bool haveN = false;
  for (auto& [k, v] : j.items()) {
    if (k == "do") continue;
    if (k == "n" && v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= 1000000) {
      p.left = v.get<int64_t>();
      haveN = true;
    } else if (k == "drag" && v.is_number() && std::isfinite(v.get<double>()) && std::fabs(v.get<double>()) <= 3.4e38) {
      p.drag = float(v.get<double>());
    } else if (k == "press" && v.is_boolean()) {
      p.press = v.get<bool>();
    } else if (k == "autopilot" && v.is_boolean()) {
      p.autopilot = v.get<bool>();
    } else if (k == "key" && v.is_string() && Input::isKeyName(v.get<std::string>())) {
      p.key = v.get<std::string>();
    } else {
      return false;
    }
  }
  if (!haveN || (p.autopilot && p.drag)) return false;
  frames = p;
  return true;
}

// SDL's video start opens the X input method, which reads the locale's compose table
// (half a megabyte for a UTF-8 locale, a character at a time: about a tenth of a
// launch's own time) unless libX11 finds a cache of it where XCOMPOSECACHE says, which
// it writes itself the first time. It sits with the game's other caches; libX11 never
// uses one for root. A location the user has set stays.
void useComposeCache() {
  if (std::getenv("XCOMPOSECACHE")) return;
  const std::filesystem::path root = defaultCacheDir();
  if (root.empty()) return;
  const std::filesystem::path dir = root / "compose";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!ec) setenv("XCOMPOSECACHE", dir.c_str(), 0);
}

}  // namespace

void setRendererFactory(RendererFactory f) { factory() = f; }
void setOverlayFactory(OverlayFactory f) { overlayFactory() = f; }

const char* keyName(int k) {
  static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                         "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  static const char* const kDigits[] = {"Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4",
                                        "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9"};
  static const char* const kF[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
  if (k >= SDLK_a && k <= SDLK_z) return kLetters[k - SDLK_a];
  if (k >= SDLK_0 && k <= SDLK_9) return kDigits[k - SDLK_0];
  if (k >= SDLK_F1 && k <= SDLK_F12) return kF[k - SDLK_F1];
  switch (k) {
    case SDLK_UP: return "UpArrow";
    case SDLK_DOWN: return "DownArrow";
    case SDLK_LEFT: return "LeftArrow";
    case SDLK_RIGHT: return "RightArrow";
    case SDLK_SPACE: return "Space";
    case SDLK_RETURN: return "Return";
    case SDLK_KP_ENTER: return "Return";
    case SDLK_ESCAPE: return "Escape";
    case SDLK_BACKSPACE: return "Backspace";
    case SDLK_TAB: return "Tab";
    default: return "";
  }
}

DesktopEnd runDesktop(Runtime& rt, const DesktopOptions& o, std::string& message) {
  if (!factory()) {
    message = "this program was built without the window front end";
    return DesktopEnd::NoDisplay;
  }
  // Without a display server SDL would fall back to drawing off screen, which nobody
  // sees; that is only taken when asked for by name (SDL_VIDEODRIVER=offscreen).
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const bool driverAsked = asked && *asked;
  if (!driverAsked && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    message = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return DesktopEnd::NoDisplay;
  }
  if (!o.script.empty() && o.script != "-" && !std::ifstream(o.script, std::ios::binary)) {
    message = "--script: cannot open " + o.script;
    return DesktopEnd::Failed;
  }
  // Mesa's software rasteriser starts a thread per core, and at a phone-sized frame
  // handing its few tiles out to them costs more CPU than it saves (a run frame at
  // 540x960: 6 ms of CPU with one thread, 9 with two, 11 with fifteen, all well inside
  // the frame). So it gets one thread per ~600k pixels of the window it opens with.
  // Hardware drivers ignore the setting, and a count the user has set stays.
  const long pixels = long(std::max(o.width, 1)) * long(std::max(o.height, 1));
  setenv("LP_NUM_THREADS", std::to_string(std::clamp<long>((pixels + 599999) / 600000, 1, 8)).c_str(), 0);
  useComposeCache();
  Window w;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    message = sdlError();
    return DesktopEnd::NoDisplay;
  }
  w.sdlStarted = true;
  if (const char* d = SDL_GetCurrentVideoDriver();
      !driverAsked && d && (std::string_view(d) == "offscreen" || std::string_view(d) == "dummy")) {
    message = "no display server answered";
    return DesktopEnd::NoDisplay;
  }
  // LIFESPAN_GLES=1 asks for the phone's OpenGL ES 3.0, to check the shaders there.
  const char* gles = std::getenv("LIFESPAN_GLES");
  const bool es = gles && *gles && *gles != '0';
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  w.window = SDL_CreateWindow("Lifespan", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w.window) {
    message = sdlError();
    return DesktopEnd::NoDisplay;
  }
  w.context = SDL_GL_CreateContext(w.window);
  if (!w.context) {
    message = "no OpenGL " + std::string(es ? "ES 3.0" : "3.3") + " context: " + sdlError();
    return DesktopEnd::NoDisplay;
  }
  SDL_GL_MakeCurrent(w.window, w.context);
  const bool fixed = o.fixedDt > 0;
  // Reproducible runs go as fast as they can; played ones wait for the display.
  SDL_GL_SetSwapInterval(fixed ? 0 : 1);

  std::unique_ptr<GameRenderer> renderer = factory()(es);
  std::string sceneError;
  if (!initRendererWhile(w, *renderer, [&] {
        if (o.beforeFirstFrame) sceneError = o.beforeFirstFrame();
      }, message))
    return DesktopEnd::Failed;
  if (!sceneError.empty()) {
    message = sceneError;
    return DesktopEnd::Failed;
  }
  // A player at the desktop feels haptics through a game controller's rumble;
  // scripted and screenshot runs leave the hardware alone. Looking for controllers
  // takes a few milliseconds, so it waits for the first frame too, as the sound does.
  const bool replaying = bool(o.replayStep);
  bool hapticsPending = o.script.empty() && !fixed && !replaying;
  // Sound too: played and replayed runs use the sound card; scripted and reproducible
  // ones stay silent. Opening the card takes a tenth of a second here (longer where no
  // sound server answers), so it waits until the first frame is on screen; music
  // asked for by then starts with it.
  bool soundPending = o.script.empty() && !fixed;
  // Web pages open in the system's browser; scripted runs only record them.
  UrlOpener& urls = rt.system<UrlOpener>();
  if (o.script.empty() && !fixed && !replaying)
    urls.handler = [](const std::string& url, std::string& error) {
      if (SDL_OpenURL(url.c_str()) == 0) return true;
      error = sdlError();
      return false;
    };
  struct UrlsOff {
    UrlOpener& u;
    ~UrlsOff() { u.handler = nullptr; }
  } urlsOff{urls};

  std::unique_ptr<DeveloperOverlay> overlay = overlayFactory() ? overlayFactory()() : nullptr;
  if (overlay) {
    std::string why;
    if (!overlay->init(w.window, w.context, es, why)) {
      Log::warning("The inspector is not available: " + why);
      overlay.reset();
    }
  }
  ScreenCapture& capture = rt.system<ScreenCapture>();
  // A banner at the top says when progress is not being saved; a replay saves nothing
  // by design (it plays in a scratch directory).
  if (!replaying) rt.system<SaveBanner>();
  capture.available = true;
  // The runtime outlives the window: a later request must not wait for a screen.
  struct CaptureOff {
    ScreenCapture& c;
    ~CaptureOff() { c.available = false; }
  } captureOff{capture};
  OverlayStats overlayStats;
  FrontEnd fe(rt, w, overlay.get(), replaying);
  ReplayPacer replay(o.replayStep);
  fe.updateSize();
  FrameTotals totals;
  std::unique_ptr<Driver> driver;
  std::optional<PendingFrames> pending;
  std::string scriptShot;
  // Read only once the window is up: without one the script goes to the headless
  // driver, which must see every line.
  std::unique_ptr<ScriptFeed> feed;
  if (!o.script.empty()) {
    feed = std::make_unique<ScriptFeed>(o.script);
    if (feed->failed()) {
      message = "--script: cannot open " + o.script;
      return DesktopEnd::Failed;
    }
    driver = std::make_unique<Driver>(rt, fixed ? o.fixedDt : Runtime::kSimulationStep, true);
  }
  auto answer = [](const std::string& a) {
    std::fwrite(a.data(), 1, a.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
  Clock::time_point last = Clock::now(), deadline = last;
  while (!fe.quit() && (o.frames < 0 || totals.frames < o.frames)) {
    // The first frame is drawn before the window's first events are read: nothing in
    // them can change it, and reading them (the window being mapped) costs it a few ms.
    if (totals.frames > 0) fe.pumpEvents();
    if (fe.quit()) break;
    fe.updateSize();
    // Commands run between frames until one has to wait for frames to be drawn.
    while (driver && !pending && scriptShot.empty()) {
      std::optional<std::string> line = feed->next();
      if (!line) break;
      if (line->find_first_not_of(" \t\r") == std::string::npos) continue;
      if (windowCommand(*line, pending, scriptShot)) continue;
      answer(driver->answer(*line));
      if (driver->quitRequested()) break;
    }
    if (driver && (driver->quitRequested() || (!pending && scriptShot.empty() && feed->ended()))) break;
    if (pending && pending->left == 0) {
      nlohmann::ordered_json a = {{"ok", true}, {"frame", rt.time().frameCount},
                          {"time", std::round(rt.time().time * 1e6) / 1e6}};
      answer(a.dump());
      pending.reset();
      continue;
    }
    if (pending) {
      Input& in = rt.system<Input>();
      if (pending->press) in.pressPointer(in.pointerPosition());
      if (!pending->key.empty()) in.pressKey(pending->key);
      pending->press = false;
      pending->key.clear();
      if (pending->drag) in.setDrag(*pending->drag);
      if (pending->autopilot) driver->pilot().steer(rt);
    }
    Clock::time_point now = Clock::now();
    float dt = fixed ? o.fixedDt
                     : std::clamp(float(std::chrono::duration<double>(now - last).count()), 0.0f, kMaxFrameTime);
    last = now;

    const uint64_t allocationsBefore = heap::allocations();
    // Whole fixed steps of the simulation; the frame is drawn between them.
    const int steps = replaying ? replay.advance(dt) : rt.advance(dt);
    Clock::time_point stepped = Clock::now();
    renderer->render(rt, fe.width(), fe.height());
    if (overlay) {
      overlayStats.width = fe.width();
      overlayStats.height = fe.height();
      overlayStats.frameSeconds = dt;
      overlayStats.stepMs = millis(stepped - now);
      overlayStats.collectMs = renderer->timings().collect;
      overlayStats.submitMs = renderer->timings().submit;
      overlayStats.frames = totals.frames;
      overlay->draw(rt, overlayStats);
    }
    const uint64_t frameAllocations = heap::allocations() - allocationsBefore;
    overlayStats.frameAllocations = frameAllocations;
    if (uint64_t n = frameAllocations; n > 0 && totals.frames >= FrameTotals::kWarmUpFrames) {
      totals.laterAllocations += n;
      ++totals.laterFramesAllocating;
    }
    ++totals.frames;
    totals.step += millis(stepped - now);
    totals.collect += renderer->timings().collect;
    totals.submit += renderer->timings().submit;

    std::string err;
    if (std::string prefix = capture.take(); !prefix.empty()) {
      // Written whole under a temporary name first, then given the next free number.
      const std::filesystem::path dir = rt.dataDir().empty() ? "." : rt.dataDir();
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
      const std::filesystem::path tmp = dir / (".picture-" + std::to_string(totals.frames) + ".png.tmp");
      std::filesystem::path file;
      if (renderer->saveScreenshot(tmp, fe.width(), fe.height(), err)) file = claimNumberedFile(tmp, dir, prefix, err);
      if (!file.empty()) Log::info("Saved a screenshot to " + file.string());
      else Log::error("The screenshot failed: " + err);
    }
    if (!scriptShot.empty()) {
      bool ok = renderer->saveScreenshot(scriptShot, fe.width(), fe.height(), err);
      nlohmann::ordered_json a = ok ? nlohmann::ordered_json{{"ok", true}, {"file", scriptShot}}
                            : nlohmann::ordered_json{{"ok", false}, {"error", err}};
      answer(a.dump());
      scriptShot.clear();
    }
    // A script's frames are frames in which the game moved, so a frame drawn before
    // the next step is due does not count.
    if (pending && pending->left > 0 && steps > 0 && --pending->left == 0) {
      nlohmann::ordered_json a = {{"ok", true}, {"frame", rt.time().frameCount},
                          {"time", std::round(rt.time().time * 1e6) / 1e6}};
      answer(a.dump());
      pending.reset();
    }
    const bool lastFrame = o.frames >= 0 && totals.frames >= o.frames;
    // Read before the swap (the back buffer is undefined after it), written after, so
    // encoding the picture does not hold back the frame it shows.
    std::vector<uint8_t> shotPixels;
    if (lastFrame && !o.screenshot.empty() && !renderer->readPixels(fe.width(), fe.height(), shotPixels, err)) {
      message = "--screenshot: " + err;
      return DesktopEnd::Failed;
    }
    Clock::time_point presentStart = Clock::now();
    SDL_GL_SwapWindow(w.window);
    Clock::time_point presented = Clock::now();
    totals.present += millis(presented - presentStart);
    if (totals.firstFrame < 0) {
      totals.firstFrame = millis(presented - kLaunch);
      totals.firstPresented = presented;
    }
    if (soundPending) {
      soundPending = false;
      useDesktopAudio(rt);
    }
    if (hapticsPending) {
      hapticsPending = false;
      useDesktopHaptics(rt);
    }
    if (!shotPixels.empty() && !renderer->writePixels(o.screenshot, fe.width(), fe.height(), shotPixels, err)) {
      message = "--screenshot: " + err;
      return DesktopEnd::Failed;
    }
    if (replay.ended()) break;

    // The limiter holds the target frame rate where vsync is missing or faster.
    int target = rt.time().targetFrameRate;
    if (!fixed && target > 0) {
      auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / target));
      deadline += period;
      Clock::time_point t = Clock::now();
      if (deadline < t - period) deadline = t;  // fell behind: start afresh
      else if (deadline > t) std::this_thread::sleep_until(deadline);
    }
  }
  if (o.frameStats && totals.frames > 0) {
    double n = double(totals.frames);
    std::printf(
        "frame stats: %lld frames at %dx%d, mean CPU per frame: step %.3f ms, scene walk %.3f ms, draw submission "
        "%.3f ms, present %.3f ms; first frame %.1f ms after launch; after the first %lld frames, %lld allocated "
        "(%llu heap allocations)\n",
        static_cast<long long>(totals.frames), fe.width(), fe.height(), totals.step / n, totals.collect / n,
        totals.submit / n, totals.present / n, totals.firstFrame, static_cast<long long>(FrameTotals::kWarmUpFrames),
        static_cast<long long>(totals.laterFramesAllocating), static_cast<unsigned long long>(totals.laterAllocations));
    // Steady-clock nanoseconds, comparable with a launcher's own clock reading.
    std::printf("presented at %lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(totals.firstPresented.time_since_epoch()).count()));
    std::fflush(stdout);
  }
  return DesktopEnd::Closed;
}

}  // namespace lifespan
