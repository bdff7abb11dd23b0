#pragma once
// The tween engine: values, moves, turns, scales, fades and shakes that play over
// time and report each step and their end.
//
//   int id = tweens().scale(button, 1.0f, 0.3f).ease(Ease::OutBack).delay(0.2f)
//                .onComplete([] { ... }).id();
//
// Every tween has an owner object. Once the owner is destroyed (a scene load too) the
// tween stops silently: no callback, no error. Ids are positive, unique within the
// runtime and never reused, so cancelling a stale id is harmless. A tween takes its
// first step in the frame after it was made; start values are read at that step (or
// when its delay ends) unless given with from().
//
// Sections: alpha targets | builder | engine
#include <concepts>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/runtime.h"
#include "platform/tween/ease.h"

namespace lifespan {

// ---- alpha targets

// A component whose opacity can be tweened (fade groups, images).
class AlphaTarget {
 public:
  virtual ~AlphaTarget() = default;
  virtual float alpha() const = 0;
  virtual void setAlpha(float) = 0;
};

// ---- builder

class Tweens;

// Sets up a tween just made; configure it in the expression that made it, because
// delay() and from() have no effect once the tween has started. Calls for a tween that
// is no longer running do nothing.
class TweenBuilder {
 public:
  TweenBuilder ease(Ease e) const;
  // Seconds to wait before the first step, in the tween's own time.
  TweenBuilder delay(float seconds) const;
  // Follows real time instead of scaled time, so it plays under a paused game.
  TweenBuilder ignoreTimeScale(bool ignore = true) const;
  // Plays there and back `loops` times (one loop is both ways); negative loops for
  // ever. The delay comes once, before the first loop.
  TweenBuilder pingPong(int loops = -1) const;
  // Start value instead of the one read at the start. On vector kinds one number
  // sets every axis; on rotations the vector is Euler degrees.
  TweenBuilder from(float v) const;
  TweenBuilder from(const Vec3& v) const;
  // Each step. Float kinds (value, one-axis moves and scales, alpha) pass the value
  // now; the other kinds pass the eased fraction of the way.
  TweenBuilder onUpdate(std::function<void(float)> fn) const;
  // Each step of a vector kind: the vector now (rotations: world or local Euler
  // degrees, as tweened).
  TweenBuilder onUpdateVec3(std::function<void(const Vec3&)> fn) const;
  // Once, after the last step (of the last loop). Never for endless loops, never for
  // a cancelled tween.
  TweenBuilder onComplete(std::function<void()> fn) const;

  // The tween's id, or -1 when no tween could be made.
  int id() const { return id_; }

 private:
  friend class Tweens;
  TweenBuilder(Tweens* tweens, int id) : tweens_(tweens), id_(id) {}
  Tweens* tweens_;
  int id_;
};

// ---- engine

class Tweens : public System {
 public:
  static constexpr int kOrder = 50;
  explicit Tweens(Runtime& rt);
  ~Tweens() override;

  // `seconds` is one run, one way. A zero-length tween ends on its first step with
  // the final value. Unless told otherwise a tween uses kDefaultEase.
  TweenBuilder value(GameObject& owner, float from, float to, float seconds);
  TweenBuilder value(GameObject& owner, const Vec3& from, const Vec3& to, float seconds);
  // World position.
  TweenBuilder move(GameObject& target, const Vec3& to, float seconds);
  TweenBuilder moveLocal(GameObject& target, const Vec3& to, float seconds);
  // One local axis; the other axes stay free for other tweens.
  TweenBuilder moveLocalX(GameObject& target, float to, float seconds);
  TweenBuilder moveLocalY(GameObject& target, float to, float seconds);
  TweenBuilder moveLocalZ(GameObject& target, float to, float seconds);
  // World rotation to Euler angles, the shortest way round.
  TweenBuilder rotate(GameObject& target, const Vec3& euler, float seconds);
  // World rotation turned by Euler degrees about the object's own axes from where it
  // is at the start; any amount, so (0, 360, 0) is a full turn.
  TweenBuilder rotateBy(GameObject& target, const Vec3& eulerDelta, float seconds);
  // Local rotation to Euler angles, the shortest way round.
  TweenBuilder rotateLocal(GameObject& target, const Vec3& euler, float seconds);
  // Local scale.
  TweenBuilder scale(GameObject& target, float to, float seconds);
  TweenBuilder scale(GameObject& target, const Vec3& to, float seconds);
  TweenBuilder scaleX(GameObject& target, float to, float seconds);
  TweenBuilder scaleY(GameObject& target, float to, float seconds);
  TweenBuilder scaleZ(GameObject& target, float to, float seconds);
  // Opacity of a component; its object owns the tween, and the tween stops when the
  // component is destroyed.
  template <class T>
    requires std::derived_from<T, Component> && std::derived_from<T, AlphaTarget>
  TweenBuilder alpha(T& target, float to, float seconds) {
    return alphaOf(target, target, to, seconds);
  }
  // Opacity of the object's first component that has one; logs an error and makes
  // no tween when it has none.
  TweenBuilder alpha(GameObject& target, float to, float seconds);
  // Shakes the local position about where it is at the start and ends exactly
  // there. The offset stays within `strength` on each axis (a zero axis stays still)
  // and with fadeOut shrinks to nothing by the end. vibrato: direction changes per
  // second; randomness: degrees each change may stray from straight back; snapping:
  // whole units only. Draws from the runtime's random source, so replays repeat it.
  // Eases linearly unless given an ease.
  TweenBuilder shakePosition(GameObject& target, float seconds, float strength, int vibrato = 10,
                             float randomness = 90, bool snapping = false, bool fadeOut = true);
  TweenBuilder shakePosition(GameObject& target, float seconds, const Vec3& strength, int vibrato = 10,
                             float randomness = 90, bool snapping = false, bool fadeOut = true);

  // Stops a tween with no completion; unknown or finished ids do nothing. Safe from
  // any callback, a tween's own included.
  void cancel(int id);
  // Stops every tween owned by the object (not those of its children).
  void cancelAll(GameObject& owner);
  // True from the making of the tween until it completes or is cancelled, delay
  // included.
  bool isTweening(int id) const;
  bool isTweening(const GameObject& owner) const;
  // Running tweens, those waiting on a delay included.
  int count() const { return live_; }

  void update() override;
  // Drops the tweens of objects the load is about to destroy.
  void sceneUnloading() override;

 private:
  friend class TweenBuilder;
  enum class Kind : uint8_t;
  struct Record;

  Record& make(GameObject& owner, Kind kind, float seconds);
  TweenBuilder alphaOf(Component& component, AlphaTarget& target, float to, float seconds);
  TweenBuilder axisTween(GameObject& target, Kind kind, int axis, float to, float seconds);
  Record* find(int id);
  const Record* find(int id) const;
  void step(Record& r, float dt);
  void begin(Record& r, GameObject& owner);
  void apply(Record& r, GameObject& owner, float e);
  void buildShake(Record& r);
  void kill(Record& r);
  void compact();

  Runtime& rt_;
  // Both lists stay sorted by id: ids only grow, appends go to the end and removal
  // keeps the order (which also keeps the later of two tweens on one property last).
  std::vector<Record> tweens_;
  // Tweens made while the list is being stepped; merged after the pass.
  std::vector<Record> pending_;
  int nextId_ = 1;
  int live_ = 0;
  bool dirty_ = false;
  bool updating_ = false;
};

// The current runtime's tween engine.
Tweens& tweens();

}  // namespace lifespan
