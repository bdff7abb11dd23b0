/*
 * Hands its own object to the runtime's dontDestroyOnLoad() when it awakes.
 */
#include "platform/core/keep_alive.h"

#include "platform/core/registry.h"
#include "platform/core/runtime.h"

namespace lifespan {

void KeepAlive::awake() { runtime().dontDestroyOnLoad(gameObject()); }

LIFESPAN_COMPONENT(KeepAlive)

}  // namespace lifespan
