#pragma once
// The road map as a player reads it: the five levels of the current stretch as dots
// numbered with their level, those done filled, the current one marked.
#include <vector>

#include "platform/core/registry_fwd.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace lifespan {

class RoadMapDots : public Component {
 public:
  static constexpr int kStretch = 5;

  std::vector<Ref<Image>> dots;
  std::vector<Ref<Text>> numbers;
  Color doneColor{0.184f, 0.749f, 0.443f, 1};
  Color currentColor{1, 0.824f, 0.247f, 1};
  Color aheadColor{1, 1, 1, 0.45f};
  float currentScale = 1.4f;

  // The first level of the stretch that holds `level` (1-based): 1..5 -> 1, 6..10 -> 6.
  static int StretchStart(int level);
  void Refresh();

  static void bind(ClassBuilder<RoadMapDots>& b);
};

}  // namespace lifespan
