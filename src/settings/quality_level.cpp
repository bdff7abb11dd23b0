/*
 * Turns a stored level into a choice and a choice into render settings, so a stored 0 gives Low's.
 */
#include "settings/quality_level.h"

namespace lifespan {

QualityChoice qualityChoiceOf(int storedLevel) {
  if (storedLevel <= int(QualityChoice::Low)) return QualityChoice::Low;
  if (storedLevel >= int(QualityChoice::High)) return QualityChoice::High;
  return QualityChoice::Medium;
}

RenderQuality renderQualityOf(QualityChoice choice) {
  switch (choice) {
    case QualityChoice::Low: return {0.5f, 0.3f, 28};
    case QualityChoice::Medium: return {0.75f, 0.6f, 20};
    case QualityChoice::High: break;
  }
  // High and a value outside the enum both end here.
  return {1, 1, 14};
}

}  // namespace lifespan
