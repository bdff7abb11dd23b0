/*
 * Registers the fields of the mesh renderer, camera, light and render settings components, and
 * implements access to the scene-wide render settings. Those settings are one struct held by the
 * current runtime: getters read it through state(), while setters and apply() go through
 * settings(), which also brings in a system that restores the defaults when a scene unloads. A
 * RenderSettingsData then copies its own fields over the whole struct when it awakes.
 */
#include "platform/graphics/mesh_renderer.h"

#include "platform/core/registry.h"
#include "platform/core/runtime.h"

namespace lifespan {

void MeshRenderer::bind(ClassBuilder<MeshRenderer>& b) {
  b.field("mesh", &MeshRenderer::mesh)
      .field("material", &MeshRenderer::material)
      // The same slot under its other name; a field, so references in scene files
      // resolve into it once every object exists.
      .field("sharedMaterial", &MeshRenderer::material)
      .field("castShadows", &MeshRenderer::castShadows);
}

LIFESPAN_COMPONENT(MeshRenderer)

void Camera::bind(ClassBuilder<Camera>& b) {
  b.field("fieldOfView", &Camera::fieldOfView)
      .field("nearClipPlane", &Camera::nearClipPlane)
      .field("farClipPlane", &Camera::farClipPlane)
      .field("backgroundColor", &Camera::backgroundColor)
      .field("clearFlags", &Camera::clearFlags);
}

LIFESPAN_COMPONENT(Camera)

void Light::bind(ClassBuilder<Light>& b) {
  // "type" already names the component's class in scene JSON, so the light's kind goes under
  // "lightType".
  b.field("lightType", &Light::type).field("color", &Light::color).field("intensity", &Light::intensity).field("range", &Light::range);
}

LIFESPAN_COMPONENT(Light)

// ---- render settings

Json FieldCodec<RenderSettingsState>::write(const RenderSettingsState& s) {
  // This codec only writes, which is enough for the read-only `current` property. A new setting
  // needs a line here as well as in the struct, RenderSettingsData, its bind() and Apply().
  return {{"fog", s.fog},
          {"fogColor", FieldCodec<Color>::write(s.fogColor)},
          {"fogMode", FieldCodec<FogMode>::write(s.fogMode)},
          {"fogDensity", s.fogDensity},
          {"fogStartDistance", s.fogStartDistance},
          {"fogEndDistance", s.fogEndDistance},
          {"ambientLight", FieldCodec<Color>::write(s.ambientLight)}};
}

namespace {

// Puts the defaults back before each scene load; exists once settings were touched.
class RenderSettingsReset final : public System {
 public:
  static constexpr int kOrder = 900;  // no per-frame work
  explicit RenderSettingsReset(Runtime& rt) : rt_(rt) {}
  // Writes through the stored runtime, so it resets the settings of the runtime it belongs to,
  // whichever one is current.
  void sceneUnloading() override { rt_.statics<RenderSettingsState>() = RenderSettingsState{}; }

 private:
  Runtime& rt_;
};

// Every write goes through here so that the reset system is in place before a value changes. A
// setter that used statics directly could leave its value behind for the next scene.
RenderSettingsState& settings() {
  Runtime& rt = Runtime::current();
  rt.system<RenderSettingsReset>();
  return rt.statics<RenderSettingsState>();
}

}  // namespace

// Reading does not bring in the reset system: settings nobody has written still hold their
// defaults and need no reset.
const RenderSettingsState& RenderSettings::state() { return Runtime::current().statics<RenderSettingsState>(); }
bool RenderSettings::fog() { return state().fog; }
void RenderSettings::setFog(bool on) { settings().fog = on; }
Color RenderSettings::fogColor() { return state().fogColor; }
void RenderSettings::setFogColor(const Color& c) { settings().fogColor = c; }
FogMode RenderSettings::fogMode() { return state().fogMode; }
void RenderSettings::setFogMode(FogMode mode) { settings().fogMode = mode; }
float RenderSettings::fogDensity() { return state().fogDensity; }
void RenderSettings::setFogDensity(float density) { settings().fogDensity = density; }
float RenderSettings::fogStartDistance() { return state().fogStartDistance; }
void RenderSettings::setFogStartDistance(float distance) { settings().fogStartDistance = distance; }
float RenderSettings::fogEndDistance() { return state().fogEndDistance; }
void RenderSettings::setFogEndDistance(float distance) { settings().fogEndDistance = distance; }
Color RenderSettings::ambientLight() { return state().ambientLight; }
void RenderSettings::setAmbientLight(const Color& c) { settings().ambientLight = c; }
// Replaces the whole struct, so a member the caller left alone goes back to its default instead of
// keeping the value in force.
void RenderSettings::apply(const RenderSettingsState& s) { settings() = s; }

void RenderSettingsData::Apply() {
  // The values are matched by position, so their order must follow the declaration of
  // RenderSettingsState. Swapping two of the floats would still compile and mix up the fog
  // distances or density.
  RenderSettings::apply({fog, fogColor, fogMode, fogDensity, fogStartDistance, fogEndDistance, ambientLight});
}

// Copies the fields once; changing them afterwards has no effect on the settings in force until
// Apply() is called.
void RenderSettingsData::awake() { Apply(); }

void RenderSettingsData::bind(ClassBuilder<RenderSettingsData>& b) {
  using R = RenderSettingsData;
  b.field("fog", &R::fog)
      .field("fogColor", &R::fogColor)
      .field("fogMode", &R::fogMode)
      .field("fogDensity", &R::fogDensity)
      .field("fogStartDistance", &R::fogStartDistance)
      .field("fogEndDistance", &R::fogEndDistance)
      .field("ambientLight", &R::ambientLight)
      .property("current", [](const R&) { return RenderSettings::state(); })
      .op("Apply", &R::Apply);
}

LIFESPAN_COMPONENT(RenderSettingsData)

}  // namespace lifespan
