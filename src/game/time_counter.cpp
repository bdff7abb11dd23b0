#include "game/time_counter.h"

#include "game/math_function.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"

namespace lifespan {

namespace {
struct TimeCounterStatics {
  bool recordTime = false;
};
}  // namespace

bool& TimeCounter::recordTime() { return Runtime::current().statics<TimeCounterStatics>().recordTime; }

void TimeCounter::StartTimer() { recordTime() = true; }

void TimeCounter::StopTimer() { recordTime() = false; }

void TimeCounter::update() {
  // The label shows the time before this frame's share is added. Without a label the
  // run is still timed.
  if (Text* label = timeText.get()) label->setText(MathFunction::NiceTimeFormat(timePast));
  if (recordTime()) timePast += runtime().time().deltaTime;
}

void TimeCounter::bind(ClassBuilder<TimeCounter>& b) {
  b.field("timeText", &TimeCounter::timeText)
      .property("timePast", [](const TimeCounter& t) { return t.timePast; })
      .property(
          "recordTime", &TimeCounter::recordTime,
          [](TimeCounter&, bool on) { recordTime() = on; })
      .op("StartTimer", &TimeCounter::StartTimer)
      .op("StopTimer", &TimeCounter::StopTimer);
}

LIFESPAN_COMPONENT(TimeCounter)

}  // namespace lifespan
