#pragma once
// Put on a screen element pinned to a corner: with the LeftHanded setting on, the
// element moves to the mirrored corner (its anchors, pivot and offset flipped left to
// right), so the controls a thumb reaches for sit on the other side. The layout the
// scene gives is the right-handed one; it is kept, so toggling back restores it.
#include "platform/core/registry_fwd.h"
#include "platform/core/screen.h"

namespace lifespan {

class LeftHandedMirror : public Component {
 public:
  // Whether the element is shown mirrored now.
  bool mirrored() const { return mirrored_; }
  // Lays the element out for the stored setting.
  void Apply();

  static void bind(ClassBuilder<LeftHandedMirror>& b);

 protected:
  void awake() override;

 private:
  bool captured_ = false, mirrored_ = false;
  Vec2 anchorMin_{}, anchorMax_{}, pivot_{};
  float x_ = 0;
};

}  // namespace lifespan
