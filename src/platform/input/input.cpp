/*
 * Gathers pointer, finger and key input between frames and shows it to the game as the state of
 * one frame. Finger reports update held_ and add up pixels in pendingPixels_; beginFrame() turns
 * both into the copies in fingers_, and endFrame() clears those while held_ lives on. held_ and
 * pendingPixels_ match index by index, so entries must be added and erased in both together.
 * Pressing an object's control is a separate path through a replaceable handler, at first
 * pressByOperation().
 */
#include "platform/input/input.h"

#include <algorithm>
#include <array>

#include "platform/core/registry.h"
#include "platform/core/screen.h"

namespace lifespan {

Input::Input(Runtime&) : pressHandler_(pressByOperation) {}

float Input::scaledHorizontalDrag() const {
  float sum = 0;
  for (const Finger& f : fingers_) sum += f.scaledDelta.x;
  return sum;
}

bool Input::keyDown(std::string_view name) const {
  for (const std::string& k : keysDown_)
    if (k == name) return true;
  return false;
}

void Input::pressPointer(Vec2 position) {
  pointerPressed_ = true;
  pointerPosition_ = position;
}

void Input::setDrag(float dx) {
  // The driver's finger is always id 0, so repeated calls in one frame replace it.
  for (Finger& f : fingers_)
    if (f.id == 0) {
      f.scaledDelta = {dx, 0};
      return;
    }
  // A new finger takes the last pointer position, so pressPointer() has to come first if the drag
  // should start there.
  Finger f;
  f.screenPosition = pointerPosition_;
  f.scaledDelta = {dx, 0};
  fingers_.push_back(f);
}

// The pointer leads into held_, so it holds only until a finger is added or erased.
Finger* Input::held(int id) {
  for (Finger& f : held_)
    if (f.id == id) return &f;
  return nullptr;
}

void Input::fingerDown(int id, Vec2 position, bool overUi) {
  if (held(id)) {
    fingerMove(id, position);
    return;
  }
  Finger f;
  f.id = id;
  f.screenPosition = f.startPosition = position;
  f.beganOverUi = overUi;
  f.phase = FingerPhase::Began;
  held_.push_back(f);
  pendingPixels_.push_back({0, 0});
}

void Input::fingerMove(int id, Vec2 position) {
  Finger* f = held(id);
  if (!f || f->phase == FingerPhase::Ended || f->phase == FingerPhase::Canceled) return;
  // The finger's index in held_ finds its pending movement. Steps add up: going from x 100 to 110
  // and then 105 leaves 5.
  pendingPixels_[size_t(f - held_.data())] += position - f->screenPosition;
  f->screenPosition = position;
}

void Input::fingerUp(int id, Vec2 position) {
  // The last stretch is counted before the phase changes, because fingerMove() ignores a finger
  // that has ended.
  fingerMove(id, position);
  if (Finger* f = held(id); f && f->phase != FingerPhase::Canceled) f->phase = FingerPhase::Ended;
}

void Input::cancelFingers() {
  for (Finger& f : held_) f.phase = FingerPhase::Canceled;
}

void Input::beginFrame() {
  // Pixels become screen widths, so the same gesture steers the same on any screen.
  const float unitsPerPixel = kDragUnitsPerScreenWidth / float(std::max(1, Screen::width()));
  for (size_t i = 0; i < held_.size(); ++i) {
    Finger f = held_[i];
    Vec2 moved = pendingPixels_[i];
    // On a screen 1000 pixels wide, a move of 200 pixels gives 200 * 5 / 1000 = 1 unit.
    f.scaledDelta = moved * unitsPerPixel;
    if (f.phase == FingerPhase::Moved || f.phase == FingerPhase::Stationary)
      f.phase = moved == Vec2(0, 0) ? FingerPhase::Stationary : FingerPhase::Moved;
    fingers_.push_back(f);
    pendingPixels_[i] = {0, 0};
    // Began shows in one frame only. After that the held finger stays Stationary, and each frame's
    // copy becomes Moved if it has movement.
    if (held_[i].phase == FingerPhase::Began) held_[i].phase = FingerPhase::Stationary;
  }
  // Finished fingers go only now, after the loop above has shown their end to the game once. Going
  // backwards keeps an erase from shifting entries not yet visited.
  for (size_t i = held_.size(); i-- > 0;)
    if (held_[i].phase == FingerPhase::Ended || held_[i].phase == FingerPhase::Canceled) {
      held_.erase(held_.begin() + std::ptrdiff_t(i));
      pendingPixels_.erase(pendingPixels_.begin() + std::ptrdiff_t(i));
    }
}

void Input::replaceFrameInput(FrameInput in) {
  pointerPressed_ = in.pointerPressed;
  pointerPosition_ = in.pointerPosition;
  fingers_ = std::move(in.fingers);
  keysDown_ = std::move(in.keysDown);
}

void Input::pressKey(std::string name) {
  if (!keyDown(name)) keysDown_.push_back(std::move(name));
}

bool Input::isKeyName(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kNamed = {"UpArrow", "DownArrow", "LeftArrow", "RightArrow", "Space",
                                                             "Return",  "Escape",    "Backspace", "Tab"};
  if (name.size() == 1) return name[0] >= 'A' && name[0] <= 'Z';
  if (name.size() == 6 && name.starts_with("Alpha")) return name[5] >= '0' && name[5] <= '9';
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    // "F12" builds 1, then 12, and passes; "F07" fails for its leading zero and "F13" for its
    // range.
    return name[1] != '0' && n >= 1 && n <= 12;
  }
  for (std::string_view k : kNamed)
    if (k == name) return true;
  return false;
}

PressOutcome Input::press(GameObject& object) {
  if (!pressHandler_) return {false, "no button"};
  return pressHandler_(object);
}

void Input::endFrame() {
  // The pointer's position is kept, since it is the last known one and not an event of this frame.
  pointerPressed_ = false;
  fingers_.clear();
  keysDown_.clear();
}

PressOutcome pressByOperation(GameObject& object) {
  const ClassInfo* button = Registry::instance().find("Button");
  Component* target = nullptr;
  const OperationInfo* op = nullptr;
  for (auto& c : object.components()) {
    const ClassInfo* info = c->classInfo();
    if (c->destroyed() || !info) continue;
    const OperationInfo* press = info->operation("Press");
    if (!press || press->arity != 0) continue;
    bool isButton = button && info->isA(button);
    // The first component with a usable Press is kept, but a Button, or a class derived from it,
    // replaces it and ends the search. With a plain pressable component first and a Button second,
    // the Button is pressed.
    if (!target || isButton) {
      target = c.get();
      op = press;
    }
    if (isButton) break;
  }
  if (!target) return {false, "no button"};
  if (!object.activeInHierarchy()) return {false, "inactive"};
  if (!target->enabled()) return {false, "disabled"};
  // A missing field, or one that is not a boolean, does not block the press.
  if (const FieldInfo* f = target->classInfo()->field("interactable")) {
    Json v = f->get(*target);
    if (v.is_boolean() && !v.get<bool>()) return {false, "not interactable"};
  }
  Json result;
  std::string err = op->call(*target, nullptr, result);
  if (!err.empty()) return {false, err};
  // A control that checks for itself answers whether the press went through.
  if (result.is_boolean() && !result.get<bool>()) return {false, "refused"};
  return {true, {}};
}

}  // namespace lifespan
