#pragma once
// Spins its object about its own axes, or swings it back and forth to a rotation.
#include "platform/core/registry.h"
#include "platform/tween/ease.h"

namespace lifespan {

class RotationScript : public Component {
 public:
  Vec3 rotationSpeed{0, 0, 0};  // degrees per second about the object's own x, y, z
  // Kept for scenes that set them; nothing reads them.
  float startingRotationSpeed = 0;
  float maxRotationSpeed = 0;
  float speedVariation = 0;
  float speedUp = 0;
  float speedDown = 0;
  bool pingPong = false;
  Vec3 pingPongRotation{0, 0, 0};  // local Euler angles swung to
  float pingPongTime = 1;          // seconds per swing
  Ease PingPongEase = Ease::Linear;
  Ref<GameObject> selfTransform;

  static void bind(ClassBuilder<RotationScript>& b);

 protected:
  void start() override;
  void update() override;
};

}  // namespace lifespan
