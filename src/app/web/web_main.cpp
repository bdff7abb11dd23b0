// The web front end: the game in a browser page. A canvas filling the page (portrait,
// see index.html) with a WebGL 2 context, the frame loop on the browser's animation
// frames, touches as fingers and the mouse as one finger, the page being hidden as a
// focus loss, haptics through the browser's vibration, and the saves in IndexedDB.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/driver.h"
#include "app/finger_ids.h"
#include "app/web/web_saves.h"
#include "game/game_pause.h"
#include "platform/core/key_value_store.h"
#include "platform/core/log.h"
#include "platform/core/runtime.h"
#include "platform/core/scene_file.h"
#include "platform/core/screen.h"
#include "platform/haptics/vibration_haptics.h"
#include "platform/input/input.h"
#include "platform/kits/ad_settings.h"
#include "platform/kits/desktop_ad_kit.h"
#include "platform/kits/json_lines_analytics.h"
#include "platform/render/renderer.h"
#include "platform/store/sqlite_store.h"
#include "platform/store/text_files.h"
#include "platform/ui/ui_events.h"

namespace lifespan {
namespace {

constexpr const char* kCanvas = "#canvas";
constexpr int kMouseFinger = 1;
constexpr float kMaxFrameTime = 0.1f;  // a page in the background is not a leap

EM_JS(void, web_page_message, (const char* text, int fatal), { Module.lifespanMessage(UTF8ToString(text), fatal); });

// Shown over the canvas by the page's script; a fatal one replaces the game.
void pageMessage(const std::string& text, bool fatal) { web_page_message(text.c_str(), fatal ? 1 : 0); }

class WebGame {
 public:
  bool start(bool persistent) {
    Log::clear();
    rt_.random().setSeed(1);
    rt_.setDataDir(kWebDataDir);
    rt_.setFiles(syncedFiles(std::make_unique<DirectoryTextFiles>(kWebDataDir)));
    useFileAnalytics(rt_);
    rt_.setStore(syncedStore(openStore(kWebDataDir)));
    if (!persistent) Log::warning("saves: no IndexedDB in this browser, so progress lasts only until the page closes");
    // Ads play on the local kit drawn in the canvas, as on the desktop.
    ensureDesktopAdSettings(rt_);
    useDesktopAdKit(rt_);
    useWebHaptics(rt_);

    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = false;
    attrs.depth = true;
    attrs.antialias = true;
    attrs.preserveDrawingBuffer = false;
    context_ = emscripten_webgl_create_context(kCanvas, &attrs);
    if (context_ <= 0) {
      pageMessage("This browser cannot show the game: it offers no WebGL 2. Try a current browser, or turn on "
                  "hardware acceleration.", true);
      return false;
    }
    emscripten_webgl_make_context_current(context_);
    renderer_ = createGlRenderer(true);
    std::string error;
    if (!renderer_->init(error)) {
      pageMessage("The game cannot draw here: " + error, true);
      return false;
    }
    if (std::string err = loadFirstScene(); !err.empty()) {
      pageMessage("The game did not start: " + err, true);
      return false;
    }
    driver_ = std::make_unique<Driver>(rt_, 1.0f / 60.0f);
    listen();
    updateSize();
    emscripten_request_animation_frame_loop(&WebGame::onFrame, this);
    return true;
  }

  std::string command(const char* line) { return driver_ ? driver_->answer(line) : "{\"ok\":false}"; }

 private:
  std::string loadFirstScene() {
    const std::filesystem::path list = std::filesystem::path(LIFESPAN_ASSETS_DIR) / "scenes" / "scenes.json";
    std::vector<SceneEntry> scenes;
    std::string error;
    if (!readSceneList(list, scenes, error)) return error;
    if (scenes.empty()) return "the scene list is empty";
    rt_.setSceneList(scenes);
    const int64_t before = rt_.scenesLoaded();
    (void)rt_.loadScene(0);  // checked by the count of scenes loaded
    rt_.flushPendingLoad();
    return rt_.scenesLoaded() == before ? "the first scene did not load" : "";
  }

