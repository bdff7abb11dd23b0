#pragma once
// A fade group: the opacity of an element and everything below it, and whether that
// part of the screen takes input.
#include "platform/core/registry_fwd.h"
#include "platform/tween/tween.h"

namespace lifespan {

class CanvasGroup : public Component, public AlphaTarget {
 public:
  bool interactable = true;
  bool blocksRaycasts = true;
  // Stops the groups above from affecting this one.
  bool ignoreParentGroups = false;

  float alpha() const override { return alpha_; }
  // Clamped to 0..1.
  void setAlpha(float a) override;

  // Opacity with the groups above applied, as drawn.
  static float effectiveAlpha(const GameObject& o);
  // False when a group on the object or above it turns input off.
  static bool allowsInteraction(const GameObject& o);
  static bool allowsRaycasts(const GameObject& o);

  static void bind(ClassBuilder<CanvasGroup>& b);

 private:
  float alpha_ = 1;
};

}  // namespace lifespan
