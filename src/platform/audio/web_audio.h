#pragma once
// The browser's sound: the mixer pulled by the page's Web Audio context. Browsers
// start it only after a tap or key on the page, and the page pauses it while hidden.
#include "platform/core/runtime.h"

namespace lifespan {

// Plays the runtime's sound in the page, reading the clips now; without Web Audio the
// silent device stays (one log line).
void useWebAudio(Runtime& rt);

}  // namespace lifespan
