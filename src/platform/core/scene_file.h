#pragma once
// Scene files: JSON documents of objects, their components (under their class
// names, fields under their own names), children and object templates.
//
//   {"scene": "Game",
//    "templates": {"Wall": {"name": "Wall", "components": [{"type": "BoxCollider"}]}},
//    "objects": [
//      {"name": "Runner", "tag": "Player", "position": [0, 0, 0], "rotation": [0, 90, 0],
//       "components": [{"type": "PlayerControlleur", "speed": 6, "model": "Runner/Model"}],
//       "children": [{"name": "Model", "active": false}]},
//      {"template": "Wall", "name": "Wall 1", "position": [2, 0, 10],
//       "override": {"BoxCollider.size": [3, 1, 1], "Top/MeshRenderer.color": "#ff0000"}}]}
//
// A reference is a path from the scene root ("Runner/Model"), or inside a template a
// path below the template's root ("./Model", "." for the root itself); a component
// reference may name the class: {"ref": "Canvas", "component": "UIController"}.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/registry_fwd.h"

namespace lifespan {

class TemplateLibrary;
struct FieldInfo;

struct SceneLoadResult {
  bool ok = false;
  std::string error;  // "<file>: object 'A/B', component 'C', field 'f': <what is wrong>"
  std::string sceneName;
  std::vector<GameObject*> roots;
  size_t objectCount = 0;
};

// Builds the objects of a scene file into the runtime; on any error nothing is left
// behind and the result names the file, the object and the field. The children of an
// inactive object marked "lazyChildren": true are built when first needed (see
// Runtime::deferChildren), unless `buildEverything` asks for the whole file now, as a
// check of the file does.
[[nodiscard]] SceneLoadResult loadSceneFromFile(Runtime& rt, const std::filesystem::path& file,
                                                bool buildEverything = false);
[[nodiscard]] SceneLoadResult loadSceneFromText(Runtime& rt, std::string_view text, const std::string& label,
                                                bool buildEverything = false);

// Reads and prepares a scene file on a thread of its own, so that the next load of it
// (the first one, while the window opens) finds it parsed. A file changed in between,
// or one that does not read or parse, is read again by that load, which reports it.
void readSceneFileAhead(Runtime& rt, const std::filesystem::path& file);

// Instances a template under `parent`; nullptr (with the error logged) on failure.
[[nodiscard]] GameObject* instantiateTemplate(Runtime& rt, const ObjectTemplate& tmpl, Transform* parent = nullptr);
// Copy of an object subtree, including every registered field.
GameObject* cloneObject(Runtime& rt, const GameObject& original, Transform* parent = nullptr);
// The object subtree as a scene-file object definition.
Json serializeObject(const GameObject& o);

// Reads the scene list: {"scenes": [{"name": "Game", "file": "game.json"}, ...]}; the
// position in the list is the build index. Files are relative to the list's folder.
[[nodiscard]] bool readSceneList(const std::filesystem::path& file, std::vector<struct SceneEntry>& out, std::string& error);

// Writes a registered field from JSON against the live scene (references resolve at
// once, templates from the active scene), as the driver and the inspector do. An
// error text, or "" once written; read-only fields are refused.
[[nodiscard]] std::string writeField(Component& c, const FieldInfo& f, const Json& value);

// The template library of the scene most recently loaded.
const TemplateLibrary& activeTemplates(Runtime& rt);

}  // namespace lifespan
