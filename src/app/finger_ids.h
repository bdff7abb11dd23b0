#pragma once
// A platform's touch identifiers (large numbers, reused) mapped to the game's small
// finger ids, which start after the mouse's own finger.
#include <algorithm>
#include <utility>
#include <vector>

namespace lifespan {

template <class TouchId>
class FingerIds {
 public:
  explicit FingerIds(int first) : first_(first) {}

  // The finger of touch, or -1 when it has none.
  int find(TouchId touch) const {
    for (const auto& [t, id] : ids_)
      if (t == touch) return id;
    return -1;
  }
  // The finger of touch, given the smallest free one when it is new.
  int acquire(TouchId touch) {
    if (int id = find(touch); id >= 0) return id;
    int id = first_;
    while (std::any_of(ids_.begin(), ids_.end(), [&](const auto& t) { return t.second == id; })) ++id;
    ids_.push_back({touch, id});
    return id;
  }
  void release(TouchId touch) {
    std::erase_if(ids_, [&](const auto& t) { return t.first == touch; });
  }
  void clear() { ids_.clear(); }

 private:
  int first_;
  std::vector<std::pair<TouchId, int>> ids_;
};

}  // namespace lifespan
