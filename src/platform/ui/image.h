#pragma once
// A coloured (optionally textured) rectangle; filled images show only a fraction.
#include <string>

#include "platform/core/registry_fwd.h"
#include "platform/tween/tween.h"

namespace lifespan {

enum class ImageType : int32_t { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
LIFESPAN_ENUM(ImageType, {"Simple", 0}, {"Sliced", 1}, {"Tiled", 2}, {"Filled", 3});

enum class FillMethod : int32_t { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
LIFESPAN_ENUM(FillMethod, {"Horizontal", 0}, {"Vertical", 1}, {"Radial90", 2}, {"Radial180", 3}, {"Radial360", 4});

class Image : public Component, public AlphaTarget {
 public:
  Color color;
  // Name of a sprite in the assets; empty draws a plain rectangle.
  std::string sprite;
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1;
  bool preserveAspect = false;
  // Whether presses on the image stop here (and reach the button it belongs to).
  bool raycastTarget = true;

  float alpha() const override { return color.a; }
  void setAlpha(float a) override { color.a = a; }
  void setFillAmount(float f);

  static void bind(ClassBuilder<Image>& b);
};

}  // namespace lifespan
