#pragma once
// How much the renderer spends on a frame. The game sets it from the player's quality
// setting; the renderer reads it every frame, so a change shows on the next one.
#include "platform/core/runtime.h"

namespace lifespan {

struct RenderQuality {
  // The 3D scene is drawn at this share of the window's pixels in each direction and
  // scaled up; the screens are always drawn at full resolution.
  float resolutionScale = 1;
  // The share of each effect's particles that is drawn.
  float particleShare = 1;
  // Meshes smaller than this on screen (radius in pixels) are drawn coarse.
  float coarsePixels = 14;

  static RenderQuality& current() { return Runtime::current().statics<RenderQuality>(); }
};

}  // namespace lifespan
