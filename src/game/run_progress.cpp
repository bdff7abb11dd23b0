#include "game/run_progress.h"

#include <algorithm>
#include <string>

#include "game/game_manager.h"
#include "game/level_manager.h"
#include "platform/core/registry.h"
#include "platform/path/path_placement.h"
#include "platform/path/spline_follower.h"

namespace lifespan {

float RunProgress::Fraction(double percent, double start, double finish) {
  if (!(finish > start)) return 0;
  return float(std::clamp((percent - start) / (finish - start), 0.0, 1.0));
}

float RunProgress::progress() const {
  const SplineFollower* f = follower.get();
  return f ? Fraction(f->percent(), f->startPosition(), finishPercent) : 0;
}

void RunProgress::start() {
  // The finish trigger is laid out on the road; its place is the run's 100%.
  if (FinishLine* line = LevelManager::Instance()->GetLevelFinishLine())
    if (const PathPlacement* p = line->gameObject().getComponent<PathPlacement>()) finishPercent = p->percent;
}

void RunProgress::update() {
  // The finish trigger is met a little before its centre; a won run reads 100%.
  const GameManager* gm = GameManager::Instance();
  const float p = gm && gm->CurrentGameState == GameState::LEVEL_SUCCESS ? 1.0f : progress();
  if (Image* i = fill.get()) i->setFillAmount(p);
  // The label changes a few dozen times a run, not every frame.
  const int shown = int(p * 100 + 0.5f);
  if (shown == shownPercent_) return;
  shownPercent_ = shown;
  if (Text* t = label.get()) t->setText(std::to_string(shown) + "%");
}

void RunProgress::bind(ClassBuilder<RunProgress>& b) {
  b.field("follower", &RunProgress::follower)
      .field("fill", &RunProgress::fill)
      .field("label", &RunProgress::label)
      .field("finishPercent", &RunProgress::finishPercent)
      .property("progress", &RunProgress::progress);
}

LIFESPAN_COMPONENT(RunProgress)

}  // namespace lifespan
