#pragma once
// Pausing a run: the pause button, the pause panel (Resume, Restart), the pause on a
// lost focus (alt-tab, a minimised window, a hidden page, a phone call) and the 3-2-1
// count-down before the run goes on. The game's time stands still while paused and
// while counting down, so the fixed simulation step has nothing to catch up.
#include "platform/core/registry_fwd.h"
#include "platform/ui/text.h"

namespace lifespan {

enum class PauseState : int32_t { Running = 0, Paused = 1, CountingDown = 2 };
LIFESPAN_ENUM(PauseState, {"Running", 0}, {"Paused", 1}, {"CountingDown", 2});

class GamePause : public Component {
 public:
  Ref<GameObject> pauseButton;  // shown while the run goes on
  Ref<GameObject> pausePanel;
  Ref<GameObject> countDown;    // the overlay holding the count
  Ref<Text> countDownText;
  int countDownFrom = 3;         // seconds of count-down after Resume
  std::string pauseKey = "Escape";

  // The pause of the current scene; the last one created wins.
  static GamePause* Instance();
  // The front ends call this when the window loses focus or is hidden; it pauses a
  // run in progress and does nothing otherwise.
  static void ApplicationFocusLost();

  // Only a run in progress pauses; a focus lost during the count-down pauses again.
  void Pause();
  // From the pause panel: the count-down, then the run goes on.
  void Resume();
  PauseState state() const { return state_; }
  bool IsPaused() const { return state_ != PauseState::Running; }
  double countDownLeft() const { return countDownLeft_; }

  static void bind(ClassBuilder<GamePause>& b);

 protected:
  void awake() override;
  void update() override;

 private:
  void show(const Ref<GameObject>& object, bool on);
  void showCount(int n);
  void endCountDown();

  PauseState state_ = PauseState::Running;
  double countDownLeft_ = 0;
  int shownCount_ = -1;
};

}  // namespace lifespan
