#pragma once
// Footsteps of the runner: while it runs, a step clip at each footfall of the shown
// model's run cycle, so the cadence follows the animator (a baby patters, an adult
// strides) and stops with the run.
#include <string>

#include "platform/core/registry_fwd.h"

namespace lifespan {

class RunnerSteps : public Component {
 public:
  std::string stepSound = "step";
  // Footfalls in one pass of the run clip: a left and a right foot.
  int stepsPerCycle = 2;

  int stepCount() const { return steps_; }

  static void bind(ClassBuilder<RunnerSteps>& b);

 protected:
  void update() override;

 private:
  // The footfall last sounded, in steps since the run state was entered; -1 outside.
  long long lastStep_ = -1;
  int steps_ = 0;
};

}  // namespace lifespan
