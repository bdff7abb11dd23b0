/*
 * Stops and restarts the game's clock through three states: Pause leads to Paused, Resume to
 * CountingDown, and endCountDown back to Running. The time scale stays 0 from Pause until the
 * count ends, so update measures the count in unscaled time. The key, a lost focus and the bound
 * operation all go through Pause, which alone decides whether a pause applies.
 */
#include "game/game_pause.h"

#include <cmath>
#include <string>

#include "game/game_manager.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/input/input.h"

namespace lifespan {

namespace {
struct GamePauseStatics {
  Ref<GamePause> instance;
};
GamePauseStatics& statics() { return Runtime::current().statics<GamePauseStatics>(); }
}  // namespace

GamePause* GamePause::Instance() { return statics().instance.get(); }

void GamePause::ApplicationFocusLost() {
  if (GamePause* p = Instance()) p->Pause();
}

void GamePause::awake() { statics().instance = Ref<GamePause>(this); }

// An empty reference is skipped, so a scene may leave out any of the pause widgets.
void GamePause::show(const Ref<GameObject>& object, bool on) {
  if (GameObject* o = object.get()) o->setActive(on);
}

void GamePause::Pause() {
  if (state_ == PauseState::Paused) return;
  // Only Running needs the check for a run in progress: a count-down can only follow an accepted
  // pause, so it may be paused again without asking.
  if (state_ == PauseState::Running) {
    GameManager* gm = GameManager::Instance();
    if (!gm || !gm->InGame()) return;
  }
  Log::info("Game paused");
  state_ = PauseState::Paused;
  runtime().time().timeScale = 0;
  // The overlay is hidden as well because this pause may have interrupted a count-down.
  show(countDown, false);
  show(pauseButton, false);
  show(pausePanel, true);
}

void GamePause::Resume() {
  if (state_ != PauseState::Paused) return;
  state_ = PauseState::CountingDown;
  countDownLeft_ = countDownFrom;
  show(pausePanel, false);
  // A count of zero or less resumes within this call, and the overlay is never shown.
  if (countDownFrom <= 0) {
    endCountDown();
    return;
  }
  show(countDown, true);
  showCount(countDownFrom);
}

void GamePause::showCount(int n) {
  // Called each frame of the count, but the text is set only when the whole number changes. The -1
  // left by endCountDown makes the next count write its first number.
  if (n == shownCount_) return;
  shownCount_ = n;
  if (Text* t = countDownText.get()) t->setText(std::to_string(n));
}

void GamePause::endCountDown() {
  Log::info("Game resumed");
  state_ = PauseState::Running;
  countDownLeft_ = 0;
  shownCount_ = -1;
  runtime().time().timeScale = 1;
  show(countDown, false);
  show(pauseButton, true);
}

void GamePause::update() {
  // The key toggles: it resumes from Paused and pauses from the other two states. After a resume,
  // control falls through to the count below, which takes its first step in the same frame.
  if (!pauseKey.empty() && runtime().system<Input>().keyDown(pauseKey)) {
    if (state_ == PauseState::Paused) Resume();
    else Pause();
  }
  if (state_ != PauseState::CountingDown) return;
  // Real time: the game's own clock is stopped. Within a millionth of a second
  // counts as done, so 180 steps of 1/60 s end three seconds exactly.
  countDownLeft_ -= runtime().time().unscaledDeltaTime;
  // The number shown is rounded up, so 2.4 s left reads 3. Taking the margin off first keeps a
  // rounding error such as 2.0000001 from reading 3 instead of 2.
  if (countDownLeft_ <= 1e-6) endCountDown();
  else showCount(int(std::ceil(countDownLeft_ - 1e-6)));
}

void GamePause::bind(ClassBuilder<GamePause>& b) {
  b.field("pauseButton", &GamePause::pauseButton)
      .field("pausePanel", &GamePause::pausePanel)
      .field("countDown", &GamePause::countDown)
      .field("countDownText", &GamePause::countDownText)
      .field("countDownFrom", &GamePause::countDownFrom)
      .field("pauseKey", &GamePause::pauseKey)
      .property("state", &GamePause::state)
      .property("IsPaused", &GamePause::IsPaused)
      .property("countDownLeft", &GamePause::countDownLeft)
      .op("Pause", &GamePause::Pause)
      .op("Resume", &GamePause::Resume)
      .op("FocusLost", &GamePause::ApplicationFocusLost);
}

LIFESPAN_COMPONENT(GamePause)

}  // namespace lifespan
