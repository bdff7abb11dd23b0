#pragma once
// Relays of physics contacts to actions wired in the scene (the same wired calls a
// button makes). The 2D relay listens to the physics world's contacts of objects laid
// out in one plane; "stay" fires every physics step while a contact lasts.
#include <vector>

#include "platform/core/registry.h"
#include "platform/ui/button.h"

namespace lifespan {

class EventCollision2D : public Component {
 public:
  std::vector<WiredCall> _onTriggerEnter2D, _onCollisionEnter2D, _onTriggerStay2D, _onCollisionStay2D,
      _onTriggerExit2D, _onCollisionExit2D;

  static void bind(ClassBuilder<EventCollision2D>& b);

 protected:
  void onTriggerEnter(Collider& other) override;
  void onTriggerExit(Collider& other) override;
  void onCollisionEnter(const Collision& c) override;
  void onCollisionExit(const Collision& c) override;
  void fixedUpdate() override;
  void onDisable() override;

 private:
  // Objects in contact now; a stay is one step of either list being non-empty.
  std::vector<Ref<GameObject>> triggers_, contacts_;
};

class TriggerEnterEvent : public Component {
 public:
  std::string detectionTag;  // empty: anything entering fires
  std::vector<WiredCall> onTriggerEnterActions;  // "onTriggerEnter" in scene files

  static void bind(ClassBuilder<TriggerEnterEvent>& b);

 protected:
  void onTriggerEnter(Collider& other) override;
};

class EnterColissionEvent : public Component {
 public:
  std::vector<WiredCall> onCollisionEnterActions;  // "onCollisionEnter" in scene files

  static void bind(ClassBuilder<EnterColissionEvent>& b);

 protected:
  void onCollisionEnter(const Collision& c) override;
};

}  // namespace lifespan
