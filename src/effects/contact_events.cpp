/*
 * Turns physics callbacks into wired calls. EventCollision2D also lists its current partners:
 * enter adds one, exit removes one, and fixedUpdate fires the stay calls from those lists. The
 * other two components keep no state and only relay an enter.
 */
#include "effects/contact_events.h"

#include <algorithm>

#include "platform/physics/colliders.h"
#include "platform/physics/collision.h"

namespace lifespan {

namespace {
// The text names the component, object path and event for the wired call; it is built only when
// there is something to call.
void fire(const Component& c, const std::vector<WiredCall>& calls, const char* what) {
  if (!calls.empty()) invokeWiredCalls(calls, std::string(c.className()) + " '" + c.gameObject().path() + "' " + what);
}
// Removes one entry at most. A partner that entered twice is listed twice and needs two exits to
// leave.
void drop(std::vector<Ref<GameObject>>& list, GameObject* o) {
  auto it = std::find(list.begin(), list.end(), Ref<GameObject>(o));
  if (it != list.end()) list.erase(it);
}
}  // namespace

void EventCollision2D::onTriggerEnter(Collider& other) {
  triggers_.push_back(Ref<GameObject>(&other.gameObject()));
  fire(*this, _onTriggerEnter2D, "_onTriggerEnter2D");
}

void EventCollision2D::onTriggerExit(Collider& other) {
  drop(triggers_, &other.gameObject());
  fire(*this, _onTriggerExit2D, "_onTriggerExit2D");
}

void EventCollision2D::onCollisionEnter(const Collision& c) {
  contacts_.push_back(c.gameObject);
  fire(*this, _onCollisionEnter2D, "_onCollisionEnter2D");
}

void EventCollision2D::onCollisionExit(const Collision& c) {
  drop(contacts_, c.gameObject.get());
  fire(*this, _onCollisionExit2D, "_onCollisionExit2D");
}

void EventCollision2D::fixedUpdate() {
  // A destroyed partner ends its contact without an exit.
  std::erase_if(triggers_, [](const Ref<GameObject>& r) { return !r; });
  std::erase_if(contacts_, [](const Ref<GameObject>& r) { return !r; });
  // Fires once per listed partner, so two partners give two stay calls in a step. The size is read
  // again on each turn, so a wired call that empties the list ends the loop.
  for (size_t i = 0; i < triggers_.size(); ++i) fire(*this, _onTriggerStay2D, "_onTriggerStay2D");
  for (size_t i = 0; i < contacts_.size(); ++i) fire(*this, _onCollisionStay2D, "_onCollisionStay2D");
}

// Forgets the partners without firing their exit calls, so no stay fires for them later.
void EventCollision2D::onDisable() {
  triggers_.clear();
  contacts_.clear();
}

void EventCollision2D::bind(ClassBuilder<EventCollision2D>& b) {
  using E = EventCollision2D;
  b.field("_onTriggerEnter2D", &E::_onTriggerEnter2D)
      .field("_onCollisionEnter2D", &E::_onCollisionEnter2D)
      .field("_onTriggerStay2D", &E::_onTriggerStay2D)
      .field("_onCollisionStay2D", &E::_onCollisionStay2D)
      .field("_onTriggerExit2D", &E::_onTriggerExit2D)
      .field("_onCollisionExit2D", &E::_onCollisionExit2D);
}

// The tag must match exactly, including case.
void TriggerEnterEvent::onTriggerEnter(Collider& other) {
  if (detectionTag.empty() || other.gameObject().tag() == detectionTag)
    fire(*this, onTriggerEnterActions, "onTriggerEnter");
}

void TriggerEnterEvent::bind(ClassBuilder<TriggerEnterEvent>& b) {
  b.field("detectionTag", &TriggerEnterEvent::detectionTag)
      .field("onTriggerEnter", &TriggerEnterEvent::onTriggerEnterActions);
}

void EnterColissionEvent::onCollisionEnter(const Collision&) {
  fire(*this, onCollisionEnterActions, "onCollisionEnter");
}

void EnterColissionEvent::bind(ClassBuilder<EnterColissionEvent>& b) {
  b.field("onCollisionEnter", &EnterColissionEvent::onCollisionEnterActions);
}

LIFESPAN_COMPONENT(EventCollision2D)
LIFESPAN_COMPONENT(TriggerEnterEvent)
LIFESPAN_COMPONENT(EnterColissionEvent)

}  // namespace lifespan
