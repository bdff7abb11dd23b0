#pragma once
// The headless demo: the autopilot plays from the saved state for a number of frames
// and the demo tells, in a few lines, what happens.
#include <cstdint>

namespace lifespan {

class Runtime;

void runHeadlessDemo(Runtime& rt, int64_t frames, float dt);

}  // namespace lifespan
