#pragma once
// What the desktop renderer draws: meshes with their materials, the camera, lights and
// the scene-wide render settings (fog, ambient light). Plain scene data; no drawing
// happens here.
//
// Primitive meshes are unit sized and centred on their object (the object's scale
// sizes them): Box 1x1x1, Sphere diameter 1, Capsule and Cylinder 2 high and 1 wide
// along y, Cone 1 high along y, Plane 10x10 in xz facing up, Quad 1x1 in xy facing -z.
// Road is built along the level's path by the renderer.
#include "platform/core/registry_fwd.h"
#include "platform/graphics/material.h"

namespace lifespan {

enum class PrimitiveMesh : int32_t { Box = 0, Sphere = 1, Capsule = 2, Cylinder = 3, Cone = 4, Plane = 5, Quad = 6, Road = 7 };
LIFESPAN_ENUM(PrimitiveMesh, {"Box", 0}, {"Sphere", 1}, {"Capsule", 2}, {"Cylinder", 3}, {"Cone", 4}, {"Plane", 5},
              {"Quad", 6}, {"Road", 7});

// Drawn while enabled and active in the hierarchy.
class MeshRenderer : public Component {
 public:
  PrimitiveMesh mesh = PrimitiveMesh::Box;
  // Shared with every renderer that names the same material; empty draws the
  // renderer's default look.
  Ref<Material> material;
  bool castShadows = true;

  // Another name for `material`, kept for code that says which it means.
  Material* sharedMaterial() const { return material.get(); }
  void setSharedMaterial(Material* m) { material = Ref<Material>(m); }

  static void bind(ClassBuilder<MeshRenderer>& b);
};

enum class CameraClearFlags : int32_t { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };
LIFESPAN_ENUM(CameraClearFlags, {"Skybox", 1}, {"SolidColor", 2}, {"Depth", 3}, {"Nothing", 4});

// A perspective camera looking along its object's forward axis.
class Camera : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  Color backgroundColor{0.192f, 0.302f, 0.475f, 1};
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;

  static void bind(ClassBuilder<Camera>& b);
};

enum class LightType : int32_t { Directional = 0, Point = 1 };
LIFESPAN_ENUM(LightType, {"Directional", 0}, {"Point", 1});

// Directional lights shine along their object's forward axis; point lights from
// their position out to `range`.
class Light : public Component {
 public:
  LightType type = LightType::Directional;
  Color color;
  float intensity = 1;
  float range = 10;

  static void bind(ClassBuilder<Light>& b);
};

enum class FogMode : int32_t { Linear = 1, Exponential = 2, ExponentialSquared = 3 };
LIFESPAN_ENUM(FogMode, {"Linear", 1}, {"Exponential", 2}, {"ExponentialSquared", 3});

struct RenderSettingsState {
  bool fog = false;
  Color fogColor{0.5f, 0.5f, 0.5f, 1};
  FogMode fogMode = FogMode::ExponentialSquared;
  float fogDensity = 0.01f;        // exponential modes
  float fogStartDistance = 0;      // linear mode
  float fogEndDistance = 300;      // linear mode
  Color ambientLight{0.212f, 0.227f, 0.259f, 1};
  bool operator==(const RenderSettingsState&) const = default;
};

template <>
struct FieldCodec<RenderSettingsState> {
  static const char* typeName() { return "render settings"; }
  static Json write(const RenderSettingsState& s);
};

// The render settings of the current runtime's scene. Class-level, but each scene
// load starts again from the defaults, and a RenderSettingsData in the new scene
// applies its own values, so settings made for one scene do not leak into the next.
class RenderSettings {
 public:
  static const RenderSettingsState& state();
  static bool fog();
  static void setFog(bool on);
  static Color fogColor();
  static void setFogColor(const Color& c);
  static FogMode fogMode();
  static void setFogMode(FogMode mode);
  static float fogDensity();
  static void setFogDensity(float density);
  static float fogStartDistance();
  static void setFogStartDistance(float distance);
  static float fogEndDistance();
  static void setFogEndDistance(float distance);
  static Color ambientLight();
  static void setAmbientLight(const Color& c);
  static void apply(const RenderSettingsState& s);
};

// A scene's render settings, applied when the object is created (or by Apply). The
// read-only `current` shows the settings in force, which code may have changed since.
class RenderSettingsData : public Component {
 public:
  bool fog = false;
  Color fogColor{0.5f, 0.5f, 0.5f, 1};
  FogMode fogMode = FogMode::ExponentialSquared;
  float fogDensity = 0.01f;
  float fogStartDistance = 0;
  float fogEndDistance = 300;
  Color ambientLight{0.212f, 0.227f, 0.259f, 1};

  void Apply();

  static void bind(ClassBuilder<RenderSettingsData>& b);

 protected:
  void awake() override;
};

}  // namespace lifespan
