/*
 * Turns the engine's contact callbacks into shared text events; each callback passes through
 * note(), which records first and then runs the test's own handler.
 */
#include "physics/physics_test_support.h"
#include "platform/core/registry.h"

namespace lifespan::testing {

void ContactRecorder::note(const std::string& kind, GameObject& other) {
  if (g_contactEvents) g_contactEvents->push_back(gameObject().name() + ":" + kind + ":" + other.name());
  // Comes last because the handler may destroy this recorder, after which no member can be used.
  if (react) react(*this, kind, other);
}

void ContactRecorder::onCollisionEnter(const Collision& c) {
  collisions.push_back(c);
  note("collisionEnter", *c.gameObject);
}
void ContactRecorder::onCollisionExit(const Collision& c) { note("collisionExit", *c.gameObject); }
void ContactRecorder::onTriggerEnter(Collider& other) { note("triggerEnter", other.gameObject()); }
void ContactRecorder::onTriggerExit(Collider& other) { note("triggerExit", other.gameObject()); }

LIFESPAN_COMPONENT(ContactRecorder)
LIFESPAN_COMPONENT(TestMover)

}  // namespace lifespan::testing
