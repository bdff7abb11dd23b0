#pragma once
// "Drag to steer" with a hand sweeping left and right, over the first level's run
// until the player's first drag.
#include "platform/core/registry_fwd.h"

namespace lifespan {

class TouchControlleur;

class SteerHint : public Component {
 public:
  Ref<GameObject> hint;   // the words and the hand
  Ref<GameObject> hand;   // sweeps sideways around where it was laid out
  Ref<TouchControlleur> touchControlleur;
  int level = 1;          // the level number that shows the hint
  float sweep = 120;      // canvas units either side
  float period = 1.6f;    // seconds for one sweep there and back

  bool dragged() const { return dragged_; }

  static void bind(ClassBuilder<SteerHint>& b);

 protected:
  void start() override;
  void update() override;

 private:
  bool wanted() const;

  bool dragged_ = false;
  float handX_ = 0;
};

}  // namespace lifespan