  void updateSize() {
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
    const double ratio = emscripten_get_device_pixel_ratio();
    scale_ = float(ratio > 0 ? ratio : 1);
    const int w = std::max(1, int(std::lround(cssW * scale_)));
    const int h = std::max(1, int(std::lround(cssH * scale_)));
    if (w == width_ && h == height_) return;
    width_ = w;
    height_ = h;
    emscripten_set_canvas_element_size(kCanvas, w, h);
    Screen::setSize(w, h);
    Screen::setSafeArea({});
  }

  // Canvas points (y down) to screen pixels (y up).
  Vec2 fromCanvas(long x, long y) const { return {float(x) * scale_, float(height_) - float(y) * scale_}; }

  void down(int id, Vec2 p) {
    Input& in = rt_.system<Input>();
    in.pressPointer(p);
    UiEvents* ui = rt_.findSystem<UiEvents>();
    in.fingerDown(id, p, ui && ui->isOverUi(p));
  }


  static EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* self) {
    auto& g = *static_cast<WebGame*>(self);
    Input& in = g.rt_.system<Input>();
    for (int i = 0; i < e->numTouches; ++i) {
      const EmscriptenTouchPoint& t = e->touches[i];
      if (!t.isChanged) continue;
      const Vec2 p = g.fromCanvas(t.targetX, t.targetY);
      if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
        g.down(g.touches_.acquire(t.identifier), p);
      } else if (int id = g.touches_.find(t.identifier); id >= 0) {
        if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
          in.fingerMove(id, p);
        } else {
          in.fingerUp(id, p);
          g.touches_.release(t.identifier);
        }
      }
    }
    return EM_TRUE;  // no scrolling, zooming or copied mouse events
  }

  static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* self) {
    auto& g = *static_cast<WebGame*>(self);
    Input& in = g.rt_.system<Input>();
    const Vec2 p = g.fromCanvas(e->targetX, e->targetY);
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN && e->button == 0) {
      g.mouseDown_ = true;
      g.down(kMouseFinger, p);
    } else if (type == EMSCRIPTEN_EVENT_MOUSEMOVE && g.mouseDown_) {
      in.fingerMove(kMouseFinger, p);
    } else if (type == EMSCRIPTEN_EVENT_MOUSEUP && e->button == 0 && g.mouseDown_) {
      g.mouseDown_ = false;
      in.fingerUp(kMouseFinger, p);
    }
    return EM_TRUE;
  }

  static EM_BOOL onKey(int, const EmscriptenKeyboardEvent* e, void* self) {
    auto& g = *static_cast<WebGame*>(self);
    if (e->repeat) return EM_FALSE;
    const std::string name = keyNameOfCode(e->code);
    if (name.empty()) return EM_FALSE;
    g.rt_.system<Input>().pressKey(name);
    return EM_TRUE;
  }

  // The browser's physical key codes ("KeyA", "Digit1", "ArrowUp") as Input names.
  static std::string keyNameOfCode(const char* code) {
    const std::string c = code;
    if (c.size() == 4 && c.starts_with("Key")) return c.substr(3);
    if (c.size() == 6 && c.starts_with("Digit")) return "Alpha" + c.substr(5);
    if (c == "Enter" || c == "NumpadEnter") return "Return";
    if (c == "ArrowUp" || c == "ArrowDown" || c == "ArrowLeft" || c == "ArrowRight") return c.substr(5) + "Arrow";
    if (c == "Space" || c == "Escape" || c == "Backspace" || c == "Tab") return c;
    if (Input::isKeyName(c) && c.starts_with("F")) return c;  // F1 .. F12
    return "";
  }

  static EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
    auto& g = *static_cast<WebGame*>(self);
    if (e->hidden) {
      // As a window losing focus: fingers held down are let go, and the saves go out
      // now, since a hidden page may be closed without another word.
      g.rt_.system<Input>().cancelFingers();
      g.mouseDown_ = false;
      g.touches_.clear();
      requestWebSync();
      GamePause::ApplicationFocusLost();
    }
    g.lastTime_ = -1;
    return EM_FALSE;
  }

  void listen() {
    emscripten_set_touchstart_callback(kCanvas, this, EM_TRUE, &WebGame::onTouch);
    emscripten_set_touchmove_callback(kCanvas, this, EM_TRUE, &WebGame::onTouch);
    emscripten_set_touchend_callback(kCanvas, this, EM_TRUE, &WebGame::onTouch);
    emscripten_set_touchcancel_callback(kCanvas, this, EM_TRUE, &WebGame::onTouch);
    emscripten_set_mousedown_callback(kCanvas, this, EM_TRUE, &WebGame::onMouse);
    // A drag that leaves the canvas still ends.
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE, &WebGame::onMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE, &WebGame::onMouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &WebGame::onKey);
    emscripten_set_visibilitychange_callback(this, EM_TRUE, &WebGame::onVisibility);
  }

  static EM_BOOL onFrame(double nowMs, void* self) {
    static_cast<WebGame*>(self)->frame(nowMs);
    return EM_TRUE;
  }

  void frame(double nowMs) {
    updateSize();
    const float dt = lastTime_ < 0 ? 1.0f / 60.0f
                                   : std::clamp(float((nowMs - lastTime_) / 1000.0), 0.0f, kMaxFrameTime);
    lastTime_ = nowMs;
    rt_.step(dt);
    renderer_->render(rt_, width_, height_);
    if (++frames_ == 1) EM_ASM({ Module.lifespanFirstFrame(); });
  }

  Runtime rt_;
  std::unique_ptr<GameRenderer> renderer_;
  std::unique_ptr<Driver> driver_;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
  int width_ = 0, height_ = 0;
  float scale_ = 1;
  double lastTime_ = -1;
  int64_t frames_ = 0;
  bool mouseDown_ = false;
  FingerIds<long> touches_{kMouseFinger + 1};
};

