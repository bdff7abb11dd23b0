#pragma once
// What the player did this frame, read by the game during the frame: the primary
// pointer, the active fingers with their movement, and the keys that went down.
// The window front end and the headless driver inject into it before a frame;
// everything marked "this frame" is cleared when the frame ends.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/runtime.h"

namespace lifespan {

enum class FingerPhase : int32_t { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Finger {
  int id = 0;
  Vec2 screenPosition{0, 0};
  // Movement this frame in screen-independent units, so a drag means the same on
  // every screen size: kDragUnitsPerScreenWidth for a drag across the whole width.
  Vec2 scaledDelta{0, 0};
  bool beganOverUi = false;
  FingerPhase phase = FingerPhase::Moved;
  Vec2 startPosition{0, 0};  // where it went down, in screen pixels
};

// The outcome of pressing a control named by its object, for automation.
struct PressOutcome {
  bool pressed = false;
  std::string reason;  // why not, when pressed is false
};

class Input : public System {
 public:
  static constexpr int kOrder = 0;
  explicit Input(Runtime& rt);

  // ---- read by the game
  // True in the frame the primary pointer went down.
  bool pointerPressed() const { return pointerPressed_; }
  // Last known position of the primary pointer, in screen pixels.
  Vec2 pointerPosition() const { return pointerPosition_; }
  // The fingers on the screen this frame; valid until the end of the frame.
  const std::vector<Finger>& fingers() const { return fingers_; }
  // Sum of the horizontal movement of the active fingers this frame.
  float scaledHorizontalDrag() const;
  // True in the frame the key went down; names as in isKeyName().
  bool keyDown(std::string_view name) const;
  const std::vector<std::string>& keysDown() const { return keysDown_; }

  // ---- the whole of this frame's input, for recording a play and replaying it
  struct FrameInput {
    bool pointerPressed = false;
    Vec2 pointerPosition{0, 0};
    std::vector<Finger> fingers;
    std::vector<std::string> keysDown;
  };
  FrameInput frameInput() const { return {pointerPressed_, pointerPosition_, fingers_, keysDown_}; }
  // Replaces what the next frame reads (a replay; nothing else feeds input then).
  void replaceFrameInput(FrameInput in);

  // ---- injection, for the front end and the driver; takes effect in the next frame
  void pressPointer(Vec2 position);
  // One finger (id 0) that moves dx this frame.
  void setDrag(float dx);
  void pressKey(std::string name);

  // ---- fingers of a touch screen or a mouse, reported by the window front end as
  // they happen; each frame shows every finger held with its movement since the last.
  // A finger that goes down and up between two frames still shows, as Ended.
  static constexpr float kDragUnitsPerScreenWidth = 5;
  // `overUi`: the finger began on a screen control, so the game should not steer.
  // A second down of an id already held counts as a move.
  void fingerDown(int id, Vec2 position, bool overUi);
  void fingerMove(int id, Vec2 position);
  void fingerUp(int id, Vec2 position);
  // Every held finger ends as Canceled (the window lost focus).
  void cancelFingers();
  // The fingers held down right now, between frames too (for drawing pressed controls).
  const std::vector<Finger>& heldFingers() const { return held_; }

  // Key names the game uses: "A".."Z", "Alpha0".."Alpha9", "UpArrow", "DownArrow",
  // "LeftArrow", "RightArrow", "Space", "Return", "Escape", "Backspace", "Tab",
  // "F1".."F12".
  static bool isKeyName(std::string_view name);

  // Presses the control on `object` as a tap on it would. The UI layer installs the
  // real routing; until then a component with a "Press" operation is the control.
  using PressHandler = std::function<PressOutcome(GameObject&)>;
  void setPressHandler(PressHandler handler) { pressHandler_ = std::move(handler); }
  PressOutcome press(GameObject& object);

  void beginFrame() override;
  void endFrame() override;

 private:
  Finger* held(int id);

  bool pointerPressed_ = false;
  Vec2 pointerPosition_{0, 0};
  std::vector<Finger> fingers_;
  std::vector<Finger> held_;
  std::vector<Vec2> pendingPixels_;  // movement of each held finger since the last frame
  std::vector<std::string> keysDown_;
  PressHandler pressHandler_;
};

// The fallback press: calls the operation "Press" (no argument) of the object's first
// component that has one, preferring a registered "Button" class, when the object is
// active, the component enabled and any "interactable" field true. An operation that
// returns false refused the press.
PressOutcome pressByOperation(GameObject& object);

}  // namespace lifespan
