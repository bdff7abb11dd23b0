#pragma once
// The three quality choices a player has, over the stored `QualityLevel` integer.
// The stored value is never rewritten on reading: a value below the range reads as
// low, one above it as high.
#include "platform/graphics/render_quality.h"

namespace lifespan {

enum class QualityChoice : int { Low = 1, Medium = 2, High = 3 };

QualityChoice qualityChoiceOf(int storedLevel);
// What the renderer spends at each choice.
RenderQuality renderQualityOf(QualityChoice choice);

}  // namespace lifespan
