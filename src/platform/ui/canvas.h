#pragma once
// The root of a screen: a canvas covering the whole screen, scaled so that layouts
// made for a reference resolution fit any screen.
#include "platform/core/registry_fwd.h"
#include "platform/ui/rect_transform.h"

namespace lifespan {

class CanvasScaler;

class Canvas : public Component {
 public:
  // Canvases with a higher order are drawn over (and take presses before) lower ones.
  int sortingOrder = 0;

  // Canvas units to pixels.
  float scaleFactor() const;
  // The canvas rectangle in canvas units: the screen divided by the scale factor.
  Rect rect() const;
  // The canvas's size in pixels (the whole screen).
  Rect pixelRect() const;

  static void bind(ClassBuilder<Canvas>& b);

 protected:
  void onEnable() override;
  void onDisable() override;
};

enum class ScaleMode : int32_t { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
LIFESPAN_ENUM(ScaleMode, {"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1});

class CanvasScaler : public Component {
 public:
  ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
  Vec2 referenceResolution{1080, 1920};
  // 0 fits the width, 1 fits the height, in between blends them logarithmically.
  float matchWidthOrHeight = 0.5f;
  float scaleFactor = 1;  // for ConstantPixelSize

  float computeScaleFactor(float screenWidth, float screenHeight) const;

  static void bind(ClassBuilder<CanvasScaler>& b);
};

}  // namespace lifespan
