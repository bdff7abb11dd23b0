/*
 * Hands its wired calls to invokeWiredCalls on each enable, with a label built from the object's
 * path.
 */
#include "platform/ui/wired_on_enable.h"
#include "platform/core/registry.h"

namespace lifespan {

void CallsOnEnable::onEnable() { invokeWiredCalls(calls, "CallsOnEnable '" + gameObject().path() + "'"); }

void CallsOnEnable::bind(ClassBuilder<CallsOnEnable>& b) { b.field("calls", &CallsOnEnable::calls); }

LIFESPAN_COMPONENT(CallsOnEnable)

}  // namespace lifespan
