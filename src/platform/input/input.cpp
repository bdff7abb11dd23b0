#include "platform/input/input.h"

#include <array>

#include "platform/core/registry.h"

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
  Finger f;
  f.screenPosition = pointerPosition_;
  f.scaledDelta = {dx, 0};
  fingers_.push_back(f);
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
    if (!target || isButton) {
      target = c.get();
      op = press;
    }
    if (isButton) break;
  }
  if (!target) return {false, "no button"};
  if (!object.activeInHierarchy()) return {false, "inactive"};
  if (!target->enabled()) return {false, "disabled"};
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
