#pragma once
// Named ease curves. A scene file names one by its member name ("OutBack"); the
// numbers are kept stable so files that store the number stay valid.
#include <cstdint>

#include "platform/core/registry_fwd.h"

namespace lifespan {

enum class Ease : int32_t {
  Linear = 0,
  InQuad = 1, OutQuad = 2, InOutQuad = 3,
  InCubic = 4, OutCubic = 5, InOutCubic = 6,
  InQuart = 7, OutQuart = 8, InOutQuart = 9,
  InQuint = 10, OutQuint = 11, InOutQuint = 12,
  InSine = 13, OutSine = 14, InOutSine = 15,
  InExpo = 16, OutExpo = 17, InOutExpo = 18,
  InCirc = 19, OutCirc = 20, InOutCirc = 21,
  InBack = 22, OutBack = 23, InOutBack = 24,
  InElastic = 25, OutElastic = 26, InOutElastic = 27,
  InBounce = 28, OutBounce = 29, InOutBounce = 30,
};
LIFESPAN_ENUM(Ease, {"Linear", 0},
              {"InQuad", 1}, {"OutQuad", 2}, {"InOutQuad", 3},
              {"InCubic", 4}, {"OutCubic", 5}, {"InOutCubic", 6},
              {"InQuart", 7}, {"OutQuart", 8}, {"InOutQuart", 9},
              {"InQuint", 10}, {"OutQuint", 11}, {"InOutQuint", 12},
              {"InSine", 13}, {"OutSine", 14}, {"InOutSine", 15},
              {"InExpo", 16}, {"OutExpo", 17}, {"InOutExpo", 18},
              {"InCirc", 19}, {"OutCirc", 20}, {"InOutCirc", 21},
              {"InBack", 22}, {"OutBack", 23}, {"InOutBack", 24},
              {"InElastic", 25}, {"OutElastic", 26}, {"InOutElastic", 27},
              {"InBounce", 28}, {"OutBounce", 29}, {"InOutBounce", 30})

// Quick at first and settling gently, with no overshoot: right for panels, pop-ins
// and camera moves, which are most of what the game tweens.
constexpr Ease kDefaultEase = Ease::OutQuad;

// The eased fraction at t. t is clamped to 0..1; every ease gives exactly 0 at 0 and
// exactly 1 at 1 (back and elastic leave 0..1 in between). A number that names no
// member eases linearly.
float applyEase(Ease ease, float t);

}  // namespace lifespan
