#pragma once
// Starts the attribution service once per launch with the app's developer key and
// identifier, both read from the settings this component names (never from the scene
// or the code, never logged).
#include <string>

#include "platform/core/registry_fwd.h"

namespace lifespan {

class AttributionStartup : public Component {
 public:
  std::string DevKeySetting = "ATTRIBUTION_DEV_KEY";
  std::string AppIdSetting = "ATTRIBUTION_APP_ID";
  static void bind(ClassBuilder<AttributionStartup>& b);

 protected:
  void awake() override;
};

}  // namespace lifespan
