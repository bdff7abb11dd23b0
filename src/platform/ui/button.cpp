/*
 * Decodes the calls wired to a button from scene JSON, runs them when it is pressed, and decides
 * whether a press may happen and whether the button looks pressed. Decoding checks component and
 * operation names against the class registry, while running looks them up again on the live target
 * object. A press passes the interaction check, then plays the click sound, runs the wired calls
 * and raises the code listeners. The frame number a press stores is what the pressed look reads
 * later.
 */
#include "platform/ui/button.h"

#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/input/input.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_events.h"

namespace lifespan {

Json FieldCodec<WiredCall>::write(const WiredCall& c) {
  Json j = {{"target", FieldCodec<Ref<GameObject>>::write(c.target)}, {"component", c.component}, {"method", c.method}};
  if (c.arg) j["arg"] = *c.arg;
  return j;
}

std::string FieldCodec<WiredCall>::read(const Json& j, WiredCall& c, FieldContext& ctx) {
  if (!j.is_object()) return "expected {\"target\", \"component\", \"method\", \"arg\"}";
  for (auto& [k, v] : j.items())
    if (k != "target" && k != "component" && k != "method" && k != "arg") return "unknown member '" + k + "'";
  auto comp = j.find("component"), method = j.find("method");
  if (comp == j.end() || !comp->is_string()) return "a wired call needs \"component\": \"ClassName\"";
  if (method == j.end() || !method->is_string()) return "a wired call needs \"method\": \"Operation\"";
  c.component = comp->get<std::string>();
  c.method = method->get<std::string>();
  // The names are checked against the class description alone, so a misspelt operation is reported
  // without needing the target object.
  const ClassInfo* info = Registry::instance().find(c.component);
  if (!info) return "unknown component '" + c.component + "'";
  const OperationInfo* op = info->operation(c.method);
  if (!op) return "component '" + c.component + "' has no operation '" + c.method + "'";
  auto arg = j.find("arg");
  // An explicit null counts as no argument, so an operation of arity 0 accepts "arg": null but
  // refuses "arg": 0.
  c.arg = arg == j.end() || arg->is_null() ? nullptr : std::make_shared<const Json>(*arg);
  if (op->arity == 0 && c.arg) return "operation '" + c.method + "' takes no argument";
  auto target = j.find("target");
  if (target == j.end()) return "a wired call needs \"target\": \"Path/To/Object\"";
  return FieldCodec<Ref<GameObject>>::read(*target, c.target, ctx);
}

void invokeWiredCalls(const std::vector<WiredCall>& calls, const std::string& from) {
  // A call may reload the scene or destroy this button; the list is copied first.
  std::vector<WiredCall> copy = calls;
  for (const WiredCall& call : copy) {
    // Resolved inside the loop, so the effect of an earlier call on this target is seen.
    GameObject* target = call.target.get();
    if (!target) {
      Log::error(from + ": the target of " + call.component + "." + call.method + " is missing");
      continue;
    }
    Component* c = target->componentByClass(call.component);
    const OperationInfo* op = c && c->classInfo() ? c->classInfo()->operation(call.method) : nullptr;
    if (!c || !op) {
      Log::error(from + ": " + target->path() + " has no " + call.component + "." + call.method);
      continue;
    }
    Json result;
    // A missing argument is passed as JSON null. A failed call is logged and the loop goes on to
    // the next one.
    std::string err = op->call(*c, call.arg ? *call.arg : Json(nullptr), result);
    if (!err.empty()) Log::error(from + ": " + err);
  }
}

// The returned system is not used; the request is there to have UiEvents present, whose
// constructor hooks button presses into Input.
void Button::awake() { runtime().system<UiEvents>(); }

// The first failing check supplies the reason; on success the string is left untouched.
bool Button::canBePressed(std::string* reason) const {
  auto no = [&](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (destroyed()) return no("destroyed");
  if (!gameObject().activeInHierarchy()) return no("inactive");
  if (!enabled()) return no("disabled");
  if (!interactable) return no("not interactable");
  if (!CanvasGroup::allowsInteraction(gameObject())) return no("a fade group blocks input");
  return true;
}

bool Button::Press() {
  if (!canBePressed()) return false;
  // Stored before the wired calls, because one of them may destroy this button.
  lastPressFrame_ = runtime().time().frameCount;
  if (!clickSound.empty()) runtime().system<Audio>().play(clickSound);
  // Taken before the calls so that it can tell afterwards whether the button still exists;
  // onPressed is a member and must not be touched if it does not.
  Ref<Button> self(this);
  invokeWiredCalls(onClick, "Button '" + gameObject().path() + "'");
  if (self) onPressed.raise();
  return true;
}

bool Button::showsPressed() const {
  Runtime& rt = runtime();
  // With kPressedFrames at 8, a press in frame 100 shows through frame 107. The starting value -1
  // is tested apart, or frame 0 would look pressed (0 - -1 = 1).
  if (lastPressFrame_ >= 0 && rt.time().frameCount - lastPressFrame_ < kPressedFrames) return true;
  // Without an Input system or a RectTransform, only the frame test above can make the button look
  // pressed.
  Input* in = rt.findSystem<Input>();
  const RectTransform* rect = in ? gameObject().getComponent<RectTransform>() : nullptr;
  if (!rect) return false;
  Rect r = rect->screenRect();
  for (const Finger& f : in->heldFingers())
    if (r.contains(f.screenPosition) && r.contains(f.startPosition)) return true;
  return false;
}

void Button::bind(ClassBuilder<Button>& b) {
  b.field("interactable", &Button::interactable)
      .field("onClick", &Button::onClick)
      .field("normalColor", &Button::normalColor)
      .field("pressedColor", &Button::pressedColor)
      .field("disabledColor", &Button::disabledColor)
      .property("showsPressed", &Button::showsPressed)
      .field("clickSound", &Button::clickSound)
      .op("Press", &Button::Press);
}

LIFESPAN_COMPONENT(Button)

}  // namespace lifespan
