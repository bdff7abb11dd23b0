/*
 * Shows a drag hint during a run of the configured level and swings its hand sideways until the
 * player first drags horizontally. Each update() latches the drag into dragged_, asks wanted()
 * whether the hint belongs on screen, switches the hint object to match, then places the hand.
 * start() has to store the hand's resting x first, because the swing is computed around it.
 */
#include "game/steer_hint.h"

#include <cmath>

#include "game/game_manager.h"
#include "game/game_pause.h"
#include "game/level_manager.h"
#include "game/player_controlleur.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"

namespace lifespan {

void SteerHint::start() {
  if (GameObject* h = hand.get()) handX_ = h->transform().localPosition().x;
}

bool SteerHint::wanted() const {
  if (dragged_) return false;
  const GameManager* gm = GameManager::Instance();
  if (!gm || !gm->InGame()) return false;
  if (const GamePause* p = GamePause::Instance(); p && p->IsPaused()) return false;
  return LevelManager::Instance()->CurrentLevelIndex == level;
}

void SteerHint::update() {
  if (!dragged_) {
    TouchControlleur* touch = touchControlleur.get();
    if (!touch) touch = TouchControlleur::Instance();
    const GameManager* gm = GameManager::Instance();
    // Drags outside a run do not count, and nothing here clears the flag again.
    if (gm && gm->InGame() && std::abs(touch->GetDragInput().x) > 1e-4f) dragged_ = true;
  }
  const bool on = wanted();
  GameObject* h = hint.get();
  if (h && h->activeSelf() != on) h->setActive(on);
  if (!on) return;
  if (GameObject* o = hand.get()) {
    // Real time, so the hand keeps showing the gesture whatever the game's clock does.
    const double phase = runtime().time().unscaledTime * 2 * 3.14159265358979 / double(period > 0 ? period : 1);
    Vec3 p = o->transform().localPosition();
    // Measured from the stored x, not the current one, so the hand cannot drift. With period 1.6
    // and sweep 120, a time of 0.4 s gives a quarter turn and x = handX_ + 120.
    p.x = handX_ + sweep * float(std::sin(phase));
    o->transform().setLocalPosition(p);
  }
}

void SteerHint::bind(ClassBuilder<SteerHint>& b) {
  b.field("hint", &SteerHint::hint)
      .field("hand", &SteerHint::hand)
      .field("touchControlleur", &SteerHint::touchControlleur)
      .field("level", &SteerHint::level)
      .field("sweep", &SteerHint::sweep)
      .field("period", &SteerHint::period)
      .property("dragged", &SteerHint::dragged);
}

LIFESPAN_COMPONENT(SteerHint)

}  // namespace lifespan
