#include "platform/render/gl_api.h"

#include <chrono>
#include <vector>

#include "platform/render/renderer.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/screenshot.h"
#include "platform/render/ui_renderer.h"

namespace lifespan {

namespace {

double millisSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

class GlRenderer final : public GameRenderer {
 public:
  explicit GlRenderer(bool gles) : target_(gles ? GlslTarget::Es300 : GlslTarget::Desktop330) {}

  bool init(std::string& error) override {
    int version = glContextVersion();
    bool es = glContextIsEs();
    if ((es && version < 30) || (!es && version < 33)) {
      error = std::string("OpenGL ") + (es ? "ES 3.0" : "3.3") + " is needed, the context offers " +
              std::to_string(version / 10) + "." + std::to_string(version % 10);
      return false;
    }
    if (!scene_.init(target_, error) || !ui_.init(target_, error)) return false;
    canvases_.reserve(16);
    return true;
  }

  void render(Runtime& rt, int width, int height) override {
    auto t0 = std::chrono::steady_clock::now();
    canvases_.clear();
    scene_.collect(rt, width, height, canvases_);
    timings_.collect = millisSince(t0);
    auto t1 = std::chrono::steady_clock::now();
    scene_.draw(width, height);
    ui_.draw(rt, canvases_, width, height);
    scene_.drawPreviews(width, height);
    timings_.submit = millisSince(t1);
  }

  bool saveScreenshot(const std::filesystem::path& file, int width, int height, std::string& error) override {
    return saveFramebufferPng(file, width, height, error);
  }
  bool readPixels(int width, int height, std::vector<uint8_t>& rgb, std::string& error) override {
    return readFramebufferRgb(width, height, rgb, error);
  }
  bool writePixels(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgb,
                   std::string& error) override {
    return writePng(file, width, height, rgb, error);
  }

  const RenderTimings& timings() const override { return timings_; }

 private:
  GlslTarget target_;
  SceneRenderer scene_;
  UiRenderer ui_;
  std::vector<Canvas*> canvases_;
  RenderTimings timings_;
};

}  // namespace

std::unique_ptr<GameRenderer> createGlRenderer(bool gles) { return std::make_unique<GlRenderer>(gles); }

}  // namespace lifespan
