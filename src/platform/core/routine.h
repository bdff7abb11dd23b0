#pragma once
// Waiting routines on C++20 coroutines. A component starts one with startRoutine();
// inside, `co_await` one of the waits below. The runtime resumes routines on the
// frame loop only, so they need no locking.
//
//   Routine blink() {
//     co_await WaitSeconds{0.5f};
//     co_await NextFrame{};
//   }
#include "platform/core/coroutine_compat.h"
#include <cstdint>
#include <functional>
#include <utility>

namespace lifespan {

using RoutineId = uint64_t;

enum class WaitKind { None, NextFrame, EndOfFrame, Seconds, RealtimeSeconds, Until };

struct WaitState {
  WaitKind kind = WaitKind::None;
  double until = 0;  // engine time (scaled or unscaled) at which it resumes
  std::function<bool()> predicate;
};

class Routine {
 public:
  struct promise_type {
    WaitState wait;
    Routine get_return_object() { return Routine(co::coroutine_handle<promise_type>::from_promise(*this)); }
    co::suspend_always initial_suspend() noexcept { return {}; }
    co::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = co::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  Handle release() { return std::exchange(h_, {}); }

 private:
  Handle h_;
};

namespace detail {
// Time readings for the awaitables; supplied by the runtime.
double routineTime();
double routineRealtime();

struct WaitAwaiter {
  WaitState state;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) { h.promise().wait = std::move(state); }
  void await_resume() const noexcept {}
};
}  // namespace detail

// Resume in the next frame, after the updates.
struct NextFrame {
  detail::WaitAwaiter operator co_await() const { return {{WaitKind::NextFrame, 0, {}}}; }
};
// Resume at the end of this frame, after the late updates.
struct EndOfFrame {
  detail::WaitAwaiter operator co_await() const { return {{WaitKind::EndOfFrame, 0, {}}}; }
};
// Resume once this many seconds of scaled time have passed.
struct WaitSeconds {
  float seconds;
  detail::WaitAwaiter operator co_await() const {
    return {{WaitKind::Seconds, detail::routineTime() + seconds, {}}};
  }
};
// Resume once this many seconds of real (unscaled) time have passed.
struct WaitSecondsRealtime {
  float seconds;
  detail::WaitAwaiter operator co_await() const {
    return {{WaitKind::RealtimeSeconds, detail::routineRealtime() + seconds, {}}};
  }
};
// Resume in the first frame in which the predicate holds (a pending request, say).
struct WaitUntil {
  std::function<bool()> predicate;
  detail::WaitAwaiter operator co_await() const { return {{WaitKind::Until, 0, predicate}}; }
};

}  // namespace lifespan