WebGame* game = nullptr;

}  // namespace
}  // namespace lifespan

extern "C" {

// Called by the page once the saves are loaded from IndexedDB (persistent = 0 when the
// browser has none).
EMSCRIPTEN_KEEPALIVE void lifespan_web_start(int persistent) {
  using namespace lifespan;
  game = new WebGame();  // lives as long as the page
  if (!game->start(persistent != 0)) Log::error("web: the game did not start");
}

// The driver's command set, for the browser test and the developer console.
EMSCRIPTEN_KEEPALIVE const char* lifespan_web_command(const char* line) {
  static std::string answer;
  answer = lifespan::game ? lifespan::game->command(line) : "{\"ok\":false,\"error\":\"not started\"}";
  return answer.c_str();
}

}  // extern "C"

// The data folder is mounted on IndexedDB and its saves read in before the game
// starts; without IndexedDB the game plays on, saving to memory only.
EM_JS(void, web_mount_saves_and_start, (const char* folder), {
  var dir = UTF8ToString(folder);
  FS.mkdir(dir);
  var start = function(persistent) {
    Module.lifespanPersistent = persistent;
    Module.ccall('lifespan_web_start', null, ['number'], [persistent ? 1 : 0]);
  };
  var idb = null;
  try { idb = window.indexedDB; } catch (e) { idb = null; }
  if (!idb) {
    Module.lifespanMessage('This browser gives the page no IndexedDB, so your progress is not saved ' +
                           'between visits.', false);
    start(false);
    return;
  }
  FS.mount(IDBFS, {}, dir);
  FS.syncfs(true, function(err) {
    if (err) {
      Module.lifespanMessage('Your saved progress could not be read (' + (err.name || err) + '); this visit ' +
                             'is not saved.', false);
      start(false);
    } else {
      start(true);
    }
  });
});

int main() {
  web_mount_saves_and_start(lifespan::kWebDataDir.c_str());
  return 0;
}
