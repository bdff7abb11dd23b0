/*
 * Turns its object in one of two ways chosen by pingPong: a tween created once at start, or a step
 * added each frame.
 */
#include "effects/rotation_script.h"

#include "platform/core/runtime.h"
#include "platform/tween/tween.h"

namespace lifespan {

void RotationScript::start() {
  selfTransform = Ref<GameObject>(&gameObject());
  if (pingPong) tweens().rotateLocal(gameObject(), pingPongRotation, pingPongTime).ease(PingPongEase).pingPong(-1);
}

void RotationScript::update() {
  // Checked each frame, while the tween is created in start alone: setting pingPong later stops
  // the spin but begins no swing.
  if (pingPong) return;
  // Scaled by frame time: 90 degrees per second over a 0.02 s frame turns 1.8 degrees.
  transform().rotate(rotationSpeed * runtime().time().deltaTime);
}

void RotationScript::bind(ClassBuilder<RotationScript>& b) {
  using R = RotationScript;
  b.field("rotationSpeed", &R::rotationSpeed)
      .field("startingRotationSpeed", &R::startingRotationSpeed)
      .field("maxRotationSpeed", &R::maxRotationSpeed)
      .field("speedVariation", &R::speedVariation)
      .field("speedUp", &R::speedUp)
      .field("speedDown", &R::speedDown)
      .field("pingPong", &R::pingPong)
      .field("pingPongRotation", &R::pingPongRotation)
      .field("pingPongTime", &R::pingPongTime)
      .field("PingPongEase", &R::PingPongEase)
      .field("selfTransform", &R::selfTransform);
}

LIFESPAN_COMPONENT(RotationScript)

}  // namespace lifespan
