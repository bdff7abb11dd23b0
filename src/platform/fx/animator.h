#pragma once
// The animation controller of a model: named parameters the game sets (bools, floats,
// triggers), a record of every call, and a small state machine the renderer plays:
//
//   Idle --"Move" true--> Run --"Move" false--> Idle
//   any state --trigger "Win"--> Win, --trigger "Lose"--> Lose  (both held until another
//   trigger; "Move" does not leave them)
//
// A parameter gets its kind from its first use; using it later as another kind is
// logged and ignored. A trigger stays set until something consumes it (the state
// machine, or consumeTrigger) or until it has survived one frame update of this
// animator unconsumed.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/registry_fwd.h"

namespace lifespan {

enum class AnimatorParameterKind : int32_t { Bool = 0, Float = 1, Trigger = 2 };
LIFESPAN_ENUM(AnimatorParameterKind, {"Bool", 0}, {"Float", 1}, {"Trigger", 2});

enum class AnimatorCallKind : int32_t { SetBool = 0, SetFloat = 1, SetTrigger = 2, ResetTrigger = 3 };
LIFESPAN_ENUM(AnimatorCallKind, {"SetBool", 0}, {"SetFloat", 1}, {"SetTrigger", 2}, {"ResetTrigger", 3});

enum class AnimatorState : int32_t { Idle = 0, Run = 1, Win = 2, Lose = 3 };
LIFESPAN_ENUM(AnimatorState, {"Idle", 0}, {"Run", 1}, {"Win", 2}, {"Lose", 3});

// One call the game made: bools record 1 or 0, triggers 1, resets 0.
struct AnimatorCall {
  std::string name;
  AnimatorCallKind kind = AnimatorCallKind::SetBool;
  float value = 0;
  int64_t frame = 0;
  bool operator==(const AnimatorCall&) const = default;
};

template <>
struct FieldCodec<AnimatorCall> {
  static const char* typeName() { return "animator call"; }
  static Json write(const AnimatorCall& c);
};

class Animator;
// Read-only view of the parameters for the registry: {"Move": true, "Blend": 0.5}.
// Pending triggers show as true, spent ones as false.
struct AnimatorParameterMap {
  const Animator* animator = nullptr;
};
template <>
struct FieldCodec<AnimatorParameterMap> {
  static const char* typeName() { return "parameter map"; }
  static Json write(const AnimatorParameterMap& m);
};

class Animator : public Component {
 public:
  static constexpr const char* kMove = "Move";
  static constexpr const char* kWin = "Win";
  static constexpr const char* kLose = "Lose";
  static constexpr size_t kHistoryCapacity = 64;

  // ---- scene settings
  // Playback speed of every state.
  float speed = 1;
  // Seconds of one pass of each state's clip; stateTime counts passes.
  float idleLength = 2;
  float runLength = 0.7f;
  float winLength = 1.5f;
  float loseLength = 1;

  struct Parameter {
    std::string name;
    AnimatorParameterKind kind = AnimatorParameterKind::Bool;
    bool boolValue = false;
    float floatValue = 0;
    bool triggerSet = false;
    int64_t triggerFrame = 0;
  };

  void SetBool(std::string_view name, bool value);
  // False for an unknown name or one of another kind.
  bool GetBool(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool isTriggerSet(std::string_view name) const;
  // Clears the trigger and returns whether it was set.
  bool consumeTrigger(std::string_view name);

  AnimatorState stateId() const { return state_; }
  std::string_view state() const;
  // Passes through the current state's clip since it was entered (0 at entry; looping
  // states keep counting, so the fraction is the cycle phase).
  float stateTime() const { return stateTime_; }
  // Frame at which the current state was entered.
  int64_t stateEnteredFrame() const { return stateFrame_; }

  const std::vector<Parameter>& parameters() const { return params_; }
  // The last kHistoryCapacity calls, oldest first (a copy).
  std::vector<AnimatorCall> history() const;
  // Calls made since the animator was created, including those the ring dropped.
  int64_t callCount() const { return callCount_; }

  static void bind(ClassBuilder<Animator>& b);

 protected:
  void update() override;

 private:
  Parameter* find(std::string_view name);
  const Parameter* find(std::string_view name) const;
  // The parameter of that name and kind, made on first use; null (logged) when the
  // name already holds another kind.
  Parameter* use(std::string_view name, AnimatorParameterKind kind);
  void record(std::string_view name, AnimatorCallKind kind, float value);
  void enter(AnimatorState s);
  float clipLength(AnimatorState s) const;

  std::vector<Parameter> params_;
  std::array<AnimatorCall, kHistoryCapacity> ring_{};
  int64_t callCount_ = 0;
  AnimatorState state_ = AnimatorState::Idle;
  float stateTime_ = 0;
  int64_t stateFrame_ = 0;
};

}  // namespace lifespan
