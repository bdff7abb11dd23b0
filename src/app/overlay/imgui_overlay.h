#pragma once
// The inspector's view, drawn with Dear ImGui over the game in the desktop window.
#include <memory>

#include "app/desktop.h"

namespace lifespan {

std::unique_ptr<DeveloperOverlay> createImguiOverlay();

}  // namespace lifespan
