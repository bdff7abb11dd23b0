#pragma once
// The screen the game is shown on: its size in pixels and the safe area (the part
// not covered by a notch or rounded corners). The window front end keeps it up to
// date; headless runs set it from the command line to simulate a phone.
#include "platform/core/math.h"

namespace lifespan {

class Runtime;

// A rectangle in pixels or canvas units, origin at the bottom left, y up.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  Vec2 min() const { return {x, y}; }
  Vec2 max() const { return {x + width, y + height}; }
  Vec2 size() const { return {width, height}; }
  Vec2 center() const { return {x + width / 2, y + height / 2}; }
  bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
  bool operator==(const Rect&) const = default;
};

struct ScreenState {
  int width = 1080;
  int height = 1920;
  // Empty (zero size) means the whole screen is safe.
  Rect safeArea{};
};

class Screen {
 public:
  static int width();
  static int height();
  // The safe area in pixels; the whole screen unless one was set.
  static Rect safeArea();
  // Sizes below one pixel are refused (logged) and leave the screen as it was.
  static void setSize(int width, int height);
  // Clipped to the screen; an empty rect restores the whole screen.
  static void setSafeArea(Rect area);
};

}  // namespace lifespan
