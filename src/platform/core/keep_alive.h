#pragma once
#include "platform/core/registry_fwd.h"

namespace lifespan {

// Marks its object's root to survive scene loads.
class KeepAlive : public Component {
 protected:
  void awake() override;
};

}  // namespace lifespan
