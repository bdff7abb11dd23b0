#pragma once
// The runtime's holder of one outside-service kit: the null kit until another is
// installed, and the kit's frame on the frame loop. Each service derives its own type
// (the runtime keeps one system per type) and names its order.
#include <memory>
#include <utility>

#include "platform/core/runtime.h"

namespace lifespan {

template <class Kit, class NullKit>
class KitService : public System {
 public:
  explicit KitService(Runtime&) : kit_(std::make_shared<NullKit>()) {}

  Kit& kit() { return *kit_; }
  // Null installs the null kit.
  void setKit(std::shared_ptr<Kit> kit) { kit_ = kit ? std::move(kit) : std::make_shared<NullKit>(); }
  template <class K, class... Args>
  K& emplaceKit(Args&&... args) {
    auto k = std::make_shared<K>(std::forward<Args>(args)...);
    setKit(k);
    return *k;
  }
  void beginFrame() override {
    std::shared_ptr<Kit> kit = kit_;  // alive through its own frame even if a handler replaces it
    kit->frame();
  }

 protected:
  std::shared_ptr<Kit> kit_;
};

}  // namespace lifespan
