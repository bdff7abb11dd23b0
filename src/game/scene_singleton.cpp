#include "game/scene_singleton.h"

#include "platform/core/registry.h"

namespace lifespan::detail {

std::string registeredClassName(std::type_index type) {
  const ClassInfo* info = Registry::instance().find(type);
  // Unregistered classes go by the name every unregistered component reports.
  return info ? info->name : std::string("Component");
}

}  // namespace lifespan::detail
