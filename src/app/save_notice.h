#pragma once
// Tells the player when progress will not persist: the store lives in memory only, or
// its writes fail (a full disk, a read-only directory). Every front end asks the same
// question, so they all say the same thing, once per episode.
#include <string>

#include "platform/core/runtime.h"
#include "platform/core/ref.h"

namespace lifespan {

class KeyValueStore;
class GameObject;
class Text;

// "progress cannot be saved: <why>" while writes fail, "progress will not be saved
// after the game closes (...)" for an in-memory store, else "".
std::string persistenceProblem(KeyValueStore& store);

// Remembers the last problem seen, so each episode is reported once.
class SaveNotice {
 public:
  // True when the problem changed since the last poll: a new episode began (current()
  // says what) or the last one ended (current() is empty).
  bool poll(KeyValueStore& store);
  const std::string& current() const { return current_; }

 private:
  std::string current_;
};

// The window's banner: a small strip at the top of the screen, shown while progress
// is not being saved. It survives scene loads and never takes a press.
class SaveBanner : public System {
 public:
  static constexpr int kOrder = 900;
  explicit SaveBanner(Runtime& rt) : rt_(rt) {}
  void update() override;
  const std::string& text() const { return notice_.current(); }

 private:
  void build();

  Runtime& rt_;
  SaveNotice notice_;
  Ref<GameObject> strip_;
  Ref<Text> label_;
};

}  // namespace lifespan
