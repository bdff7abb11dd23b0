/*
 * Works out how many pixels one canvas unit covers and derives the canvas rectangle in both units
 * from the screen size. A canvas with no scaler on its object uses a factor of 1. Canvases
 * register with UiEvents while enabled, which is how drawing order and hit testing find them.
 */
#include "platform/ui/canvas.h"

#include <cmath>

#include "platform/core/registry.h"
#include "platform/ui/ui_events.h"

namespace lifespan {

float CanvasScaler::computeScaleFactor(float w, float h) const {
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1;
  // The logarithms below need positive ratios, so sizes of zero or less fall back to 1.
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || w <= 0 || h <= 0) return 1;
  float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  // For a 1080 x 1920 reference on a 2160 x 1920 screen, lw is 1 and lh is 0, so a match of 0.5
  // gives exp2(0.5), about 1.41.
  float lw = std::log2(w / referenceResolution.x), lh = std::log2(h / referenceResolution.y);
  return std::exp2(lw + (lh - lw) * m);
}

float Canvas::scaleFactor() const {
  const CanvasScaler* s = gameObject().getComponent<CanvasScaler>();
  return s ? s->computeScaleFactor(float(Screen::width()), float(Screen::height())) : 1.0f;
}

Rect Canvas::rect() const {
  float f = scaleFactor();
  return {0, 0, float(Screen::width()) / f, float(Screen::height()) / f};
}

// Canvases announce themselves, so hit testing never searches the whole scene.
void Canvas::onEnable() { runtime().system<UiEvents>().addCanvas(*this); }
void Canvas::onDisable() { runtime().system<UiEvents>().removeCanvas(*this); }

Rect Canvas::pixelRect() const { return {0, 0, float(Screen::width()), float(Screen::height())}; }

void Canvas::bind(ClassBuilder<Canvas>& b) {
  b.field("sortingOrder", &Canvas::sortingOrder).property("scaleFactor", &Canvas::scaleFactor);
}

void CanvasScaler::bind(ClassBuilder<CanvasScaler>& b) {
  b.field("uiScaleMode", &CanvasScaler::uiScaleMode)
      .field("referenceResolution", &CanvasScaler::referenceResolution)
      .field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
      .field("scaleFactor", &CanvasScaler::scaleFactor);
}

LIFESPAN_COMPONENT(Canvas)
LIFESPAN_COMPONENT(CanvasScaler)

}  // namespace lifespan
