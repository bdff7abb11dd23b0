/*
 * Turns the stored battery and quality settings into the engine's target frame rate and render
 * quality, once at start and again each time the settings event is raised. The event carries no
 * data, so each pass rereads both values from the store.
 */
#include "settings/settings_effects.h"

#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "settings/quality_level.h"
#include "settings/user_config.h"

namespace lifespan {
namespace {
struct SettingsEffectsStatics {
  Event<> onSettingsChanged;
};
}  // namespace

Event<>& SettingsEffects::OnSettingsChanged() {
  return Runtime::current().statics<SettingsEffectsStatics>().onSettingsChanged;
}

void SettingsEffects::Apply() {
  Runtime& rt = Runtime::current();
  rt.time().targetFrameRate = UserConfig::BatterySaver() ? kBatterySaverFrameRate : kFrameRate;
  RenderQuality::current() = renderQualityOf(qualityChoiceOf(UserConfig::QualityLevel()));
}

// At start, after the game manager's creation has set the frame rate.
void SettingsEffects::start() {
  Apply();
  // Lambda without captures: Apply is static and touches no instance.
  listen(OnSettingsChanged(), [] { Apply(); });
}

void SettingsEffects::bind(ClassBuilder<SettingsEffects>& b) { b.op("Apply", &SettingsEffects::Apply); }

LIFESPAN_COMPONENT(SettingsEffects)

}  // namespace lifespan
