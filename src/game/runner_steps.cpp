/*
 * Turns the animator's time in the run state into whole footfalls and plays the clip when that
 * number changes.
 */
#include "game/runner_steps.h"

#include <cmath>

#include "game/player_controlleur.h"
#include "platform/audio/audio.h"
#include "platform/core/registry.h"
#include "platform/fx/animator.h"

namespace lifespan {

void RunnerSteps::update() {
  PlayerControlleur* player = getComponent<PlayerControlleur>();
  Animator* animator = player ? player->animatorPlayer.get() : nullptr;
  if (!player || !player->isMoving() || !animator || animator->stateId() != AnimatorState::Run || stepsPerCycle <= 0) {
    // Forgetting the last step lets footfall 0 of the next run sound at once.
    lastStep_ = -1;
    return;
  }
  // With 2 steps per cycle, a state time of 1.3 gives 2.6, so footfall 2.
  const auto step = static_cast<long long>(std::floor(double(animator->stateTime()) * stepsPerCycle));
  if (step == lastStep_) return;
  lastStep_ = step;
  ++steps_;
  if (!stepSound.empty()) runtime().system<Audio>().play(stepSound, 0.6f);
}

void RunnerSteps::bind(ClassBuilder<RunnerSteps>& b) {
  b.field("stepSound", &RunnerSteps::stepSound)
      .field("stepsPerCycle", &RunnerSteps::stepsPerCycle)
      .property("stepCount", &RunnerSteps::stepCount);
}

LIFESPAN_COMPONENT(RunnerSteps)

}  // namespace lifespan
