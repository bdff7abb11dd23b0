/*
 * Keeps named parameters, a ring of recent calls and a four-state machine driven by them. Setters
 * first record the call, then change the parameter if its kind fits. Each update makes at most one
 * state change, drops stale triggers, and advances the clip clock only when the state stayed the
 * same. Parameter setters never change the state themselves; it follows at the next update.
 */
#include "platform/fx/animator.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"

namespace lifespan {

Json FieldCodec<AnimatorCall>::write(const AnimatorCall& c) {
  return {{"name", c.name}, {"kind", enumName(c.kind)}, {"value", c.value}, {"frame", c.frame}};
}

// A map without an animator gives an empty object, not null.
Json FieldCodec<AnimatorParameterMap>::write(const AnimatorParameterMap& m) {
  Json j = Json::object();
  if (!m.animator) return j;
  for (const Animator::Parameter& p : m.animator->parameters()) {
    switch (p.kind) {
      case AnimatorParameterKind::Bool: j[p.name] = p.boolValue; break;
      case AnimatorParameterKind::Float: j[p.name] = p.floatValue; break;
      case AnimatorParameterKind::Trigger: j[p.name] = p.triggerSet; break;
    }
  }
  return j;
}

Animator::Parameter* Animator::find(std::string_view name) {
  for (Parameter& p : params_)
    if (p.name == name) return &p;
  return nullptr;
}

const Animator::Parameter* Animator::find(std::string_view name) const {
  for (const Parameter& p : params_)
    if (p.name == name) return &p;
  return nullptr;
}

// The returned pointer is good only until the next new parameter, since growing params_ can move
// its elements. Callers here use it at once.
Animator::Parameter* Animator::use(std::string_view name, AnimatorParameterKind kind) {
  if (Parameter* p = find(name)) {
    if (p->kind == kind) return p;
    Log::warning("Animator '" + gameObject().path() + "': parameter '" + std::string(name) + "' is a " +
                 enumName(p->kind) + ", not a " + enumName(kind));
    return nullptr;
  }
  Parameter& p = params_.emplace_back();
  p.name = std::string(name);
  p.kind = kind;
  return &p;
}

// Runs before the kind check, so the history also shows calls that were then ignored. The slot is
// the running count modulo the capacity: with 64 slots, the call made when callCount_ is 70
// overwrites slot 6.
void Animator::record(std::string_view name, AnimatorCallKind kind, float value) {
  // The slot's string keeps its buffer, so steady-state calls do not allocate.
  AnimatorCall& c = ring_[size_t(callCount_ % int64_t(kHistoryCapacity))];
  c.name.assign(name);
  c.kind = kind;
  c.value = value;
  c.frame = runtime().time().frameCount;
  ++callCount_;
}

void Animator::SetBool(std::string_view name, bool value) {
  record(name, AnimatorCallKind::SetBool, value ? 1.0f : 0.0f);
  if (Parameter* p = use(name, AnimatorParameterKind::Bool)) p->boolValue = value;
}

bool Animator::GetBool(std::string_view name) const {
  const Parameter* p = find(name);
  return p && p->kind == AnimatorParameterKind::Bool && p->boolValue;
}

void Animator::SetFloat(std::string_view name, float value) {
  record(name, AnimatorCallKind::SetFloat, value);
  if (Parameter* p = use(name, AnimatorParameterKind::Float)) p->floatValue = value;
}

float Animator::GetFloat(std::string_view name) const {
  const Parameter* p = find(name);
  return p && p->kind == AnimatorParameterKind::Float ? p->floatValue : 0.0f;
}

void Animator::SetTrigger(std::string_view name) {
  record(name, AnimatorCallKind::SetTrigger, 1);
  if (Parameter* p = use(name, AnimatorParameterKind::Trigger)) {
    p->triggerSet = true;
    // The frame decides when the trigger expires in update(); setting it again while pending
    // renews it.
    p->triggerFrame = runtime().time().frameCount;
  }
}

void Animator::ResetTrigger(std::string_view name) {
  record(name, AnimatorCallKind::ResetTrigger, 0);
  // Goes through use(), so resetting an unknown name creates it as a trigger and fixes its kind.
  if (Parameter* p = use(name, AnimatorParameterKind::Trigger)) p->triggerSet = false;
}

bool Animator::isTriggerSet(std::string_view name) const {
  const Parameter* p = find(name);
  return p && p->kind == AnimatorParameterKind::Trigger && p->triggerSet;
}

bool Animator::consumeTrigger(std::string_view name) {
  Parameter* p = find(name);
  if (!p || p->kind != AnimatorParameterKind::Trigger || !p->triggerSet) return false;
  p->triggerSet = false;
  return true;
}

std::string_view Animator::state() const {
  for (const EnumMember& m : enumMembers<AnimatorState>())
    if (m.value == int32_t(state_)) return m.name;
  return "Idle";
}

// Walks call numbers rather than slots to get oldest first. After 70 calls n is 64, so i runs from
// 6 to 69 and reads slots 6 to 63, then 0 to 5.
std::vector<AnimatorCall> Animator::history() const {
  std::vector<AnimatorCall> out;
  const int64_t n = std::min<int64_t>(callCount_, int64_t(kHistoryCapacity));
  out.reserve(size_t(n));
  for (int64_t i = callCount_ - n; i < callCount_; ++i) out.push_back(ring_[size_t(i % int64_t(kHistoryCapacity))]);
  return out;
}

float Animator::clipLength(AnimatorState s) const {
  switch (s) {
    case AnimatorState::Idle: return idleLength;
    case AnimatorState::Run: return runLength;
    case AnimatorState::Win: return winLength;
    case AnimatorState::Lose: return loseLength;
  }
  return 1;
}

void Animator::enter(AnimatorState s) {
  state_ = s;
  stateTime_ = 0;
  stateFrame_ = runtime().time().frameCount;
}

// The order of the tests is the priority: Win, then Lose, then Move. If Win and Lose are both set
// in frame 10 before this update, Win is entered now and Lose stays pending, so the update in
// frame 11 enters Lose. If both are set after the update of frame 10, frame 11 takes Win and
// expires Lose in the same pass.
void Animator::update() {
  const int64_t frame = runtime().time().frameCount;
  // Kept so the clock below can tell whether a state was entered in this update.
  const AnimatorState before = state_;

  // Win and Lose are reachable from every state; a trigger for the state already
  // playing is spent without restarting it.
  if (consumeTrigger(kWin)) {
    if (state_ != AnimatorState::Win) enter(AnimatorState::Win);
  } else if (consumeTrigger(kLose)) {
    if (state_ != AnimatorState::Lose) enter(AnimatorState::Lose);
  } else if (state_ == AnimatorState::Idle && GetBool(kMove)) {
    enter(AnimatorState::Run);
  } else if (state_ == AnimatorState::Run && !GetBool(kMove)) {
    enter(AnimatorState::Idle);
  }

  // Triggers nothing used expire once they have been seen by one update.
  for (Parameter& p : params_)
    if (p.kind == AnimatorParameterKind::Trigger && p.triggerSet && p.triggerFrame < frame) p.triggerSet = false;

  // A state entered in this update keeps time 0 until the next one, so its clip starts at the
  // beginning.
  if (state_ == before) {
    // Zero or negative lengths would make the clock meaningless; hold such a clip
    // at its end instead.
    const float len = clipLength(state_);
    const float dt = runtime().time().deltaTime * speed;
    // Time is counted in passes, not seconds: with a length of 0.7, speed 1 and a step of 0.07 s,
    // it grows by 0.1. It is not wrapped at 1.
    stateTime_ = len > 0 ? stateTime_ + dt / len : 1.0f;
  }
}

// The parameters property hands out a view holding a pointer to the animator, so it must be
// written out while the animator exists.
void Animator::bind(ClassBuilder<Animator>& b) {
  b.field("speed", &Animator::speed)
      .field("idleLength", &Animator::idleLength)
      .field("runLength", &Animator::runLength)
      .field("winLength", &Animator::winLength)
      .field("loseLength", &Animator::loseLength)
      .property("state", [](const Animator& a) { return std::string(a.state()); })
      .property("stateTime", &Animator::stateTime)
      .property("parameters", [](const Animator& a) { return AnimatorParameterMap{&a}; })
      .property("history", &Animator::history)
      .op("SetTrigger", [](Animator& a, const std::string& name) { a.SetTrigger(name); })
      .op("ResetTrigger", [](Animator& a, const std::string& name) { a.ResetTrigger(name); });
}

LIFESPAN_COMPONENT(Animator)

}  // namespace lifespan
