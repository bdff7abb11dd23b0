#include "platform/render/gl_api.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "platform/core/runtime.h"
#include "platform/graphics/render_quality.h"

#include "platform/render/program_cache.h"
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
    ui_.startLoadingFont();
    if (glHasProgramBinaries()) {
      std::string driver;
      for (GLenum name : std::initializer_list<GLenum>{GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION})
        if (auto* text = reinterpret_cast<const char*>(glGetString(name))) (driver += text) += '\n';
      cache_ = ProgramCache(ProgramCache::defaultDir(), driver);
    }
    if (!scene_.init(target_, error, &cache_) || !ui_.init(target_, error, &cache_)) return false;
    canvases_.reserve(16);
    return true;
  }

  void render(Runtime& rt, int width, int height) override {
    auto t0 = std::chrono::steady_clock::now();
    const RenderQuality& q = rt.statics<RenderQuality>();
    const float scale = std::clamp(q.resolutionScale, 0.25f, 1.0f);
    const int sw = std::max(1, int(std::lround(float(width) * scale)));
    const int sh = std::max(1, int(std::lround(float(height) * scale)));
    const bool reduced = sw < width || sh < height;
    scene_.setQuality(std::clamp(q.particleShare, 0.0f, 1.0f), q.coarsePixels);
    canvases_.clear();
    scene_.collect(rt, sw, sh, canvases_);
    // The first frame's screens are gathered after the scene, so the fonts baking
    // ahead have the scene's time to finish; later ones before it, so the scene is
    // spared the rows an opaque strip of them (a banner) hides.
    const bool screensFirst = fontsBakedAhead_;
    if (!fontsBakedAhead_) {
      fontsBakedAhead_ = true;
      ui_.bakeFontsAhead(canvases_);
    }
    timings_.collect = millisSince(t0);
    auto t1 = std::chrono::steady_clock::now();
    // The screens' pass draws the scene's picture over the window: unlike a blit, that
    // also writes the page's multisampled drawing buffer in the browser, and on the
    // software rasteriser it costs a little less.
    if (reduced) bindTarget(sw, sh);
    const GLuint picture = reduced ? targetColor_ : 0;
    UiRenderer::CoveredRows covered;
    if (screensFirst) {
      ui_.prepare(rt, canvases_, width, height, picture);
      covered = ui_.coveredRows(width, height);
    }
    if (reduced) {
      // The picture is filtered as it is scaled up: a row past the covered ones still
      // reaches the window's first rows beside them.
      auto scaled = [&](int rows) { return std::max(0, int(std::floor(float(rows) * float(sh) / float(height))) - 1); };
      if (covered.below + covered.above >= height) scene_.draw(sw, sh, sh, 0);
      else scene_.draw(sw, sh, scaled(covered.below), scaled(covered.above));
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
      scene_.draw(width, height, covered.below, covered.above);
    }
    // Hands the scene's triangles to the rasteriser now: a software one starts filling
    // them on its thread while the screens are submitted, instead of at the swap.
    glFlush();
    if (!screensFirst) ui_.prepare(rt, canvases_, width, height, picture);
    ui_.submit(width, height);
    scene_.drawPreviews(width, height);
    timings_.submit = millisSince(t1);
  }

  ~GlRenderer() override { dropTarget(); }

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
  // The smaller target the scene is drawn into at reduced quality, made again only
  // when its size changes.
  void bindTarget(int w, int h) {
    if (!targetFbo_ || w != targetWidth_ || h != targetHeight_) {
      dropTarget();
      glGenTextures(1, &targetColor_);
      glBindTexture(GL_TEXTURE_2D, targetColor_);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glGenRenderbuffers(1, &targetDepth_);
      glBindRenderbuffer(GL_RENDERBUFFER, targetDepth_);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
      glGenFramebuffers(1, &targetFbo_);
      glBindFramebuffer(GL_FRAMEBUFFER, targetFbo_);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targetColor_, 0);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, targetDepth_);
      targetWidth_ = w;
      targetHeight_ = h;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo_);
  }
  void dropTarget() {
    if (targetFbo_) glDeleteFramebuffers(1, &targetFbo_);
    if (targetDepth_) glDeleteRenderbuffers(1, &targetDepth_);
    if (targetColor_) glDeleteTextures(1, &targetColor_);
    targetFbo_ = targetDepth_ = targetColor_ = 0;
  }

  GLuint targetFbo_ = 0, targetColor_ = 0, targetDepth_ = 0;
  int targetWidth_ = 0, targetHeight_ = 0;
  GlslTarget target_;
  ProgramCache cache_;
  SceneRenderer scene_;
  UiRenderer ui_;
  std::vector<Canvas*> canvases_;
  bool fontsBakedAhead_ = false;  // the first frame's sizes, while the scene is drawn
  RenderTimings timings_;
};

}  // namespace

std::unique_ptr<GameRenderer> createGlRenderer(bool gles) { return std::make_unique<GlRenderer>(gles); }

}  // namespace lifespan
