#pragma once
// Routes pointer presses to screen elements: the topmost element under the pointer
// that takes presses decides, and the button it belongs to is pressed if it can be.
#include <vector>

#include "platform/core/runtime.h"
#include "platform/core/screen.h"

namespace lifespan {

class Button;
class Canvas;

class UiEvents : public System {
 public:
  static constexpr int kOrder = 10;  // after input, before any component update
  explicit UiEvents(Runtime& rt);

  // The topmost element under a screen point that takes presses, or nullptr.
  GameObject* raycast(Vec2 screenPoint) const;
  // The button that a press at the point would reach (it may not be pressable).
  Button* buttonAt(Vec2 screenPoint) const;
  // True when the point is over an element that takes presses, so the game should
  // not treat a finger that begins there as steering.
  bool isOverUi(Vec2 screenPoint) const { return raycast(screenPoint) != nullptr; }
  // Presses whatever is under the point; true when a button was pressed.
  bool pressAt(Vec2 screenPoint);
  // True in a frame whose pointer press landed on a button, pressable or not, as
  // things stood before the press; the game leaves such a press to the control.
  bool pressLandedOnControl() const { return pressLandedOnControl_; }

  void beginFrame() override;

  // Canvases in drawing order: lowest sorting order first, then in engine order.
  std::vector<Canvas*> canvasesInDrawOrder() const;
  void addCanvas(Canvas& c);
  void removeCanvas(Canvas& c);

 private:
  Runtime& rt_;
  std::vector<Ref<Canvas>> canvases_;  // enabled ones, in the order they were enabled
  bool pressLandedOnControl_ = false;
};

}  // namespace lifespan
