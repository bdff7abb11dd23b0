#pragma once
// The runner's collider follows the look it shows: a baby is far narrower than an
// adult, and a near miss that looks clear on screen must be clear.
#include "platform/core/registry_fwd.h"

namespace lifespan {

class CapsuleCollider;

// Fits `capsule` (on the runner, whose space `frame` is) to the drawn meshes of
// `model` as it looks while running: a posed figure takes its run pose first (the arms
// held a little out; the frame's own pose is put back after the frame's updates). The
// capsule stands upright in the box around them: its radius is half the width across
// (the gap a player judges from behind), its height and centre the box's. A model that
// draws nothing leaves the capsule as it was.
void fitRunnerCollider(CapsuleCollider& capsule, GameObject& model, const Transform& frame);

}  // namespace lifespan
