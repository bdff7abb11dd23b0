#pragma once
// The web backend: haptics as a pattern of the browser's vibration (phones' browsers
// mostly; elsewhere it plays nothing and says so once).
#include <optional>
#include <string>
#include <vector>

#include "platform/haptics/haptics.h"

namespace lifespan {

// The vibration pattern for a kind, in milliseconds: on, off, on, ... Stronger impacts
// vibrate longer, since a browser cannot set the strength.
std::vector<int> vibrationFor(HapticKind kind, std::optional<int> amplitude);

// Makes the browser's vibration the runtime's haptics; the web front end calls it.
void useWebHaptics(Runtime& rt);

}  // namespace lifespan
