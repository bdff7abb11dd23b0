#pragma once
// A fixed-size queue between exactly one producer thread and one consumer thread,
// without locks or allocation after construction: the frame loop sends the mixer its
// commands through it and the device's callback takes them.
#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

namespace lifespan {

template <class T, size_t Capacity>
class SpscRing {
  static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "a power of two");

 public:
  // Producer side. False, dropping v, when the queue is full.
  bool push(const T& v) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == Capacity) return false;
    items_[tail & (Capacity - 1)] = v;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  // Consumer side.
  std::optional<T> pop() {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return std::nullopt;
    T v = items_[head & (Capacity - 1)];
    head_.store(head + 1, std::memory_order_release);
    return v;
  }
  // Either side; exact only when the other side is idle.
  size_t size() const { return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire); }

 private:
  std::array<T, Capacity> items_{};
  alignas(64) std::atomic<size_t> head_{0};
  alignas(64) std::atomic<size_t> tail_{0};
};

}  // namespace lifespan
