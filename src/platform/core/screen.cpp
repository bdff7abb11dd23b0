/*
 * Keeps the screen's size and safe area in one ScreenState fetched from the current runtime on
 * each call. Set the size before the safe area, because clipping uses the size of that moment.
 */
#include "platform/core/screen.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/runtime.h"

namespace lifespan {

static ScreenState& state() { return Runtime::current().statics<ScreenState>(); }

int Screen::width() { return state().width; }
int Screen::height() { return state().height; }

Rect Screen::safeArea() {
  const ScreenState& s = state();
  if (s.safeArea.width <= 0 || s.safeArea.height <= 0) return {0, 0, float(s.width), float(s.height)};
  return s.safeArea;
}

void Screen::setSize(int width, int height) {
  if (width < 1 || height < 1) {
    Log::error("Screen size must be at least 1x1 pixels, got " + std::to_string(width) + "x" + std::to_string(height));
    return;
  }
  state().width = width;
  state().height = height;
}

// Clips the corners rather than the width and height, so on a 1080x1920 screen {-10, 1800, 200,
// 200} becomes {0, 1800, 190, 120}.
void Screen::setSafeArea(Rect a) {
  ScreenState& s = state();
  float x0 = std::clamp(a.x, 0.0f, float(s.width)), y0 = std::clamp(a.y, 0.0f, float(s.height));
  float x1 = std::clamp(a.x + a.width, 0.0f, float(s.width)), y1 = std::clamp(a.y + a.height, 0.0f, float(s.height));
  s.safeArea = {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace lifespan
