/*
 * Looks up, changes and serialises a material's colours. Two reserved names go straight to the
 * color and emission fields, and any other name is searched for in the colors list. The getter,
 * the setter and the property test check in that order, so a list entry that carries a reserved
 * name is not reached through them. The codec converts one list entry to and from JSON and returns
 * an error message, empty on success.
 */
#include "platform/graphics/material.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"

namespace lifespan {

Json FieldCodec<MaterialColor>::write(const MaterialColor& c) {
  return {{"name", c.name}, {"value", FieldCodec<Color>::write(c.value)}};
}

// c.name is assigned before the colour is parsed, so c is complete only when the result is empty.
std::string FieldCodec<MaterialColor>::read(const Json& j, MaterialColor& c, FieldContext& ctx) {
  if (!j.is_object()) return "expected {\"name\": \"_Property\", \"value\": \"#rrggbb\"}";
  for (auto& [key, value] : j.items())
    if (key != "name" && key != "value") return "unknown member '" + key + "'";
  auto name = j.find("name"), value = j.find("value");
  if (name == j.end() || !name->is_string() || name->get<std::string>().empty())
    return "a named colour needs a non-empty \"name\"";
  if (value == j.end()) return "a named colour needs a \"value\"";
  c.name = name->get<std::string>();
  if (std::string err = FieldCodec<Color>::read(*value, c.value, ctx); !err.empty()) return "\"value\": " + err;
  return {};
}

// The pointer leads into colors, so it is good only until that vector changes; SetColor may
// reallocate it by appending.
const MaterialColor* Material::named(std::string_view name) const {
  for (const MaterialColor& c : colors)
    if (c.name == name) return &c;
  return nullptr;
}

Color Material::GetColor(std::string_view name) const {
  if (name == kMainColor) return color;
  if (name == kEmissionColor) return emission;
  if (const MaterialColor* c = named(name)) return c->value;
  Log::warning("Material '" + gameObject().path() + "' has no colour '" + std::string(name) + "'");
  return Color::black();
}

void Material::SetColor(std::string_view name, const Color& c) {
  if (name == kMainColor) {
    color = c;
    return;
  }
  if (name == kEmissionColor) {
    emission = c;
    return;
  }
  // A nameless colour could never be read back from a file.
  if (name.empty()) {
    Log::warning("Material '" + gameObject().path() + "': a colour needs a name");
    return;
  }
  // Updates the first match, the entry named() also finds, so GetColor sees the new value even if
  // the list holds duplicates.
  for (MaterialColor& m : colors)
    if (m.name == name) {
      m.value = c;
      return;
    }
  colors.push_back({std::string(name), c});
}

bool Material::HasProperty(std::string_view name) const {
  return name == kMainColor || name == kEmissionColor || named(name) != nullptr;
}

void Material::bind(ClassBuilder<Material>& b) {
  b.field("shader", &Material::shader)
      .field("color", &Material::color)
      .field("emission", &Material::emission)
      .field("metallic", &Material::metallic)
      .field("smoothness", &Material::smoothness)
      .field("transparent", &Material::transparent)
      .field("colors", &Material::colors);
}

LIFESPAN_COMPONENT(Material)

}  // namespace lifespan
