/*
 * Paints the row of dots and labels for the stretch of levels around the current one. Refresh
 * reads the level from LevelManager, StretchStart gives the first number, and the position in each
 * list supplies the rest.
 */
#include "game/road_map_dots.h"

#include <cstdint>
#include <string>

#include "game/level_manager.h"
#include "platform/core/registry.h"

namespace lifespan {

int RoadMapDots::StretchStart(int level) {
  // Levels below 1 share the first stretch, which also keeps the remainder below from going
  // negative.
  if (level < 1) return 1;
  return level - (level - 1) % kStretch;
}

void RoadMapDots::Refresh() {
  // In 64 bits: the last stretch runs past the int limit when a stored level sits there.
  const int64_t level = LevelManager::Instance()->CurrentLevelIndex;
  const int64_t first = StretchStart(int(level));
  for (size_t i = 0; i < dots.size(); ++i) {
    Image* dot = dots[i].get();
    if (!dot) continue;
    const int64_t n = first + int64_t(i);
    // At level 7 the row starts at 6: dot 6 is done, 7 is current and enlarged, 8 to 10 lie ahead.
    dot->color = n < level ? doneColor : n == level ? currentColor : aheadColor;
    const float s = n == level ? currentScale : 1.0f;
    dot->transform().setLocalScale({s, s, 1});
  }
  for (size_t i = 0; i < numbers.size(); ++i)
    if (Text* t = numbers[i].get()) t->setText(std::to_string(first + int64_t(i)));
}

void RoadMapDots::bind(ClassBuilder<RoadMapDots>& b) {
  b.field("dots", &RoadMapDots::dots)
      .field("numbers", &RoadMapDots::numbers)
      .field("doneColor", &RoadMapDots::doneColor)
      .field("currentColor", &RoadMapDots::currentColor)
      .field("aheadColor", &RoadMapDots::aheadColor)
      .field("currentScale", &RoadMapDots::currentScale)
      .op("Refresh", &RoadMapDots::Refresh);
}

LIFESPAN_COMPONENT(RoadMapDots)

}  // namespace lifespan
