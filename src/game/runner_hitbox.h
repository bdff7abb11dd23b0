#pragma once
// The runner's collider follows the look it shows: a baby is far narrower than an
// adult, and a near miss that looks clear on screen must be clear.
#include <optional>

#include "platform/core/registry_fwd.h"
#include "platform/physics/colliders.h"

namespace lifespan {

// The box around every drawn mesh under `model` (active and enabled), in the local
// space of `frame`; none when nothing under it is drawn.
std::optional<Bounds> meshBoundsIn(const GameObject& model, const Transform& frame);

// An upright capsule standing in `box`: its radius is half the width across (the gap
// a player judges from behind), its height the box's, its centre the box's.
void fitCapsule(CapsuleCollider& capsule, const Bounds& box);

}  // namespace lifespan
