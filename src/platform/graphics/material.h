#pragma once
// A material: how the renderer shades the meshes that use it. Materials are scene
// objects of their own (scenes keep them under a "Materials" root) that renderers
// point at, so one change shows on every mesh sharing it.
//
//   {"name": "Sky", "components": [{"type": "Material", "shader": "Gradient", "color": "#a8d8ff",
//     "colors": [{"name": "_DepthColor2", "value": "#3a6ea5"}]}]}
//
// "_Color" and "_EmissionColor" name the main and emission colours; every other colour
// name lives in `colors`.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/registry_fwd.h"

namespace lifespan {

struct MaterialColor {
  std::string name;
  Color value;
  bool operator==(const MaterialColor&) const = default;
};

template <>
struct FieldCodec<MaterialColor> {
  static const char* typeName() { return "named colour"; }
  static Json write(const MaterialColor& c);
  static std::string read(const Json& j, MaterialColor& c, FieldContext& ctx);
};

class Material : public Component {
 public:
  static constexpr std::string_view kMainColor = "_Color";
  static constexpr std::string_view kEmissionColor = "_EmissionColor";

  // "Standard" (lit), "Unlit", "Gradient" (backgrounds, shaded between named
  // colours), "Soul" (translucent glow) or "Blob" (a soft round shadow across the
  // mesh's xz, fading out at its rim). The renderer falls back to Standard for a name
  // it does not know.
  std::string shader = "Standard";
  Color color;
  Color emission = Color::black();
  float metallic = 0;
  float smoothness = 0.5f;
  bool transparent = false;
  // Further named colours; the first entry of a name is the one used.
  std::vector<MaterialColor> colors;

  // The colour of that name; black, with a warning, when the material has none.
  Color GetColor(std::string_view name) const;
  // Sets the colour, adding the name when it is new.
  void SetColor(std::string_view name, const Color& c);
  bool HasProperty(std::string_view name) const;

  static void bind(ClassBuilder<Material>& b);

 private:
  const MaterialColor* named(std::string_view name) const;
};

}  // namespace lifespan
