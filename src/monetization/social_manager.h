#pragma once
// The social-network start-up: the first one survives scene loads, starts the game
// analytics and the social-network service once per launch and reports the app's
// activation. While the service covers the game with its own screens, the game's time
// stands still.
#include <string>

#include "platform/core/registry_fwd.h"

namespace lifespan {

class SocialManager : public Component {
 public:
  static SocialManager* Instance();
  // The setting naming the social network's app identifier.
  std::string AppIdSetting = "SOCIAL_APP_ID";

  // Shows the service's own friends screen (the title screen's Friends button).
  void OpenSocialScreen();
  static void InitCallback();
  static void OnHideUnity(bool isGameShown);

  static void bind(ClassBuilder<SocialManager>& b);

 protected:
  void awake() override;
};

}  // namespace lifespan
