#pragma once
// How far along the road the run is, as a bar and a percent on the gameplay screen:
// 0% at the start position, 100% at the finish line.
#include "platform/core/registry_fwd.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace lifespan {

class SplineFollower;

class RunProgress : public Component {
 public:
  Ref<SplineFollower> follower;  // the runner's
  Ref<Image> fill;
  Ref<Text> label;
  // Where the finish sits on the road when the level's finish line does not say.
  double finishPercent = 0.97;

  // The share of the road from `start` to `finish` covered at `percent`, in 0..1.
  static float Fraction(double percent, double start, double finish);
  float progress() const;

  static void bind(ClassBuilder<RunProgress>& b);

 protected:
  void start() override;
  void update() override;

 private:
  int shownPercent_ = -1;
};

}  // namespace lifespan
