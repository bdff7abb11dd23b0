/*
 * On awake, looks up two settings by the names held in the component's fields and passes their
 * values to Attribution::Start, the developer key first and the app identifier second.
 */
#include "monetization/attribution_startup.h"

#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/kits/ad_settings.h"
#include "platform/kits/analytics.h"

namespace lifespan {

void AttributionStartup::awake() {
  Runtime& rt = runtime();
  Attribution::Start(serviceSetting(rt, DevKeySetting), serviceSetting(rt, AppIdSetting));
}

void AttributionStartup::bind(ClassBuilder<AttributionStartup>& b) {
  b.field("DevKeySetting", &AttributionStartup::DevKeySetting).field("AppIdSetting", &AttributionStartup::AppIdSetting);
}

LIFESPAN_COMPONENT(AttributionStartup)

}  // namespace lifespan
