#pragma once
// A pressable control. Its presses call the operations wired to it in the scene file:
//   {"type": "Button", "onClick": [{"target": "Canvas", "component": "UIController",
//                                   "method": "ShowPanel", "arg": "SHOP"}]}
#include <memory>
#include <string>
#include <vector>

#include "platform/core/registry_fwd.h"

namespace lifespan {

// One wired call: an operation of a component on a target object, with an optional
// argument decoded like a field of the operation's parameter type.
struct WiredCall {
  Ref<GameObject> target;
  std::string component;
  std::string method;
  std::shared_ptr<const Json> arg;  // null when the operation takes none
};

template <>
struct FieldCodec<WiredCall> {
  static const char* typeName() { return "wired call"; }
  static Json write(const WiredCall& c);
  static std::string read(const Json& j, WiredCall& c, FieldContext& ctx);
};

// Calls every wired call in order; a missing target or component is logged and skipped.
void invokeWiredCalls(const std::vector<WiredCall>& calls, const std::string& from);

class Button : public Component {
 public:
  bool interactable = true;
  std::vector<WiredCall> onClick;
  Color normalColor{1, 1, 1, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  // The clip a press plays (empty: none).
  std::string clickSound = "button_tap";
  // Code listeners beside the wired calls, raised after them.
  Event<> onPressed;

  // True when a press would reach the button now: its object is active in the
  // hierarchy, it is enabled and interactable, and no fade group above blocks input.
  bool canBePressed(std::string* reason = nullptr) const;
  // Presses it if it can be pressed; returns whether it was.
  bool Press();
  // Frame of the last press, for the pressed look.
  int64_t lastPressFrame() const { return lastPressFrame_; }
  // Frames a press keeps the pressed look after the finger has gone.
  static constexpr int kPressedFrames = 8;
  // True while the button looks pressed: a finger that went down on it is held over
  // it, or it was pressed in the last kPressedFrames frames (a tap is that short).
  bool showsPressed() const;

  static void bind(ClassBuilder<Button>& b);

 protected:
  void awake() override;

 private:
  int64_t lastPressFrame_ = -1;
};

}  // namespace lifespan
