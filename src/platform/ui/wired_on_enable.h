#pragma once
// Calls the operations wired to it each time its object becomes active, so a screen
// can refresh its labels when it is shown.
#include <vector>

#include "platform/ui/button.h"

namespace lifespan {

class CallsOnEnable : public Component {
 public:
  std::vector<WiredCall> calls;
  static void bind(ClassBuilder<CallsOnEnable>& b);

 protected:
  void onEnable() override;
};

}  // namespace lifespan
