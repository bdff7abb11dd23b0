/*
 * Starts the analytics and the social kit from the first SocialManager to wake, and keeps that one
 * across scene loads. The kit reports back through static callbacks: one activates the app once
 * initialization has succeeded, the other stops and resumes game time.
 */
#include "monetization/social_manager.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/kits/ad_settings.h"
#include "platform/kits/analytics.h"
#include "platform/kits/social_kit.h"

namespace lifespan {

namespace {
struct SocialStatics {
  Ref<SocialManager> instance;
};
SocialStatics& statics() { return Runtime::current().statics<SocialStatics>(); }
}  // namespace

SocialManager* SocialManager::Instance() { return statics().instance.get(); }

void SocialManager::awake() {
  // A later copy, such as one in a reloaded scene, removes its whole game object and returns
  // before it can start the services again.
  if (Instance()) {
    runtime().destroy(&gameObject());
    return;
  }
  statics().instance = Ref<SocialManager>(this);
  GameplayEvents::Initialize();
  runtime().dontDestroyOnLoad(gameObject());
  SocialKit& kit = socialKit();
  // Init() reaches ActivateApp() through InitCallback(); a kit that is already initialized is
  // activated directly.
  if (kit.IsInitialized()) {
    kit.ActivateApp();
    return;
  }
  kit.Init(serviceSetting(runtime(), AppIdSetting), &SocialManager::InitCallback, &SocialManager::OnHideUnity);
}

void SocialManager::InitCallback() {
  SocialKit& kit = socialKit();
  if (kit.IsInitialized()) kit.ActivateApp();
  else Log::info("Failed to Initialize the Facebook SDK");
}

void SocialManager::OnHideUnity(bool isGameShown) {
  Runtime& rt = Runtime::current();
  if (isGameShown) {
    Log::error("Resumed game");
    rt.time().timeScale = 1;
  } else {
    Log::error("Paused game");
    rt.time().timeScale = 0;
  }
}

void SocialManager::OpenSocialScreen() { socialKit().showOwnScreen(); }

void SocialManager::bind(ClassBuilder<SocialManager>& b) {
  b.field("AppIdSetting", &SocialManager::AppIdSetting).op("OpenSocialScreen", &SocialManager::OpenSocialScreen);
}

LIFESPAN_COMPONENT(SocialManager)

}  // namespace lifespan
