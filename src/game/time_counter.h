#pragma once
// The run timer: shows the time of the current run on a label while recording is on.
#include "platform/core/registry_fwd.h"
#include "platform/ui/text.h"

namespace lifespan {

class TimeCounter : public Component {
 public:
  Ref<Text> timeText;  // scene setting

  // Class-level: the run in progress counts in whichever scene is loaded.
  static void StartTimer();
  static void StopTimer();
  // Class-level flag behind StartTimer/StopTimer; false in a fresh program.
  static bool& recordTime();

  static void bind(ClassBuilder<TimeCounter>& b);

 protected:
  void update() override;

 private:
  float timePast = 0;  // seconds recorded by this scene's counter
};

}  // namespace lifespan
